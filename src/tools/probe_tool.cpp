/*
 * Reads the command line into an Options, opens the database once, then either annotates PGN games
 * or answers FENs one after another. Replies and annotated games go to `out`, messages to `err`.
 * FENs given as arguments and those streamed from `in` pass through the same lambda in probe_main,
 * which keeps the state of the run. A position that cannot be answered only changes the exit
 * status, while a damaged database file ends the run at once.
 */
#include "tools/probe_tool.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "api/annotate.h"
#include "api/answer.h"
#include "cli/options.h"
#include "database/four_dtz_file.h"
#include "database/four_file.h"
#include "database/journal.h"
#include "probe/probe.h"

namespace triodex::tools {

namespace {

// Written by hand, not derived from `options`: a new option has to be added to that table, to
// parse and here.
constexpr const char* usage_text =
    "usage: triodex-probe [--data DIR] [--json | --text | --mainline | --pgn] [FEN ...]\n"
    "       triodex-probe [--data DIR] --annotate [FILE.pgn]\n"
    "Answers each FEN from the database of Losing Chess endings of two, three and\n"
    "four men (four when their files are there: triodex-gen --men 4 DIR), pawns\n"
    "included: the FEN arguments, or with none, each line of standard input as\n"
    "soon as it is read. An answer gives the depth to win (dtw, plies to\n"
    "the end of the game), the plies to the next zeroing move under the fifty-move\n"
    "rule (dtz), the next capture (dtc in moves, capture_plies in plies, null where\n"
    "a pawn stands) and every move with its result, best first.\n"
    "  --data DIR     the database directory (default: $TRIODEX_DATA, else the\n"
    "                 current directory)\n"
    "  --json         one JSON object a line, in the shape of the lichess tablebase\n"
    "                 server's answers (the default)\n"
    "  --text         a board, the result in words and the moves, for people\n"
    "  --mainline     the optimal line to the end of the game as JSON\n"
    "  --pgn          that line as PGN\n"
    "  --lichess      answer as the lichess tablebase server: castling rights and\n"
    "                 en passant squares that mean nothing dropped, positions of\n"
    "                 more men than the tables hold answered as unknown, the\n"
    "                 halfmove clock counted (triodex-serve's /antichess default)\n"
    "  --annotate     read PGN games (FILE, or standard input) and write each back\n"
    "                 with the DTW of every position the database answers as a\n"
    "                 [%dtw N] comment, '?' on a move 10 plies or more slower than\n"
    "                 the best, '?" "?' on one that changes the result, and the\n"
    "                 best move as a variation where another was played\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"
    "A value may also follow its option after '=' (--data=DIR); '--' ends the\n"
    "options. A FEN is one argument (\"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\", or with\n"
    "underscores for blanks) or its fields one after another. A line that cannot\n"
    "be answered gets an error in its place and the run goes on.\n"
    "Environment: TRIODEX_DATA, the database directory when --data is not given.\n"
    "Exit status: 0 every position answered, 1 some could not be (or some game did\n"
    "not read: each is named on standard error), 2 bad arguments, 3 a database\n"
    "file missing, damaged or not a regular file.\n";

// `format` stays empty until one is named, so that parse can tell a given --json from the default,
// which probe_main fills in later. The operands are kept twice, joined into FENs and as typed, and
// --annotate decides which form is used.
struct Options {
  std::string data;
  bool have_data = false;
  std::optional<api::Format> format;
  std::vector<std::string> fens;
  std::vector<std::string> files;  // the arguments as given, for --annotate
  bool help = false, version = false, annotate = false, lichess = false;
};

// Each name needs its branch in parse: an option listed here without one would be accepted and
// silently do nothing.
constexpr cli::Option options[] = {
    {"data", 0, true, "a directory"},
    {"json"},
    {"text"},
    {"mainline"},
    {"pgn"},
    {"annotate"},
    {"lichess"},
    {"help", 'h'},
    {"version", 'V'},
};

// False with a message for arguments that make no sense.
bool parse(const std::vector<std::string>& args, Options& o, std::ostream& err) {
  cli::CommandLine line;
  cli::Error error;
  if (!cli::parse(args, options, line, error)) {
    err << "triodex-probe: " << error.message << "\n";
    return false;
  }
  // Refused here because the loop below would quietly let the last one win.
  if (line.count("data") > 1) {
    err << "triodex-probe: --data given twice\n";
    return false;
  }
  for (const cli::CommandLine::Given& g : line.options) {
    std::optional<api::Format> format;
    if (g.name == "help") o.help = true;
    else if (g.name == "version") o.version = true;
    else if (g.name == "annotate") o.annotate = true;
    else if (g.name == "lichess") o.lichess = true;
    else if (g.name == "data") o.data = g.value, o.have_data = true;
    else if (g.name == "json") format = api::Format::JSON;
    else if (g.name == "text") format = api::Format::TEXT;
    else if (g.name == "mainline") format = api::Format::MAINLINE;
    else if (g.name == "pgn") format = api::Format::PGN;
    if (format) {
      // Only a different format is a conflict: --json --json passes, --json --text does not.
      if (o.format && *o.format != *format) {
        err << "triodex-probe: choose one of --json, --text, --mainline, --pgn\n";
        return false;
      }
      o.format = format;
    }
  }
  // With the operands 8/3r4/8/3k4/8/8/3B4/8, b, -, -, 0 and 1, the first starts a FEN and the
  // other five are appended to it, each after a blank. A second board has a '/' and so starts the
  // next FEN. A first operand without '/' still starts one, as there is none before it to join.
  for (const std::string& arg : line.operands) {
    o.files.push_back(arg);
    // A FEN typed without quotes comes as its fields: a field after the board
    // (it has no '/') belongs to the FEN before it.
    if (!o.fens.empty() && arg.find('/') == std::string::npos)
      o.fens.back() += " " + arg;
    else
      o.fens.push_back(arg);
  }
  if (o.annotate && o.format) {
    err << "triodex-probe: --annotate writes PGN: no --json, --text, --mainline or --pgn\n";
    return false;
  }
  // Counted in `files`, because `fens` would have joined a.pgn and b.pgn into one entry for want
  // of a '/'.
  if (o.annotate && o.files.size() > 1) {
    err << "triodex-probe: --annotate reads one file (or standard input)\n";
    return false;
  }
  return true;
}

// The formats whose answers probe_main sets apart with a blank line. The JSON ones get none, so
// that --json stays one object a line.
bool separated(api::Format f) { return f == api::Format::TEXT || f == api::Format::PGN; }

// --annotate: the games of the file or of `in`, each bad one named on `err`.
int annotate(const probe::Prober& prober, const std::vector<std::string>& files, std::istream& in,
             std::ostream& out, std::ostream& err, const std::string& directory) {
  // Declared outside the branch because annotate_pgn reads from it further down. It stays closed
  // when standard input is the source.
  std::ifstream file;
  if (!files.empty()) {
    file.open(files.front(), std::ios::binary);
    if (!file) {
      err << "triodex-probe: cannot open '" << files.front() << "': " << std::strerror(errno)
          << "\n";
      // A file that cannot be opened counts as a bad argument (2); one that fails while being read
      // gives 1 below.
      return EXIT_BAD_ARGUMENTS;
    }
  }
  api::AnnotateRun run;
  probe::Error error;
  // A bad game is named by the callback and the run goes on; a false return is taken as trouble
  // with the database and ends it with 3.
  const bool done = api::annotate_pgn(
      prober, files.empty() ? in : file, out,
      [&](int number, const std::string& reason) {
        err << "triodex-probe: game " << number << ": " << reason << "\n";
      },
      run, error);
  // Flushed before the error test, so that the games already written come out ahead of any advice.
  out.flush();
  if (!done) {
    err << "triodex-probe: " << database_advice(error.message, directory);
    return EXIT_NO_DATABASE;
  }
  // To a reader a failed read looks much like the end of the file; bad() tells them apart, so that
  // a file cut short does not pass as fully annotated.
  if (file.is_open() && file.bad()) {
    err << "triodex-probe: cannot read '" << files.front() << "'\n";
    return EXIT_LINE_FAILED;
  }
  return run.bad > 0 ? EXIT_LINE_FAILED : EXIT_ANSWERED;
}

}  // namespace

// Whether a four-man file is meant is read from the text of `message`, so the errors passed in
// must name the file with its suffix for the right command to be shown. An empty directory is
// shown as ".", which gives "triodex-gen --men 4 ." for such a file. The result ends with a
// newline; callers add none.
std::string database_advice(const std::string& message, const std::string& directory) {
  const std::string shown = directory.empty() ? "." : directory;
  // A four-man file is made only when asked for, by its own run.
  const bool four = message.find(FOUR_SUFFIX) != std::string::npos ||
                    message.find(FOUR_DTZ_SUFFIX) != std::string::npos;
  return message + "\n  database directory searched: " + shown +
         "\n  make the database with: triodex-gen " + (four ? "--men 4 " : "") + shown +
         (four ? "\n  (or scripts/serve.sh, which makes them into build-run/data)\n"
               : "\n  (or scripts/run.sh, which builds it into build-run/data)\n");
}

int probe_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, const char* data_env) {
  Options o;
  if (!parse(args, o, err)) {
    err << "Try 'triodex-probe --help'.\n";
    return EXIT_BAD_ARGUMENTS;
  }
  // Help and version are answered before the database is opened, so they work without one.
  if (o.help) {
    out << usage_text;
    return EXIT_ANSWERED;
  }
  if (o.version) {
    out << "triodex-probe " << api::version << "\n";
    return EXIT_ANSWERED;
  }
  const api::Format format = o.format.value_or(api::Format::JSON);
  // have_data, not an empty string, decides: a given --data wins over the environment whatever its
  // value.
  const std::string directory = o.have_data ? o.data : data_env ? data_env : "";

  probe::Error error;
  const std::unique_ptr<probe::Prober> prober = probe::Prober::open(directory, error);
  if (!prober) {
    err << "triodex-probe: " << database_advice(error.message, directory);
    return EXIT_NO_DATABASE;
  }
  // Only a warning: the run goes on with the files as they are.
  if (generator_journal_left(directory))
    err << "triodex-probe: " << mixed_set_warning(directory) << "\n";

  if (o.annotate) return annotate(*prober, o.files, in, out, err, directory);

  // One reply is reused for every FEN, so nothing in it may be kept past the next call.
  api::Reply reply;
  bool any_failed = false, first = true;
  // False when the run must stop: a damaged file would fail every line that
  // needs it, so it is reported once instead.
  auto one = [&](std::string_view fen) {
    api::answer(*prober, fen, format, reply, o.lichess ? api::Form::LICHESS : api::Form::STRICT);
    if (reply.status == api::Status::DAMAGED) {
      // The answers before this one are pushed out first, so that they precede the message.
      out.flush();
      err << "triodex-probe: " << database_advice(reply.error, directory);
      return false;
    }
    // A failed line still has its body written below, so that answers and inputs stay in step;
    // only the exit status remembers the failure.
    if (reply.status != api::Status::OK) any_failed = true;
    // Written before every answer but the first, so the output does not end in a blank line.
    if (!first && separated(format)) out << '\n';
    first = false;
    out.write(reply.body.data(), static_cast<std::streamsize>(reply.body.size()));
    out << '\n';
    return true;
  };

  if (!o.fens.empty()) {
    for (const std::string& fen : o.fens)
      if (!one(fen)) return EXIT_NO_DATABASE;
  } else {
    std::string line;
    for (;;) {
      // Flushed whenever no more input is waiting, so that a caller that
      // writes one line and waits gets its answer at once.
      if (in.rdbuf()->in_avail() <= 0) out.flush();
      // A last line without a newline is still read and answered, and a blank line goes through
      // `one` like any other.
      if (!std::getline(in, line)) break;
      if (!one(line)) return EXIT_NO_DATABASE;
    }
  }
  out.flush();
  return any_failed ? EXIT_LINE_FAILED : EXIT_ANSWERED;
}

}  // namespace triodex::tools
