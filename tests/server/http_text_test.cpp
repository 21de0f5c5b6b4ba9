// The HTTP text the transport reads and writes: request targets and their
// queries, the access log's escaping, Accept-Encoding, dates.
#include "server/http_text.h"

#include <gtest/gtest.h>

namespace triodex::server {
namespace {

// Percent escapes are decoded in path and query alike, but a plus becomes a space only in the
// query: /a%20b+c gives "/a b+c", while fen=8%2F8+w%20- gives "8/8 w -". An absolute target loses
// its scheme and host, and its path is "/" if none follows.
TEST(HttpText, RequestTargets) {
  using Params = std::multimap<std::string, std::string>;
  struct Case {
    std::string target;
    bool good;
    std::string path;
    // A multimap keeps repeated keys in the order they were inserted, and its equality compares
    // that order, so result=win must come before result=loss.
    Params params;
  } cases[] = {
      {"/", true, "/", {}},
      {"/antichess?fen=8/8/8/8/8/3k4/8/1R6_b", true, "/antichess",
       {{"fen", "8/8/8/8/8/3k4/8/1R6_b"}}},
      {"/antichess?fen=8%2F8+w%20-", true, "/antichess", {{"fen", "8/8 w -"}}},
      {"/a%20b+c", true, "/a b+c", {}},
      {"/r?result=win&result=loss&&x", true, "/r", {{"result", "win"}, {"result", "loss"}, {"x", ""}}},
      {"/r?=v&k=", true, "/r", {{"", "v"}, {"k", ""}}},
      {"http://example.org/stats?side=w", true, "/stats", {{"side", "w"}}},
      {"HTTP://example.org", true, "/", {}},
      {"/licenses.txt%00.html", false, "", {}},
      {"/a%2", false, "", {}},
      {"/a%zz", false, "", {}},
      {"/a?fen=%G0", false, "", {}},
      {"/a#part", false, "", {}},
      {"stats", false, "", {}},
      {"*", false, "", {}},
      {"example.org:443", false, "", {}},
      {"http://example.org?x=1", false, "", {}},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that a message left by an earlier refusal cannot satisfy the check
    // for an error.
    std::string path, error;
    Params params;
    EXPECT_EQ(parse_target(c.target, path, params, error), c.good) << c.target;
    if (!c.good) {
      EXPECT_FALSE(error.empty()) << c.target;
      continue;
    }
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(params, c.params) << c.target;
  }
}

// The backslash is itself escaped, so a typed \x0A cannot be mistaken in the log for an escaped
// line feed.
TEST(HttpText, TheAccessLogsEscaping) {
  const struct {
    // The last case gives its length, 4, because a string built from the bare literal would end
    // before the NUL byte.
    std::string text, logged;
  } cases[] = {
      {"/antichess?fen=8/8_w", "/antichess?fen=8/8_w"},
      {std::string("/a\x1b[31mred"), "/a\\x1B[31mred"},
      {"/a\r\nforged 200", "/a\\x0D\\x0Aforged 200"},
      {"/\"quoted\"", "/\\x22quoted\\x22"},
      {"/back\\slash", "/back\\x5Cslash"},
      {std::string("/\xff\x7f\0", 4), "/\\xFF\\x7F\\x00"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_escaped(c.text), c.logged) << c.logged;
}

// An entry naming gzip outweighs the wildcard, whatever their order: "*, gzip;q=0" refuses it. A
// weight that is unreadable or above 1 refuses it too.
TEST(HttpText, AcceptEncoding) {
  const struct {
    const char* value;
    bool gzip;
  } cases[] = {
      {"gzip", true},        {"GZip", true},          {"deflate, gzip;q=0.5", true},
      {"br", false},         {"", false},             {"gzip;q=0", false},
      {"gzip; q=0.0", false}, {"*", true},            {"*;q=0", false},
      {"*, gzip;q=0", false}, {"x-gzip", true},       {"identity", false},
      {"gzip;q=bad", false},  {"gzip;q=2", false},    {"br, gzip ;q=1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(accepts_gzip(c.value), c.gzip) << c.value;
}

TEST(HttpText, Dates) {
  EXPECT_EQ(http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  std::time_t t = 0;
  ASSERT_TRUE(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT", t));
  EXPECT_EQ(t, 784111777);
  ASSERT_TRUE(parse_http_date(http_date(1798000000), t));
  EXPECT_EQ(t, 1798000000);
  // Only the fixed-length GMT form is read; the two older HTTP forms, with a dashed date or the
  // year last, are refused.
  for (const char* bad : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                          "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 06 Nvv 1994 08:49:37 GMT",
                          "Sun, 36 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
                          "Xyz, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 19x4 08:49:37 GMT"})
    EXPECT_FALSE(parse_http_date(bad, t)) << bad;
}

}  // namespace
}  // namespace triodex::server
