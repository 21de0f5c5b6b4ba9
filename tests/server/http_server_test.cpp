// The server on an ephemeral loopback port, in this process: the API over
// real connections equal to triodex-probe's output, the statuses that the
// transport gives, HTTP/1.1's framing (pipelining, lengths, empty bodies),
// compression, the access log; then hostile clients, bounded in number and
// time: slow and idle connections, limits, floods.
#include "server/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "api/answer.h"
#include "api/test_database.h"
#include "server/http_client.h"
#include "tools/probe_tool.h"

namespace triodex::server {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::database_prober;
using testing::Reply;
using testing::url_encoded;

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

const std::string won_target = "/antichess?fen=" + url_encoded(won);

std::string request(const std::string& method, const std::string& target,
                    const std::string& headers = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Server : public ::testing::Test {
 protected:
  void start(Limits limits = {}, ServerOptions options = {}) {
    routes_ = std::make_unique<Routes>(database_prober(), limits);
    options.host = "127.0.0.1";
    options.port = 0;
    if (options.threads == 0) options.threads = 4;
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

  Reply get(const std::string& target, const std::string& headers = "") const {
    return testing::get(port_, target, headers);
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
  // All on one kept-alive connection.
  Connection c(port_);
  for (const Case& k : cases) {
    // Our strict form, the tool's default.
    ASSERT_TRUE(c.send(request("GET", k.path + "?strict=1&fen=" + url_encoded(k.fen)))) << k.path;
    const Reply res = c.read();
    EXPECT_EQ(res.status, k.status) << k.path << " " << k.fen;
    const std::string expected = probe_output(k.option, k.fen);
    EXPECT_EQ(res.body, k.option == "--pgn" ? expected + "\n" : expected) << k.path;
    EXPECT_EQ(res.header("access-control-allow-origin"), "*") << k.path;
    EXPECT_EQ(res.header("x-content-type-options"), "nosniff") << k.path;
    EXPECT_EQ(res.header("content-type"),
              k.option == "--pgn" ? "application/x-chess-pgn" : "application/json");
  }

  // Every request has its access-log line. A line is written once its answer
  // is sent; the lines are compared as a multiset of path and status, in no
  // order.
  const std::vector<std::string> lines = log(std::size(cases));
  ASSERT_EQ(lines.size(), std::size(cases));
  std::multiset<std::pair<std::string, int>> expected, logged;
  for (const Case& k : cases) expected.emplace(k.path, k.status);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("127.0.0.1 - - [", 0), 0u) << line;
    const auto request = line.find("] \"GET ");
    const auto version = line.find(" HTTP/1.1\" ");
    ASSERT_NE(request, std::string::npos) << line;
    ASSERT_NE(version, std::string::npos) << line;
    const std::string target = line.substr(request + 7, version - request - 7);
    EXPECT_EQ(target.find("?strict=1&fen="), target.find('?')) << line;
    logged.emplace(target.substr(0, target.find('?')),
                   std::atoi(line.c_str() + version + std::strlen(" HTTP/1.1\" ")));
  }
  EXPECT_EQ(logged, expected);
}

// gzip for the clients that accept it, never brotli; the answer says it
// varies by Accept-Encoding either way, so that caches keep both.
TEST_F(Server, GzipForClientsThatAcceptItAndVaryAlways) {
  start();
  const struct {
    const char* offered;
    bool gzip;
  } cases[] = {{"gzip, deflate, br", true}, {"br;q=1.0, gzip;q=0.5", true}, {"br", false},
               {"gzip;q=0", false},         {"*", true},                   {"", false},
               {"identity", false}};
  for (const auto& k : cases) {
    const std::string header = *k.offered ? std::string("Accept-Encoding: ") + k.offered + "\r\n" : "";
    const Reply res = get(won_target, header);
    ASSERT_EQ(res.status, 200) << k.offered;
    EXPECT_EQ(res.header("content-encoding"), k.gzip ? "gzip" : "") << k.offered;
    EXPECT_EQ(res.header("vary"), "Accept-Encoding") << k.offered;
    EXPECT_EQ(k.gzip ? testing::gunzip(res.body) : res.body, probe_output("--json", won))
        << k.offered;
  }
}

TEST_F(Server, BatchPostWithAnyContentTypeAndExpectContinue) {
  start();
  std::string body, expected = "[";
  for (int i = 0; i < 400; ++i) {
    const std::string& fen = i % 3 == 0 ? four_men : i % 3 == 1 ? pawn : won;
    body += fen + "\n";
    expected += (i ? "," : "") + probe_output("--json", fen);
  }
  expected += "]";
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded"}) {
    Connection c(port_);
    ASSERT_TRUE(c.send(request("POST", "/antichess",
                               std::string("Content-Type: ") + type + "\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n") +
                       body));
    const Reply res = c.read();
    EXPECT_EQ(res.status, 200) << type;
    EXPECT_EQ(res.body, expected) << type;
    EXPECT_EQ(res.header("access-control-allow-origin"), "*");
  }
  // A client that waits for "100 Continue" before it sends the body, as
  // curl does for large bodies, gets it, then the answer.
  Connection c(port_);
  ASSERT_TRUE(c.send(request("POST", "/antichess",
                             "Expect: 100-continue\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n")));
  EXPECT_EQ(c.read().status, 100);
  ASSERT_TRUE(c.send(body));
  const Reply res = c.read();
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, expected);
}

