// Test support: fixture databases built with the section writer, and whole
// program runs fed from lines, with their screen and log.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/address.h"
#include "console/program.h"

namespace triodex::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// The datum of a representative for one side to move (wtm 1 or 0).
using DatumFunction = std::function<unsigned char(int wtm, const Representative& r)>;

// Section text for the men, its values given by `datum`.
std::string section_text(int w_man, int b1_man, int b2_man, const DatumFunction& datum);

// A whole file for the White man: all fifteen sections, each filled by
// `datum` (the same function for every section; it may look at nothing but
// the representative).
std::string file_text(int w_man, const DatumFunction& datum);

// Every position a draw with either side to move.
unsigned char all_draws(int wtm, const Representative& r);

struct Transcript {
  std::string screen;
  std::string log;
  std::string errors;  // standard error
  int status = 0;
};

// Runs the whole program on `lines` with the database files of `db_dir`; the
// log is written to a file of its own there (or to `log_name` if given) and
// read back. The memory report shows a fixed figure.
Transcript run_program(const std::vector<std::string>& lines, const std::string& db_dir,
                       const std::string& log_name = "test.log");

// The same with the command-line arguments given after the program's name;
// nothing is read back but the screen and standard error.
Transcript run_with_arguments(const std::vector<std::string>& lines, const std::string& db_dir,
                              const std::vector<std::string>& arguments);

// A program whose section for the men is filled by `datum`, with the current
// position set and `position_set` 1, without files: for testing one
// operation. The program must outlive nothing but the test.
struct DirectProgram {
  StringSink screen;
  StringSink log;
  Output out{&screen, &log};
  ScriptLineReader reader{{}, out};
  Program program{out, reader};

  DirectProgram();
  // Fills the section of the men of `pos` and makes `pos` current.
  void load(const SectionPosition& pos, const DatumFunction& datum);
};

// A position from squares written as text, for example make_position(BISHOP,
// "d2", ROOK, "d7", KING, "d5", 0) for Bd2 against Rd7 and Kd5, Black to move.
SectionPosition make_position(int w_man, const char* w, int b1_man, const char* b1, int b2_man,
                       const char* b2, int wtm, int order_of_b_men = 0);

}  // namespace triodex::testing
