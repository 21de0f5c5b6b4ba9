#include "server/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace triodex::server {

namespace {

// An Accept-Encoding value without "br" (and its weight, if any).
std::string without_brotli(const std::string& value) {
  std::string kept;
  std::size_t at = 0;
  while (at <= value.size()) {
    std::size_t end = value.find(',', at);
    if (end == std::string::npos) end = value.size();
    std::string item = value.substr(at, end - at);
    const std::size_t first = item.find_first_not_of(' ');
    const std::string name =
        first == std::string::npos ? "" : item.substr(first, item.find_first_of(" ;", first) - first);
    if (!name.empty() && name != "br") kept += (kept.empty() ? "" : ", ") + item.substr(first);
    at = end + 1;
  }
  return kept;
}

ApiRequest api_request(const httplib::Request& req) {
  ApiRequest a;
  a.method = req.method;
  a.path = req.path;
  for (const auto& [name, value] : req.params) a.params.emplace(name, value);
  return a;
}

// The body is moved, not copied: a batch's answer is megabytes.
void send(ApiResponse&& a, httplib::Response& res) {
  res.status = a.status;
  for (const auto& [name, value] : a.headers) res.set_header(name, value);
  if (a.status == 204) return;
  res.body = std::move(a.body);
  res.set_header("Content-Type", a.content_type);
}

// Messages for the errors that the library finds before a route is reached.
const char* message_of(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 413: return "request too large";
    case 414: return "request line too long";
  }
  return "error";
}

// The page of a path without an extension, /train for train.html, from the
// web directory: false when there is none.
bool read_page(const std::string& web_dir, const std::string& path, std::string& content) {
  if (web_dir.empty() || path.size() < 2) return false;
  for (std::size_t i = 1; i < path.size(); ++i)
    if (path[i] < 'a' || path[i] > 'z') return false;
  std::ifstream file(web_dir + path + ".html", std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  content = text.str();
  return true;
}

// [23/Dec/2026:11:19:21 +0000]: the time in the common log format, in UTC.
std::string log_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[40];
  std::strftime(text, sizeof text, "[%d/%b/%Y:%H:%M:%S +0000]", &tm);
  return text;
}

// The library listens with a backlog of 5 connections: a burst of more
// clients than that would wait a second for the retry of their connection.
// Listening again on the bound socket lengthens the queue.
class Server : public httplib::Server {
 public:
  void lengthen_backlog() { ::listen(svr_sock_, SOMAXCONN); }
};

}  // namespace

struct HttpServer::Impl {
  const Routes& routes;
  ServerOptions options;
  Server server;
  std::mutex log_mutex;
  std::mutex run_mutex;
  bool stop_requested = false;
  bool started = false;
  std::atomic<bool> finished{false};

