// The HTTP transport of triodex-serve over Boost.Beast and Asio: a few
// event threads hold every connection, so that a connection costs memory,
// not a thread, and no client can hold the others up by being slow. It
// turns requests into ApiRequests for the routes, serves the page's static
// files, compresses for clients that accept gzip, bounds every connection
// (sizes and deadlines) and the number of them, and writes one access-log
// line a request. On stop() it answers what it has accepted and ends within
// a bounded time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/routes.h"

namespace triodex::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 9000;  // 0: any free port
  int threads = 0;  // event threads; 0: one per core
  // Static files served at "/" (the page), or none when empty.
  std::string web_dir;

  // Connections held at once, and from one client address (0: no limit
  // for an address, as behind a load balancer, whose address is every
  // client's). A connection over either is answered 503 and closed.
  int max_connections = 16384;
  int max_connections_per_address = 1024;
  // The request line and header fields together; more is 431 (414 when
  // the request line alone is longer).
  std::size_t max_header_bytes = 8192;
  // The body of any request but a batch (whose limit is the routes'): 413.
  std::size_t max_body_bytes = 16384;
  // The first byte of a request on a kept-alive connection.
  int idle_timeout_ms = 30000;
  // A new connection's whole request head, and on a kept-alive connection
  // the head from its first byte.
  int header_timeout_ms = 10000;
  // A whole body, and a whole answer.
  int body_timeout_ms = 30000;
  int write_timeout_ms = 30000;
  // After stop(): how long the requests that have begun have to arrive and
  // be answered; then every connection is closed.
  int shutdown_timeout_ms = 5000;
  // Batches read, computed and sent at once (each holds its body and its
  // answer, up to the routes' limits), and batches waiting for one of them;
  // one more is answered 503. The routes that walk many positions
  // (batches, /stats, /stats/endings, /random, /board) are computed on a
  // pool of this many threads of their own, off the event threads.
  int max_batches = 4;
  int max_waiting_batches = 64;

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
  // or -1 with `error` ("address in use" when another socket has it).
  int bind(std::string& error);
  // Serves until stop(): then takes the connections already waiting to be
  // accepted, answers every request that has begun, closes idle
  // connections, and returns within options.shutdown_timeout_ms (and the
  // end of any batch being computed).
  void run();
  // From any thread; safe before run() has started.
  void stop();

  struct Impl;  // the transport's own, in its source

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace triodex::server
