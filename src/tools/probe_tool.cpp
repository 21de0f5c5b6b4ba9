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
#include "probe/probe.h"

namespace triodex::tools {

namespace {

constexpr const char* usage_text =
    "usage: triodex-probe [--data DIR] [--json | --text | --mainline | --pgn] [FEN ...]\n"
    "       triodex-probe [--data DIR] --annotate [FILE.pgn]\n"
    "Answers each FEN from the database of Losing Chess endings of three men: the\n"
    "FEN arguments, or with none, each line of standard input as soon as it is read.\n"
    "  --data DIR   the database directory (default: $TRIODEX_DATA, else the\n"
    "               current directory)\n"
    "  --json       one JSON object a line: the result and every move with its\n"
    "               result, best first (the default)\n"
    "  --text       a board, the result in words and the moves, for people\n"
    "  --mainline   the optimal line to the end of the game as JSON\n"
    "  --pgn        that line as PGN\n"
    "  --annotate   read PGN games (FILE, or standard input) and write each back\n"
    "               with the DTW of every position the database answers as a\n"
    "               [%dtw N] comment, '?' on a move 10 plies or more slower than\n"
    "               the best, '?" "?' on one that changes the result, and the best\n"
    "               move as a variation where another was played\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "A FEN is one argument (\"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\", or with underscores\n"
    "for blanks) or its fields one after another. A line that cannot be answered\n"
    "gets an error in its place and the run goes on.\n"
    "Exit status: 0 every position answered, 1 some could not be (or some game did\n"
    "not read: each is named on standard error), 2 bad arguments, 3 a database\n"
    "file missing or damaged.\n";

struct Options {
  std::string data;
  bool have_data = false;
  std::optional<api::Format> format;
  std::vector<std::string> fens;
  std::vector<std::string> files;  // the arguments as given, for --annotate
  bool help = false, version = false, annotate = false;
};

// False with a message for arguments that make no sense.
bool parse(const std::vector<std::string>& args, Options& o, std::ostream& err) {
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::optional<api::Format> format;
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--help" || arg == "-h") {
        o.help = true;
      } else if (arg == "--version") {
        o.version = true;
      } else if (arg == "--json") {
        format = api::Format::JSON;
      } else if (arg == "--text") {
        format = api::Format::TEXT;
      } else if (arg == "--mainline") {
        format = api::Format::MAINLINE;
      } else if (arg == "--pgn") {
        format = api::Format::PGN;
      } else if (arg == "--annotate") {
        o.annotate = true;
      } else if (arg == "--data" || arg.starts_with("--data=")) {
        if (o.have_data) {
          err << "triodex-probe: --data given twice\n";
          return false;
        }
        if (arg == "--data") {
          if (i + 1 == args.size()) {
            err << "triodex-probe: --data needs a directory\n";
            return false;
          }
          o.data = args[++i];
        } else {
          o.data = arg.substr(7);
        }
        o.have_data = true;
      } else {
        err << "triodex-probe: unknown option '" << arg << "'\n";
        return false;
      }
      if (format) {
        if (o.format && *o.format != *format) {
          err << "triodex-probe: choose one of --json, --text, --mainline, --pgn\n";
          return false;
        }
        o.format = format;
      }
      continue;
    }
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
  if (o.annotate && o.files.size() > 1) {
    err << "triodex-probe: --annotate reads one file (or standard input)\n";
    return false;
  }
  return true;
}

bool separated(api::Format f) { return f == api::Format::TEXT || f == api::Format::PGN; }

// --annotate: the games of the file or of `in`, each bad one named on `err`.
int annotate(const probe::Prober& prober, const std::vector<std::string>& files, std::istream& in,
             std::ostream& out, std::ostream& err, const std::string& directory) {
  std::ifstream file;
  if (!files.empty()) {
    file.open(files.front(), std::ios::binary);
    if (!file) {
      err << "triodex-probe: cannot open '" << files.front() << "': " << std::strerror(errno)
          << "\n";
      return EXIT_BAD_ARGUMENTS;
    }
  }
  api::AnnotateRun run;
  probe::Error error;
  const bool done = api::annotate_pgn(
      prober, files.empty() ? in : file, out,
      [&](int number, const std::string& reason) {
        err << "triodex-probe: game " << number << ": " << reason << "\n";
      },
      run, error);
  out.flush();
  if (!done) {
    err << "triodex-probe: " << database_advice(error.message, directory);
    return EXIT_NO_DATABASE;
  }
  if (file.is_open() && file.bad()) {
    err << "triodex-probe: cannot read '" << files.front() << "'\n";
    return EXIT_LINE_FAILED;
  }
  return run.bad > 0 ? EXIT_LINE_FAILED : EXIT_ANSWERED;
}

}  // namespace

std::string database_advice(const std::string& message, const std::string& directory) {
  const std::string shown = directory.empty() ? "." : directory;
  return message + "\n  database directory searched: " + shown +
         "\n  make the database with: triodex-gen " + shown +
         "\n  (or scripts/run.sh, which builds it into build-run/data)\n";
}

int probe_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, const char* data_env) {
  Options o;
  if (!parse(args, o, err)) {
    err << "Try 'triodex-probe --help'.\n";
    return EXIT_BAD_ARGUMENTS;
  }
  if (o.help) {
    out << usage_text;
    return EXIT_ANSWERED;
  }
  if (o.version) {
    out << "triodex-probe " << api::version << "\n";
    return EXIT_ANSWERED;
  }
  const api::Format format = o.format.value_or(api::Format::JSON);
  const std::string directory = o.have_data ? o.data : data_env ? data_env : "";

  probe::Error error;
  const std::unique_ptr<probe::Prober> prober = probe::Prober::open(directory, error);
  if (!prober) {
    err << "triodex-probe: " << database_advice(error.message, directory);
    return EXIT_NO_DATABASE;
  }

  if (o.annotate) return annotate(*prober, o.files, in, out, err, directory);

  api::Reply reply;
  bool any_failed = false, first = true;
  // False when the run must stop: a damaged file would fail every line that
  // needs it, so it is reported once instead.
  auto one = [&](std::string_view fen) {
    api::answer(*prober, fen, format, reply);
    if (reply.status == api::Status::DAMAGED) {
      out.flush();
      err << "triodex-probe: " << database_advice(reply.error, directory);
      return false;
    }
    if (reply.status != api::Status::OK) any_failed = true;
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
      if (!std::getline(in, line)) break;
      if (!one(line)) return EXIT_NO_DATABASE;
    }
  }
  out.flush();
  return any_failed ? EXIT_LINE_FAILED : EXIT_ANSWERED;
}

}  // namespace triodex::tools
