#include "server/http_server.h"

#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/gzip.h"
#include "server/http_text.h"
#include "server/static_files.h"

namespace triodex::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
  }
  return "Unknown";
}

// The methods of HTTP and WebDAV: on a path of ours, one it does not answer
// is 405 with Allow; any other token is 501.
bool known_method(std::string_view m) {
  for (std::string_view k : {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS",
                             "TRACE", "PATCH", "PROPFIND", "PROPPATCH", "MKCOL", "COPY", "MOVE",
                             "LOCK", "UNLOCK", "SEARCH"})
    if (m == k) return true;
  return false;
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

ApiResponse error_answer(int status, std::string_view message) {
  return {status, "application/json", Routes::error_body(message), {}};
}

std::string header_value(const http::request_parser<http::string_body>& parser,
                         http::field field) {
  const auto& request = parser.get();
  const auto it = request.find(field);
  return it == request.end() ? std::string() : std::string(it->value());
}

// Whether an error is the HTTP parser's own (a malformed request), not the
// connection's.
bool parse_error(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

class Session;

}  // namespace

struct HttpServer::Impl {
  const Routes& routes;
  ServerOptions options;
  StaticFiles files;
  asio::io_context io;
  // One event loop a thread besides `io` (which the first thread runs), each
  // given its share of the connections in turn: one loop shared by all the
  // threads woke them for every event, and spent more on that than on the
  // answers. Made by run(); each kept running by its guard until `io` ends.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> loop_guards;
  std::atomic<std::size_t> next_loop{0};
  // The acceptor and the shutdown's timers share one strand.
  asio::strand<asio::io_context::executor_type> control;
  tcp::acceptor acceptor;
  asio::steady_timer retry_timer;
  asio::steady_timer shutdown_timer;
  asio::thread_pool workers;

  std::mutex mutex;  // what follows, up to the log's mutex
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::unordered_map<std::string, int> per_address;
  int connections = 0;  // sessions that are not refusals
  int max_connections = 0;
  int batches_running = 0;
  std::deque<std::shared_ptr<Session>> batches_waiting;
  std::atomic<bool> stopping{false};

  std::mutex run_mutex;
  bool stop_requested = false;
  bool started = false;

  std::mutex log_mutex;

  Impl(const Routes& r, ServerOptions o)
      : routes(r),
        options(std::move(o)),
        files(options.web_dir),
        control(asio::make_strand(io)),
        acceptor(control),
        retry_timer(control),
        shutdown_timer(control),
        workers(static_cast<std::size_t>(std::max(1, options.max_batches))),
        max_connections(options.max_connections) {}

  void accept();
  void on_accept(const error_code& ec, tcp::socket socket);
  // A strand on the next event loop in turn, for a new connection.
  asio::strand<asio::io_context::executor_type> connection_strand() {
    const std::size_t k = next_loop.fetch_add(1, std::memory_order_relaxed) % (loops.size() + 1);
    return asio::make_strand(k == 0 ? io : *loops[k - 1]);
  }
  void admit(tcp::socket socket);
  void begin_stop();
  void forget(Session* session, bool counted, const std::string& address);
  enum class Admission { go, wait, refuse };
  Admission admit_batch(const std::shared_ptr<Session>& session);
  void release_batch();
  void write_log(const std::string& line);
  // The answer to a request that is not a batch, from the routes or the
  // web folder.
  ApiResponse answer(const ApiRequest& request, const Conditions& conditions) const;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& server, tcp::socket&& socket, std::string address, bool counted)
      : server_(server),
        stream_(std::move(socket)),
        buffer_(64 * 1024),
        address_(std::move(address)),
        counted_(counted) {}

  ~Session() {
    if (batch_slot_) server_.release_batch();
    server_.forget(this, counted_, address_);
  }

  void start() {
    head_deadline_ = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(server_.options.header_timeout_ms);
    error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    wait_for_request();
  }

  // A connection over a limit: a 503, then closed.
  void refuse(std::string_view message) {
    respond(error_answer(503, message), true, {{"Retry-After", "1"}});
  }

  // The server stops: an idle connection is closed now; a request that has
  // begun goes on. The wait for a request is cancelled rather than the
  // socket closed, since its bytes may have been read already, their
  // handler not yet run; bytes waiting in the socket are a request sent
  // before the stop, and are read and answered.
  void stop() {
    if (phase_ != Phase::idle) return;
    if (has_bytes()) return;
    error_code ec;
    stream_.socket().cancel(ec);
  }

  void close() {
    phase_ = Phase::closing;
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  auto executor() { return stream_.get_executor(); }

  // A slot for this batch has come free.
  void batch_admitted() {
    batch_slot_ = true;
    read_body();
  }

 private:
  enum class Phase { idle, head, body, waiting, working, writing, closing };

  bool has_bytes() {
    error_code ec;
    return buffer_.size() > 0 || stream_.socket().available(ec) > 0;
  }

  void wait_for_request() {
    phase_ = Phase::idle;
    if (buffer_.size() > 0) return read_head();
    if (server_.stopping && !has_bytes()) return close();
    stream_.expires_at(first_ ? head_deadline_
                              : std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(server_.options.idle_timeout_ms));
    stream_.async_read_some(buffer_.prepare(1024),
                            [self = shared_from_this()](const error_code& ec, std::size_t n) {
                              self->buffer_.commit(n);
                              // Nothing of a request came: closed without a word.
                              if (ec && self->buffer_.size() == 0) return self->close();
                              self->read_head();
                            });
  }

  void read_head() {
    phase_ = Phase::head;
    if (!first_)
      head_deadline_ = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(server_.options.header_timeout_ms);
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.max_header_bytes));
    parser_->body_limit(std::max<std::uint64_t>(server_.routes.limits().batch_bytes,
                                                server_.options.max_body_bytes));
    method_.clear();
    target_.clear();
    stream_.expires_at(head_deadline_);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](const error_code& ec, std::size_t) {
                              self->on_head(ec);
                            });
  }

  void on_head(const error_code& ec) {
    if (ec) {
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        // The request line alone too long is 414; else the fields are 431.
        const std::string_view seen(static_cast<const char*>(buffer_.data().data()),
                                    buffer_.size());
        return seen.find("\r\n") == std::string_view::npos
                   ? fail(414, "request line too long")
                   : fail(431, "request header fields too large");
      }
      if (ec == http::error::body_limit) return fail(413, body_too_large());
      // Cut short, timed out or closed: nobody to answer.
      if (!parse_error(ec)) return close();
      return fail(400, "bad request (" + ec.message() + ")");
    }
    const auto& request = parser_->get();
    method_ = std::string(request.method_string());
    target_ = std::string(request.target());
    version_ = request.version();
    keep_alive_ = request.keep_alive();
    if (version_ >= 11 && request.find(http::field::host) == request.end())
      return fail(400, "an HTTP/1.1 request needs a Host header");
    // A transfer coding other than chunked last leaves the body's end
    // unknown: the standard says 400.
    if (request.find(http::field::transfer_encoding) != request.end() && !parser_->chunked())
      return fail(400, "bad Transfer-Encoding");
    if (!known_method(method_)) return fail(501, method_ + " is not a method this server knows");

    if (target_ == "*") {
      if (method_ != "OPTIONS") return fail(400, "bad request target");
      ApiResponse res{204, "", "", {{"Allow", "GET, HEAD, POST, OPTIONS"}}};
      return finish_request(std::move(res));
    }
    std::string message;
    if (!parse_target(target_, request_.path, request_.params, message)) return fail(400, message);
    request_.method = method_;
    request_.body.clear();
    // A pasted game to annotate is read and computed as a batch is, within
    // the batch's limit.
    batch_ = method_ == "POST" &&
             (request_.path == "/antichess" || request_.path == "/antichess/annotate");

    if (parser_->is_done()) return handle();
    if (!batch_) {
      const auto length = parser_->content_length();
      if (length && *length > server_.options.max_body_bytes)
        return fail(413, "a body is at most " + std::to_string(server_.options.max_body_bytes) +
                             " bytes here");
      parser_->body_limit(server_.options.max_body_bytes);
      return read_body();
    }
    phase_ = Phase::waiting;
    switch (server_.admit_batch(shared_from_this())) {
      case HttpServer::Impl::Admission::go:
        batch_slot_ = true;
        return read_body();
      case HttpServer::Impl::Admission::wait:
        return;
      case HttpServer::Impl::Admission::refuse:
        return fail(503, "too many batches at once; try again", {{"Retry-After", "1"}});
    }
  }

  std::string body_too_large() const {
    return "a batch is at most " + std::to_string(server_.routes.limits().batch_bytes) + " bytes";
  }

  void read_body() {
    phase_ = Phase::body;
    stream_.expires_after(std::chrono::milliseconds(server_.options.body_timeout_ms));
    const std::string expect = header_value(*parser_, http::field::expect);
    if (version_ >= 11 && beast::iequals(expect, "100-continue")) {
      static const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(stream_, asio::buffer(interim),
                        [self = shared_from_this()](const error_code& ec, std::size_t) {
                          if (ec) return self->close();
                          self->read_rest_of_body();
                        });
      return;
    }
    read_rest_of_body();
  }

  void read_rest_of_body() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](const error_code& ec, std::size_t) {
                       if (!ec) return self->handle();
                       if (ec == http::error::body_limit)
                         return self->fail(413, self->batch_ ? self->body_too_large()
                                                             : "the body is too large");
                       if (parse_error(ec))
                         return self->fail(400, "the body could not be read (" + ec.message() + ")");
                       self->close();
                     });
  }

  void handle() {
    phase_ = Phase::working;
    gzip_ = accepts_gzip(header_value(*parser_, http::field::accept_encoding));
    request_.body = std::move(parser_->get().body());
    Conditions conditions{header_value(*parser_, http::field::if_none_match),
                          header_value(*parser_, http::field::if_modified_since)};
    if ((batch_ && !request_.body.empty()) || walks_many(request_.path)) {
      // Computed off the event threads, so that it holds up nobody else's
      // answer; the guard keeps the event loop running for its result.
      asio::post(server_.workers, [self = shared_from_this(), conditions,
                                   guard = asio::make_work_guard(executor())] {
        ApiResponse res = self->server_.answer(self->request_, conditions);
        self->compress(res);
        asio::post(self->executor(), [self, res = std::move(res)]() mutable {
          self->finish_request(std::move(res), false);
        });
      });
      return;
    }
    finish_request(server_.answer(request_, conditions));
  }

  // The routes that walk many positions: the index of endings (built by
  // its first request, seconds under a sanitizer), an ending's statistics,
  // a drawn position, the maps.
  static bool walks_many(const std::string& path) {
    return path == "/stats" || path == "/stats/endings" || path == "/random" || path == "/board" ||
           path == "/antichess/annotate";
  }

  void fail(int status, std::string_view message,
            std::vector<std::pair<std::string, std::string>> extra = {}) {
    respond(error_answer(status, message), true, std::move(extra));
  }

  void finish_request(ApiResponse&& res, bool compress_here = true) {
    if (compress_here) compress(res);
    bool close_after = !keep_alive_;
    // Stopping: the connection ends with the last request it has sent.
    if (server_.stopping && !has_bytes()) close_after = true;
    respond(std::move(res), close_after, {});
  }

  // gzip for a client that accepts it, on the types worth it; the answer
  // varies by Accept-Encoding whether or not this one is compressed.
  void compress(ApiResponse& res) const {
    if (!compressible(res.content_type) && res.status != 304) return;
    res.headers.emplace_back("Vary", "Accept-Encoding");
    if (!gzip_ || res.body.empty() || res.status == 204 || res.status == 304) return;
    std::string compressed;
    if (!gzip(res.body, compressed)) return;
    res.body = std::move(compressed);
    res.headers.emplace_back("Content-Encoding", "gzip");
    // The compressed bytes are not the file's: only a weak tag fits them.
    for (auto& [name, value] : res.headers)
      if (name == "ETag" && value.rfind("W/", 0) != 0) value = "W/" + value;
  }

  void respond(ApiResponse&& res, bool close_after,
               std::vector<std::pair<std::string, std::string>> extra) {
    phase_ = Phase::writing;
    close_after_ = close_after;
    status_ = res.status;
    const bool bodyless = res.status == 204 || res.status == 304;
    std::string& head = head_;
    head.clear();
    head += "HTTP/1.1 ";
    head += std::to_string(res.status);
    head += ' ';
    head += reason(res.status);
    head += "\r\nDate: ";
    head += http_date(std::time(nullptr));
    head += "\r\n";
    if (!bodyless) {
      head += "Content-Type: " + res.content_type + "\r\n";
      head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : res.headers) head += name + ": " + value + "\r\n";
    for (const auto& [name, value] : extra) head += name + ": " + value + "\r\n";
    head += "Access-Control-Allow-Origin: *\r\nX-Content-Type-Options: nosniff\r\n";
    if (close_after)
      head += "Connection: close\r\n";
    else if (version_ < 11)
      head += "Connection: keep-alive\r\n";
    head += "\r\n";
    body_ = bodyless || method_ == "HEAD" ? std::string() : std::move(res.body);
    sent_bytes_ = body_.size();
    stream_.expires_after(std::chrono::milliseconds(server_.options.write_timeout_ms));
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body_)};
    asio::async_write(stream_, buffers,
                      [self = shared_from_this()](const error_code& ec, std::size_t) {
                        self->on_written(ec);
                      });
  }

  void on_written(const error_code& ec) {
    log();
    body_.clear();
    body_.shrink_to_fit();
    request_.body.clear();
    request_.body.shrink_to_fit();
    parser_.reset();
    if (batch_slot_) {
      batch_slot_ = false;
      server_.release_batch();
    }
    if (ec) return close();
    if (close_after_) return linger();
    first_ = false;
    wait_for_request();
  }

  // Closing with bytes of the client's still unread would reset the
  // connection and could destroy the answer before the client reads it:
  // the sending side is shut, and what comes is read and dropped until the
  // client closes, for 2 s at most and as many bytes as a refused batch
  // may still send (a flood is cut off after that).
  void linger() {
    phase_ = Phase::closing;
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    stream_.expires_after(std::chrono::seconds(2));
    drained_ = 0;
    drain();
  }

  std::size_t linger_bytes() const {
    return std::max<std::size_t>(server_.routes.limits().batch_bytes, 256 * 1024) + 64 * 1024;
  }

  void drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](const error_code& ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > self->linger_bytes()) return self->close();
                              self->drain();
                            });
  }

  void log() {
    std::string line = address_.empty() ? "-" : address_;
    line += " - - ";
    line += log_time();
    line += " \"";
    if (method_.empty()) {
      line += '-';
    } else {
      line += log_escaped(method_);
      line += ' ';
      line += log_escaped(target_);
      line += version_ >= 11 ? " HTTP/1.1" : " HTTP/1.0";
    }
    line += "\" ";
    line += std::to_string(status_);
    line += ' ';
    line += std::to_string(sent_bytes_);
    server_.write_log(line);
  }

  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string address_;
  bool counted_;
  Phase phase_ = Phase::idle;
  bool first_ = true;
  std::chrono::steady_clock::time_point head_deadline_;

  // The request being answered.
  std::string method_, target_;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool batch_ = false;
  bool batch_slot_ = false;
  bool gzip_ = false;
  ApiRequest request_;

  // Its answer.
  std::string head_, body_;
  bool close_after_ = false;
  int status_ = 0;
  std::size_t sent_bytes_ = 0;
  std::size_t drained_ = 0;
};

}  // namespace