// The documented limit, 1,000,000 bytes, is a body the server takes whole;
// one byte more is refused. Lines that are no FEN keep the answer small.
TEST_F(Server, ABatchOfExactlyTheLimitIsAnsweredAndOneByteMoreIsNot) {
  start();
  const Limits limits;
  ASSERT_EQ(limits.batch_bytes, 1000000u);
  ASSERT_EQ(limits.batch_lines, 10000u);
  const std::string line = std::string(99, 'x') + "\n";
  std::string body;
  for (std::size_t i = 0; i < limits.batch_lines; ++i) body += line;
  ASSERT_EQ(body.size(), limits.batch_bytes);
  auto post = [&](const std::string& text) {
    Connection c(port_);
    EXPECT_TRUE(c.send(request("POST", "/antichess",
                               "Content-Type: text/plain\r\nContent-Length: " +
                                   std::to_string(text.size()) + "\r\n") +
                       text));
    return c.read();
  };
  const Reply whole = post(body);
  EXPECT_EQ(whole.status, 200) << whole.body.substr(0, 200);
  const std::string answer = probe_output("--json", line.substr(0, 99));
  ASSERT_NE(answer.find("\"error\""), std::string::npos) << answer;
  EXPECT_EQ(whole.body.size(), 2 + limits.batch_lines * (answer.size() + 1) - 1);
  EXPECT_EQ(whole.body.substr(0, answer.size() + 2), "[" + answer + ",");

  // One byte more: the last line one character longer.
  body.insert(body.size() - 1, "x");
  EXPECT_EQ(post(body).status, 413);
}

// A game to annotate may be longer than the bodies of other routes (its
// comments kept): it has the batch's limit.
TEST_F(Server, AGameToAnnotateHasTheBatchLimit) {
  start();
  const std::string game = "[Event \"x\"]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n{" +
                           std::string(40000, 'c') + "} 1... Rd8 2. Bc3 Kc4 *\n";
  Connection c(port_);
  ASSERT_TRUE(c.send(request("POST", "/antichess/annotate",
                             "Content-Length: " + std::to_string(game.size()) + "\r\n") +
                     game));
  const Reply res = c.read();
  EXPECT_EQ(res.status, 200) << res.body.substr(0, 200);
  EXPECT_NE(res.body.find("\"moves\""), std::string::npos) << res.body.substr(0, 200);
}