  Impl(const Routes& r, ServerOptions o) : routes(r), options(std::move(o)) {
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const int threads =
        options.threads > 0
            ? options.threads
            : std::max(8, static_cast<int>(std::thread::hardware_concurrency()));
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_read_timeout(options.read_timeout_ms / 1000,
                            (options.read_timeout_ms % 1000) * 1000);
    server.set_write_timeout(options.read_timeout_ms / 1000,
                             (options.read_timeout_ms % 1000) * 1000);
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    // The batch route reads its own body within its own limit; this bounds
    // every other body.
    server.set_payload_max_length(routes.limits().batch_bytes + 1);
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    // The library compresses with brotli at its highest quality, which costs
    // some 20 ms for a 2 KB answer; gzip costs a fraction of a millisecond.
    // Browsers that offer both get gzip. The request is the library's own
    // object, not a constant one, so changing its headers here is sound.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      auto& headers = const_cast<httplib::Request&>(req).headers;
      for (auto it = headers.find("Accept-Encoding");
           it != headers.end() && it->first == "Accept-Encoding"; ++it)
        it->second = without_brotli(it->second);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    if (!options.web_dir.empty()) {
      // The page's npm packages under /vendor, so that its addresses do not
      // follow npm's layout; the first mount that has the file answers.
      server.set_mount_point("/vendor", options.web_dir + "/node_modules");
      server.set_mount_point("/", options.web_dir);
    }

    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      send(routes.handle(api_request(req)), res);
    };
    server.Get(".*", [this, handle](const httplib::Request& req, httplib::Response& res) {
      std::string page;
      if (read_page(options.web_dir, req.path, page)) {
        res.set_content(page, "text/html; charset=utf-8");
        return;
      }
      handle(req, res);
    });
    server.Put(".*", handle);
    server.Patch(".*", handle);
    server.Delete(".*", handle);
    server.Options(".*", handle);
    // The library reads a Content-Length that is no number as none.
    auto bad_length = [](const httplib::Request& req) {
      if (!req.has_header("Content-Length")) return false;
      const std::string length = req.get_header_value("Content-Length");
      return length.empty() || length.find_first_not_of("0123456789") != std::string::npos;
    };
    server.Post(".*", [this, bad_length](const httplib::Request& req, httplib::Response& res) {
      // A POST without a body.
      if (bad_length(req)) {
        send({400, "application/json", Routes::error_body("bad Content-Length"),
              {{"Connection", "close"}}},
             res);
        return;
      }
      send(routes.handle(api_request(req)), res);
    });
    server.Post(".*", [this, bad_length](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
      if (bad_length(req)) {
        send({400, "application/json", Routes::error_body("bad Content-Length"),
              {{"Connection", "close"}}},
             res);
        return;
      }
      ApiRequest a = api_request(req);
      const std::size_t limit = routes.limits().batch_bytes;
      bool too_large = false;
      const bool read = reader([&](const char* data, std::size_t length) {
        if (a.body.size() + length > limit) {
          too_large = true;
          return false;
        }
        a.body.append(data, length);
        return true;
      });
      if (!read) {
        // Too large for us or for the library's own limit, or cut short.
        // The rest of the body is never read: the connection cannot go on.
        const bool large = too_large || res.status == 413;
        send({large ? 413 : 400, "application/json",
              Routes::error_body(large ? "a batch is at most " + std::to_string(limit) + " bytes"
                                       : "the body could not be read"),
              {{"Connection", "close"}}},
             res);
        return;
      }
      send(routes.handle(a), res);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      // A method the library itself refuses, on one of our paths.
      const std::string allowed = Routes::allowed_methods(req.path);
      if (res.status == 400 && !allowed.empty() && !req.method.empty() &&
          allowed.find(req.method) == std::string::npos) {
        res.status = 405;
        res.set_header("Allow", allowed);
        res.set_content(Routes::error_body(req.method + " is not allowed on " + req.path),
                        "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }
      res.set_content(Routes::error_body(message_of(res.status)), "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      std::string line = req.remote_addr.empty() ? "-" : req.remote_addr;
      line += " - - ";
      line += log_time();
      line += " \"";
      line += req.method;
      line += ' ';
      line += req.target.empty() ? req.path : req.target;
      line += ' ';
      line += req.version;
      line += "\" ";
      line += std::to_string(res.status);
      line += ' ';
      line += std::to_string(res.body.size());
      if (options.access_log) {
        options.access_log(line);
        return;
      }
      line += '\n';
      std::lock_guard lock(log_mutex);
      std::fwrite(line.data(), 1, line.size(), stderr);
    });
  }
};

HttpServer::HttpServer(const Routes& routes, ServerOptions options)
    : impl_(std::make_unique<Impl>(routes, std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(std::string& error) {
  const ServerOptions& o = impl_->options;
  int port = o.port;
  bool bound;
  if (port == 0) {
    port = impl_->server.bind_to_any_port(o.host);
    bound = port > 0;
  } else {
    bound = impl_->server.bind_to_port(o.host, port);
  }
  if (!bound) {
    error = "cannot listen on " + o.host + ":" + std::to_string(o.port) +
            " (address in use, or not an address of this machine)";
    return -1;
  }
  impl_->server.lengthen_backlog();
  return port;
}

void HttpServer::run() {
  {
    std::lock_guard lock(impl_->run_mutex);
    if (impl_->stop_requested) return;
    impl_->started = true;
  }
  impl_->server.listen_after_bind();
  impl_->finished = true;
}

void HttpServer::stop() {
  {
    std::lock_guard lock(impl_->run_mutex);
    impl_->stop_requested = true;
    if (!impl_->started) return;
  }
  // run() may not have reached the library's loop yet; stop() acts only on
  // a running server.
  while (!impl_->finished && !impl_->server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
}

}  // namespace triodex::server
