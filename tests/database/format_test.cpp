#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "database/datum.h"
#include "database/format.h"
#include "database/reader.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::TempDir;

TEST(SectionRoundTrip, RandomValuesComeBackInPlace) {
  std::mt19937 random(7);
  const char codes[] = "abczAB CZ\\|~";
  for (bool same : {false, true}) {
    const int b1 = same ? ROOK : QUEEN, b2 = ROOK;
    std::vector<unsigned char> values;
    const auto& list = representatives(same);
    // Long runs too, so that counts, short runs and chunks all occur, and the
    // runs cross from White to move into Black to move.
    while (values.size() < 2 * list.size()) {
      unsigned char c = static_cast<unsigned char>(codes[random() % 12]);
      if (c == ' ') c = (random() % 2) ? 'A' : 'a';
      const size_t run = random() % 4 == 0 ? random() % 40 : 1;
      for (size_t i = 0; i <= run && values.size() < 2 * list.size(); ++i) values.push_back(c);
    }
    const std::string text = encode_section(section_header(KING, b1, b2), values);
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_NE(file, nullptr);
    StringSink screen;
    Output out(&screen, nullptr);
    SectionMemory memory;
    ASSERT_TRUE(memory.allocate());
    int brackets = section_map[b1][b2] - 1;  // the file stands just before it
    EXPECT_EQ(read_section(file, brackets, memory, KING, b1, b2, out), 1) << screen.text();
    fclose(file);
    EXPECT_EQ(section_values(same, memory.wtm_block(), memory.btm_block()), values);
  }
}

}  // namespace
}  // namespace triodex
