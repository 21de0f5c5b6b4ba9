// Screen-and-log output. Every text of the program goes through here, with
// printf formats kept exactly as the program's tables give them.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace triodex {

// Where bytes end up: the terminal, a file, or a string in a test.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view text) = 0;
  virtual void flush() {}
};

// A sink over a C stream; it does not own the stream. Every write and flush
// is checked, and the first failure kept.
class FileSink : public Sink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void write(std::string_view text) override;
  void flush() override;
  // Flushes and closes the stream, which is then gone; the sink writes
  // nothing more.
  void close();
  std::FILE* file() const { return file_; }
  // The errno of the first write, flush or close that failed; 0 while none.
  int error() const { return error_; }

 private:
  void note_failure();
  std::FILE* file_;
  int error_ = 0;
};

// Collects everything written, for tests.
class StringSink : public Sink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// The text that printf would write for `format` and its arguments, whole at
// any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Output {
 public:
  Output() = default;
  Output(Sink* screen, Sink* log) : screen_(screen), log_(log) {}

  void set_screen(Sink* screen) { screen_ = screen; }
  void set_log(Sink* log) { log_ = log; }

  // Screen only, log only, or the same text to the screen and then the log.
  void screen(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void both(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void screen_text(std::string_view text);
  void log_text(std::string_view text);

  // What the screen's last line shows so far: the text written to the
  // screen since its last line end, such as a prompt waiting for its line.
  const std::string& open_line() const { return open_line_; }

  // The screen is flushed before every console read, so that a prompt is
  // visible before the program waits.
  void flush();

 private:
  void write(bool to_screen, bool to_log, const char* format, va_list args);
  Sink* screen_ = nullptr;
  Sink* log_ = nullptr;
  std::string open_line_;
};

}  // namespace triodex
