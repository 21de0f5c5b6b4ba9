// The log file: what cannot be made a new log ends the run cleanly with its
// message, and the program never writes through a file that was there before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "console/program.h"
#include "database/format.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::read_file;
using testing::run_program;
using testing::run_with_arguments;
using testing::TempDir;

std::string banner() {
  return std::string("\n") + title + "\nVersion " + version + " (" + authorship + ")\n";
}

std::string first_log_line() {
  return std::string("Written by ") + title + ", version " + version + "\n";
}

struct Unopenable {
  const char* name;
  void (*prepare)(const TempDir& dir);  // makes "log" what the case needs
  const char* log_name;
};

TEST(LogFile, UnopenableEndsTheRunAtOnce) {
  const Unopenable cases[] = {
      {"directory_does_not_exist", [](const TempDir&) {}, "no/such/dir/run.log"},
      {"non_empty_directory",
       [](const TempDir& d) {
         mkdir(d.file("log").c_str(), 0755);
         d.write("log/keep", "kept");
       },
       "log"},
      // An empty directory is no file to delete either: it must survive.
      {"empty_directory", [](const TempDir& d) { mkdir(d.file("log").c_str(), 0755); }, "log"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.prepare(dir);
    const auto t = run_program({"X"}, dir.path(), c.log_name);
    EXPECT_EQ(t.screen, banner() + "\nUnable to open log file " + dir.file(c.log_name) + "\n")
        << c.name;
    EXPECT_NE(t.status, 0) << c.name;
    if (std::string(c.log_name) == "log") {
      EXPECT_TRUE(std::filesystem::is_directory(dir.file("log"))) << c.name;
    }
  }
  TempDir dir;
  mkdir(dir.file("log").c_str(), 0755);
  dir.write("log/keep", "kept");
  run_program({"X"}, dir.path(), "log");
  EXPECT_EQ(read_file(dir.file("log/keep")), "kept");
}

// An existing file of the name, even a read-only one, is replaced by a new
// file; whatever else refers to the old one (another link, the target of a
// symbolic link) is left exactly as it was.
TEST(LogFile, OldFileIsReplacedNotWrittenThrough) {
  struct Case {
    const char* name;
    void (*prepare)(const TempDir& dir);
    const char* witness;  // a name that must keep "old"
  };
  const Case cases[] = {
      {"read_only_file_with_other_link",
       [](const TempDir& d) {
         d.write("run.log", "old");
         chmod(d.file("run.log").c_str(), 0444);
         link(d.file("run.log").c_str(), d.file("other").c_str());
       },
       "other"},
      {"symbolic_link_to_other_file",
       [](const TempDir& d) {
         d.write("other", "old");
         symlink(d.file("other").c_str(), d.file("run.log").c_str());
       },
       "other"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.prepare(dir);
    const auto t = run_program({"X"}, dir.path(), "run.log");
    EXPECT_EQ(t.status, 0) << c.name;
    EXPECT_EQ(t.log, first_log_line()) << c.name;
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("run.log"))) << c.name;
    EXPECT_EQ(read_file(dir.file(c.witness)), "old") << c.name;
  }
}

// Runs `body` as a user who may not delete a file in a directory it cannot
// write: this user when it is not root, else (root may delete anywhere) a
// child process that has taken the user and group of "nobody". The child's
// transcript comes back through a pipe. False and why when neither is
// possible; `uid` and `gid` are the user's and group's that the run has.
struct Unprivileged {
  uid_t uid = getuid();
  gid_t gid = getgid();
  bool dropping = geteuid() == 0;
  std::string why_not;

  Unprivileged() {
    if (!dropping) return;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) {
      why_not = "no unprivileged user \"nobody\" to run as";
      return;
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }

