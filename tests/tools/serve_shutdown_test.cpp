// triodex-serve as a whole process against clients that try to stop,
// starve or outlast it: SIGTERM with requests sent and slow clients held,
// a second server on a busy port, ten thousand open connections. Each wait
// is bounded; the bounds are generous (what is checked is that the server
// answers and ends, not how fast: the figures are the benchmarks').
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "api/answer.h"
#include "api/test_database.h"
#include "server/http_client.h"
#include "tools/child_process.h"
#include "tools/serve_process.h"

namespace triodex::tools {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Serve;
using testing::Connection;
using testing::Reply;
using testing::url_encoded;

const std::string won = "8/8/8/8/8/3k4/8/1R6 b - - 0 1";
const std::string won_target = "/antichess?fen=" + url_encoded(won);

std::string won_json() { return api::answer(testing::database_prober(), won, api::Format::JSON).body; }

std::string request(const std::string& method, const std::string& target,
                    const std::string& headers = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

// Requests sent and connections idle at SIGTERM: each sent request is
// answered, then every connection is closed, and the process exits 0.
void sigterm_answers_every_request_sent(const std::vector<std::string>& extra) {
  Serve serve(extra);
  ASSERT_GT(serve.port(), 0);
  const std::string json = won_json();
  const std::string batch = won + "\n" + won + "\n";
  // Connections kept alive after an answer, idle at the signal.
  std::vector<Connection> idle;
  for (int i = 0; i < 5; ++i) {
    idle.emplace_back(serve.port());
    ASSERT_TRUE(idle.back().send(request("GET", won_target)));
    ASSERT_EQ(idle.back().read().status, 200);
  }
  // Thirty whole requests sent, not yet read, more than the server's
  // threads; then at once the signal.
  std::vector<Connection> sent;
  for (int i = 0; i < 30; ++i) {
    sent.emplace_back(serve.port());
    const std::string r =
        i % 3 == 0 ? request("POST", "/antichess",
                             "Content-Length: " + std::to_string(batch.size()) + "\r\n") + batch
                   : request("GET", won_target);
    ASSERT_TRUE(sent.back().send(r));
  }
  ASSERT_EQ(kill(serve.child().pid(), SIGTERM), 0);
  for (int i = 0; i < 30; ++i) {
    const Reply res = sent[i].read();
    EXPECT_EQ(res.status, 200) << i;
    EXPECT_EQ(res.body, i % 3 == 0 ? "[" + json + "," + json + "]" : json) << i;
  }
  // Answered before the stop was seen, or after it with "Connection:
  // close": either way each connection is then closed by the server.
  for (Connection& c : sent) EXPECT_TRUE(c.closed_within(20s));
  for (Connection& c : idle) EXPECT_TRUE(c.closed_within(20s));
  EXPECT_EQ(serve.child().wait(20s), 0);
}

TEST(ServeShutdown, SigtermAnswersEveryRequestSentAndClosesTheIdle) {
  sigterm_answers_every_request_sent({});
}

// Each thread runs an event loop of its own, the connections dealt to the
// loops in turn, the stop begun on the first: with one thread (no other
// loop) and with more loops than the idle connections, every loop must
// still answer what it holds and end.
class ServeShutdownThreads : public ::testing::TestWithParam<int> {};

TEST_P(ServeShutdownThreads, SigtermAnswersEveryRequestSentOnEveryLoop) {
  sigterm_answers_every_request_sent({"--threads", std::to_string(GetParam())});
}

INSTANTIATE_TEST_SUITE_P(Loops, ServeShutdownThreads, ::testing::Values(1, 7));

// Whatever the clients do, the server ends within its shutdown bound (5 s)
// of SIGTERM: here a head sent a byte at a time, a body begun and never
// finished, and a batch's answer of megabytes that its client never reads.
TEST(ServeShutdown, SlowClientsCannotHoldTheExit) {
  Serve serve;
  ASSERT_GT(serve.port(), 0);
  Connection slow_head(serve.port()), slow_body(serve.port()), no_reader(serve.port());
  ASSERT_TRUE(slow_head.send("GET /antichess?fen="));
  ASSERT_TRUE(slow_body.send(request("POST", "/antichess", "Content-Length: 1000\r\n") + "8/8"));
  std::string lines;
  for (int i = 0; i < 10000; ++i) lines += won + "\n";
  ASSERT_TRUE(no_reader.send(request("POST", "/antichess",
                                     "Content-Length: " + std::to_string(lines.size()) + "\r\n") +
                             lines));
  // The batch's answer has begun to come: it is being sent.
  char first_byte;
  pollfd p{no_reader.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1);
  ASSERT_EQ(recv(no_reader.fd(), &first_byte, 1, MSG_PEEK), 1);

  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(serve.child().pid(), SIGTERM), 0);
  std::atomic<bool> stop_sending{false};
  std::thread dripping([&] {
    for (int i = 0; i < 300 && !stop_sending; ++i) {
      if (!slow_head.send("8")) break;
      std::this_thread::sleep_for(100ms);
    }
  });
  const int status = serve.child().wait(20s);
  stop_sending = true;
  dripping.join();
  EXPECT_EQ(status, 0);
  // The documented bound is 5 s; 15 s leaves room for a loaded machine,
  // and the server before this change stayed for as long as the client.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 15s);
  EXPECT_TRUE(serve.log_shows("triodex-serve: stopped")) << serve.log();
}

TEST(ServeShutdown, ASecondServerOnABusyPortSaysSoAndExits1) {
  Serve first;
  ASSERT_GT(first.port(), 0);
  ChildProcess second({TRIODEX_BINARY_DIR "/triodex-serve", "--port",
                       std::to_string(first.port()), "--data",
                       testing::generated_database().path()});
  EXPECT_EQ(second.wait(20s), 1);
  std::string line;
  ASSERT_TRUE(second.read_error_line(line, 5s));
  EXPECT_NE(line.find("address in use"), std::string::npos) << line;
  // Every request still reaches the first.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(testing::get(first.port(), won_target).status, 200);
}

// The limits set on the command line: here two connections from one
// address, any number from the others.
TEST(ServeLimits, TheCommandLineSetsTheConnectionLimits) {
  Serve serve({"--max-per-address", "2", "--max-connections", "5"});
  ASSERT_GT(serve.port(), 0);
  std::vector<Connection> held;
  for (const char* source : {"127.0.2.1", "127.0.2.1"}) {
    held.emplace_back(serve.port(), source);
    ASSERT_TRUE(held.back().send(request("GET", won_target)));
    ASSERT_EQ(held.back().read().status, 200);
  }
  Connection third(serve.port(), "127.0.2.1");
  EXPECT_EQ(third.read().status, 503);
  for (const char* source : {"127.0.2.2", "127.0.2.3", "127.0.2.4"}) {
    held.emplace_back(serve.port(), source);
    ASSERT_TRUE(held.back().send(request("GET", won_target)));
    ASSERT_EQ(held.back().read().status, 200) << source;
  }
  Connection sixth(serve.port(), "127.0.2.5");
  EXPECT_EQ(sixth.read().status, 503);
}

long peak_resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Ten thousand connections held open: idle, a head begun, a body begun, and
// kept alive after an answer; from forty addresses of the loopback network
// (each under the limit for one address). Requests from another client are
// all answered meanwhile, and the server's memory stays under 128 MB.
TEST(ServeLimits, TenThousandOpenConnectionsStarveNobody) {
  constexpr int held_count = 10000;
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlim_t wanted = held_count + 512;
  if (files.rlim_max < wanted)
    GTEST_SKIP() << "the hard limit on open files (" << files.rlim_max << ") is under " << wanted
                 << ": ten thousand connections cannot be held here";
  if (files.rlim_cur < wanted) {
    files.rlim_cur = wanted;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  Serve serve;
  ASSERT_GT(serve.port(), 0);
  const std::string json = won_json();
  std::vector<Connection> held;
  held.reserve(held_count);
  for (int i = 0; i < held_count; ++i) {
    const std::string source = "127.0.1." + std::to_string(1 + i % 40);
    held.emplace_back(serve.port(), source.c_str());
    Connection& c = held.back();
    ASSERT_TRUE(c.open()) << i << ": " << std::strerror(errno);
    switch (i % 4) {
      case 1: ASSERT_TRUE(c.send("GET /antichess?fen=8/8/8")); break;
      case 2: ASSERT_TRUE(c.send(request("GET", won_target, "Content-Length: 1000\r\n") + "ab")); break;
      case 3: ASSERT_TRUE(c.send(request("GET", won_target))); break;
    }
  }
  int kept_alive = 0;
  for (int i = 3; i < held_count; i += 4) kept_alive += held[i].read().status == 200;
  EXPECT_EQ(kept_alive, held_count / 4);

  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    const auto before = std::chrono::steady_clock::now();
    const Reply res = testing::get(serve.port(), won_target);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    ASSERT_EQ(res.status, 200) << i;
    ASSERT_EQ(res.body, json) << i;
  }
  std::sort(ms.begin(), ms.end());
  // For the record; the target (p99 under 50 ms) is checked by the
  // benchmark, on a quiet machine.
  RecordProperty("p99_ms", std::to_string(ms[197]));
  std::printf("200 requests beside %d open connections: p50 %.2f ms, p99 %.2f ms\n", held_count,
              ms[100], ms[197]);
  const long peak = peak_resident_kb(serve.child().pid());
  std::printf("the server's peak resident memory: %ld KB\n", peak);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 128 * 1024) << "peak resident memory " << peak << " KB";
#endif
}

}  // namespace
}  // namespace triodex::tools
