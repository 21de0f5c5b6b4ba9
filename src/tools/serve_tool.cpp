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
#include "probe/probe.h"
#include "server/http_server.h"
#include "server/routes.h"
#include "tools/probe_tool.h"

namespace triodex::tools {

namespace {

constexpr const char* usage_text =
    "usage: triodex-serve [--host 127.0.0.1] [--port 9000] [--data DIR] [--threads N]\n"
    "                     [--web DIR]\n"
    "Serves the database of Losing Chess endings of three men over HTTP, in the\n"
    "JSON of the lichess tablebase server, until SIGINT or SIGTERM.\n"
    "  --host ADDRESS  the address to listen on (default 127.0.0.1, this machine\n"
    "                  only)\n"
    "  --port N        the port (default 9000; 0 for any free one)\n"
    "  --data DIR      the database directory (default: $TRIODEX_DATA, else the\n"
    "                  current directory)\n"
    "  --threads N     requests served at once (default: one per core, at least 8)\n"
    "  --web DIR       static files served at / (the board page; default: the\n"
    "                  page installed with the program, if it is)\n"
    "Routes: GET /antichess?fen=, POST /antichess (one FEN a line, at most 10000\n"
    "lines), GET /antichess/mainline?fen=, GET /antichess/pgn?fen=,\n"
    "GET /stats?ending=RvNN&side=w, GET /board?white=R&black=Nd5,Ne5.\n";

// The page installed with the program: share/triodex/web beside its bin/
// (the relative path is the build's), wherever the prefix was put.
std::string installed_web_dir() {
#ifdef TRIODEX_WEB_FROM_BIN
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const std::filesystem::path web = (program.parent_path() / TRIODEX_WEB_FROM_BIN).lexically_normal();
  if (std::filesystem::is_regular_file(web / "index.html", error)) return web.string();
#endif
  return "";
}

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
  std::string directory = data_env != nullptr ? data_env : "";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << usage_text;
      return 0;
    }
    if (arg == "--version") {
      out << "triodex-serve " << api::version << "\n";
      return 0;
    }
    const bool takes_value =
        arg == "--host" || arg == "--port" || arg == "--data" || arg == "--threads" ||
        arg == "--web";
    if (!takes_value) {
      err << "triodex-serve: unexpected argument '" << arg << "'\nTry 'triodex-serve --help'.\n";
      return 2;
    }
    if (i + 1 == args.size()) {
      err << "triodex-serve: " << arg << " needs a value\n";
      return 2;
    }
    const std::string& value = args[++i];
    bool good = true;
    if (arg == "--host") {
      options.host = value;
    } else if (arg == "--port") {
      good = parse_int(value, 0, 65535, options.port);
    } else if (arg == "--threads") {
      good = parse_int(value, 1, 1024, options.threads);
    } else if (arg == "--data") {
      directory = value;
    } else {
      options.web_dir = value;
      web_given = true;
    }
    if (!good) {
      err << "triodex-serve: bad value '" << value << "' for " << arg << "\n";
      return 2;
    }
  }

  probe::Error error;
  const std::unique_ptr<probe::Prober> prober = probe::Prober::open(directory, error);
  if (!prober) {
    err << "triodex-serve: " << database_advice(error.message, directory);
    return 3;
  }
  if (!web_given) {
    options.web_dir = installed_web_dir();
    if (options.web_dir.empty())
      err << "triodex-serve: no board page installed with the program: the API only "
             "(--web DIR serves a page)\n";
  }
  const server::Routes routes(*prober);
  // Answers of a megabyte and more (batches) go back to the system once sent;
  // glibc would otherwise keep each in the arena of the thread that made it.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);

  // SIGINT and SIGTERM are taken by a thread of their own, which stops the
  // server; every other thread, the library's included, has them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);

  {
    server::HttpServer http(routes, options);
    std::string bind_error;
    const int port = http.bind(bind_error);
    if (port < 0) {
      err << "triodex-serve: " << bind_error << "\n";
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      return 1;
    }
    const std::string shown_host =
        options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    out << "triodex-serve: listening on http://" << shown_host << ":" << port << "/"
        << std::endl;

    std::thread waiter([&] {
      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
      http.stop();
    });
    http.run();
    // If the server ended by itself, the waiter is woken by a signal of our
    // own; otherwise it has already stopped the server and this is harmless.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  err << "triodex-serve: stopped\n";
  return 0;
}

}  // namespace triodex::tools
