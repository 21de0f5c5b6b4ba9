/*
 * Turns the command line into server options, opens the database, and runs the HTTP server over it
 * until a signal stops it. The order of the steps matters: the database opens before anything
 * listens, warnings are added before the server exists, and the stop signals are blocked before
 * the server is made. The prober, the routes and the server are declared in that order because
 * each refers to the one before, so they are destroyed in reverse.
 */
#include "tools/serve_tool.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>

#include "api/answer.h"
#include "cli/options.h"
#include "database/journal.h"
#include "probe/probe.h"
#include "server/http_server.h"
#include "server/routes.h"
#include "tools/probe_tool.h"

namespace triodex::tools {

namespace {

// The batch limits named under POST /antichess repeat the defaults of server::Limits in routes.h;
// a change there has to be made here too.
constexpr const char* usage_text =
    "usage: triodex-serve [--host 127.0.0.1] [--port 9000] [--data DIR] [--threads N]\n"
    "                     [--web DIR] [--max-connections N] [--max-per-address N]\n"
    "Serves the database of Losing Chess endings of two, three and four men (four\n"
    "when their files are there), pawns included, over HTTP in the JSON of the\n"
    "lichess tablebase server, until SIGINT or SIGTERM (the requests begun are\n"
    "answered; it ends within 5 s); one access-log line a request goes to\n"
    "standard error.\n"
    "  --host ADDRESS  the address to listen on (default 127.0.0.1, this machine\n"
    "                  only)\n"
    "  --port N        the port (default 9000; 0 for any free one)\n"
    "  --data DIR      the database directory (default: $TRIODEX_DATA, else the\n"
    "                  current directory)\n"
    "  --threads N     the threads that hold the connections (default: one per\n"
    "                  core; the limits and deadlines are in docs/server.md)\n"
    "  --web DIR       the board page's files, served at / (with /endings, /train);\n"
    "                  by default the page installed with the program, if it is\n"
    "  --max-connections N  connections held at once (default 16384); one more is\n"
    "                  answered 503 and closed\n"
    "  --max-per-address N  the same from one client address (default 1024; 0 for\n"
    "                  no limit, as behind a load balancer)\n"
    "  -h, --help      this text\n"
    "  -V, --version   the version\n"
    "A value may also follow its option after '=' (--port=0).\n"
    "Routes:\n"
    "  GET /antichess?fen=FEN            the position and every move, best first\n"
    "  POST /antichess                   one FEN a line, at most 10000 lines and\n"
    "                                    1000000 bytes: a JSON array of answers\n"
    "  GET /antichess/mainline?fen=FEN   the optimal line to the end of the game\n"
    "  GET /antichess/pgn?fen=FEN        that line as PGN\n"
    "  POST /antichess/annotate          a PGN game: its moves with their notes\n"
    "  GET /stats?ending=RvNN&side=w     the complete statistics of an ending; with\n"
    "                                    a pawn (KvPP, KPvR) in plies\n"
    "  GET /stats?ending=RvK&side=w&measure=dtw\n"
    "                                    any set's statistics in DTW plies\n"
    "  GET /stats/endings                the index of every ending\n"
    "  GET /random?ending=RvNN&side=w&result=win&min=10&max=20&seed=7\n"
    "                                    a random position of a kind, for training\n"
    "                                    (level=easy, hard or longest for its length)\n"
    "  GET /board?white=R&black=Nd5,Ne5  the \"?\" maps as grids (white=Rh1&black=N,N\n"
    "                                    &side=b for the Black men's squares)\n"
    "  GET /board?fen=FEN&square=e5      the man on e5 over every square\n"
    "  GET /antichess/setup?fen=FEN      as /antichess, always 200: {status, answer}\n"
    "  GET /health                       \"ok\", or \"warning\" and what is wrong with\n"
    "                                    the database (an interrupted triodex-gen)\n"
    "Environment: TRIODEX_DATA, the database directory when --data is not given.\n"
    "Exit status: 0 stopped by SIGINT or SIGTERM, 1 it cannot listen, 2 bad\n"
    "arguments, 3 a database file missing, damaged or not a regular file.\n";

// Each option with a value needs its branch in the loop of serve_main, or it would be accepted and
// ignored. Help and version are dealt with before that loop.
constexpr cli::Option command_options[] = {
    {"host", 0, true},    {"port", 0, true}, {"data", 0, true, "a directory"},
    {"threads", 0, true}, {"web", 0, true, "a directory"}, {"max-connections", 0, true},
    {"max-per-address", 0, true}, {"help", 'h'}, {"version", 'V'},
};

// The page installed with the program: share/triodex/web beside its bin/
// (the relative path is the build's), wherever the prefix was put.
std::string installed_web_dir() {
#ifdef TRIODEX_WEB_FROM_BIN
  // With an error_code the filesystem calls report failure instead of throwing, so a system
  // without /proc just ends up with no page.
  std::error_code error;
  // The link leads to the running binary itself, so the folder is found however the program was
  // started, by PATH or by a relative name.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  // For a program in /opt/t/bin and a relative path ../share/triodex/web this gives
  // /opt/t/share/triodex/web, the ".." resolved in the text alone.
  const std::filesystem::path web = (program.parent_path() / TRIODEX_WEB_FROM_BIN).lexically_normal();
  // A folder without index.html counts as no page at all.
  if (std::filesystem::is_regular_file(web / "index.html", error)) return web.string();
#endif
  return "";
}

// The whole text must be a number from `low` to `high`: "", "80x", " 80" and "+80" all fail. A
// number out of range, such as 70000 for a port, has already been stored in `value` when false is
// returned, so the caller must not go on with it.
bool parse_int(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= low && value <= high;
}

}  // namespace

int serve_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const char* data_env) {
  server::ServerOptions options;
  bool web_given = false;
  // The environment comes first and --data overwrites it in the loop below.
  std::string directory = data_env != nullptr ? data_env : "";
  cli::CommandLine line;
  cli::Error parse_error;
  if (!cli::parse(args, command_options, line, parse_error)) {
    err << "triodex-serve: " << parse_error.message << "\nTry 'triodex-serve --help'.\n";
    return 2;
  }
  if (!line.operands.empty()) {
    err << "triodex-serve: unexpected argument '" << line.operands[0]
        << "'\nTry 'triodex-serve --help'.\n";
    return 2;
  }
  // Checked before the values are, so --help together with a bad --port still prints the help and
  // returns 0.
  if (line.count("help") > 0) {
    out << usage_text;
    return 0;
  }
  if (line.count("version") > 0) {
    out << "triodex-serve " << api::version << "\n";
    return 0;
  }
  // An option given twice counts as given last.
  for (const cli::CommandLine::Given& g : line.options) {
    // Stays true for the options taken as plain text; only the numbers are checked here.
    bool good = true;
    if (g.name == "host")
      options.host = g.value;
    else if (g.name == "port")
      good = parse_int(g.value, 0, 65535, options.port);
    else if (g.name == "threads")
      good = parse_int(g.value, 1, 1024, options.threads);
    else if (g.name == "data")
      directory = g.value;
    else if (g.name == "web") {
      options.web_dir = g.value;
      // Kept apart from web_dir, so that a folder given by the user is never replaced by the
      // installed page.
      web_given = true;
    } else if (g.name == "max-connections") {
      good = parse_int(g.value, 1, 1000000, options.max_connections);
    } else if (g.name == "max-per-address") {
      // Zero is allowed here, unlike for --max-connections, and means no limit.
      good = parse_int(g.value, 0, 1000000, options.max_connections_per_address);
    }
    if (!good) {
      err << "triodex-serve: bad value '" << g.value << "' for --" << g.name << "\n";
      return 2;
    }
  }

  probe::Error error;
  const std::unique_ptr<probe::Prober> prober = probe::Prober::open(directory, error);
  if (!prober) {
    err << "triodex-serve: " << database_advice(error.message, directory);
    return 3;
  }
  // Routes keeps a reference to the prober, not a copy, so the prober must outlive it.
  server::Routes routes(*prober);
  if (generator_journal_left(directory)) {
    const std::string warning = mixed_set_warning(directory);
    err << "triodex-serve: " << warning << "\n";
    // The warning goes to standard error for whoever starts the server and to GET /health for its
    // clients.
    routes.add_warning(warning);
  }
  // Without a page, "/" lists the routes.
  if (!web_given) options.web_dir = installed_web_dir();
  // Answers of a megabyte and more (batches) go back to the system once sent;
  // glibc would otherwise keep each in the arena of the thread that made it.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);

  // SIGINT and SIGTERM are taken by a thread of their own, which stops the
  // server; every other thread, the library's included, has them blocked.
  sigset_t stop_signals;
  // A new thread inherits the mask of the one that creates it, so blocking must come before the
  // server is constructed. sigwait also needs the signals blocked: otherwise their default action
  // would end the process at once. One that arrives before the waiter runs stays pending until
  // sigwait takes it.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);

  {
    // The inner block destroys the server before the old signal mask is restored.
    server::HttpServer http(routes, options);
    std::string bind_error;
    // Binding is separate from run, so that a failure can be reported with status 1 and the real
    // port is known: with --port 0 the system picks it.
    const int port = http.bind(bind_error);
    if (port < 0) {
      err << "triodex-serve: " << bind_error << "\n";
      // Every return after the mask was changed has to put it back.
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      return 1;
    }
    const std::string shown_host =
        options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    // std::endl flushes, so that a script waiting for this line sees it before run() blocks.
    out << "triodex-serve: listening on http://" << shown_host << ":" << port << "/"
        << std::endl;

    // The lambda holds `http` and `stop_signals` by reference, so the thread must be joined before
    // this block ends.
    std::thread waiter([&] {
      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
      http.stop();
    });
    http.run();
    // If the server ended by itself, the waiter is woken by a signal of our
    // own; otherwise it has already stopped the server and this is harmless.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // Required on this path: destroying a std::thread that is still joinable would terminate the
    // program.
    waiter.join();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  err << "triodex-serve: stopped\n";
  return 0;
}

}  // namespace triodex::tools
