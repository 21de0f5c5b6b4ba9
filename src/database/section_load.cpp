#include "database/section_load.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "board/address.h"
#include "database/datum.h"
#include "database/format.h"

namespace triodex {

namespace {

// What a data character does, as arithmetic rather than branches (the data
// characters come in no predictable order): it stores fixed + pending times
// the pending count values of `value`, and leaves `next` as the pending
// count. A count character: fixed 0, pending 0, next its count. A run: fixed
// its length, next 1. A value: pending all ones (a mask that lets the pending
// count through), next 1. Packed in one word, value
// in bits 0-7, fixed 8-15, pending 16-23, next 24-31; next 0 marks a
// character that is no data character.
constexpr std::uint32_t data_code_of(int c) {
  auto pack = [](int value, int fixed, int pending, int next) {
    return static_cast<std::uint32_t>(value | fixed << 8 | pending << 16 | next << 24);
  };
  if (c >= FIRST_COUNT && c <= LAST_COUNT) return pack(0, 0, 0, count_of(c));
  if (c >= FIRST_LOSS_RUN && c <= LAST_LOSS_RUN) return pack('A', loss_run_of(c), 0, 1);
  if (c >= FIRST_WIN_RUN && c <= LAST_WIN_RUN) return pack('a', win_run_of(c), 0, 1);
  if (is_result_code(c)) return pack(c, 0, 0xFF, 1);
  return 0;
}

constexpr std::array<std::uint32_t, 256> build_data_codes() {
  std::array<std::uint32_t, 256> codes{};
  for (int c = 0; c < 256; ++c) codes[c] = data_code_of(c);
  return codes;
}
constexpr std::array<std::uint32_t, 256> data_code = build_data_codes();
static_assert(data_code['%'] >> 24 == 7 && (data_code['5'] >> 8 & 0xFF) == 3);
static_assert(data_code['['] == 0 && data_code['{'] == 0);

}  // namespace

SectionLoad load_section(std::FILE* file, int& brackets_read, unsigned char* wtm_table,
                         unsigned char* btm_table, int w_man, int b1_man, int b2_man) {
  SectionLoad load;
  const int section_required = section_map[b1_man][b2_man];
  const std::string players_wanted = section_header(w_man, b1_man, b2_man);
  if (brackets_read >= section_required) {
    std::rewind(file);
    brackets_read = 0;
  }

  const bool same_type = b1_man == b2_man;
  const long per_pass = static_cast<long>(representative_places(same_type, false).size());
  const long expected = values_expected(b1_man, b2_man);
  load.values_expected = expected;

  int input_state = 0;
  char players[6] = {};
  int players_length = 0;
  long values_read = 0;
  std::uint32_t check_sum = 0;
  // The sum as written may have any number of digits: anything beyond 32 bits
  // cannot match, and is reported as a failed sum rather than wrapping.
  std::uint64_t check_sum_read = 0;
  bool check_sum_overflow = false;
  int repeat = 1;
  // The values are first laid out in walk order, each run by one fixed-size
  // fill that needs no loop over its length, and spread to their places at
  // the end.
  const long capacity = 2 * per_pass;
  constexpr long LONGEST_RUN = 32;  // a run is at most 21; the fill writes 32
  std::unique_ptr<unsigned char[]> walk;

  // The stream is read in blocks into a buffer of our own, so that the
  // sections passed over are searched for their openings with memchr rather
  // than a character at a time. On every way out the stream is put back just
  // after the last character used, so that a later load in the same file
  // reads on from there.
  unsigned char buffer[16384];
  const unsigned char* at = buffer;
  const unsigned char* end = buffer;
  auto refill = [&] {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    at = buffer;
    end = buffer + n;
    return n != 0;
  };
  auto next_char = [&]() -> int { return at != end || refill() ? *at++ : EOF; };
  auto finish = [&](LoadFailure failure) {
    if (end != at) std::fseek(file, -static_cast<long>(end - at), SEEK_CUR);
    load.failure = failure;
    return load;
  };

  for (int c = next_char(); c != EOF; c = next_char()) {
    if (c <= 32) continue;
    switch (input_state) {
      case 0:
        // Nothing but an opening counts here: look for the next one at once.
        while (c != '[') {
          if (const void* found = std::memchr(at, '[', static_cast<size_t>(end - at))) {
            at = static_cast<const unsigned char*>(found) + 1;
            c = '[';
          } else if (!refill()) {
            break;
          }
        }
        if (c == '[') {
          ++brackets_read;
          if (brackets_read == section_required) {
            players_length = 0;
            std::memset(players, 0, sizeof players);
            input_state = 1;
          } else {
            ++load.sections_passed;
          }
        }
        break;
      case 1:
        if (c != ']') {
          if (players_length < 5) players[players_length++] = static_cast<char>(c);
          break;
        }
        if (players_wanted != players) {
          std::memcpy(load.actual_header, players, sizeof load.actual_header);
          return finish(LoadFailure::OTHER_SECTION);
        }
        load.header_read = true;
        std::memset(wtm_table, 0, SLICES * SLICE_SIZE);
        std::memset(btm_table, 0, SLICES * SLICE_SIZE);
        if (walk == nullptr) walk.reset(new unsigned char[capacity + LONGEST_RUN]);
        values_read = 0;
        check_sum = 0;
        repeat = 1;
        input_state = 2;
        break;
      case 2: {
        if (c == '{') {
          load.data_read = true;
          load.values_read = values_read;
          if (values_read != expected) return finish(LoadFailure::VALUE_COUNT);
          // Pass 0 into the White-to-move table, pass 1 into the other; one
          // value of one type goes to the position and its exchanged form.
          for (int pass = 0; pass < 2; ++pass) {
            unsigned char* table = pass == 0 ? wtm_table : btm_table;
            const unsigned char* value = walk.get() + pass * per_pass;
            const std::uint16_t* place = representative_places(same_type, false).data();
            for (long i = 0; i < per_pass; ++i) table[place[i]] = value[i];
            if (same_type) {
              const std::uint16_t* other = representative_places(true, true).data();
              for (long i = 0; i < per_pass; ++i) table[other[i]] = value[i];
            }
          }
          check_sum_read = 0;
          check_sum_overflow = false;
          input_state = 3;
          break;
        }
        // The data are decoded straight from the block in a loop of their
        // own, which stops at the end of the block, at "{" and at anything
        // that is not a data character; the first character is still there.
        --at;
        {
          const unsigned char* p = at;
          unsigned char* out_value = walk.get();
          long n = values_read;
          std::uint32_t sum = check_sum;
          int pending = repeat;
          for (; p != end; ++p) {
            const unsigned char d = *p;
            if (d <= 32) continue;
            // One look-up instead of a chain of range tests: the data
            // characters come in no predictable order.
            const std::uint32_t code = data_code[d];
            if (code == 0) break;
            const long count = (code >> 8 & 0xFF) + (code >> 16 & pending);
            // The walk of one pass is the list of representatives; past the
            // last one of the second pass there is no place for a value.
            if (n + count > capacity) break;
            pending = static_cast<int>(code >> 24);
            sum += d;
            std::memset(out_value + n, static_cast<int>(code & 0xFF), LONGEST_RUN);
            n += count;
          }
          at = p;
          values_read = n;
          check_sum = sum;
          repeat = pending;
        }
        if (at != end && *at != '{' && *at > 32) {
          const int d = *at++;
          load.values_read = values_read;
          if (data_code[d] == 0) {
            load.character = d;
            return finish(LoadFailure::UNEXPECTED_CHARACTER);
          }
          return finish(LoadFailure::TOO_MANY_VALUES);
        }
        break;
      }
      case 3:
        if (c >= '0' && c <= '9') {
          check_sum_read = 10 * check_sum_read + static_cast<std::uint64_t>(c - '0');
          if (check_sum_read > UINT32_MAX) {
            check_sum_overflow = true;
            check_sum_read = UINT32_MAX + std::uint64_t{1};  // stays out of range
          }
        } else if (c == '}') {
          if (!check_sum_overflow && check_sum_read == check_sum)
            return finish(LoadFailure::NONE);
          return finish(LoadFailure::SUM_MISMATCH);
        } else {
          load.character = c;
          return finish(LoadFailure::CHARACTER_IN_SUM);
        }
        break;
    }
  }
  if (!load.data_read) load.values_read = values_read;
  return finish(LoadFailure::INCOMPLETE);
}

std::string failure_text(const SectionLoad& load) {
  auto character = [](int c) {
    if (c > 32 && c < 127) return std::string(1, static_cast<char>(c));
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c));
    return std::string(code);
  };
  switch (load.failure) {
    case LoadFailure::NONE:
      return "";
    case LoadFailure::OTHER_SECTION:
      return std::string("actual section is ") + load.actual_header;
    case LoadFailure::UNEXPECTED_CHARACTER:
      return "unexpected character " + character(load.character) + " found";
    case LoadFailure::TOO_MANY_VALUES:
      return "too many data values";
    case LoadFailure::VALUE_COUNT:
      return std::to_string(load.values_read) + " values read, " +
             std::to_string(load.values_expected) + " expected";
    case LoadFailure::CHARACTER_IN_SUM:
      return "character " + character(load.character) + " in check sum";
    case LoadFailure::SUM_MISMATCH:
      return "sum check not satisfied";
    case LoadFailure::INCOMPLETE:
      return "section incomplete";
  }
  return "";
}

}  // namespace triodex