ApiResponse HttpServer::Impl::answer(const ApiRequest& request,
                                     const Conditions& conditions) const {
  const bool ours = !Routes::allowed_methods(request.path).empty();
  if (files.enabled() && (!ours || request.path == "/")) {
    if (std::optional<ApiResponse> file = files.serve(request.method, request.path, conditions))
      return std::move(*file);
  }
  return routes.handle(request);
}

void HttpServer::Impl::accept() {
  acceptor.async_accept(connection_strand(), [this](const error_code& ec, tcp::socket socket) {
    on_accept(ec, std::move(socket));
  });
}

void HttpServer::Impl::on_accept(const error_code& ec, tcp::socket socket) {
  // A connection taken just as the stop came is served like the others.
  if (stopping || !acceptor.is_open()) {
    if (!ec && socket.is_open()) admit(std::move(socket));
    return;
  }
  if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_memory ||
      ec == asio::error::no_buffer_space) {
    // Out of descriptors: the connections that hold them must end first.
    retry_timer.expires_after(std::chrono::milliseconds(50));
    retry_timer.async_wait([this](const error_code& e) {
      if (!e && !stopping) accept();
    });
    return;
  }
  if (!ec) admit(std::move(socket));
  accept();
}

void HttpServer::Impl::admit(tcp::socket socket) {
  error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  if (ec) return;
  std::string address = remote.address().to_string();
  std::string refusal;
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mutex);
    int& from_address = per_address[address];
    if (connections >= max_connections)
      refusal = "too many connections; try again";
    else if (options.max_connections_per_address > 0 &&
             from_address >= options.max_connections_per_address)
      refusal = "too many connections from one address; try again";
    const bool counted = refusal.empty();
    if (counted) {
      ++connections;
      ++from_address;
    } else if (from_address == 0) {
      per_address.erase(address);
    }
    session = std::make_shared<Session>(*this, std::move(socket), std::move(address), counted);
    sessions.emplace(session.get(), session);
  }
  asio::dispatch(session->executor(), [session, refusal] {
    if (refusal.empty())
      session->start();
    else
      session->refuse(refusal);
  });
}

