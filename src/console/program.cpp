/*
 * Carries a run from the command line to the exit status: main opens the log, takes memory, opens
 * the database files and obeys commands until console.quit is no longer 0. Output takes two roads:
 * out serves the screen and, while a sink is attached, the log, whereas tell sends the reasons for
 * failures to standard error. open_log, check_log and close_log share log_sink_ and log_failed_,
 * and the sink is detached from out before it is closed or destroyed.
 */
#include "console/program.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "console/log_file.h"
#include "database/journal.h"

namespace triodex {

unsigned long platform_free_memory() {
  // What the system could still give this process: the kernel's estimate of
  // available memory, bounded by the process's address-space limit if set.
  unsigned long available = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  unsigned long value;
  std::string unit;
  // Reads name, number and unit as one triple and stops at the first triple that does not parse.
  // The number is in units of 1024 bytes, so 2048 becomes 2097152.
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:") {
      available = value * 1024UL;
      break;
    }
  }
  // Zero here means that no usable figure was read. The fallback multiplies free pages by the page
  // size, so 1000 pages of 4096 bytes give 4096000; sysconf reports failure as -1, which must not
  // reach the unsigned product.
  if (available == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
      available = static_cast<unsigned long>(pages) * static_cast<unsigned long>(page_size);
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < available)
    available = static_cast<unsigned long>(limit.rlim_cur);
  return available;
}

namespace {

Sink* standard_error() {
  // Built on the first call and kept until the process ends, so the pointer in errors stays valid
  // and no Program has to delete it.
  static FileSink sink(stderr);
  return &sink;
}

}  // namespace

Program::Program(Output& output, LineReader& line_reader)
    : Session(output),
      reader(line_reader),
      free_memory(platform_free_memory),
      errors(standard_error()) {}

Program::~Program() {
  // The Output is handed in from outside and may outlive this object, so it must drop its pointer
  // before log_sink_ is destroyed. After close_log there is no sink left to close.
  out.set_log(nullptr);
  if (log_sink_) log_sink_->close();
}

void Program::tell(const std::string& text) {
  // The screen first, so that where both go to one terminal they come in
  // the order written.
  out.flush();
  errors->write(text);
  errors->flush();
}

bool Program::open_log(const std::string& name) {
  // The database files are never taken for the log, by whatever name.
  std::vector<FileIdentity> database_files;
  // A file is recognised by device and inode, so a hard link or another spelling of the path still
  // matches. Database files that do not exist yet, or are not regular files, have no identity to
  // compare and are passed over.
  for (int i = 0; i < MAN_TYPES; ++i) {
    const std::string path = files.path_of(i);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      database_files.push_back({status.st_dev, status.st_ino, path});
  }
  std::string reason;
  log_file = open_log_file(name, database_files, reason);
  if (log_file == nullptr) {
    tell(format_text("triodex: unable to open log file %s: %s\n", name.c_str(),
                              reason.c_str()));
    return false;
  }
  // The sink is attached only once the stream is open; after a failure out has no log and
  // log_sink_ stays empty, which makes flush_log and close_log do nothing.
  log_sink_ = std::make_unique<FileSink>(log_file);
  out.set_log(log_sink_.get());
  return true;
}

void Program::report_database_files() {
  bool any_opened = false;
  for (int i = 0; i < MAN_TYPES; ++i) {
    // One opened file is enough to hold back the general advice below, but each other file that is
    // present and unused still gets its own line. A missing file gets none.
    if (files.brackets_read[i] >= 0)
      any_opened = true;
    else if (!files.missing[i])
      tell(format_text("triodex: database file %s not used: %s\n",
                                files.path_of(i).c_str(), files.open_error[i].c_str()));
  }
  if (any_opened) return;
  std::string directory = files.directory;
  std::string whence = " (from TRIODEX_DATA)";
  // An empty directory means the current one. Its full path is put in the message so that the
  // suggested triodex-gen command can be used as it stands; "." serves when getcwd fails.
  if (directory.empty()) {
    char here[4096];
    directory = ::getcwd(here, sizeof here) != nullptr ? here : ".";
    whence = " (the current directory)";
  }
  tell(format_text(
      "triodex: no database file could be opened in %s%s\n"
      "triodex: to make the database there, run: triodex-gen %s\n"
      "triodex: or, in the source tree, run scripts/run.sh, which builds the programs, makes "
      "the database and starts triodex; TRIODEX_DATA names the directory to search\n",
      directory.c_str(), whence.c_str(), directory.c_str()));
}

void Program::check_log() {
  // Only the first failure gets past this test, so calling this after every flush and again at
  // closing reports it once.
  if (log_failed_ || !log_sink_ || log_sink_->error() == 0) return;
  log_failed_ = true;
  // Detached before the messages below, so that they are not sent to the log that has just failed.
  out.set_log(nullptr);
  const char* reason = std::strerror(log_sink_->error());
  out.screen("\n");
  out.screen("Unable to write log file %s: %s\n", log_filename.c_str(), reason);
  tell(format_text("triodex: unable to write log file %s: %s\n", log_filename.c_str(), reason));
}

void Program::flush_log() {
  if (!log_sink_) return;
  log_sink_->flush();
  check_log();
}

void Program::close_log() {
  if (!log_sink_) return;
  out.set_log(nullptr);
  // Closing can be the first moment at which buffered text fails to reach the disk. check_log must
  // therefore come after close, and before reset, since it reads the error from the sink.
  log_sink_->close();
  check_log();
  log_sink_.reset();
  // The stream belonged to the sink just closed, so the pointer must not stay behind.
  log_file = nullptr;
}

