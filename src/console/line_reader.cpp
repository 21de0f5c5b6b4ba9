#include "console/line_reader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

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
  // Characters, not bytes: a character of several bytes (UTF-8) is typed as
  // one, its continuation bytes 0x80..0xBF are not counted.
  int characters = 0;
  for (const unsigned char c : line)
    if (c < 0x80 || c > 0xBF) ++characters;
  return characters;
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

// One saved terminal state for the process, so that a signal handler or the
// exit of the process can put the terminal back however the program is left.
// The terminal stays in key-at-a-time mode from the first read to the end of
// the run: switching back and forth between reads would let the terminal echo
// keys typed ahead (doubling them on the screen) or discard them.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
  termios raw_settings{};
  volatile sig_atomic_t raw = 0;
  // Set when the program goes on after a stop: the line being read is to
  // be shown again.
  volatile sig_atomic_t resumed = 0;
  bool handlers_installed = false;
};
SavedTerminal saved_terminal;

// Async-signal-safe: only tcsetattr.
void restore_terminal() {
  if (saved_terminal.raw) {
    tcsetattr(saved_terminal.fd, TCSADRAIN, &saved_terminal.settings);
    saved_terminal.raw = 0;
  }
}

void restore_and_reraise(int signal_number) {
  const int saved_errno = errno;
  restore_terminal();
  // Back to the default action and deliver the signal again, so that the
  // process ends (or dumps core) as it would have without us.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, signal_number);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

void install_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

// Ctrl-Z: give the shell its terminal back while stopped, and take it again
// on resumption, with the handler in place for the next time.
void suspend(int signal_number) {
  const int saved_errno = errno;
  const bool was_raw = saved_terminal.raw != 0;
  restore_and_reraise(signal_number);  // stops here until SIGCONT
  install_handler(signal_number, suspend);
  if (was_raw && tcsetattr(saved_terminal.fd, TCSADRAIN, &saved_terminal.raw_settings) == 0)
    saved_terminal.raw = 1;
  saved_terminal.resumed = 1;
  errno = saved_errno;
}

void install_handlers() {
  if (saved_terminal.handlers_installed) return;
  saved_terminal.handlers_installed = true;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    // A signal ignored by whoever started us (nohup, a background job)
    // stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    install_handler(signal_number, restore_and_reraise);
  }
  install_handler(SIGTSTP, suspend);
  std::atexit(restore_terminal);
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
  saved_terminal.raw_settings = raw;
  install_handlers();
  // TCSADRAIN, not TCSAFLUSH: keys typed ahead are kept for the next read.
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) return false;
  saved_terminal.raw = 1;
  return true;
}

constexpr int NO_KEY = -2;   // nothing arrived within the wait
constexpr int RESUMED = -3;  // the wait for a key was cut by a stop and the going on

// The next byte; -1 at end of input or on an error. With a wait in
// milliseconds, NO_KEY when nothing arrives in time; without, RESUMED when
// the program was stopped and continued while it waited.
int read_key(int fd, int wait_ms = -1) {
  if (wait_ms >= 0) {
    pollfd p{fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    if (n == 0) return NO_KEY;
  }
  unsigned char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return c;
    if (n == 0) return -1;
    if (errno != EINTR) return -1;
    if (wait_ms < 0 && saved_terminal.resumed) return RESUMED;
  }
}

// What an escape sequence meant to the reader.
enum class Escape { UP, DOWN, OTHER, END_OF_INPUT };

// After ESC: reads the rest of the sequence, all of it, so that nothing of a
// key the reader does not use (Delete, Home, F1, Ctrl-arrows...) lands in the
// line. A lone ESC, with nothing following at once, is dropped by itself.
Escape read_escape(int fd) {
  constexpr int FOLLOW_MS = 50;
  const int c1 = read_key(fd, FOLLOW_MS);
  if (c1 == -1) return Escape::END_OF_INPUT;
  if (c1 == NO_KEY) return Escape::OTHER;
  if (c1 == 'O') {  // SS3: one final character
    const int c2 = read_key(fd, FOLLOW_MS);
    if (c2 == -1) return Escape::END_OF_INPUT;
    if (c2 == 'A') return Escape::UP;
    if (c2 == 'B') return Escape::DOWN;
    return Escape::OTHER;
  }
  if (c1 != '[') return Escape::OTHER;  // Alt with a key: both dropped
  // CSI: parameter and intermediate bytes (0x20..0x3F), then one final byte.
  bool plain = true;
  for (;;) {
    const int c = read_key(fd, FOLLOW_MS);
    if (c == -1) return Escape::END_OF_INPUT;
    if (c == NO_KEY) return Escape::OTHER;
    if (c >= 0x20 && c <= 0x3F) {
      plain = false;
      continue;
    }
    if (plain && c == 'A') return Escape::UP;
    if (plain && c == 'B') return Escape::DOWN;
    return Escape::OTHER;
  }
}

}  // namespace

TerminalLineReader::TerminalLineReader(int fd, Output& out) : fd_(fd), out_(out) {}

TerminalLineReader::~TerminalLineReader() { restore_terminal(); }

int TerminalLineReader::read_line(std::string& text, int capacity) {
  out_.flush();
  text.clear();
  if (!enter_raw(fd_)) return -1;
  // A stop before this read needs nothing shown again: the prompt came after.
  saved_terminal.resumed = 0;
  const std::string prompt = out_.open_line();
  const size_t limit = capacity > 0 ? static_cast<size_t>(capacity - 1) : 0;
  size_t recalled = history_.size();  // one past the newest line
  auto erase_shown = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) out_.screen_text("\b \b");
  };
  auto refuse = [&] { out_.screen_text("\a"); };
  int result = 0;
  for (;;) {
    // After a stop the shell has written on the screen, and the line it
    // showed may be cut: the prompt and the keys typed so far come again on
    // a line of their own.
    if (saved_terminal.resumed) {
      saved_terminal.resumed = 0;
      out_.screen_text("\n" + prompt + text);
    }
    out_.flush();
    const int c = read_key(fd_);
    if (c == RESUMED) continue;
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
      const Escape key = read_escape(fd_);
      if (key == Escape::END_OF_INPUT) {
        result = text.empty() ? -1 : static_cast<int>(text.size());
        break;
      }
      if (limit == 0 || key == Escape::OTHER) continue;
      if (key == Escape::UP && recalled > 0) {
        --recalled;
      } else if (key == Escape::DOWN && recalled < history_.size()) {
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
    // Control keys (Tab among them) and bytes of characters outside ASCII
    // would not take exactly one column each, and the error star is placed by
    // counting characters: they are refused like a key beyond the capacity.
    if (c < 32 || c >= 127 || text.size() >= limit) {
      refuse();
      continue;
    }
    text.push_back(static_cast<char>(c));
    out_.screen_text(std::string_view(&text.back(), 1));
  }
  out_.flush();
  if (result > 0 && limit > 0) history_.push_back(text);
  return result;
}

}  // namespace triodex
