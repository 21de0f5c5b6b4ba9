// The one object that owns the state of a run: the session that play and
// analysis work on, and the console around it. The program's variables keep
// their names, grouped by subsystem; a test builds a fresh Program, feeds it
// lines and reads what it wrote to the screen and the log.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "console/line_reader.h"
#include "output/output.h"
#include "session/session.h"

namespace triodex {

inline constexpr const char* title = "Losing Chess three-piece database interrogation program";
inline constexpr const char* version = "1.0";
inline constexpr const char* authorship = "Triodex team, December 2026";
inline constexpr const char* default_log_filename = "TRIODEX.LOG";

// Exit statuses of a run: ended by X or the end of input (also --help and
// --version); the log could not be created or written whole, or no memory;
// an unknown option.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct ConsoleState {
  int w_queried = 0;  // "?" in place of the White man's square
  int b_queried = 0;  // "?" in place of the first Black man's square
  int quit = 0;
  // 1 while the current position has squares and its section is held; "P",
  // "L" and "-" look nothing up otherwise.
  int position_set = 0;
};

unsigned long platform_free_memory();

class Program : public Session {
 public:
  // `out` carries the screen; the log is attached at start-up.
  Program(Output& out, LineReader& reader);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  // The whole life cycle: banner, log file, memory, database files, command
  // loop, shut-down. Returns the process exit status.
  int main(int number_of_arguments, const char* const* argument);

  // One pass of the command loop: prompt, read, scan, act.
  void read_and_obey_console_command();

  LineReader& reader;
  ConsoleState console;

  // The memory report's measure of what is still free; tests replace it.
  std::function<unsigned long()> free_memory;
  // Standard error: the reasons behind failures, for whoever runs the
  // program; the screen keeps its own texts. Tests replace it.
  Sink* errors;

  std::string log_filename;
  std::FILE* log_file = nullptr;

 private:
  // Writes to standard error.
  void tell(const std::string& text);
  bool open_log(const std::string& name);
  // Standard error: why a present database file was not used, and what to
  // do when none could be opened.
  void report_database_files();
  // Flushes the log and tells of its first failure to be written.
  void flush_log();
  void close_log();
  void check_log();
  std::unique_ptr<FileSink> log_sink_;
  // A write, flush or close of the log failed: it was told once, and the
  // log is written no more.
  bool log_failed_ = false;
};

}  // namespace triodex