TEST_F(Server, StatusesOfOversizedAndMalformedRequests) {
  start(Limits{100, 4000});
  const std::string close = "Connection: close\r\n";
  std::string many_headers;
  for (int i = 0; i < 2000; ++i) many_headers += "X-" + std::to_string(i) + ": y\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
    const char* allow;
  } cases[] = {
      {"long URL", request("GET", "/antichess?fen=" + std::string(9000, '8'), close), 414, ""},
      {"many header fields", request("GET", won_target, close + many_headers), 431, ""},
      {"one long header field",
       request("GET", won_target, close + "X-Long: " + std::string(9000, 'y') + "\r\n"), 431, ""},
      {"large body", request("POST", "/antichess", close + "Content-Length: 5000\r\n") +
                         std::string(5000, 'x'),
       413, ""},
      {"large body, chunked",
       request("POST", "/antichess", close + "Transfer-Encoding: chunked\r\n") + "1388\r\n" +
           std::string(5000, 'x') + "\r\n0\r\n\r\n",
       413, ""},
      {"body on a GET over its limit",
       request("GET", won_target, close + "Content-Length: 20000\r\n") + std::string(20000, 'x'),
       413, ""},
      {"too many lines",
       request("POST", "/antichess", close + "Content-Length: 202\r\n") + [] {
         std::string lines;
         for (int i = 0; i < 101; ++i) lines += "x\n";
         return lines;
       }(),
       413, ""},
      {"two different Content-Lengths",
       request("POST", "/antichess", close + "Content-Length: 3\r\nContent-Length: 4\r\n") + "abcd",
       400, ""},
      {"Content-Length and chunked",
       request("POST", "/antichess",
               close + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n",
       400, ""},
      {"a coding after chunked",
       request("POST", "/antichess", close + "Transfer-Encoding: chunked, gzip\r\n") + "0\r\n\r\n",
       400, ""},
      {"bad chunk size",
       request("POST", "/antichess", close + "Transfer-Encoding: chunked\r\n") + "zz\r\nab\r\n",
       400, ""},
      {"bad content length", request("POST", "/antichess", close + "Content-Length: lots\r\n"),
       400, ""},
      {"not a request line", "HELLO\r\n\r\n", 400, ""},
      {"no version", "GET /antichess\r\n\r\n", 400, ""},
      {"no Host", "GET " + won_target + " HTTP/1.1\r\nConnection: close\r\n\r\n", 400, ""},
      {"header without a colon", request("GET", "/antichess?strict=1", close + "Host x\r\n"), 400,
       ""},
      {"bad escape", request("GET", "/antichess?fen=%zz", close), 400, ""},
      {"a NUL in the path", request("GET", "/licenses.txt%00.html", close), 400, ""},
      {"unknown method", request("BREW", "/antichess", close), 501, ""},
      {"method not allowed", request("DELETE", "/antichess", close), 405,
       "GET, HEAD, POST, OPTIONS"},
      {"TRACE", request("TRACE", "/stats", close), 405, "GET, HEAD, OPTIONS"},
      {"CONNECT", request("CONNECT", "/stats", close), 405, "GET, HEAD, OPTIONS"},
      {"PROPFIND", request("PROPFIND", "/board", close), 405, "GET, HEAD, OPTIONS"},
      {"repeated parameter",
       request("GET", "/random?ending=RvNN&result=win&result=loss", close), 400, ""},
  };
  for (const Case& k : cases) {
    Connection c(port_);
    ASSERT_TRUE(c.send(k.request)) << k.name;
    const Reply res = c.read();
    EXPECT_EQ(res.status, k.status) << k.name;
    EXPECT_EQ(res.header("access-control-allow-origin"), "*") << k.name;
    EXPECT_EQ(res.body.rfind("{\"error\":", 0), 0u) << k.name << "\n" << res.body;
    EXPECT_EQ(res.header("allow"), k.allow) << k.name;
  }
  // The server is still there and answers.
  EXPECT_EQ(get(won_target).status, 200);
}

// Requests sent together are answered in order on the one connection: two
// in one write, the bytes after a body's length, a POST without a body
// (empty, so answered at once), then the connection stays open.
TEST_F(Server, PipelinedRequestsAreAllAnsweredInOrder) {
  start();
  const std::string fen_line = won + "\n";
  const std::string all =
      request("GET", won_target) + request("GET", "/antichess/mainline?fen=" + url_encoded(won)) +
      request("POST", "/antichess", "Content-Length: " + std::to_string(fen_line.size()) + "\r\n") +
      fen_line + request("POST", "/antichess") + request("HEAD", won_target) +
      request("GET", "/antichess/pgn?fen=" + url_encoded(won));
  Connection c(port_);
  ASSERT_TRUE(c.send(all));
  const std::string json = probe_output("--json", won);
  const struct {
    int status;
    std::string body;
    bool head;
  } expected[] = {{200, json, false},
                  {200, probe_output("--mainline", won), false},
                  {200, "[" + json + "]", false},
                  {200, "[]", false},
                  {200, "", true},
                  {200, probe_output("--pgn", won) + "\n", false}};
  for (const auto& e : expected) {
    const Reply res = c.read(20s, e.head);
    EXPECT_EQ(res.status, e.status);
    EXPECT_EQ(res.body, e.body);
    if (e.head) {
      EXPECT_EQ(res.header("content-length"), std::to_string(json.size()));
    }
  }
  // Still open for one more.
  ASSERT_TRUE(c.send(request("GET", won_target)));
  EXPECT_EQ(c.read().body, json);
}

