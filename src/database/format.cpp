/*
 * Turns the result tables of a section into its text form. section_values lines the bytes up in
 * the order of the representatives, encode_section cuts them into runs of equal values, and
 * SectionWriter codes each run, breaks the lines and sums the characters for the closing check
 * sum.
 */
#include "database/format.h"


#include "board/address.h"
#include "board/material.h"
#include "database/datum.h"

namespace triodex {

std::string section_header(int w_man, int b1_man, int b2_man) {
  return material_plus_name({{{w_man}, {b1_man, b2_man}}});
}

namespace {

constexpr size_t LINE_LENGTH = 72;

class SectionWriter {
 public:
  explicit SectionWriter(std::string& text) : text_(text) {}

  void put(char c) {
    // The break comes before the character that would overflow the line, so a full last line gets
    // no empty line after it. Breaks stay out of the check sum, and one may fall between a count
    // and its value.
    if (line_ == LINE_LENGTH) {
      text_.push_back('\n');
      line_ = 0;
    }
    text_.push_back(c);
    ++line_;
    check_sum_ += static_cast<unsigned char>(c);
  }

  // One run of `length` equal values, in as few characters as the coding
  // allows: counts of up to 21, and the short runs of 'A' and 'a'.
  void run(unsigned char value, long length) {
    while (length > 0) {
      // Longer runs are cut into chunks: 45 times 'x' becomes 21 + 21 + 3, written "3x3x!x". A run
      // of 7 'A' is the single character '9', while 8 of them need a count and a value, "&A".
      const long chunk = length > 21 ? 21 : length;
      length -= chunk;
      if (chunk >= 2 && chunk <= 7 && value == 'A') {
        put(static_cast<char>(FIRST_LOSS_RUN + chunk - 2));
      } else if (chunk >= 2 && chunk <= 7 && value == 'a') {
        put(static_cast<char>(FIRST_WIN_RUN + chunk - 2));
      } else if (chunk >= 3) {
        put(static_cast<char>(FIRST_COUNT + chunk - 3));
        put(static_cast<char>(value));
      } else {
        // Reached by one or two equal values, for which no count character exists.
        for (long i = 0; i < chunk; ++i) put(static_cast<char>(value));
      }
    }
  }

  std::uint32_t check_sum() const { return check_sum_; }

 private:
  std::string& text_;
  size_t line_ = 0;
  std::uint32_t check_sum_ = 0;
};

}  // namespace

std::string encode_section(std::string_view header, std::span<const unsigned char> values) {
  std::string text;
  text.reserve(values.size() / 2 + 64);
  text.push_back('[');
  text.append(header);
  text.append("]\n");
  SectionWriter writer(text);
  size_t i = 0;
  // Each run is as long as possible, and i jumps to its end. Without values the loop is skipped
  // and the check sum is 0.
  while (i < values.size()) {
    size_t j = i + 1;
    while (j < values.size() && values[j] == values[i]) ++j;
    writer.run(values[i], static_cast<long>(j - i));
    i = j;
  }
  text.append("\n{");
  text.append(std::to_string(writer.check_sum()));
  text.append("}\n");
  return text;
}

std::vector<unsigned char> section_values(bool same_type, const unsigned char* wtm_table,
                                          const unsigned char* btm_table) {
  const auto& list = representatives(same_type);
  std::vector<unsigned char> values;
  values.reserve(2 * list.size());
  for (const auto& r : list) values.push_back(wtm_table[r.place]);
  for (const auto& r : list) values.push_back(btm_table[r.place]);
  return values;
}

}  // namespace triodex
