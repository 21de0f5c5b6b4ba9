/*
 * Formats printf-style text once and sends the same bytes to the screen sink, the log sink or
 * both. Output also follows the unfinished last line of the screen, while FileSink keeps the first
 * error of its stream, so that a caller may write freely and ask for error() at the end.
 */
#include "output/output.h"

#include <cerrno>
#include <cstdarg>

namespace triodex {

void FileSink::note_failure() {
  // A short write need not set errno; EIO then stands in, because 0 would read as no failure.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void FileSink::write(std::string_view text) {
  if (file_ == nullptr) return;
  // Cleared first, so that a value left by an earlier call is not blamed on this write.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) note_failure();
}

void FileSink::flush() {
  if (file_ == nullptr) return;
  errno = 0;
  if (std::fflush(file_) != 0) note_failure();
}

void FileSink::close() {
  if (file_ == nullptr) return;
  flush();
  errno = 0;
  if (std::fclose(file_) != 0) note_failure();
  // With the pointer null, later writes, flushes and closes do nothing.
  file_ = nullptr;
}

namespace {

// Formats into a small stack buffer; the program's longest line is under 100
// characters, but longer texts still come out whole.
std::string vformat_text(const char* format, va_list args) {
  char buffer[256];
  va_list copy;
  // The first vsnprintf uses up the list it is given; the copy saves args for the second.
  va_copy(copy, args);
  int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  if (static_cast<size_t>(needed) < sizeof buffer) return std::string(buffer, needed);
  // One more for the closing zero: 300 characters need 301, and resize() drops the extra.
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(needed));
  return text;
}

}  // namespace

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat_text(format, args);
  va_end(args);
  return text;
}

void Output::screen_text(std::string_view text) {
  if (screen_) screen_->write(text);
  const size_t end = text.rfind('\n');
  // "abc\nde" leaves "de" open, and text ending in a line end leaves nothing.
  if (end == std::string_view::npos)
    open_line_.append(text);
  else
    open_line_.assign(text.substr(end + 1));
}

void Output::log_text(std::string_view text) {
  if (log_) log_->write(text);
}

void Output::write(bool to_screen, bool to_log, const char* format, va_list args) {
  const std::string text = vformat_text(format, args);
  if (to_screen) screen_text(text);
  if (to_log) log_text(text);
}

void Output::screen(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(true, false, format, args);
  va_end(args);
}

void Output::log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(false, true, format, args);
  va_end(args);
}

void Output::both(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(true, true, format, args);
  va_end(args);
}

void Output::flush() {
  if (screen_) screen_->flush();
}

}  // namespace triodex