  bool run(const std::function<testing::Transcript()>& body, testing::Transcript& t,
           std::string& why) const {
    if (!why_not.empty()) {
      why = why_not;
      return false;
    }
    if (!dropping) {
      t = body();
      return true;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      std::string reply;
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0) {
        reply = "E" + std::string("cannot become nobody: ") + std::strerror(errno);
      } else {
        const testing::Transcript r = body();
        reply = "T" + std::to_string(r.status) + "\n";
        for (const std::string* part : {&r.screen, &r.log, &r.errors})
          reply += std::to_string(part->size()) + "\n" + *part;
      }
      for (std::size_t done = 0; done < reply.size();) {
        const ssize_t n = write(fds[1], reply.data() + done, reply.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    close(fds[1]);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      reply.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (reply.empty() || reply[0] != 'T') {
      why = reply.empty() ? "the child said nothing" : reply.substr(1);
      return false;
    }
    std::size_t at = 1;
    auto number = [&] {
      const std::size_t end = reply.find('\n', at);
      const long value = std::stol(reply.substr(at, end - at));
      at = end + 1;
      return value;
    };
    t.status = static_cast<int>(number());
    for (std::string* part : {&t.screen, &t.log, &t.errors}) {
      const auto size = static_cast<std::size_t>(number());
      *part = reply.substr(at, size);
      at += size;
    }
    return true;
  }
};

// In a directory that cannot be written the old file cannot be deleted: one
// that can be written is truncated and written, one that cannot is left
// untouched and the run ends. The old content is longer than the new first
// line, so that a log written over it without truncating shows its tail.
TEST(LogFile, OldFileThatCannotBeDeleted) {
  const Unprivileged user;
  const std::string old(200, 'o');
  ASSERT_GT(old.size(), first_log_line().size());
  struct Case {
    const char* name;
    mode_t mode;
    bool opened;
  };
  for (const Case& c : {Case{"writable", 0644, true}, Case{"read_only", 0444, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The user reaches the directory; the file is the user's own; the
    // directory that holds it is not, and is written by nobody.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0755), 0);
    dir.write("ro/run.log", old);
    ASSERT_EQ(chown(dir.file("ro/run.log").c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(chmod(dir.file("ro/run.log").c_str(), c.mode), 0);
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0555), 0);
    testing::Transcript t;
    std::string why;
    const bool ran =
        user.run([&] { return run_program({"X"}, dir.path(), "ro/run.log"); }, t, why);
    chmod(dir.file("ro").c_str(), 0755);
    if (!ran) GTEST_SKIP() << "cannot run as a user who may not delete the file: " << why;
    if (c.opened) {
      EXPECT_EQ(t.status, 0) << t.errors;
      EXPECT_EQ(t.log, first_log_line());
    } else {
      EXPECT_EQ(t.screen, banner() + "\nUnable to open log file " + dir.file("ro/run.log") + "\n");
      EXPECT_NE(t.status, 0);
      EXPECT_EQ(t.log, old);
    }
  }
}

// The log is never one of the database files being read, by whatever name it
// is reached: the run ends with the reason on standard error, and the file is
// untouched.
TEST(LogFile, DatabaseFileIsRefused) {
  struct Case {
    const char* name;
    const char* log_name;
  };
  const Case cases[] = {
      {"its own name", "TRIODEXB.TXT"},
      {"another spelling of its path", "./TRIODEXB.TXT"},
      {"a hard link to it", "other.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string database = testing::file_text(BISHOP, testing::all_draws);
    dir.write(input_filename[BISHOP], database);
    link(dir.file(input_filename[BISHOP]).c_str(), dir.file("other.log").c_str());
    const auto t = run_program({"X"}, dir.path(), c.log_name);
    EXPECT_EQ(t.screen, banner() + "\nUnable to open log file " + dir.file(c.log_name) + "\n");
    EXPECT_NE(t.status, 0);
    EXPECT_EQ(t.errors, "triodex: unable to open log file " + dir.file(c.log_name) +
                            ": it is the database file " + dir.file(input_filename[BISHOP]) +
                            "\n");
    EXPECT_TRUE(read_file(dir.file(input_filename[BISHOP])) == database) << "database changed";
  }
}

// A character device (the usual /dev/null), a link to one, or a FIFO is
// written as it is and stays what it was. As root the device is a null device made for the test,
// so that a fault never deletes the machine's own.
// The system's device of that name, or as root one made in `dir` (root
// could delete the system's own); empty when it cannot be made.
std::string device(const TempDir& dir, const char* name, unsigned minor) {
  if (geteuid() != 0) return std::string("/dev/") + name;
  const std::string node = dir.file(name);
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return "";
  return node;
}

TEST(LogFile, DeviceAndFifoAreWrittenAsTheyAre) {
  TempDir dir;
  const std::string device = triodex::device(dir, "null", 3);
  if (device.empty()) GTEST_SKIP() << "root, but cannot make a device node here";
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  // So is a symbolic link to a device (as /dev/stdout is): it stays.
  const std::string link = dir.file("link");
  ASSERT_EQ(symlink(device.c_str(), link.c_str()), 0);
  for (const std::string& name : {device, link}) {
    SCOPED_TRACE(name);
    const auto t = run_with_arguments({"X"}, dir.path(), {name});
    EXPECT_EQ(t.status, 0) << t.screen << t.errors;
    EXPECT_NE(t.screen.find("\nA copy of the screen output is being sent to file " + name + "\n"),
              std::string::npos);
  }
  struct stat status {};
  ASSERT_EQ(stat(device.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  // The reader is there first, so that opening the FIFO to write does not
  // wait; the log fits in the FIFO's buffer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto f = run_with_arguments({"X"}, dir.path(), {fifo});
  EXPECT_EQ(f.status, 0) << f.screen << f.errors;
  char buffer[256];
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), first_log_line());
  ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Every failed write of the log is told, once, on the screen after the
// command and on standard error; the end does not claim that the log was
// saved, and the status says it failed. A full device fails every flush.
TEST(LogFile, WriteFailureIsTold) {
  TempDir dir;
  const std::string full = device(dir, "full", 7);
  if (full.empty()) GTEST_SKIP() << "root, but cannot make a device node here";
  dir.write(input_filename[ROOK], testing::file_text(ROOK, testing::all_draws));
  const auto t = run_with_arguments({"R ? N ? N", "P", "X"}, dir.path(), {full});
  const std::string told = "Unable to write log file " + full + ": " + std::strerror(ENOSPC) + "\n";
  EXPECT_NE(t.screen.find("   Full analysis written to log file\n\n" + told), std::string::npos)
      << t.screen;
  EXPECT_EQ(t.screen.find(told), t.screen.rfind(told)) << "told more than once";
  EXPECT_EQ(t.screen.find("has been saved"), std::string::npos);
  EXPECT_EQ(t.errors, "triodex: u" + told.substr(1));
  EXPECT_EQ(t.status, 1);
}

}  // namespace
}  // namespace triodex
