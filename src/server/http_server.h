// The HTTP transport of triodex-serve over cpp-httplib: it turns requests
// into ApiRequests for the routes, serves the page's static files, adds the
// CORS header, answers oversized and malformed requests with their status,
// and writes one access-log line a request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/routes.h"

namespace triodex::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 9000;  // 0: any free port
  int threads = 0;  // 0: one per core, at least 8
  // Static files served at "/" (the page), or none when empty.
  std::string web_dir;
  // How long a connection may keep the server waiting for its next bytes.
  int read_timeout_ms = 5000;
  // Each access-log line, without its newline; stderr when not set.
  std::function<void(std::string_view)> access_log;
};

class HttpServer {
 public:
  HttpServer(const Routes& routes, ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds to the host and port: the port bound (the system's choice for 0),
  // or -1 with `error`.
  int bind(std::string& error);
  // Serves until stop(); the requests in progress are finished first.
  void run();
  // From any thread; safe before run() has started.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace triodex::server
