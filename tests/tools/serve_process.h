// triodex-serve as a child process on a free loopback port, for the tests
// of the whole program.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/test_database.h"
#include "tools/child_process.h"

namespace triodex::testing {

// The server as a child, its standard error (the access log) read all the
// while so that it never fills its pipe.
class Serve {
 public:
  explicit Serve(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {TRIODEX_BINARY_DIR "/triodex-serve", "--port", "0",
                                     "--threads", "2", "--data",
                                     testing::generated_database().path()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    child_ = std::make_unique<ChildProcess>(argv);
    std::string line;
    const std::string prefix = "triodex-serve: listening on http://127.0.0.1:";
    if (child_->started() && child_->read_line(line, std::chrono::seconds(20)) && line.rfind(prefix, 0) == 0)
      port_ = std::stoi(line.substr(prefix.size()));
    errors_ = std::thread([this] {
      std::string l;
      while (!done_) {
        if (child_->read_error_line(l, std::chrono::milliseconds(100))) {
          std::lock_guard lock(mutex_);
          log_ += l + "\n";
        } else {
          // A quiet moment, or the end of the stream once the child has
          // ended (which only wait() may reap).
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    });
  }
  ~Serve() {
    done_ = true;
    errors_.join();
  }
  int port() const { return port_; }
  ChildProcess& child() { return *child_; }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Whether `part` reaches the log within `limit`: the log comes through a
  // pipe read by another thread, which a loaded machine may delay after the
  // child has written it, or even ended.
  bool log_shows(const std::string& part,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (log().find(part) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::unique_ptr<ChildProcess> child_;
  int port_ = -1;
  std::thread errors_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::string log_;
};

}  // namespace triodex::testing
