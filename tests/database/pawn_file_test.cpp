// TRIODEXP.DTW: every table written comes back, from several threads at
// once; a damaged file is refused with a message naming the file and, where
// one is at fault, the set.
#include "database/pawn_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database/dtw_file.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::TempDir;

// Values of every byte, -128 included, different in every table.
struct Tables {
  std::vector<Material::Key> sets = stored_pawn_sets();
  std::vector<std::vector<std::int8_t>> values;
  Tables() {
    for (size_t k = 0; k < sets.size(); ++k) {
      values.emplace_back(SetLayout(sets[k]).size());
      for (size_t i = 0; i < values[k].size(); ++i)
        values[k][i] = static_cast<std::int8_t>((i * 7 + k * 13) % 256 - 128);
    }
  }
  const std::int8_t* of(const Material::Key& set) const {
    return values[PawnFile::stored(set)].data();
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}
const std::string& good_bytes() {
  static const std::string bytes =
      encode_pawn_file([](const Material::Key& set) { return tables().of(set); });
  return bytes;
}

TEST(PawnFile, StoresEachSetWithPawnsOnceInEitherColourArrangement) {
  const std::vector<Material::Key>& sets = tables().sets;
  EXPECT_EQ(sets.size(), 57u);  // 6 pawns against a man, 51 sets of three men with a pawn
  EXPECT_EQ(PawnFile::stored({PAWN_MAN, KING, -1}), 0);
  EXPECT_GE(PawnFile::stored({KING, PAWN_MAN, PAWN_MAN}), 0);
  EXPECT_GE(PawnFile::stored({PAWN_MAN, PAWN_MAN, PAWN_MAN}), 0);
  // A man against a pawn is the pawn's set with the colours exchanged;
  // pawnless sets are in the depth-to-win file.
  EXPECT_EQ(PawnFile::stored({KING, PAWN_MAN, -1}), -1);
  EXPECT_EQ(PawnFile::stored({KING, BISHOP, BISHOP}), -1);
  // Black man 1 is never of a lower type than Black man 2.
  EXPECT_EQ(PawnFile::stored({KING, KNIGHT, PAWN_MAN}), -1);
}

TEST(PawnFile, RoundTripOfEveryValueFromSeveralThreads) {
  EXPECT_EQ(good_bytes(),
            encode_pawn_file([](const Material::Key& set) { return tables().of(set); }));
  TempDir dir;
  dir.write(pawn_filename, good_bytes());
  PawnFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file(pawn_filename), error)) << error;
  const std::vector<Material::Key>& sets = tables().sets;
  std::vector<std::string> faults(sets.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t k = t; k < sets.size(); k += 4) {
        std::vector<std::int8_t> values;
        std::string why;
        if (!file.read_set(sets[k], values, why))
          faults[k] = why;
        else if (values != tables().values[k])
          faults[k] = "values differ";
      }
    });
  for (auto& t : threads) t.join();
  for (size_t k = 0; k < sets.size(); ++k)
    EXPECT_EQ(faults[k], "") << material_plus_name(sets[k].material());
}

std::uint32_t get32(const std::string& bytes, size_t at) {
  std::uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes[at + b]);
  return v;
}
std::string flipped(std::string bytes, size_t at) {
  bytes.at(at) = static_cast<char>(bytes.at(at) ^ 1);
  return bytes;
}
size_t entry_of(const Material::Key& set) {
  return PAWN_HEADER_SIZE + PawnFile::stored(set) * PAWN_INDEX_ENTRY_SIZE;
}

const Material::Key K_PP{KING, PAWN_MAN, PAWN_MAN};
const Material::Key P_PN{PAWN_MAN, PAWN_MAN, KNIGHT};

struct Damage {
  const char* name;
  std::function<std::string(const std::string&)> change;  // of the good bytes
  std::string open_error;  // after the path; empty when the file opens
  std::string set_error;   // of the set K v P+P, after the path
};

