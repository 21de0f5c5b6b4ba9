// The server on an ephemeral loopback port, in this process: the API over
// real connections equal to triodex-probe's output, the statuses that the
// transport gives, the CORS header and the access log; then hostile
// clients, bounded in number and time.
#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "api/answer.h"
#include "api/test_database.h"
#include "tools/probe_tool.h"

namespace triodex::server {
namespace {

using namespace std::chrono_literals;
using testing::database_prober;

const std::string won = "8/8/8/8/8/3k4/8/1R6 b - - 0 1";
const std::string pawn = "8/8/8/8/4P3/8/8/k7 w - - 0 1";
const std::string four_men = "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1";

std::string probe_output(const std::string& option, const std::string& fen) {
  std::istringstream in;
  std::ostringstream out, err;
  tools::probe_main({option, "--data", testing::generated_database().path(), fen}, in, out, err,
                    nullptr);
  std::string text = out.str();
  if (!text.empty()) text.pop_back();
  return text;
}

std::string url_encoded(const std::string& text) {
  return httplib::detail::encode_query_param(text);
}

// The answer to raw bytes sent on a connection of their own: everything the
// server writes until it closes the connection or `timeout` passes.
std::string raw_exchange(int port, const std::string& request,
                         std::chrono::milliseconds timeout = 10s) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "";
  }
  timeval tv{static_cast<time_t>(timeout.count() / 1000),
             static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // A whole answer may leave the connection open for the next request.
    const auto head_end = reply.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const auto length_at = reply.find("Content-Length: ");
      if (length_at != std::string::npos && length_at < head_end &&
          reply.size() >= head_end + 4 + std::stoul(reply.substr(length_at + 16)))
        break;
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return reply;
}

int status_of(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return -1;
  return std::stoi(reply.substr(9, 3));
}

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Server : public ::testing::Test {
 protected:
  void start(Limits limits = {}) {
    routes_ = std::make_unique<Routes>(database_prober(), limits);
    ServerOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.threads = 8;
    options.read_timeout_ms = 1000;
    options.access_log = [this](std::string_view line) {
      std::lock_guard lock(log_mutex_);
      log_.emplace_back(line);
    };
    server_ = std::make_unique<HttpServer>(*routes_, options);
    std::string error;
    port_ = server_->bind(error);
    ASSERT_GT(port_, 0) << error;
    thread_ = std::thread([this] { server_->run(); });
  }
  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(10s);
    c.set_read_timeout(20s);
    c.set_write_timeout(10s);
    return c;
  }

