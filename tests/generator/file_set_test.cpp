// Replacing files as a set: after any failure, interruption or kill (and the
// repair the next run makes), the directory holds every earlier file or
// every new one, with nothing else of ours left in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "generator/file_set.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using generator::file_set_pending;
using generator::repair_file_set;
using generator::replace_file_set;
using generator::SetFile;
using generator::SetStep;
using generator::SetStepHook;
using testing::TempDir;

// Every entry of the directory, hidden ones included: name to content, or
// "<dir>" for a directory.
using Listing = std::map<std::string, std::string>;
// The map makes a comparison independent of the order in which the directory is read, and a stray
// temporary shows up as an extra key. What lies inside a subdirectory is not looked at.
Listing listing(const TempDir& dir) {
  Listing all;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    all[name] = e.is_directory() ? "<dir>" : testing::read_file(e.path().string());
  }
  return all;
}

// The order matters: the tests that fail or kill at C.TXT count on A.TXT and B.TXT having gone
// into place before it. The repair also takes this list to tell the set's own temporaries from
// other files.
const std::vector<std::string> NAMES = {"A.TXT", "B.TXT", "C.TXT"};

// Each content differs from the earlier one of the same name ("new A.TXT" against "old A.TXT"), so
// a listing shows for every file which version is there.
std::vector<SetFile> new_set() {
  std::vector<SetFile> files;
  for (const auto& n : NAMES) files.push_back({n, "new " + n + "\n"});
  return files;
}

// The earlier set: A and B only, so that C is a file without an earlier
// version (as when a release adds a file to the database).
Listing old_set() { return {{"A.TXT", "old A.TXT\n"}, {"B.TXT", "old B.TXT\n"}}; }
Listing new_listing() {
  Listing all;
  for (const auto& f : new_set()) all[f.name] = f.bytes;
  return all;
}

// The inverse of listing(): a listing put into an empty directory reads back as the same map.
void put(const TempDir& dir, const Listing& files) {
  for (const auto& [name, content] : files) {
    if (content == "<dir>") {
      // Creates both levels, so the directory in the way is not empty and a plain remove or rmdir
      // cannot clear it.
      std::filesystem::create_directories(dir.file(name) + "/inside");
    } else {
      dir.write(name, content);
    }
  }
}

// Insert keeps the entry of `base` when both maps hold a name, so `more` can add files but not
// change one.
Listing with(Listing base, const Listing& more) {
  base.insert(more.begin(), more.end());
  return base;
}

// A hook failing one step of one file with an errno.
SetStepHook fail_at(SetStep step, const std::string& name, int err) {
  // The capture by value copies `name`, which the hook needs because it is called after the
  // caller's string may be gone. Returning 0 lets a step go ahead. The commit belongs to no single
  // file, so it is matched with an empty name.
  return [=](SetStep s, const std::string& n) { return s == step && n == name ? err : 0; };
}

TEST(FileSet, ReplacesEveryFileAndLeavesNothingElseBehind) {
  TempDir dir;
  put(dir, with(old_set(), {{"notes.txt", "mine"}}));
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(replace_file_set(dir.path(), new_set(), out)) << screen.text();
  EXPECT_EQ(listing(dir), with(new_listing(), {{"notes.txt", "mine"}}));
  // A replacement that succeeds prints nothing.
  EXPECT_EQ(screen.text(), "");
  EXPECT_FALSE(file_set_pending(dir.path()));
  // And again over a complete set of its own.
  ASSERT_TRUE(replace_file_set(dir.path(), new_set(), out)) << screen.text();
  EXPECT_EQ(listing(dir), with(new_listing(), {{"notes.txt", "mine"}}));
}