std::vector<Damage> damages() {
  const std::string expected = std::to_string(good_bytes().size()) + " expected";
  return {
      {"bad_format_name", [](const std::string& b) { return flipped(b, 0); },
       "not a file of positions with pawns (bad format name)", ""},
      {"other_version", [](const std::string& b) { return flipped(b, 8); },
       "format version 0, this program reads version 1", ""},
      {"empty", [](const std::string&) { return std::string(); }, "truncated: 0 bytes, " + expected,
       ""},
      {"truncated", [](const std::string& b) { return b.substr(0, b.size() - 1); },
       "truncated: " + std::to_string(good_bytes().size() - 1) + " bytes, " + expected, ""},
      {"one_byte_more", [](const std::string& b) { return b + '\0'; },
       "unexpected length: " + std::to_string(good_bytes().size() + 1) + " bytes, " + expected, ""},
      {"table_count", [](const std::string& b) { return flipped(b, 12); },
       "bad header (table count, first table or length)", ""},
      {"index_sum_wrong", [](const std::string& b) { return flipped(b, entry_of(P_PN) + 13); },
       "index: check sum wrong", ""},
      {"set_sum_wrong",
       [](const std::string& b) { return flipped(b, get32(b, entry_of(K_PP) + 4) + 999); }, "",
       "set KvP+P: check sum wrong"},
  };
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class PawnDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(PawnDamage, IsRefusedNamingTheFileAndSet) {
  const Damage& d = GetParam();
  TempDir dir;
  const std::string path = dir.file(pawn_filename);
  dir.write(pawn_filename, d.change(good_bytes()));
  PawnFile file;
  std::string error;
  const bool opened = file.open(path, error);
  if (!d.open_error.empty()) {
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, path + ": " + d.open_error);
    return;
  }
  ASSERT_TRUE(opened) << error;
  std::vector<std::int8_t> values;
  EXPECT_FALSE(file.read_set(K_PP, values, error));
  EXPECT_EQ(error, path + ": " + d.set_error);
  // Nothing else is affected: the next set reads.
  ASSERT_TRUE(file.read_set(P_PN, values, error)) << error;
  EXPECT_EQ(values, tables().values[PawnFile::stored(P_PN)]);
}

INSTANTIATE_TEST_SUITE_P(Reader, PawnDamage, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PawnFile, AnIndexEntryThatDisagreesWithTheLayoutIsRefusedEvenWithItsSum) {
  // The entry of P v P+N says another man, and the index's sum is made to
  // fit: the layout still refuses it.
  std::string bytes = good_bytes();
  bytes[entry_of(P_PN) + 2] = static_cast<char>(BISHOP);
  const std::string index = bytes.substr(PAWN_HEADER_SIZE, 57 * PAWN_INDEX_ENTRY_SIZE);
  const std::uint64_t sum =
      fnv1a64(reinterpret_cast<const std::int8_t*>(index.data()), index.size());
  for (int b = 0; b < 8; ++b) bytes[24 + b] = static_cast<char>(sum >> (8 * b) & 0xFF);
  TempDir dir;
  dir.write(pawn_filename, bytes);
  PawnFile file;
  std::string error;
  EXPECT_FALSE(file.open(dir.file(pawn_filename), error));
  EXPECT_EQ(error, dir.file(pawn_filename) + ": index entry of set PvP+N is wrong");
}

TEST(PawnFile, MissingFileAndSetsItDoesNotStore) {
  TempDir dir;
  PawnFile file;
  std::string error;
  EXPECT_FALSE(file.open(dir.file(pawn_filename), error));
  EXPECT_EQ(error, "cannot open " + dir.file(pawn_filename) + ": No such file or directory");
  dir.write(pawn_filename, good_bytes());
  ASSERT_TRUE(file.open(dir.file(pawn_filename), error)) << error;
  std::vector<std::int8_t> values;
  EXPECT_FALSE(file.read_set({KING, BISHOP, KING}, values, error));
  EXPECT_EQ(error, dir.file(pawn_filename) + ": no table for KvB+K");
}

}  // namespace
}  // namespace triodex