  // The access log once it has `lines` lines, or as it is after 10 s: a
  // line is written after its answer is sent, so it may come just after.
  std::vector<std::string> log(std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (true) {
      {
        std::lock_guard lock(log_mutex_);
        if (log_.size() >= lines || std::chrono::steady_clock::now() > deadline) return log_;
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  std::unique_ptr<Routes> routes_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(Server, ApiAnswersEqualTheProbeToolWithTheCorsHeader) {
  start();
  struct Case {
    std::string path, fen, option;
    int status;
  } cases[] = {
      {"/antichess", won, "--json", 200},
      {"/antichess", "8/3r4/8/3k4/8/8/3B4/8_b", "--json", 200},
      {"/antichess", "8/8/9/8 w", "--json", 400},
      {"/antichess", four_men, "--json", 404},
      {"/antichess/mainline", won, "--mainline", 200},
      {"/antichess/pgn", won, "--pgn", 200},
      {"/antichess", pawn, "--json", 200},
      {"/antichess", "1n6/P7/8/8/8/8/8/7k_w", "--json", 200},
      {"/antichess/mainline", "8/8/8/8/3pP3/8/8/7k b - e3 0 1", "--mainline", 200},
      {"/antichess", "P7/8/8/8/8/8/8/k7 w - - 0 1", "--json", 400},
  };
  httplib::Client c = client();
  // Our strict form, the tool's default.
  for (const Case& k : cases) {
    const auto res = c.Get(k.path + "?strict=1&fen=" + url_encoded(k.fen));
    ASSERT_TRUE(res) << k.path << " " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, k.status) << k.path << " " << k.fen;
    const std::string expected = probe_output(k.option, k.fen);
    EXPECT_EQ(res->body, k.option == "--pgn" ? expected + "\n" : expected) << k.path;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*") << k.path;
    EXPECT_EQ(res->get_header_value("Content-Type"),
              k.option == "--pgn" ? "application/x-chess-pgn" : "application/json");
  }

  // Every request has its access-log line.
  const std::vector<std::string> lines = log(std::size(cases));
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_EQ(lines[0].rfind("127.0.0.1 - - [", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("] \"GET /antichess?strict=1&fen="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" HTTP/1.1\" 200 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[3].find("\" 404 "), std::string::npos) << lines[3];
}

// Browsers offer brotli, which the library writes at its slowest quality
// (some 20 ms for one answer); they get gzip instead, or nothing.
TEST_F(Server, AnswersAreNeverCompressedWithBrotli) {
  start();
  httplib::Client c = client();
  const std::string path = "/antichess?fen=" + url_encoded(won);
  const struct {
    const char* offered;
    const char* used;
  } cases[] = {{"gzip, deflate, br", "gzip"}, {"br;q=1.0, gzip;q=0.5", "gzip"}, {"br", ""}};
  for (const auto& k : cases) {
    const auto res = c.Get(path, {{"Accept-Encoding", k.offered}});
    ASSERT_TRUE(res) << k.offered;
    EXPECT_EQ(res->status, 200) << k.offered;
    EXPECT_EQ(res->get_header_value("Content-Encoding"), k.used) << k.offered;
    EXPECT_EQ(res->body, probe_output("--json", won)) << k.offered;
  }
}

TEST_F(Server, BatchPostWithAnyContentType) {
  start();
  // Large enough to be refused by the library's own limit on form bodies,
  // which is the content type that curl's --data-binary sends by default.
  std::string body, expected = "[";
  for (int i = 0; i < 400; ++i) {
    const std::string& fen = i % 3 == 0 ? four_men : i % 3 == 1 ? pawn : won;
    body += fen + "\n";
    expected += (i ? "," : "") + probe_output("--json", fen);
  }
  expected += "]";
  ASSERT_GT(body.size(), 8192u);
  httplib::Client c = client();
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded"}) {
    const auto res = c.Post("/antichess", body, type);
    ASSERT_TRUE(res) << type;
    EXPECT_EQ(res->status, 200) << type;
    EXPECT_EQ(res->body, expected) << type;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
  }
}

TEST_F(Server, StatusesOfOversizedAndMalformedRequests) {
  start(Limits{100, 4000});
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"long URL", "GET /antichess?fen=" + std::string(9000, '8') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       414},
      {"large body",
       "POST /antichess HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 5000\r\n\r\n" +
           std::string(5000, 'x'),
       413},
      {"too many lines",
       "POST /antichess HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 202\r\n\r\n" +
           [] {
             std::string lines;
             for (int i = 0; i < 101; ++i) lines += "x\n";
             return lines;
           }(),
       413},
      {"not a request line", "HELLO\r\n\r\n", 400},
      {"no version", "GET /antichess\r\n\r\n", 400},
      {"unknown method", "BREW /antichess HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 400},
      {"method not allowed", "DELETE /antichess HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
      {"method the library refuses", "TRACE /stats HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
      {"header without a colon",
       "GET /antichess?strict=1 HTTP/1.1\r\nHost x\r\nConnection: close\r\n\r\n", 400},
      {"bad content length",
       "POST /antichess HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: lots\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    const std::string reply = raw_exchange(port_, c.request);
    EXPECT_EQ(status_of(reply), c.status) << c.name << "\n" << reply.substr(0, 300);
    EXPECT_NE(reply.find("Access-Control-Allow-Origin: *"), std::string::npos) << c.name;
    EXPECT_NE(reply.find("{\"error\":"), std::string::npos) << c.name << "\n" << reply;
  }
  // The server is still there and answers.
  const auto res = client().Get("/antichess?fen=" + url_encoded(won));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(Server, ASlowClientHoldsOnlyItsOwnConnection) {
  start();
  // Half a request line, then nothing.
  const int slow = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_GT(send(slow, "GET /antichess?fen=8/8", 22, MSG_NOSIGNAL), 0);

  httplib::Client c = client();
  for (int i = 0; i < 20; ++i) {
    const auto res = c.Get("/antichess?fen=" + url_encoded(won));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  // The server gives up on the slow one after its read timeout.
  timeval tv{10, 0};
  setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buffer[256];
  const auto before = std::chrono::steady_clock::now();
  const ssize_t n = recv(slow, buffer, sizeof buffer, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 9s) << "the connection stayed open";
  EXPECT_LE(n, 0);
  close(slow);
}

TEST_F(Server, AThousandRequestsOverFiftyConnections) {
  start();
  // A mix of positions with their answers as triodex-probe gives them.
  std::vector<std::pair<std::string, std::string>> questions;
  for (const probe::Position& p : testing::random_positions(40, 99)) {
    const std::string fen = probe::write_fen(p);
    questions.emplace_back("/antichess?fen=" + url_encoded(fen), probe_output("--json", fen));
  }
  questions.emplace_back("/antichess/mainline?fen=" + url_encoded(won),
                         probe_output("--mainline", won));
  // Four men: answered as unknown, as the lichess server does by default.
  questions.emplace_back("/antichess?fen=" + url_encoded(four_men),
                         probe_output("--lichess", four_men));
  for (const probe::Position& p : testing::random_pawn_positions(10, 98)) {
    const std::string fen = probe::write_fen(p);
    questions.emplace_back("/antichess?fen=" + url_encoded(fen), probe_output("--json", fen));
  }

  auto round = [&] {
    std::atomic<int> right{0}, wrong{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 50; ++t) {
      clients.emplace_back([&, t] {
        httplib::Client c = client();
        for (int i = 0; i < 20; ++i) {
          const auto& [path, body] = questions[(t * 20 + i) % questions.size()];
          const auto res = c.Get(path);
          if (res && (res->status == 200 || res->status == 404) && res->body == body)
            ++right;
          else
            ++wrong;
        }
      });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(right, 1000);
    EXPECT_EQ(wrong, 0);
  };
  round();
  const long after_first = resident_kb();
  round();
  const long after_second = resident_kb();
  // The second thousand needs no memory that the first did not. The address
  // sanitizer's quarantine grows by design; its leak check covers that
  // build.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(after_second - after_first, 8 * 1024) << after_first << " KB, then " << after_second;
#else
  static_cast<void>(after_first), static_cast<void>(after_second);
#endif
  EXPECT_EQ(log(2000).size(), 2000u);
}

}  // namespace
}  // namespace triodex::server
