#include "generator/file_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <string_view>

namespace triodex::generator {

namespace {

// The journal: a header, the state of the change, then one line per file,
// '+' before the name of a file that existed (its old copy is kept until the
// end) and '-' before one that did not.
//   triodex-gen file set 1
//   install
//   +TRIODEXK.TXT
// "install" means go forward; "undo" (written before putting anything back)
// means the change is being undone, which a later run then completes.
constexpr std::string_view JOURNAL_HEADER = "triodex-gen file set 1\n";
const std::string JOURNAL = FILE_SET_JOURNAL;
const std::string JOURNAL_NEW = JOURNAL + ".new";

std::string new_name(const std::string& name) { return "." + name + ".new"; }
std::string old_name(const std::string& name) { return "." + name + ".old"; }

bool valid_name(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find_first_of(std::string("/\n\0", 3)) ==
                                                std::string::npos;
}

std::string list_of(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

volatile std::sig_atomic_t held_signal = 0;
void hold_signal(int sig) { held_signal = sig; }

// Holds SIGINT and SIGTERM while it lives; one that arrived is delivered at
// the end, by the disposition the process had before, once the directory is
// whole again.
class SignalHold {
 public:
  explicit SignalHold(Output& out) : out_(out) {
    held_signal = 0;
    for (int i = 0; i < 2; ++i) {
      sigaction(SIGNALS[i], nullptr, &saved_[i]);
      // A signal the process ignores (SIGINT of a background job) stays so.
      if (!(saved_[i].sa_flags & SA_SIGINFO) && saved_[i].sa_handler == SIG_IGN) continue;
      struct sigaction hold {};
      hold.sa_handler = hold_signal;
      sigemptyset(&hold.sa_mask);
      hold.sa_flags = SA_RESTART;
      installed_[i] = sigaction(SIGNALS[i], &hold, nullptr) == 0;
    }
  }
  ~SignalHold() {
    for (int i = 0; i < 2; ++i)
      if (installed_[i]) sigaction(SIGNALS[i], &saved_[i], nullptr);
    if (const int sig = held_signal) {
      held_signal = 0;
      out_.flush();
      std::raise(sig);
    }
  }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  static constexpr int SIGNALS[2] = {SIGINT, SIGTERM};
  Output& out_;
  struct sigaction saved_[2] = {};
  bool installed_[2] = {false, false};
};

// One file of a change as the journal records it.
struct Entry {
  std::string name;
  bool had_earlier = false;
};

// The directory, open and locked against other runs, with the hook and the
// output of the run.
class Place {
 public:
  Place(const std::string& directory, Output& out, const SetStepHook& hook)
      : shown_(directory.empty() ? "." : directory), out_(out), hook_(hook) {
    fd_ = open(shown_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = "cannot open the directory " + shown_ + ": " + std::strerror(errno);
    } else if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      error_ = errno == EWOULDBLOCK
                   ? "another triodex-gen is changing the files in " + shown_
                   : "cannot lock the directory " + shown_ + ": " + std::strerror(errno);
    }
  }
  ~Place() {
    if (fd_ >= 0) close(fd_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // Empty when the directory is open and locked.
  const std::string& error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& shown() const { return shown_; }
  Output& out() const { return out_; }
  // A name as the messages show it: joined to the directory as given.
  std::string path(const std::string& name) const {
    if (shown_ == ".") return name;
    return shown_.back() == '/' ? shown_ + name : shown_ + "/" + name;
  }
  // The errno a test makes the step fail with, or 0.
  int fault(SetStep step, const std::string& name) const { return hook_ ? hook_(step, name) : 0; }

  bool exists(const std::string& name) const {
    struct stat st;
    // Anything but "no such file" counts as there: never taken for absent.
    return fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
  }
  // Some file systems refuse fsync on a directory; the renames stay atomic
  // there, only less certainly on disk after a crash.
  void sync() const { fsync(fd_); }

  bool rename(SetStep step, const std::string& file, const std::string& from,
              const std::string& to) const {
    int err = fault(step, file);
    if (err == 0 && renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) err = errno;
    if (err != 0)
      out_.screen("triodex-gen: cannot rename %s to %s: %s\n", path(from).c_str(),
                  path(to).c_str(), std::strerror(err));
    return err == 0;
  }
  bool remove(SetStep step, const std::string& file, const std::string& name) const {
    int err = fault(step, file);
    if (err == 0 && unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) err = errno;
    if (err != 0)
      out_.screen("triodex-gen: cannot remove %s: %s\n", path(name).c_str(), std::strerror(err));
    return err == 0;
  }
  // Removes a temporary of this run; nothing is lost if it stays.
  void discard(const std::string& name) const { unlinkat(fd_, name.c_str(), 0); }

  // Writes `bytes` to a new file `name` and syncs it. Returns 0 or the errno.
  int write_synced(const std::string& name, std::string_view bytes) const {
    if (unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
    const int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0644);
    if (fd < 0) return errno;
    int err = 0;
    // Database files are for every user to read, whatever the umask.
    if (fchmod(fd, 0644) != 0) err = errno;
    for (size_t done = 0; err == 0 && done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n >= 0) done += static_cast<size_t>(n);
      else if (errno != EINTR) err = errno;
    }
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    return err;
  }

 private:
  std::string shown_;
  Output& out_;
  const SetStepHook& hook_;
  int fd_ = -1;
  std::string error_;
};

// Whether a file may stand where a new one is to go: absent, a regular file
// or a symbolic link (replaced, never followed). Anything else would be
// moved aside with the old files.
bool replaceable(const Place& p, const std::string& name) {
  struct stat st;
  if (fstatat(p.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    p.out().screen("triodex-gen: cannot examine %s: %s\n", p.path(name).c_str(),
                   std::strerror(errno));
    return false;
  }
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                     : S_ISFIFO(st.st_mode) ? "a FIFO"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "a device";
  p.out().screen("triodex-gen: %s is %s, not a file: it is in the way\n", p.path(name).c_str(),
                 kind);
  return false;
}

std::string journal_text(const std::vector<Entry>& entries, const char* state) {
  std::string text(JOURNAL_HEADER);
  text += state;
  text += '\n';
  for (const Entry& e : entries) text += (e.had_earlier ? "+" : "-") + e.name + "\n";
  return text;
}

// Puts a journal in place atomically: written aside, then renamed.
bool write_journal(const Place& p, const std::vector<Entry>& entries, const char* state) {
  int err = p.fault(SetStep::COMMIT, "");
  if (err == 0) err = p.write_synced(JOURNAL_NEW, journal_text(entries, state));
  if (err == 0 && renameat(p.fd(), JOURNAL_NEW.c_str(), p.fd(), JOURNAL.c_str()) != 0)
    err = errno;
  if (err != 0) {
    p.out().screen("triodex-gen: cannot write %s: %s\n", p.path(JOURNAL).c_str(),
                   std::strerror(err));
    p.discard(JOURNAL_NEW);
    return false;
  }
  p.sync();
  return true;
}

bool read_journal(const Place& p, std::vector<Entry>& entries, bool& undoing) {
  std::string text;
  const int fd = openat(p.fd(), JOURNAL.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
    close(fd);
  }
  entries.clear();
  bool good = text.compare(0, JOURNAL_HEADER.size(), JOURNAL_HEADER) == 0;
  size_t at = JOURNAL_HEADER.size();
  for (int line = 0; good && at < text.size(); ++line) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      good = false;
      break;
    }
    const std::string row = text.substr(at, end - at);
    at = end + 1;
    if (line == 0) {
      good = row == "install" || row == "undo";
      undoing = row == "undo";
    } else {
      good = row.size() > 1 && (row[0] == '+' || row[0] == '-') && valid_name(row.substr(1));
      if (good) entries.push_back({row.substr(1), row[0] == '+'});
    }
  }
  if (!good || entries.empty()) {
    p.out().screen("triodex-gen: %s cannot be read, so the change it records is unknown: "
                   "remove it and run triodex-gen again, which replaces every file\n",
                   p.path(JOURNAL).c_str());
    return false;
  }
  return true;
}

// Completes a committed change: every file still waiting is renamed into
// place, its old copy first set aside; then the old copies and the journal
// go. Returns false, the journal kept, when a rename fails.
bool roll_forward(const Place& p, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (!p.exists(new_name(e.name))) continue;  // in place already
    // Absent, it was set aside by the run this one completes.
    if (e.had_earlier && p.exists(e.name)) {
      if (!replaceable(p, e.name) ||
          !p.rename(SetStep::SET_ASIDE, e.name, e.name, old_name(e.name)))
        return false;
    }
    if (!p.rename(SetStep::INSTALL, e.name, new_name(e.name), e.name)) return false;
  }
  p.sync();
  // The new set is whole from here on; what fails now is only clean-up,
  // which a later run finishes.
  for (const Entry& e : entries)
    if (e.had_earlier) p.remove(SetStep::REMOVE_OLD, e.name, old_name(e.name));
  if (!p.remove(SetStep::FINISH, "", JOURNAL))
    p.out().screen("triodex-gen: the new files are in place; the next run removes the journal\n");
  p.sync();
  return true;
}

// Undoes a change: each old copy back in place, each file that had no
// earlier version removed, the temporaries removed. Marks the journal first,
// so that a run killed meanwhile is completed the same way later. The names
// put back and those removed are added to the two lists.
bool roll_back(const Place& p, const std::vector<Entry>& entries, bool marked,
               std::vector<std::string>& put_back, std::vector<std::string>& removed) {
  if (!marked && !write_journal(p, entries, "undo")) return false;
  bool whole = true;
  for (const Entry& e : entries) {
    if (e.had_earlier) {
      // While its new version waits, a file still in place was never set
      // aside: an old copy there then is not this change's.
      const bool set_aside = !p.exists(e.name) || !p.exists(new_name(e.name));
      if (set_aside && p.exists(old_name(e.name))) {
        if (p.rename(SetStep::RESTORE, e.name, old_name(e.name), e.name))
          put_back.push_back(e.name);
        else
          whole = false;
      }
    } else if (p.exists(e.name)) {
      if (p.remove(SetStep::RESTORE, e.name, e.name)) removed.push_back(e.name);
      else whole = false;
    }
    p.discard(new_name(e.name));
  }
  p.sync();
  if (!whole) return false;
  if (!p.remove(SetStep::FINISH, "", JOURNAL))
    p.out().screen("triodex-gen: the earlier files are back; the next run removes the journal\n");
  p.sync();
  return true;
}

// Removes what interrupted runs leave: this scheme's ".NAME.new" and
// ".NAME.old" and a journal not yet in place, and the ".NAME.XXXXXX" files of
// earlier versions that wrote through mkstemp. Only regular files go.
void remove_leftovers(const Place& p, const std::set<std::string>& names) {
  const int fd = dup(p.fd());
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  auto leftover = [&](const std::string& entry) {
    if (entry == JOURNAL_NEW) return true;
    for (const auto& n : names) {
      if (entry == new_name(n) || entry == old_name(n)) return true;
      const std::string stem = "." + n + ".";
      if (entry.size() == stem.size() + 6 && entry.compare(0, stem.size(), stem) == 0) {
        bool suffix = true;
        for (size_t i = stem.size(); i < entry.size(); ++i)
          suffix = suffix && std::isalnum(static_cast<unsigned char>(entry[i]));
        if (suffix) return true;
      }
    }
    return false;
  };
  std::vector<std::string> found;
  while (const dirent* d = readdir(dir))
    if (leftover(d->d_name)) found.push_back(d->d_name);
  closedir(dir);
  long files = 0;
  long long bytes = 0;
  for (const auto& name : found) {
    struct stat st;
    if (fstatat(p.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (unlinkat(p.fd(), name.c_str(), 0) == 0) {
      ++files;
      bytes += st.st_size;
    } else {
      p.out().screen("triodex-gen: cannot remove the leftover %s: %s\n", p.path(name).c_str(),
                     std::strerror(errno));
    }
  }
  if (files > 0)
    p.out().screen("triodex-gen: removed %ld temporary file%s (%lld bytes) left in %s by "
                   "interrupted runs\n",
                   files, files == 1 ? "" : "s", bytes, p.shown().c_str());
}

// Finishes or undoes a change an earlier run left part way, then removes the
// leftovers. False when the set may still be mixed.
bool repair(const Place& p, const std::vector<std::string>& names) {
  std::set<std::string> all(names.begin(), names.end());
  if (p.exists(JOURNAL)) {
    std::vector<Entry> entries;
    bool undoing = false;
    if (!read_journal(p, entries, undoing)) return false;
    std::vector<std::string> listed;
    for (const Entry& e : entries) listed.push_back(e.name);
    all.insert(listed.begin(), listed.end());
    p.out().screen("triodex-gen: %s holds a change of %s that an interrupted run left part "
                   "way\n",
                   p.shown().c_str(), list_of(listed).c_str());
    std::vector<std::string> put_back, removed;
    if (!undoing && roll_forward(p, entries)) {
      p.out().screen("triodex-gen: finished it: the new files are in place\n");
    } else if (roll_back(p, entries, undoing, put_back, removed)) {
      p.out().screen("triodex-gen: undid it: the earlier files are back\n");
    } else {
      p.out().screen("triodex-gen: could neither finish nor undo it: the files in %s are a "
                     "mixed set until a run can\n",
                     p.shown().c_str());
      return false;
    }
  }
  remove_leftovers(p, all);
  return true;
}

bool valid_names(const std::vector<std::string>& names, Output& out) {
  std::set<std::string> seen;
  for (const auto& n : names) {
    if (!valid_name(n) || !seen.insert(n).second) {
      out.screen("triodex-gen: '%s' cannot be one of a set of files\n", n.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

bool replace_file_set(const std::string& directory, const std::vector<SetFile>& files,
                      Output& out, const SetStepHook& hook) {
  std::vector<std::string> names;
  for (const SetFile& f : files) names.push_back(f.name);
  if (!valid_names(names, out)) return false;
  // Destroyed last: a held signal is delivered after the directory is
  // unlocked and every message is out.
  SignalHold hold(out);
  Place p(directory, out, hook);
  auto unchanged = [&] {
    out.screen("triodex-gen: nothing replaced: the files in %s are as they were\n",
               p.shown().c_str());
    return false;
  };
  if (!p.error().empty()) {
    out.screen("triodex-gen: %s\n", p.error().c_str());
    return unchanged();
  }
  if (!repair(p, names)) return false;
  for (const auto& n : names)
    if (!replaceable(p, n)) return unchanged();

  auto discard_all = [&] {
    for (const auto& n : names) p.discard(new_name(n));
  };
  for (const SetFile& f : files) {
    const std::string temporary = new_name(f.name);
    int err = p.fault(SetStep::WRITE, f.name);
    if (err == 0) err = p.write_synced(temporary, f.bytes);
    if (err != 0) {
      out.screen("triodex-gen: cannot write %s: %s\n", p.path(temporary).c_str(),
                 std::strerror(err));
      discard_all();
      return unchanged();
    }
    if (held_signal) {
      discard_all();
      out.screen("triodex-gen: interrupted by signal %d while writing\n",
                 static_cast<int>(held_signal));
      return unchanged();
    }
  }

  // The temporaries' names on disk before the journal that refers to them.
  p.sync();
  std::vector<Entry> entries;
  for (const auto& n : names) entries.push_back({n, p.exists(n)});
  if (!write_journal(p, entries, "install")) {
    discard_all();
    return unchanged();
  }
  // Committed: a signal from here on waits until the set is whole.
  if (roll_forward(p, entries)) {
    if (held_signal)
      out.screen("triodex-gen: interrupted by signal %d once the new files were in place\n",
                 static_cast<int>(held_signal));
    return true;
  }
  std::vector<std::string> put_back, removed;
  if (roll_back(p, entries, false, put_back, removed)) {
    if (!put_back.empty())
      out.screen("triodex-gen: put back the earlier %s\n", list_of(put_back).c_str());
    if (!removed.empty())
      out.screen("triodex-gen: removed the new %s, which had no earlier version\n",
                 list_of(removed).c_str());
    return unchanged();
  }
  out.screen("triodex-gen: the files in %s are a mixed set: the next triodex-gen run there "
             "finishes or undoes the change\n",
             p.shown().c_str());
  return false;
}

bool repair_file_set(const std::string& directory, const std::vector<std::string>& names,
                     Output& out, const SetStepHook& hook) {
  if (!valid_names(names, out)) return false;
  SignalHold hold(out);
  Place p(directory, out, hook);
  if (!p.error().empty()) {
    out.screen("triodex-gen: %s\n", p.error().c_str());
    return false;
  }
  return repair(p, names);
}

bool file_set_pending(const std::string& directory) { return generator_journal_left(directory); }

}  // namespace triodex::generator
