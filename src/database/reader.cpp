#include "database/reader.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "board/address.h"
#include "database/datum.h"

namespace triodex {

std::string DatabaseFiles::path_of(int w_man) const {
  if (directory.empty()) return input_filename[w_man];
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  return path + input_filename[w_man];
}

void DatabaseFiles::open_all(Output& out) {
  for (int i = 0; i < MAN_TYPES; ++i) {
    input_file[i] = std::fopen(path_of(i).c_str(), "r");
    // A directory opens for reading on some systems, and then every read
    // fails: it is no database file.
    struct stat status {};
    if (input_file[i] != nullptr &&
        (fstat(fileno(input_file[i]), &status) != 0 || S_ISDIR(status.st_mode))) {
      std::fclose(input_file[i]);
      input_file[i] = nullptr;
    }
    if (input_file[i] == nullptr) {
      out.screen("   Unable to open database file %s\n", input_filename[i]);
      brackets_read[i] = -1;
    } else {
      out.screen("   Database file %s opened\n", input_filename[i]);
      brackets_read[i] = 0;
    }
  }
}

void DatabaseFiles::close_all() {
  for (int i = 0; i < MAN_TYPES; ++i) {
    if (input_file[i] != nullptr) std::fclose(input_file[i]);
    input_file[i] = nullptr;
  }
}

void DatabaseFiles::rewind(int w_man) {
  if (brackets_read[w_man] < 0) return;
  std::rewind(input_file[w_man]);
  brackets_read[w_man] = 0;
}

namespace {

bool is_value(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == WIN_BY_CAPTURE ||
         c == DRAW_BY_CAPTURE || c == DRAW;
}

}  // namespace

int read_section(std::FILE* file, int& brackets_read, SectionMemory& memory, int w_man,
                 int b1_man, int b2_man, Output& out) {
  const int section_required = section_map[b1_man][b2_man];
  const std::string players_wanted = section_header(w_man, b1_man, b2_man);
  if (brackets_read >= section_required) {
    std::rewind(file);
    brackets_read = 0;
  }

  const bool same_type = b1_man == b2_man;
  const auto& order = representatives(same_type);
  const long per_pass = static_cast<long>(order.size());
  const long expected = values_expected(b1_man, b2_man);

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

  for (int c = getc_unlocked(file); c != EOF; c = getc_unlocked(file)) {
    if (c <= 32) continue;
    switch (input_state) {
      case 0:
        if (c == '[') {
          ++brackets_read;
          if (brackets_read == section_required) {
            players_length = 0;
            std::memset(players, 0, sizeof players);
            input_state = 1;
          } else {
            out.screen(".");
          }
        }
        break;
      case 1:
        if (c != ']') {
          if (players_length < 5) players[players_length++] = static_cast<char>(c);
          break;
        }
        if (players_wanted != players) {
          out.screen("\n");
          out.screen("   Database corrupt, actual section is %s\n", players);
          return 0;
        }
        out.screen("\n");
        out.screen("   Reading data, %lu values expected...", static_cast<unsigned long>(expected));
        memory.clear();
        values_read = 0;
        check_sum = 0;
        repeat = 1;
        input_state = 2;
        break;
      case 2: {
        if (c == '{') {
          out.screen("\n");
          out.screen("   Values read:  %5lu\n", static_cast<unsigned long>(values_read));
          if (values_read != expected) {
            out.screen("   Database corrupt\n");
            return 0;
          }
          check_sum_read = 0;
          check_sum_overflow = false;
          input_state = 3;
          break;
        }
        check_sum += static_cast<std::uint32_t>(c);
        int value;
        int count;
        if (c >= FIRST_COUNT && c <= LAST_COUNT) {
          repeat = count_of(c);
          break;
        } else if (c >= FIRST_LOSS_RUN && c <= LAST_LOSS_RUN) {
          value = 'A';
          count = loss_run_of(c);
        } else if (c >= FIRST_WIN_RUN && c <= LAST_WIN_RUN) {
          value = 'a';
          count = win_run_of(c);
        } else if (is_value(c)) {
          value = c;
          count = repeat;
        } else {
          out.screen("\n");
          out.screen("   Database corrupt, unexpected character %c found\n", c);
          return 0;
        }
        repeat = 1;
        for (int k = 0; k < count; ++k) {
          // The position walk of one pass is the list of representatives; past
          // the last one of the second pass there is no place for a value.
          if (values_read >= 2 * per_pass) {
            out.screen("\n");
            out.screen("   Database corrupt, too many data values\n");
            return 0;
          }
          const bool white_pass = values_read < per_pass;
          const Representative& r = order[white_pass ? values_read : values_read - per_pass];
          unsigned char* table = white_pass ? memory.wtm_block() : memory.btm_block();
          table[r.place] = static_cast<unsigned char>(value);
          if (same_type) table[r.exchanged_place] = static_cast<unsigned char>(value);
          ++values_read;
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
          if (!check_sum_overflow && check_sum_read == check_sum) return 1;
          out.screen("   Database corrupt, sum check not satisfied\n");
          return 0;
        } else {
          out.screen("   Database corrupt, character %c in check sum\n", c);
          return 0;
        }
        break;
    }
  }
  out.screen("\n");
  out.screen("   Database corrupt, section incomplete\n");
  return 0;
}

int read_database(DatabaseFiles& files, SectionMemory& memory, int w_man, int b1_man,
                  int b2_man, Output& out) {
  if (w_man == memory.last_w_man && b1_man == memory.last_b1_man &&
      b2_man == memory.last_b2_man)
    return 1;
  if (files.brackets_read[w_man] < 0) {
    out.screen("\n");
    out.screen("Database file %s not available\n", input_filename[w_man]);
    return 0;
  }
  out.screen("\n");
  out.screen("   Searching database file %s...", input_filename[w_man]);
  return read_section(files.input_file[w_man], files.brackets_read[w_man], memory, w_man,
                      b1_man, b2_man, out);
}

}  // namespace triodex