// Range is not supported: a request with ranges, however many, gets the
// whole answer once, as a 200 without Content-Range.
TEST_F(Server, RangesAreAnsweredWithTheWholeBodyOnce) {
  start();
  const std::string target = "/antichess/mainline?fen=" + url_encoded(won);
  const Reply whole = get(target);
  ASSERT_EQ(whole.status, 200);
  std::string many = "bytes=0-";
  for (int i = 0; i < 1500; ++i) many += ",0-";
  for (const std::string& range : {std::string("bytes=0-"), std::string("bytes=5-9"), many}) {
    const Reply res = get(target, "Range: " + range + "\r\n");
    EXPECT_EQ(res.status, 200) << range.substr(0, 20);
    EXPECT_FALSE(res.has("content-range"));
    EXPECT_EQ(res.body, whole.body);
  }
}

TEST_F(Server, TheAccessLogEscapesWhatItWrites) {
  start();
  // Bytes the request line may carry: quotes, backslashes, bytes above
  // ASCII; a client cannot close the quoted field or add a line.
  const std::string target = "/antichess?fen=\"x\\y\xff\"";
  Connection c(port_);
  ASSERT_TRUE(c.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(c.read().status, 400);
  const std::vector<std::string> lines = log(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"GET /antichess?fen=\\x22x\\x5Cy\\xFF\\x22 HTTP/1.1\" 400 "),
            std::string::npos)
      << lines[0];
  for (const char ch : lines[0]) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << lines[0];
}

// A new connection that sends nothing, or a head byte by byte, holds only
// itself: other clients are answered meanwhile, and the head's deadline
// closes it however steadily it sends.
TEST_F(Server, SlowClientsHoldOnlyTheirOwnConnections) {
  ServerOptions options;
  options.threads = 2;
  options.header_timeout_ms = 1000;
  options.body_timeout_ms = 1000;
  start({}, options);
  // Far more connections than threads: idle, half a head, a body begun.
  std::vector<Connection> held;
  for (int i = 0; i < 300; ++i) {
    held.emplace_back(port_);
    ASSERT_TRUE(held.back().open());
    if (i % 3 == 1) held.back().send("GET /antichess?fen=8/8");
    if (i % 3 == 2)
      held.back().send(request("GET", won_target, "Content-Length: 100\r\n") + "abc");
  }
  for (int i = 0; i < 20; ++i) {
    const Reply res = get(won_target);
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.body, probe_output("--json", won));
  }
  // A byte every 100 ms, up to 10 s: the head's deadline (1 s) ends it.
  Connection slow(port_);
  const std::string head = request("GET", won_target, std::string(2000, ' '));
  bool closed = false;
  for (std::size_t i = 0; i < 100 && !closed; ++i) {
    closed = !slow.send(head.substr(i, 1)) || slow.closed_within(100ms);
  }
  EXPECT_TRUE(closed) << "the slow head was not cut off";
}

TEST_F(Server, ConnectionsOverALimitAreRefusedWith503) {
  ServerOptions options;
  options.max_connections = 12;
  options.max_connections_per_address = 4;
  start({}, options);
  // Four from 127.0.0.2 are allowed, a fifth is not; others still are.
  std::vector<Connection> from_two;
  for (int i = 0; i < 4; ++i) {
    from_two.emplace_back(port_, "127.0.0.2");
    ASSERT_TRUE(from_two.back().send(request("GET", won_target)));
    ASSERT_EQ(from_two.back().read().status, 200) << i;
  }
  Connection fifth(port_, "127.0.0.2");
  Reply refused = fifth.read();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.header("retry-after"), "1");
  EXPECT_TRUE(fifth.closed_within(10s));
  // Up to the total: 4 + 8 more from other addresses, then none.
  std::vector<Connection> others;
  for (int i = 0; i < 8; ++i) {
    const std::string source = "127.0.0." + std::to_string(3 + i / 4);
    others.emplace_back(port_, source.c_str());
    ASSERT_TRUE(others.back().send(request("GET", won_target)));
    ASSERT_EQ(others.back().read().status, 200) << i;
  }
  Connection over(port_, "127.0.0.9");
  EXPECT_EQ(over.read().status, 503);
  // A connection that ends frees its place.
  from_two.pop_back();
  Reply again;
  for (int attempt = 0; attempt < 400 && again.status != 200; ++attempt) {
    Connection next(port_, "127.0.0.2");
    next.send(request("GET", won_target));
    again = next.read();
    if (again.status != 200) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(again.status, 200);
}

