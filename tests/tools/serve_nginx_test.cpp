// The nginx configuration of deploy/nginx/ in front of three triodex-serve
// processes, nginx started by the test on a loopback port: answers equal
// the server's own, nginx's limits refuse first, and a process that is
// gone is passed over. Skipped where nginx is not installed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/answer.h"
#include "server/http_client.h"
#include "support/fixture.h"
#include "tools/serve_process.h"

namespace triodex::tools {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::Reply;
using testing::Serve;

const std::string won = "8/8/8/8/8/3k4/8/1R6 b - - 0 1";
const std::string won_target = "/antichess?fen=" + testing::url_encoded(won);

std::string find_nginx() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// A port that was free a moment ago, for a program that cannot be told to
// take any.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

void replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(ServeBehindNginx, ThreeProcessesAnswerAsOneAndOneMayGo) {
  const std::string nginx = find_nginx();
  if (nginx.empty()) GTEST_SKIP() << "nginx is not installed (Debian package nginx): not tested";
  std::vector<std::unique_ptr<Serve>> servers;
  for (int i = 0; i < 3; ++i) {
    // As the configuration says: nginx's address is every client's.
    servers.push_back(
        std::make_unique<Serve>(std::vector<std::string>{"--max-per-address", "0"}));
    ASSERT_GT(servers.back()->port(), 0);
  }
  std::string config = testing::read_file(TRIODEX_SOURCE_DIR "/deploy/nginx/triodex.conf");
  for (int i = 0; i < 3; ++i)
    replace(config, "127.0.0.1:900" + std::to_string(i + 1),
            "127.0.0.1:" + std::to_string(servers[i]->port()));

  testing::TempDir dir;
  int port = -1;
  std::unique_ptr<testing::ChildProcess> proxy;
  // The port may be taken between its choice and nginx's start: a few tries.
  for (int attempt = 0; attempt < 3 && port < 0; ++attempt) {
    const int candidate = free_port();
    std::string site = config;
    replace(site, "listen 8080;", "listen 127.0.0.1:" + std::to_string(candidate) + ";");
    dir.write("triodex.conf", site);
    dir.write("nginx.conf",
              "daemon off;\nmaster_process off;\nworker_processes 1;\n"
              "error_log " + dir.file("error.log") + " warn;\npid " + dir.file("nginx.pid") +
                  ";\nevents { worker_connections 512; }\nhttp {\n  access_log off;\n"
                  "  client_body_temp_path " + dir.file("body") + ";\n  proxy_temp_path " +
                  dir.file("proxy") + ";\n  fastcgi_temp_path " + dir.file("fastcgi") +
                  ";\n  uwsgi_temp_path " + dir.file("uwsgi") + ";\n  scgi_temp_path " +
                  dir.file("scgi") + ";\n  include " + dir.file("triodex.conf") + ";\n}\n");
    proxy = std::make_unique<testing::ChildProcess>(std::vector<std::string>{
        nginx, "-e", dir.file("error.log"), "-p", dir.path(), "-c", dir.file("nginx.conf")});
    // Up when it answers; an nginx that could not listen has ended.
    for (int i = 0; i < 200 && proxy->running(); ++i) {
      if (testing::get(candidate, "/").status > 0) {
        port = candidate;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (port < 0) proxy.reset();
  }
  ASSERT_GT(port, 0) << testing::read_file(dir.file("error.log"));

  const std::string json = api::answer(testing::database_prober(), won, api::Format::JSON).body;
  for (int i = 0; i < 30; ++i) {
    const Reply res = testing::get(port, won_target);
    EXPECT_EQ(res.status, 200) << i;
    EXPECT_EQ(res.body, json) << i;
    EXPECT_EQ(res.header("access-control-allow-origin"), "*");
  }
  // Compressed by the process, passed through, still varying.
  const Reply gzip = testing::get(port, won_target, "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(gzip.header("content-encoding"), "gzip");
  EXPECT_EQ(gzip.header("vary"), "Accept-Encoding");
  EXPECT_EQ(testing::gunzip(gzip.body), json);
  // A batch through nginx, and one over the limit that nginx refuses.
  const std::string batch = won + "\n" + won + "\n";
  Connection post(port);
  ASSERT_TRUE(post.send("POST /antichess HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                        std::to_string(batch.size()) + "\r\n\r\n" + batch));
  EXPECT_EQ(post.read().body, "[" + json + "," + json + "]");
  Connection large(port);
  ASSERT_TRUE(large.send("POST /antichess HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                         "Content-Length: 2000000\r\n\r\n"));
  EXPECT_EQ(large.read().status, 413);

  // Round robin: every process has answered some of the 30 requests. A
  // process writes a request's log line after its answer has gone, and the
  // line reaches the test through a pipe read by another thread, which a
  // loaded machine may not run for a while: the line is awaited (bounded),
  // not looked for at once. No request more is sent, so a process that
  // nginx passed over (a failed exchange) fails here.
  for (const auto& s : servers)
    EXPECT_TRUE(s->log_shows("\"GET /antichess?fen="))
        << s->log() << testing::read_file(dir.file("error.log"));

  // One process goes; every request is still answered.
  ASSERT_EQ(kill(servers[0]->child().pid(), SIGTERM), 0);
  ASSERT_EQ(servers[0]->child().wait(20s), 0);
  for (int i = 0; i < 30; ++i) {
    const Reply res = testing::get(port, won_target);
    EXPECT_EQ(res.status, 200) << i;
    EXPECT_EQ(res.body, json) << i;
  }
  kill(proxy->pid(), SIGTERM);
  EXPECT_EQ(proxy->wait(20s), 0);
}

}  // namespace
}  // namespace triodex::tools
