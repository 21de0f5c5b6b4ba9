#include "console/line_reader.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace triodex {

int EchoingLineReader::read_line(std::string& text, int capacity) {
  std::string line;
  if (!next_line(line)) return -1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (capacity <= 1) {
    // The pause takes ENTER only: whatever else the line held is dropped.
    text.clear();
    return 0;
  }
  out_.screen_text(line);
  text = line;
  return static_cast<int>(line.size());
}

bool StreamLineReader::next_line(std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(in_)) != EOF) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  // A last line without its line end still counts; a clean end does not.
  return !line.empty();
}

bool ScriptLineReader::next_line(std::string& line) {
  if (lines_.empty()) return false;
  line = lines_.front();
  lines_.pop_front();
  return true;
}

// ---------------------------------------------------------------------------
// Terminal

namespace {

// One saved terminal state for the process, so that a signal handler can put
// the terminal back however the program is left.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
  bool raw = false;
};
SavedTerminal saved_terminal;

void restore_terminal() {
  if (saved_terminal.raw) {
    tcsetattr(saved_terminal.fd, TCSAFLUSH, &saved_terminal.settings);
    saved_terminal.raw = false;
  }
}

void restore_and_reraise(int signal_number) {
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

bool enter_raw(int fd) {
  if (saved_terminal.raw) return true;
  if (tcgetattr(fd, &saved_terminal.settings) != 0) return false;
  termios raw = saved_terminal.settings;
  // No echo and no line editing by the terminal; signals (Ctrl-C) still work.
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved_terminal.fd = fd;
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) return false;
  saved_terminal.raw = true;
  return true;
}

int read_key(int fd) {
  unsigned char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return c;
    if (n == 0) return -1;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

TerminalLineReader::TerminalLineReader(int fd, Output& out) : fd_(fd), out_(out) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

TerminalLineReader::~TerminalLineReader() { restore_terminal(); }

int TerminalLineReader::read_line(std::string& text, int capacity) {
  out_.flush();
  text.clear();
  if (!enter_raw(fd_)) return -1;
  const size_t limit = capacity > 0 ? static_cast<size_t>(capacity - 1) : 0;
  size_t recalled = history_.size();  // one past the newest line
  auto erase_shown = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) out_.screen_text("\b \b");
  };
  int result = 0;
  for (;;) {
    out_.flush();
    const int c = read_key(fd_);
    if (c < 0) {
      result = text.empty() ? -1 : static_cast<int>(text.size());
      break;
    }
    if (c == '\r' || c == '\n') {
      result = static_cast<int>(text.size());
      break;
    }
    if (c == 4) {  // Ctrl-D: end of input on an empty line
      if (text.empty()) {
        result = -1;
        break;
      }
      continue;
    }
    if (c == 127 || c == 8) {
      if (!text.empty()) {
        text.pop_back();
        erase_shown(1);
      }
      continue;
    }
    if (c == 27) {
      // Arrow keys arrive as ESC [ A / ESC [ B (or ESC O A / ESC O B).
      const int c1 = read_key(fd_);
      if (c1 != '[' && c1 != 'O') continue;
      const int c2 = read_key(fd_);
      if (limit == 0 || (c2 != 'A' && c2 != 'B')) continue;
      if (c2 == 'A' && recalled > 0) {
        --recalled;
      } else if (c2 == 'B' && recalled < history_.size()) {
        ++recalled;
      } else {
        continue;
      }
      erase_shown(text.size());
      text = recalled < history_.size() ? history_[recalled] : std::string();
      if (text.size() > limit) text.resize(limit);
      out_.screen_text(text);
      continue;
    }
    if (text.size() >= limit) {
      out_.screen_text("\a");  // beyond the capacity: refused
      continue;
    }
    text.push_back(static_cast<char>(c));
    out_.screen_text(std::string_view(&text.back(), 1));
  }
  restore_terminal();
  out_.flush();
  if (result > 0 && limit > 0) history_.push_back(text);
  return result;
}

}  // namespace triodex