// A batch holds a slot from its head to the end of its answer; one more
// waits for a slot, and beyond the waiting room it is refused.
TEST_F(Server, BatchesBeyondTheirSlotsWaitThenAreRefused) {
  ServerOptions options;
  options.max_batches = 1;
  options.max_waiting_batches = 1;
  start({}, options);
  const std::string body = won + "\n";
  const std::string head =
      request("POST", "/antichess", "Content-Length: " + std::to_string(body.size()) + "\r\n");
  // The first asks to be told when its body is wanted: then it holds the
  // slot.
  Connection first(port_);
  ASSERT_TRUE(first.send(request("POST", "/antichess",
                                 "Expect: 100-continue\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n")));
  ASSERT_EQ(first.read().status, 100);
  // Of two more, one waits and the other, whichever comes second, is
  // refused at once.
  Connection second(port_), third(port_);
  ASSERT_TRUE(second.send(head + body));
  ASSERT_TRUE(third.send(head + body));
  pollfd both[] = {{second.fd(), POLLIN, 0}, {third.fd(), POLLIN, 0}};
  ASSERT_GT(poll(both, 2, 20000), 0);
  Connection& refused = (both[0].revents & POLLIN) ? second : third;
  Connection& waiting = &refused == &second ? third : second;
  const Reply refusal = refused.read();
  EXPECT_EQ(refusal.status, 503);
  EXPECT_EQ(refusal.header("retry-after"), "1");
  // Other requests are not held up by the batches.
  EXPECT_EQ(get(won_target).status, 200);
  ASSERT_TRUE(first.send(body));
  const std::string answer = "[" + probe_output("--json", won) + "]";
  EXPECT_EQ(first.read().body, answer);
  EXPECT_EQ(waiting.read().body, answer);
}

TEST_F(Server, FloodsOfHeadersDoNotGrowMemory) {
  start();
  const long before = resident_kb();
  // Small header fields, 64 MB of them if the server kept reading.
  const std::string fields = [] {
    std::string text;
    for (int i = 0; i < 4096; ++i) text += "X-A: b\r\n";
    return text;
  }();
  int cut_off = 0;
  for (int round = 0; round < 4; ++round) {
    Connection c(port_);
    bool sent = c.send("GET / HTTP/1.1\r\nHost: x\r\n");
    for (int i = 0; i < 2048 && sent; ++i) sent = c.send(fields);
    cut_off += !sent;
  }
  EXPECT_EQ(cut_off, 4) << "the server read a whole flood of header fields";
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(resident_kb() - before, 16 * 1024);
#else
  static_cast<void>(before);
#endif
  EXPECT_EQ(get(won_target).status, 200);
}

TEST_F(Server, AThousandRequestsOverFiftyConnections) {
  start();
  std::vector<std::pair<std::string, std::string>> questions;
  for (const Position& p : testing::random_positions(40, 99)) {
    const std::string fen = probe::write_fen(p);
    questions.emplace_back("/antichess?fen=" + url_encoded(fen), probe_output("--json", fen));
  }
  questions.emplace_back("/antichess/mainline?fen=" + url_encoded(won),
                         probe_output("--mainline", won));
  // Four men: answered as unknown, as the lichess server does by default.
  questions.emplace_back("/antichess?fen=" + url_encoded(four_men),
                         probe_output("--lichess", four_men));
  for (const Position& p : testing::random_pawn_positions(10, 98)) {
    const std::string fen = probe::write_fen(p);
    questions.emplace_back("/antichess?fen=" + url_encoded(fen), probe_output("--json", fen));
  }

  auto round = [&] {
    std::atomic<int> right{0}, wrong{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 50; ++t) {
      clients.emplace_back([&, t] {
        Connection c(port_);
        for (int i = 0; i < 20; ++i) {
          const auto& [path, body] = questions[(t * 20 + i) % questions.size()];
          const Reply res = c.send(request("GET", path)) ? c.read() : Reply{};
          if ((res.status == 200 || res.status == 404) && res.body == body)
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
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(after_second - after_first, 8 * 1024) << after_first << " KB, then " << after_second;
#else
  static_cast<void>(after_first), static_cast<void>(after_second);
#endif
  EXPECT_EQ(log(2000).size(), 2000u);
}

TEST(HttpServerBind, ASecondServerOnABusyPortIsRefused) {
  const Routes routes(database_prober());
  ServerOptions options;
  options.port = 0;
  HttpServer first(routes, options);
  std::string error;
  const int port = first.bind(error);
  ASSERT_GT(port, 0) << error;
  options.port = port;
  HttpServer second(routes, options);
  EXPECT_EQ(second.bind(error), -1);
  EXPECT_NE(error.find("address in use"), std::string::npos) << error;
}

}  // namespace
}  // namespace triodex::server