void HttpServer::Impl::forget(Session* session, bool counted, const std::string& address) {
  bool last = false;
  {
    std::lock_guard lock(mutex);
    sessions.erase(session);
    if (counted) {
      --connections;
      const auto it = per_address.find(address);
      if (it != per_address.end() && --it->second == 0) per_address.erase(it);
    }
    last = stopping && sessions.empty();
  }
  if (last) asio::post(control, [this] { shutdown_timer.cancel(); });
}

void HttpServer::Impl::begin_stop() {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
  }
  // The connections that the system has accepted but we have not yet
  // taken: their requests were sent before the stop.
  error_code ec;
  acceptor.cancel(ec);
  acceptor.non_blocking(true, ec);
  while (acceptor.is_open()) {
    tcp::socket socket(connection_strand());
    acceptor.accept(socket, ec);
    if (ec) break;
    admit(std::move(socket));
  }
  acceptor.close(ec);
  retry_timer.cancel();

  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(mutex);
    for (const auto& [key, weak] : sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  if (open.empty()) return;
  for (const auto& s : open) asio::post(s->executor(), [s] { s->stop(); });
  shutdown_timer.expires_after(std::chrono::milliseconds(options.shutdown_timeout_ms));
  shutdown_timer.async_wait([this](const error_code& e) {
    if (e) return;
    std::vector<std::shared_ptr<Session>> left;
    std::deque<std::shared_ptr<Session>> waiting;
    {
      std::lock_guard lock(mutex);
      for (const auto& [key, weak] : sessions)
        if (auto s = weak.lock()) left.push_back(std::move(s));
      // Batches still waiting for a slot will not get one (they end here,
      // outside the lock, which their ending takes).
      waiting.swap(batches_waiting);
    }
    for (const auto& s : left) asio::post(s->executor(), [s] { s->close(); });
  });
}

