// triodex-serve as a whole process: it says where it listens, answers, and
// on SIGTERM or SIGINT finishes the request in progress before it ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <sstream>

#include "api/answer.h"
#include "api/test_database.h"
#include "tools/child_process.h"
#include "tools/serve_tool.h"

namespace triodex::tools {
namespace {

using namespace std::chrono_literals;
using testing::database_prober;

// Starts the server on a free port; the port it prints, or -1.
int start(testing::ChildProcess& child) {
  if (!child.started()) return -1;
  std::string line;
  // The line is printed once the server listens, so a caller that gets a port can connect at once
  // without retrying.
  if (!child.read_line(line, 20s)) return -1;
  const std::string prefix = "triodex-serve: listening on http://127.0.0.1:";
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  if (line.rfind(prefix, 0) != 0) return -1;
  return std::stoi(line.substr(prefix.size()));
}

// Port 0 lets the system choose a free port, so tests do not collide; start() learns the choice
// from the printed line.
std::vector<std::string> serve_command() {
  return {TRIODEX_BINARY_DIR "/triodex-serve", "--port", "0", "--threads", "2", "--data",
          testing::generated_database().path()};
}

int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  // A server that never answers makes recv fail after 20 seconds, which ends the loop in read_all
  // instead of hanging the test.
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Reads until the server closes the connection, or until an error or the timeout. Requests read
// this way send "Connection: close"; on a connection kept open the loop would go on waiting after
// the answer.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(ServeProgram, ARequestInFlightIsFinishedAfterSigterm) {
  testing::ChildProcess child(serve_command());
  const int port = start(child);
  ASSERT_GT(port, 0);

  const std::string fen = "8/8/8/8/8/3k4/8/1R6 b - - 0 1\n";
  // Two identical lines, so that the body can be split exactly between them: the first goes out
  // before the signal, the second after it.
  const std::string body = fen + fen;
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  const std::string head = "POST /antichess HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // The request begins: its head and half its body.
  const std::string first = head + body.substr(0, fen.size());
  // With MSG_NOSIGNAL a connection closed by the server gives an error return here, not a SIGPIPE
  // that would kill the test program.
  ASSERT_EQ(send(fd, first.data(), first.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(first.size()));
  // Gives the server time to read the first part, so that the request really is in progress when
  // the signal comes. The second pause gives a server that wrongly stops at once the time to do so
  // before running() is asked.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(child.running()) << "the server ended with a request in progress";
  // The rest of the body arrives after the signal, and the answer is whole.
  const std::string rest = body.substr(fen.size());
  ASSERT_EQ(send(fd, rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));
  const std::string reply = read_all(fd);
  close(fd);
  const std::string line = api::answer(database_prober(), fen, api::Format::JSON).body;
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.substr(0, 200);
  // The blank line that ends the headers is part of the searched text, so the body must begin with
  // the array: both answers, joined by a comma.
  EXPECT_NE(reply.find("\r\n\r\n[" + line + "," + line + "]"), std::string::npos)
      << reply.substr(0, 300);
  EXPECT_EQ(child.wait(20s), 0);
  // The access log has the request; the server says it stopped.
  std::string log, err_line;
  while (child.read_error_line(err_line, 5s)) log += err_line + "\n";
  EXPECT_NE(log.find("\"POST /antichess HTTP/1.1\" 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("triodex-serve: stopped"), std::string::npos) << log;
}

TEST(ServeProgram, SigintStopsAnIdleServer) {
  testing::ChildProcess child(serve_command());
  const int port = start(child);
  ASSERT_GT(port, 0);
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  const std::string request = "GET /antichess?fen=8/8/8/8/8/3k4/8/1R6_b HTTP/1.1\r\nHost: x\r\n"
                              "Connection: close\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Returns once the server has closed the connection, so no request is in progress when SIGINT is
  // sent.
  const std::string reply = read_all(fd);
  close(fd);
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.substr(0, 200);
  ASSERT_EQ(kill(child.pid(), SIGINT), 0);
  EXPECT_EQ(child.wait(20s), 0);
}

TEST(ServeTool, ArgumentsAndTheDatabase) {
  testing::TempDir empty;
  // Status 2 stands for refused arguments and 3 for a directory without a database. Values are
  // tried as "--port 70000" and "--port=70000", which must give the same message, and "-1" after
  // --max-per-address must be read as its value, not as an option.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_part, err_part;
  } cases[] = {
      {{"--help"}, 0, "usage: triodex-serve [--host 127.0.0.1]", ""},
      {{"-h"}, 0, "Exit status: 0", ""},
      {{"--version"}, 0, "triodex-serve 1.0\n", ""},
      {{"-V"}, 0, "triodex-serve 1.0\n", ""},
      {{"--port", "70000"}, 2, "", "bad value '70000' for --port"},
      {{"--port=70000"}, 2, "", "bad value '70000' for --port"},
      {{"--port=-1"}, 2, "", "bad value '-1' for --port"},
      {{"--threads", "0"}, 2, "", "bad value '0' for --threads"},
      {{"--threads=0"}, 2, "", "bad value '0' for --threads"},
      {{"--max-connections", "0"}, 2, "", "bad value '0' for --max-connections"},
      {{"--max-per-address", "-1"}, 2, "", "bad value '-1' for --max-per-address"},
      {{"--port"}, 2, "", "--port needs a value"},
      {{"--verbose"}, 2, "", "unknown option '--verbose'"},
      {{"-x"}, 2, "", "unknown option '-x'"},
      {{"--help=x"}, 2, "", "--help takes no value"},
      {{"extra"}, 2, "", "unexpected argument 'extra'"},
      {{"--data", empty.path()}, 3, "", "triodex-gen " + empty.path()},
      {{"--port=0", "--data=" + empty.path()}, 3, "", "triodex-gen " + empty.path()},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    // serve_main runs inside the test process. Each row ends in help, version, a refusal or a
    // missing database, so none gets as far as serving requests.
    EXPECT_EQ(serve_main(c.args, out, err, nullptr), c.status) << c.args[0];
    EXPECT_NE(out.str().find(c.out_part), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(c.err_part), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace triodex::tools