TEST(FileSet, AFailureAtAnyStageLeavesTheEarlierSetAndSaysWhatHappened) {
  struct Case {
    const char* what;
    Listing obstacles;  // put there before the run; must be there after it
    SetStepHook hook;
    std::vector<std::string> said;  // parts of the messages, in order
  };
  // Where a message ends in a newline, the newline fixes the end of the list of files. "put back
  // the earlier A.TXT\n" would not match "A.TXT, B.TXT", so the case with .B.TXT.old also shows
  // that B.TXT had not been moved yet. Cases with an empty hook fail through their obstacle alone.
  const Case cases[] = {
      {"a directory in the way of the new file",
       {{"C.TXT", "<dir>"}},
       {},
       {"C.TXT is a directory, not a file: it is in the way", "nothing replaced"}},
      {"a directory where an old copy is to be kept, found after two renames",
       {{".B.TXT.old", "<dir>"}},
       {},
       {"cannot rename", "B.TXT to", ".B.TXT.old: Is a directory",
        "put back the earlier A.TXT\n", "nothing replaced: the files in"}},
      {"the disk full while writing the second file",
       {},
       fail_at(SetStep::WRITE, "B.TXT", ENOSPC),
       {"cannot write", ".B.TXT.new: No space left on device", "nothing replaced"}},
      {"the journal not written",
       {},
       fail_at(SetStep::COMMIT, "", EIO),
       {"cannot write", ".triodex-gen.journal: Input/output error", "nothing replaced"}},
      {"the last file not renamed into place: the new file without an earlier "
       "version removed, both earlier files put back",
       {},
       fail_at(SetStep::INSTALL, "C.TXT", EACCES),
       {"cannot rename", ".C.TXT.new to", "C.TXT: Permission denied",
        "put back the earlier A.TXT, B.TXT\n", "nothing replaced"}},
      {"a journal that cannot be read: nothing touched",
       {{".triodex-gen.journal", "garbage\n"}},
       {},
       {".triodex-gen.journal cannot be read, so the change it records is unknown"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    put(dir, with(old_set(), c.obstacles));
    StringSink screen;
    Output out(&screen, nullptr);
    EXPECT_FALSE(replace_file_set(dir.path(), new_set(), out, c.hook)) << c.what;
    // The obstacles are part of the expected listing: a failed run must neither remove them nor
    // leave its own temporaries or journal beside them.
    EXPECT_EQ(listing(dir), with(old_set(), c.obstacles)) << c.what << "\n" << screen.text();
    // Each search starts where the previous part was found, not after its end. Parts may therefore
    // overlap, but none may begin before the one listed ahead of it.
    size_t at = 0;
    for (const auto& part : c.said) {
      at = screen.text().find(part, at);
      ASSERT_NE(at, std::string::npos) << c.what << ": [" << part << "] not in order in\n"
                                       << screen.text();
    }
  }
}

TEST(FileSet, UndoingRemovesAFileThatHadNoEarlierVersion) {
  // B has no earlier version and is in place when C fails.
  TempDir dir;
  put(dir, {{"A.TXT", "old A"}, {"C.TXT", "old C"}});
  StringSink screen;
  Output out(&screen, nullptr);
  EXPECT_FALSE(replace_file_set(dir.path(), new_set(), out,
                                fail_at(SetStep::INSTALL, "C.TXT", EIO)));
  EXPECT_EQ(listing(dir), (Listing{{"A.TXT", "old A"}, {"C.TXT", "old C"}}));
  // C.TXT is listed too, although its new version never went into place: its earlier file had
  // already been renamed out of the way when the install failed.
  EXPECT_NE(screen.text().find("put back the earlier A.TXT, C.TXT\n"), std::string::npos)
      << screen.text();
  EXPECT_NE(screen.text().find("removed the new B.TXT, which had no earlier version"),
            std::string::npos)
      << screen.text();
}

TEST(FileSet, AnotherRunHoldingTheDirectoryIsRefused) {
  TempDir dir;
  put(dir, old_set());
  // A flock belongs to the open file description, not to the process, so this descriptor can play
  // the other run from within the same process.
  const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  StringSink screen;
  Output out(&screen, nullptr);
  EXPECT_FALSE(replace_file_set(dir.path(), new_set(), out));
  // Closing the only descriptor gives up the lock.
  close(fd);
  EXPECT_EQ(listing(dir), old_set());
  EXPECT_NE(screen.text().find("another triodex-gen is changing the files in"),
            std::string::npos)
      << screen.text();
}

TEST(FileSet, AReadOnlyDirectoryIsRefusedBeforeAnythingChanges) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
  TempDir dir;
  put(dir, old_set());
  // Without write permission on the directory no entry can be created, renamed or removed in it,
  // whatever the modes of the files themselves.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  StringSink screen;
  Output out(&screen, nullptr);
  EXPECT_FALSE(replace_file_set(dir.path(), new_set(), out));
  // Made writable again before the checks, so that the directory can be cleared however they turn
  // out.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(listing(dir), old_set());
  EXPECT_NE(screen.text().find("Permission denied"), std::string::npos) << screen.text();
}

TEST(FileSet, AFailedUndoLeavesTheJournalAndTheNextRunCompletesTheUndo) {
  TempDir dir;
  put(dir, old_set());
  StringSink screen;
  Output out(&screen, nullptr);
  // C fails to go into place, and putting A back fails as well.
  const SetStepHook hook = [](SetStep s, const std::string& n) {
    if (s == SetStep::INSTALL && n == "C.TXT") return EIO;
    if (s == SetStep::RESTORE && n == "A.TXT") return EIO;
    return 0;
  };
  EXPECT_FALSE(replace_file_set(dir.path(), new_set(), out, hook));
  EXPECT_NE(screen.text().find("are a mixed set: the next triodex-gen run there finishes or "
                               "undoes the change"),
            std::string::npos)
      << screen.text();
  EXPECT_TRUE(file_set_pending(dir.path()));
  // A.TXT is still new while C.TXT never arrived: this is the mixed state that the journal has to
  // describe for the next run.
  EXPECT_EQ(listing(dir).at("A.TXT"), "new A.TXT\n");

  // Drops the messages of the failed run, so that the search below sees only what the repair says.
  screen.clear();
  ASSERT_TRUE(repair_file_set(dir.path(), NAMES, out)) << screen.text();
  // The repair goes back, not forward: once undoing has begun, the next run completes the undo,
  // unlike after a kill between commit and undo.
  EXPECT_EQ(listing(dir), old_set()) << screen.text();
  EXPECT_NE(screen.text().find("undid it: the earlier files are back"), std::string::npos)
      << screen.text();
  EXPECT_FALSE(file_set_pending(dir.path()));
}

TEST(FileSet, LeftoversOfInterruptedRunsAreRemovedAndNothingElse) {
  TempDir dir;
  const Listing leftovers = {{".A.TXT.new", "half"},
                             {".B.TXT.old", "old"},
                             {".C.TXT.x1Y2z3", "an earlier version's temporary"},
                             {".triodex-gen.journal.new", "triodex-gen file set 1\n"}};
  // Each entry misses the pattern by one trait: a suffix of seven characters instead of six, a
  // name outside NAMES, no leading dot, or a directory instead of a file.
  const Listing kept = {{".A.TXT.x1Y2z3z", "seven characters"},
                        {".D.TXT.new", "not of this set"},
                        {"A.TXT.new", "not hidden"},
                        {".C.TXT.ab12cd", "<dir>"}};
  put(dir, with(with(old_set(), leftovers), kept));
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(repair_file_set(dir.path(), NAMES, out)) << screen.text();
  EXPECT_EQ(listing(dir), with(old_set(), kept));
  // The sizes are 4 + 3 + 30 + 23, so the message must speak of 4 files and 60 bytes.
  long bytes = 0;
  for (const auto& [name, content] : leftovers) bytes += static_cast<long>(content.size());
  EXPECT_NE(screen.text().find("removed 4 temporary files (" + std::to_string(bytes) +
                               " bytes) left in " + dir.path() + " by interrupted runs"),
            std::string::npos)
      << screen.text();
}

// The steps of one whole replacement of the old set by the new one.
std::vector<SetStep> steps_of_a_run() {
  TempDir dir;
  put(dir, old_set());
  StringSink screen;
  Output out(&screen, nullptr);
  std::vector<SetStep> steps;
  // The hook only records and returns 0, so the run goes through undisturbed and the list holds
  // its steps in the order they were announced.
  replace_file_set(dir.path(), new_set(), out, [&](SetStep s, const std::string&) {
    steps.push_back(s);
    return 0;
  });
  return steps;
}

TEST(FileSetDeathTest, AKillAtAnyStepIsRepairedToOneWholeSetByTheNextRun) {
  const std::vector<SetStep> steps = steps_of_a_run();
  // Keeps the loop below from passing with little or nothing tried: three files must give more
  // than 6 steps.
  ASSERT_GT(steps.size(), 2 * NAMES.size());
  size_t commit = 0;
  while (commit < steps.size() && steps[commit] != SetStep::COMMIT) ++commit;
  // Without a commit in the list, `k > commit` would be false for every k and the finished change
  // would go untested.
  ASSERT_LT(commit, steps.size());
  for (size_t k = 0; k < steps.size(); ++k) {
    TempDir dir;
    put(dir, old_set());
    // The statement runs in a child process, so the kill ends the child while the test goes on
    // with the directory it left.
    EXPECT_EXIT(
        {
          StringSink screen;
          Output out(&screen, nullptr);
          size_t step = 0;
          replace_file_set(dir.path(), new_set(), out, [&](SetStep, const std::string&) {
            // Steps count from 0, so the child dies as step k is announced. SIGKILL cannot be
            // caught, hence no cleanup of the run itself takes part.
            if (step++ == k) raise(SIGKILL);
            return 0;
          });
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // Killed before the commit: the earlier set, perhaps with temporaries;
    // after it: the journal says so, and the change is finished.
    EXPECT_EQ(file_set_pending(dir.path()), k > commit) << "killed at step " << k;
    StringSink screen;
    Output out(&screen, nullptr);
    ASSERT_TRUE(repair_file_set(dir.path(), NAMES, out)) << "killed at step " << k;
    EXPECT_EQ(listing(dir), k > commit ? new_listing() : old_set())
        << "killed at step " << k << "\n" << screen.text();
    EXPECT_FALSE(file_set_pending(dir.path()));
  }
}

TEST(FileSetDeathTest, AKillWhileUndoingIsCompletedAsAnUndo) {
  // C fails to go into place; the run is killed while putting B back, after A.
  TempDir dir;
  put(dir, old_set());
  EXPECT_EXIT(
      {
        StringSink screen;
        Output out(&screen, nullptr);
        replace_file_set(dir.path(), new_set(), out, [](SetStep s, const std::string& n) {
          if (s == SetStep::INSTALL && n == "C.TXT") return EIO;
          // A.TXT has been announced and let through by then, so the directory is left partly
          // undone.
          if (s == SetStep::RESTORE && n == "B.TXT") raise(SIGKILL);
          return 0;
        });
      },
      ::testing::KilledBySignal(SIGKILL), "");
  ASSERT_TRUE(file_set_pending(dir.path()));
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(repair_file_set(dir.path(), NAMES, out));
  // The commit was passed, yet the new set would be wrong here: the repair must see that the run
  // had turned to undoing.
  EXPECT_EQ(listing(dir), old_set()) << screen.text();
}

TEST(FileSetDeathTest, SigintAndSigtermAreDeliveredOnceTheDirectoryIsWhole) {
  struct Case {
    int sig;
    SetStep at;
    const char* file;
    bool new_in_place;
    const char* said;
  };
  const Case cases[] = {
      {SIGINT, SetStep::WRITE, "B.TXT", false, "interrupted by signal 2 while writing"},
      {SIGTERM, SetStep::WRITE, "C.TXT", false, "interrupted by signal 15 while writing"},
      {SIGINT, SetStep::INSTALL, "B.TXT", true,
       "interrupted by signal 2 once the new files were in place"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    put(dir, old_set());
    // The messages go to the child's stderr because that is the text EXPECT_EXIT matches against
    // `said`.
    EXPECT_EXIT(
        {
          FileSink err(stderr);
          Output out(&err, nullptr);
          replace_file_set(dir.path(), new_set(), out, [&](SetStep s, const std::string& n) {
            // The hook still returns 0 after raising, so no step fails and the signal alone
            // decides the outcome.
            if (s == c.at && n == c.file) raise(c.sig);
            return 0;
          });
          std::exit(0);  // not reached: the signal ends the run
        },
        ::testing::KilledBySignal(c.sig), c.said);
    // No repair is run first: the interrupted run must itself leave a whole set without
    // temporaries. A signal while writing gives the earlier set, one during the installs the new
    // set.
    EXPECT_EQ(listing(dir), c.new_in_place ? new_listing() : old_set()) << c.said;
  }
}

TEST(FileSet, AnIgnoredSigintStaysIgnored) {
  TempDir dir;
  put(dir, old_set());
  StringSink screen;
  Output out(&screen, nullptr);
  // The signal is raised in the test process itself here, so a run that replaced SIG_IGN and then
  // delivered the signal would end the whole test program.
  auto previous = std::signal(SIGINT, SIG_IGN);
  const bool replaced =
      replace_file_set(dir.path(), new_set(), out, [](SetStep s, const std::string& n) {
        if (s == SetStep::WRITE && n == "A.TXT") raise(SIGINT);
        return 0;
      });
  // The disposition is put back before the checks, so later tests do not inherit an ignored
  // SIGINT.
  std::signal(SIGINT, previous);
  EXPECT_TRUE(replaced) << screen.text();
  EXPECT_EQ(listing(dir), new_listing());
}

}  // namespace
}  // namespace triodex
