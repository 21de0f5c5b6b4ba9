// What triodex-probe and triodex-serve, as whole processes, make of a
// database directory that is not as the generator leaves it: a FIFO in place
// of any of the seven files is refused at once with status 3 (opening a FIFO
// with no writer would wait for ever), and the journal of an interrupted
// generator run is told on standard error, and by the server's /health too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api/test_database.h"
#include "database/journal.h"
#include "support/fixture.h"
#include "tools/child_process.h"

namespace triodex::tools {
namespace {

using namespace std::chrono_literals;
using testing::generated_database;

const std::string won = "8/8/8/8/8/3k4/8/1R6 b - - 0 1";

// Every file of the test database, whatever files the database has.
std::vector<std::string> database_files() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(generated_database().path()))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The test database in `dir` by links to its files (a link to a regular
// file is as good as the file), all but `except`.
void link_database(const testing::TempDir& dir, const std::string& except = "") {
  for (const std::string& name : database_files())
    if (name != except)
      std::filesystem::create_symlink(generated_database().path() + "/" + name, dir.file(name));
}

struct Ended {
  int status;
  std::string out, err;
};

// The program to its end; status -1 if it has not ended within the bound
// (it is then killed).
Ended run(std::vector<std::string> argv) {
  testing::ChildProcess child(argv);
  if (!child.started()) return {-2, "", ""};
  child.close_input();
  Ended r;
  r.out = child.read_rest(20s);
  r.status = child.wait(20s);
  for (std::string line; child.read_error_line(line, 1s);) r.err += line + "\n";
  return r;
}

TEST(DatabaseDirectory, AFifoInPlaceOfAnyFileIsRefusedAtOnce) {
  const std::vector<std::string> names = database_files();
  ASSERT_GE(names.size(), 7u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testing::TempDir dir;
    link_database(dir, name);
    ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0);
    const std::string refused = dir.file(name) + ": not a regular file";
    const Ended probe = run({TRIODEX_BINARY_DIR "/triodex-probe", "--data", dir.path(), won});
    EXPECT_EQ(probe.status, 3) << probe.err;
    EXPECT_EQ(probe.out, "");
    EXPECT_NE(probe.err.find(refused), std::string::npos) << probe.err;
    const Ended serve = run({TRIODEX_BINARY_DIR "/triodex-serve", "--port=0", "--data=" + dir.path()});
    EXPECT_EQ(serve.status, 3) << serve.err;
    EXPECT_EQ(serve.out, "") << "it listened";
    EXPECT_NE(serve.err.find(refused), std::string::npos) << serve.err;
  }
}

TEST(DatabaseDirectory, TheProbeWarnsOfAnInterruptedGeneratorAndAnswers) {
  testing::TempDir dir;
  link_database(dir);
  const std::vector<std::string> argv = {TRIODEX_BINARY_DIR "/triodex-probe", "--data",
                                         dir.path(), won};
  const Ended clean = run(argv);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");

  dir.write(GENERATOR_JOURNAL, "");
  const Ended warned = run(argv);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.out, clean.out);
  EXPECT_EQ(warned.err, "triodex-probe: " + mixed_set_warning(dir.path()) + "\n");
  EXPECT_NE(warned.err.find("triodex-gen " + dir.path() + " finishes or undoes"),
            std::string::npos);
}

std::string get(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "";
  }
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    reply.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  const auto body = reply.find("\r\n\r\n");
  return body == std::string::npos ? reply : reply.substr(body + 4);
}

TEST(DatabaseDirectory, TheServerWarnsOfAnInterruptedGeneratorOnStartAndInHealth) {
  const struct {
    bool journal;
    std::string health;
  } cases[] = {
      {false, R"({"status":"ok","warnings":[]})"},
      {true, R"({"status":"warning","warnings":["WARNING"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal ? "with a journal" : "without");
    testing::TempDir dir;
    link_database(dir);
    if (c.journal) dir.write(GENERATOR_JOURNAL, "");
    testing::ChildProcess child({TRIODEX_BINARY_DIR "/triodex-serve", "--port", "0", "--threads",
                                 "2", "--data", dir.path()});
    ASSERT_TRUE(child.started());
    std::string line;
    if (c.journal) {
      ASSERT_TRUE(child.read_error_line(line, 20s));
      EXPECT_EQ(line, "triodex-serve: " + mixed_set_warning(dir.path()));
    }
    ASSERT_TRUE(child.read_line(line, 20s));
    const std::string prefix = "triodex-serve: listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    std::string expected = c.health;
    if (const auto at = expected.find("WARNING"); at != std::string::npos)
      expected.replace(at, 7, mixed_set_warning(dir.path()));
    EXPECT_EQ(get(std::stoi(line.substr(prefix.size())), "/health"), expected);
    ASSERT_EQ(kill(child.pid(), SIGINT), 0);
    EXPECT_EQ(child.wait(20s), 0);
  }
}

}  // namespace
}  // namespace triodex::tools