HttpServer::Impl::Admission HttpServer::Impl::admit_batch(const std::shared_ptr<Session>& session) {
  std::lock_guard lock(mutex);
  if (batches_running < std::max(1, options.max_batches)) {
    ++batches_running;
    return Admission::go;
  }
  if (static_cast<int>(batches_waiting.size()) < options.max_waiting_batches) {
    batches_waiting.push_back(session);
    return Admission::wait;
  }
  return Admission::refuse;
}

void HttpServer::Impl::release_batch() {
  std::shared_ptr<Session> next;
  {
    std::lock_guard lock(mutex);
    if (batches_waiting.empty()) {
      --batches_running;
      return;
    }
    next = std::move(batches_waiting.front());
    batches_waiting.pop_front();
  }
  // The slot passes to the first batch waiting.
  asio::post(next->executor(), [next] { next->batch_admitted(); });
}

void HttpServer::Impl::write_log(const std::string& line) {
  if (options.access_log) {
    options.access_log(line);
    return;
  }
  const std::string text = line + '\n';
  std::lock_guard lock(log_mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

HttpServer::HttpServer(const Routes& routes, ServerOptions options)
    : impl_(std::make_unique<Impl>(routes, std::move(options))) {
  // A client that goes away mid-answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(std::string& error) {
  Impl& s = *impl_;
  const ServerOptions& o = s.options;
  // A descriptor for every connection allowed, and some for the rest; the
  // limit is lowered to what the system grants.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    const rlim_t wanted = static_cast<rlim_t>(o.max_connections) + 256;
    if (files.rlim_cur < wanted) {
      files.rlim_cur = std::min(wanted, files.rlim_max);
      setrlimit(RLIMIT_NOFILE, &files);
      getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < wanted)
      s.max_connections = std::max(1, static_cast<int>(files.rlim_cur) - 256);
  }
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(o.host, ec);
  tcp::endpoint endpoint;
  if (ec) {
    tcp::resolver resolver(s.io);
    const auto results = resolver.resolve(o.host, std::to_string(o.port), ec);
    if (ec || results.empty()) {
      error = "cannot listen on " + o.host + ":" + std::to_string(o.port) + " (" +
              (ec ? ec.message() : std::string("no address")) + ")";
      return -1;
    }
    endpoint = results.begin()->endpoint();
  } else {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(o.port));
  }
  // SO_REUSEADDR only, never SO_REUSEPORT: a second server on a port in
  // use must fail, not share the port's connections.
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    const std::string why = ec == asio::error::address_in_use ? "address in use"
                            : ec.value() == EADDRNOTAVAIL
                                ? "not an address of this machine"
                                : ec.message();
    error = "cannot listen on " + o.host + ":" + std::to_string(o.port) + " (" + why + ")";
    error_code ignored;
    s.acceptor.close(ignored);
    return -1;
  }
  return s.acceptor.local_endpoint().port();
}

void HttpServer::run() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.run_mutex);
    if (s.stop_requested || !s.acceptor.is_open()) return;
    s.started = true;
  }
  const int count = s.options.threads > 0
                        ? s.options.threads
                        : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  for (int i = 1; i < count; ++i) {
    s.loops.push_back(std::make_unique<asio::io_context>(1));
    s.loop_guards.push_back(asio::make_work_guard(*s.loops.back()));
  }
  asio::dispatch(s.control, [&s] { s.accept(); });
  std::vector<std::thread> threads;
  for (const auto& loop : s.loops) threads.emplace_back([&loop = *loop] { loop.run(); });
  // `io` holds the acceptor, and after a stop the timer that waits for the
  // connections to end: when it runs dry, the other loops end with their
  // last connections.
  s.io.run();
  for (auto& guard : s.loop_guards) guard.reset();
  for (std::thread& t : threads) t.join();
  s.workers.join();
}

void HttpServer::stop() {
  Impl& s = *impl_;
  std::lock_guard lock(s.run_mutex);
  s.stop_requested = true;
  if (!s.started) return;
  asio::post(s.control, [&s] { s.begin_stop(); });
}

}  // namespace triodex::server