namespace {

// The exit statuses are spelled out here as plain text; a change to EXIT_OK, EXIT_FAILED or
// EXIT_USAGE has to be made in both places.
constexpr const char* usage =
    "Usage: triodex [LOG_FILE]\n"
    "       triodex --help | --version\n"
    "\n"
    "Interrogates the database of three-man endings of Losing Chess: type a\n"
    "position such as Bd2 Kd5 Rd7 B, then H for the instructions.\n"
    "\n"
    "Results go to the screen and to the log file LOG_FILE, by default TRIODEX.LOG\n"
    "in the current directory. An old file of that name is replaced (a symbolic\n"
    "link is removed, not followed); a character device or a FIFO such as\n"
    "/dev/null is written as it is; a database file is never taken. A log file\n"
    "whose name begins with '-' is named ./-NAME.\n"
    "\n"
    "The database files TRIODEXK.TXT ... TRIODEXQ.TXT are read from the directory\n"
    "named by the environment variable TRIODEX_DATA, else from the current\n"
    "directory; triodex-gen DIRECTORY makes them.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 after X or the end of input; 1 when the log file cannot be\n"
    "created or was not written whole, or the memory cannot be taken; 2 for an\n"
    "unknown option or a second argument.\n";

}  // namespace

int Program::main(int number_of_arguments, const char* const* argument) {
  // An argument that begins with '-' is an option, never the name of a log;
  // one log at most.
  constexpr cli::Option options[] = {{"help", 'h'}, {"version", 'V'}};
  cli::CommandLine line;
  cli::Error error;
  // The range leaves out argument[0], the program's name, so number_of_arguments must be at least
  // 1.
  const bool parsed =
      cli::parse({argument + 1, argument + number_of_arguments}, options, line, error);
  auto refuse = [&](const std::string& text) {
    tell(text);
    return EXIT_USAGE;
  };
  auto unknown_option = [&](const std::string& option) {
    return refuse(format_text("triodex: unknown option '%s'; a log file of that name is given "
                              "as ./%s (triodex --help tells more)\n",
                              option.c_str(), option.c_str()));
  };
  if (!parsed) return unknown_option(error.argument);
  // Answered before open_log, so asking for help never replaces an old log. With both options
  // given, help wins.
  if (line.count("help") > 0 || line.count("version") > 0) {
    if (line.count("help") > 0)
      out.screen_text(usage);
    else
      out.screen("triodex %s (%s)\n%s\n", version, authorship, title);
    out.flush();
    return EXIT_OK;
  }
  // A lone "-" can come through the parser as an operand; it is refused here like an unknown
  // option and not taken as a log name.
  for (const std::string& operand : line.operands)
    if (operand == "-") return unknown_option(operand);
  if (line.operands.size() > 1)
    return refuse(format_text("triodex: one log file at most, and '%s' is a second "
                              "(triodex --help tells more)\n",
                              line.operands[1].c_str()));

  out.screen("\n");
  out.screen("%s\n", title);
  out.screen("Version %s (%s)\n", version, authorship);

  const bool log_named = !line.operands.empty();
  log_filename = log_named ? line.operands[0] : default_log_filename;
  // open_log has already given the reason on standard error; the screen gets only the short text.
  if (!open_log(log_filename)) {
    out.screen("\n");
    out.screen("Unable to open log file %s\n", log_filename.c_str());
    out.flush();
    return EXIT_FAILED;
  }
  out.screen("\n");
  out.screen("A copy of the screen output is being sent to file %s\n", log_filename.c_str());
  out.log("Written by %s, version %s\n", title, version);

  out.screen("\n");
  out.screen("   Memory required:   %8lu\n", static_cast<unsigned long>(TOTAL_MEMORY));
  out.screen("   Memory available:  %8lu\n", free_memory());
  if (!section.allocate()) {
    out.screen("   Unable to allocate memory\n");
    out.flush();
    // No database file is open yet, so the log is the only thing to close on this way out.
    close_log();
    return EXIT_FAILED;
  }
  out.screen("   Memory allocated\n");

  out.screen("\n");
  files.open_all(out);
  // Must follow open_all, because it reports from the results that the opening left in files.
  report_database_files();
  if (generator_journal_left(files.directory))
    tell("triodex: " + mixed_set_warning(files.directory) + "\n");

  // White men are numbered from 0, so -1 matches none of them and no section counts as the last
  // one used.
  section.last_w_man = -1;
  move_list.moves = 0;
  run_table.analyses = 0;
  console.quit = 0;
  while (console.quit == 0) read_and_obey_console_command();

  files.close_all();
  // Has to come before log_failed_ is tested: a failure found only at closing must still give
  // EXIT_FAILED.
  close_log();
  if (log_failed_) {
    // Told when it happened; the log is no copy of the screen.
    out.flush();
    return EXIT_FAILED;
  }
  out.screen("\n");
  out.screen("A copy of the screen output has been saved in file %s\n", log_filename.c_str());
  // Only the default name is sure to be used again by a run without arguments, so a log named by
  // the user brings no warning.
  if (!log_named) {
    out.screen("WARNING: the next use of TRIODEX without a parameter will overwrite this file\n");
    out.screen("Rename it now if it contains anything important\n");
  }
  out.flush();
  return EXIT_OK;
}

}  // namespace triodex
