// A plain HTTP/1.1 client over loopback sockets for the server's tests: raw
// bytes out, answers read back whole (by Content-Length, or until the
// server closes), every wait bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace triodex::testing {

using namespace std::chrono_literals;

// A status of -1 also stands for a body cut short of its Content-Length, so check it before using
// the body.
struct Reply {
  int status = -1;  // -1: no answer
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The name must be given in lower case, as read() stores it. A missing field and an empty one
  // both give ""; has() tells them apart.
  std::string header(const std::string& lower_name) const {
    const auto it = headers.find(lower_name);
    return it == headers.end() ? "" : it->second;
  }
  bool has(const std::string& lower_name) const { return headers.count(lower_name) > 0; }
};

// The query value of `text`: every byte but letters and digits as %XX.
inline std::string url_encoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The cast matters: a negative char passed to isalnum is undefined behaviour.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += c;
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += '%';
      // The high four bits, then the low four: '/' is 0x2F, so the digits at 2 and 15 give %2F.
      out += digits[static_cast<unsigned char>(c) >> 4];
      out += digits[static_cast<unsigned char>(c) & 15];
    }
  }
  return out;
}

// Failure comes back as a text in brackets, which a comparison with the expected body then shows.
// Input that stops early ends the loop with an error from inflate instead of Z_STREAM_END, so it
// counts as bad.
inline std::string gunzip(const std::string& data) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib expect a gzip wrapper instead of its own.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "(not gzip)";
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? out : "(bad gzip)";
}

// Owns one socket and the bytes received but not yet handed out. fill() appends what arrives to
// pending_; read() takes one answer off the front and leaves the rest, so pipelined answers come
// out in order, one for each call. If connecting fails, fd_ is -1, and send() and fill() then
// return false.
class Connection {
 public:
  // A connection to the loopback port, from `source` (any address of
  // 127.0.0.0/8) when given.
  explicit Connection(int port, const char* source = nullptr) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (source != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, source, &local.sin_addr);
      // The port is left at 0, so the system picks one and only the source address is fixed.
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close_now();
        return;
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close_now();
  }
  ~Connection() { close_now(); }
  // The source gives up its descriptor, so its destructor closes nothing. A growing std::vector of
  // connections depends on this.
  Connection(Connection&& other) noexcept : fd_(other.fd_), pending_(std::move(other.pending_)) {
    other.fd_ = -1;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(std::string_view bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
      // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes writing to
      // a closed connection an error instead of a signal that would end the test process.
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
  }

  // One answer; for the answer to a HEAD request, `head_only`.
  Reply read(std::chrono::milliseconds timeout = 20s, bool head_only = false) {
    Reply reply;
    // One deadline covers head and body, so a server that sends slowly cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!fill(deadline)) return reply;
    const std::string head = pending_.substr(0, head_end);
    pending_.erase(0, head_end + 4);
    // "HTTP/1.1 200" has twelve characters, with the status digits starting at index 9.
    if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12) return reply;
    reply.status = std::stoi(head.substr(9, 3));
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos) {
      const std::size_t next = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, next == std::string::npos ? next : next - at - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        reply.headers.emplace(name, value);
      }
      at = next;
    }
    // These answers end with their head, whatever Content-Length says. After a 100 the next read()
    // gets the final answer.
    if (head_only || reply.status == 204 || reply.status == 304 || reply.status / 100 == 1)
      return reply;
    if (reply.has("content-length")) {
      const std::size_t length = std::stoul(reply.header("content-length"));
      while (pending_.size() < length)
        if (!fill(deadline)) {
          reply.status = -1;
          return reply;
        }
      reply.body = pending_.substr(0, length);
      pending_.erase(0, length);
    } else {
      // Without a length the body runs until the stream ends; the deadline ends it too, with what
      // has come by then.
      while (fill(deadline)) {
      }
      reply.body = std::move(pending_);
      pending_.clear();
    }
    return reply;
  }

  // Whether the server closes the connection (or resets it) within
  // `timeout`; bytes that come first are kept for read().
  bool closed_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      // Arriving bytes prove nothing, so the loop goes on; when fill() fails, only a failure other
      // than the timeout counts as closed.
      if (!fill(deadline)) return !timed_out_;
    }
    return false;
  }

  // May be called repeatedly: once fd_ is -1, later calls, the destructor's included, do nothing.
  void close_now() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // More bytes; false at the end of the stream, an error, or the deadline.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    timed_out_ = false;
    if (fd_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    // A negative timeout would make poll wait forever, so a deadline already passed is caught
    // before the call.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      timed_out_ = true;
      return false;
    }
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string pending_;
  bool timed_out_ = false;
};

// A GET on a connection of its own.
inline Reply get(int port, const std::string& target, const std::string& extra_headers = "") {
  Connection c(port);
  // Each extra header must end with its own \r\n, because the blank line that closes the head
  // follows directly.
  if (!c.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra_headers +
              "\r\n"))
    return {};
  return c.read();
}

}  // namespace triodex::testing
