// Latency of normal requests while many connections are held open against
// triodex-serve: a quarter idle, a quarter with a request head begun, a
// quarter with a body begun, a quarter kept alive after an answer; from
// forty addresses of the loopback network. Prints "p50_ms p99_ms max_ms
// answered asked" for the requests of one more client, each on a new
// connection.
//   triodex_bench_hold PORT HELD REQUESTS
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/http_client.h"

using triodex::testing::Connection;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: triodex_bench_hold PORT HELD REQUESTS\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int held_count = std::atoi(argv[2]);
  const int requests = std::atoi(argv[3]);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(held_count) + 512);
  setrlimit(RLIMIT_NOFILE, &files);

  const std::string target = "/antichess?fen=8/8/8/8/8/3k4/8/1R6_b";
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<Connection> held;
  held.reserve(static_cast<std::size_t>(held_count));
  for (int i = 0; i < held_count; ++i) {
    const std::string source = "127.0.1." + std::to_string(1 + i % 40);
    held.emplace_back(port, source.c_str());
    Connection& c = held.back();
    if (!c.open()) {
      std::fprintf(stderr, "connection %d could not be opened\n", i);
      return 1;
    }
    switch (i % 4) {
      case 1: c.send("GET /antichess?fen=8/8/8"); break;
      case 2: c.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nab"); break;
      case 3: c.send(request); break;
    }
  }
  for (int i = 3; i < held_count; i += 4) held[static_cast<std::size_t>(i)].read();

  std::vector<double> ms;
  int answered = 0;
  for (int i = 0; i < requests; ++i) {
    const auto before = std::chrono::steady_clock::now();
    const triodex::testing::Reply res = triodex::testing::get(port, target);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    answered += res.status == 200;
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("%.3f %.3f %.3f %d %d\n", at(0.5), at(0.99), ms.back(), answered, requests);
  return 0;
}
