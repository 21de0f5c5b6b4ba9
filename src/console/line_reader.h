// Console line input with echo and a capacity in characters that includes the
// ENTER: capacity 21 takes at most 20 characters, capacity 1 only the ENTER.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "output/output.h"

namespace triodex {

class LineReader {
 public:
  virtual ~LineReader() = default;
  // Reads one line. `text` receives the characters typed (never the ENTER),
  // as bytes; the result is their number, a character of several bytes
  // (UTF-8) counting once, which from a pipe or file may exceed capacity - 1
  // so that the caller can report an over-long line. -1 means end of input.
  // The ENTER itself is not echoed.
  virtual int read_line(std::string& text, int capacity) = 0;
};

// Input that is not a terminal (a pipe, a file, a test script): a line is read
// whole and echoed after the prompt, so that the transcript reads as it would
// at a terminal. With capacity 1 (a pause) the line is discarded unseen.
class EchoingLineReader : public LineReader {
 public:
  explicit EchoingLineReader(Output& out) : out_(out) {}
  int read_line(std::string& text, int capacity) override;

 protected:
  // The next line without its line end; false at end of input.
  virtual bool next_line(std::string& line) = 0;

 private:
  Output& out_;
};

class StreamLineReader : public EchoingLineReader {
 public:
  StreamLineReader(std::FILE* in, Output& out) : EchoingLineReader(out), in_(in) {}

 protected:
  bool next_line(std::string& line) override;

 private:
  std::FILE* in_;
};

// Lines given in advance, for tests.
class ScriptLineReader : public EchoingLineReader {
 public:
  ScriptLineReader(std::vector<std::string> lines, Output& out)
      : EchoingLineReader(out), lines_(lines.begin(), lines.end()) {}

 protected:
  bool next_line(std::string& line) override;

 private:
  std::deque<std::string> lines_;
};

// A real terminal: keys are read one at a time with the terminal's own echo
// off; accepted keys are echoed, a key beyond the capacity is refused with a
// bell (so are control keys and characters outside ASCII, which would upset
// the placing of the error star), backspace edits, Up and Down recall earlier
// lines of this run (cut to the capacity), other escape sequences are dropped
// whole, Ctrl-D on an empty line is the end of input, and ENTER ends the line.
// The terminal's settings are restored on every way out, signals included,
// and taken again after a suspension.
class TerminalLineReader : public LineReader {
 public:
  TerminalLineReader(int fd, Output& out);
  ~TerminalLineReader() override;
  int read_line(std::string& text, int capacity) override;

 private:
  int fd_;
  Output& out_;
  std::vector<std::string> history_;
};

}  // namespace triodex
