// The web folder's files without a socket: only its own regular files and
// the pinned package under /vendor/, types by the name opened, caching
// headers and conditional requests, methods.
#include "server/static_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace triodex::server {
namespace {

// Matches the name exactly, case included, and returns the first such header's value. An absent
// header gives an empty string, so a missing Allow fails the comparison with its list.
std::string header(const ApiResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

// A web folder with the page's files, the npm package, and everything that
// must not be served: dotfiles, package files, other packages, links out
// of it and within it, a FIFO.
class WebFolder : public ::testing::Test {
 protected:
  // An ASSERT that fails here ends SetUp, and GoogleTest then skips the test body, so no test runs
  // on a half-built folder.
  void SetUp() override {
    // mkdir makes one level only, so each parent stands before its children in the list, and the
    // directories must exist before the files below are written.
    for (const char* dir : {"sub", ".git", "node_modules", "node_modules/chessground",
                            "node_modules/chessground/dist", "node_modules/chessground/assets",
                            "node_modules/chessground/node_modules",
                            "node_modules/chessground/node_modules/x", "node_modules/other"})
      ASSERT_EQ(mkdir(web_.file(dir).c_str(), 0755), 0) << dir;
    // Each file holds its own relative path, so a body tells which file was opened: /train must
    // answer "content of train.html".
    for (const char* file :
         {"index.html", "train.html", "app.js", "style.css", "licenses.txt", "sub/page.html",
          ".secret", ".git/config", "package.json", "package-lock.json", "noext", "app.js.bak",
          "node_modules/chessground/dist/chessground.min.js",
          "node_modules/chessground/assets/chessground.base.css",
          "node_modules/chessground/package.json", "node_modules/chessground/.hidden.js",
          "node_modules/chessground/node_modules/x/y.js", "node_modules/other/index.js"})
      web_.write(file, std::string("content of ") + file);
    // The target of the links exists, so their refusal cannot be put down to a dangling link.
    outside_.write("secret.txt", "outside");
    ASSERT_EQ(symlink(outside_.file("secret.txt").c_str(), web_.file("link.txt").c_str()), 0);
    // Here the link is a directory in the middle of /linkdir/secret.txt, whose last part is a
    // regular file; a check of the last part alone would let it through.
    ASSERT_EQ(symlink(outside_.path().c_str(), web_.file("linkdir").c_str()), 0);
    // The relative target resolves from the link's own directory, to the app.js that is served
    // under its own name; the link is still to be refused.
    ASSERT_EQ(symlink("app.js", web_.file("inside-link.js").c_str()), 0);
    // The name ends in .js, so its type does not rule it out. A blocking open of a FIFO for
    // reading waits for a writer, and none comes here, so serving must not wait on it.
    ASSERT_EQ(mkfifo(web_.file("pipe.js").c_str(), 0644), 0);
  }

  // GoogleTest builds a new fixture object for each test, so both directories are fresh and the
  // rewriting of app.js in one test does not reach another.
  testing::TempDir web_, outside_;
};

TEST_F(WebFolder, OnlyItsOwnRegularFilesAndThePinnedPackage) {
  const StaticFiles files(web_.path());
  ASSERT_TRUE(files.enabled());
  // no-cache lets a browser keep a copy but makes it ask again before each use. The package's
  // files may be kept for 365 * 86400 = 31536000 seconds without asking.
  constexpr const char* own = "no-cache";
  constexpr const char* pinned = "public, max-age=31536000, immutable";
  struct Case {
    std::string path;
    const char* file;  // the file whose content is served, or nullptr for none
    const char* type;
    const char* cache;
  } cases[] = {
      {"/", "index.html", "text/html; charset=utf-8", own},
      {"/index.html", "index.html", "text/html; charset=utf-8", own},
      {"/train", "train.html", "text/html; charset=utf-8", own},
      {"/app.js", "app.js", "text/javascript; charset=utf-8", own},
      {"/style.css", "style.css", "text/css; charset=utf-8", own},
      {"/licenses.txt", "licenses.txt", "text/plain; charset=utf-8", own},
      {"/sub/page.html", "sub/page.html", "text/html; charset=utf-8", own},
      {"/vendor/chessground/dist/chessground.min.js",
       "node_modules/chessground/dist/chessground.min.js", "text/javascript; charset=utf-8",
       pinned},
      {"/vendor/chessground/assets/chessground.base.css",
       "node_modules/chessground/assets/chessground.base.css", "text/css; charset=utf-8", pinned},
      {"/vendor/chessground/package.json", nullptr, "", ""},
      {"/vendor/chessground/.hidden.js", nullptr, "", ""},
      {"/vendor/chessground/node_modules/x/y.js", nullptr, "", ""},
      {"/vendor/other/index.js", nullptr, "", ""},
      {"/vendor/chessground/../../app.js", nullptr, "", ""},
      {"/node_modules/chessground/dist/chessground.min.js", nullptr, "", ""},
      {"/.secret", nullptr, "", ""},
      {"/.git/config", nullptr, "", ""},
      {"/package.json", nullptr, "", ""},
      {"/package-lock.json", nullptr, "", ""},
      {"/noext", nullptr, "", ""},
      {"/app.js.bak", nullptr, "", ""},
      {"/link.txt", nullptr, "", ""},
      {"/linkdir/secret.txt", nullptr, "", ""},
      {"/inside-link.js", nullptr, "", ""},
      {"/pipe.js", nullptr, "", ""},
      {"/sub/../app.js", nullptr, "", ""},
      {"/./app.js", nullptr, "", ""},
      {"//app.js", nullptr, "", ""},
      {"/sub/", nullptr, "", ""},
      {"/missing.js", nullptr, "", ""},
      {"/antichess", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<ApiResponse> r = files.serve("GET", c.path, {});
    // No file to serve means an empty optional, not a 404 response, so a path such as /antichess
    // is left to the routes.
    ASSERT_EQ(r.has_value(), c.file != nullptr) << c.path;
    if (!r) continue;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->body, std::string("content of ") + c.file) << c.path;
    EXPECT_EQ(r->content_type, c.type) << c.path;
    EXPECT_EQ(header(*r, "Cache-Control"), c.cache) << c.path;
    EXPECT_FALSE(header(*r, "ETag").empty()) << c.path;
    EXPECT_FALSE(header(*r, "Last-Modified").empty()) << c.path;
  }
  // No folder, or one that cannot be opened: nothing is served.
  EXPECT_FALSE(StaticFiles("").serve("GET", "/", {}));
  EXPECT_FALSE(StaticFiles(web_.file("missing")).serve("GET", "/", {}));
}

// The first, unconditional answer supplies the tag and the date; the cases send them back in
// varied forms to see when the body is spared.
TEST_F(WebFolder, ConditionalRequestsRevalidate) {
  const StaticFiles files(web_.path());
  const std::optional<ApiResponse> first = files.serve("GET", "/app.js", {});
  ASSERT_TRUE(first);
  const std::string etag = header(*first, "ETag");
  const std::string modified = header(*first, "Last-Modified");
  // The tag must begin with the quote itself for the case that puts W/ before it to form a valid
  // weak tag. That case expects 304 because If-None-Match compares tags weakly.
  ASSERT_EQ(etag.front(), '"');
  // The date in 2000 is older than the file, so the file counts as modified since; an unreadable
  // date is no condition at all. Both give 200.
  struct Case {
    Conditions conditions;
    int status;
  } cases[] = {
      {{etag, ""}, 304},
      {{"W/" + etag, ""}, 304},
      {{"\"other\", " + etag, ""}, 304},
      {{"*", ""}, 304},
      {{"\"other\"", ""}, 200},
      // If-None-Match decides when both are given.
      {{"\"other\"", modified}, 200},
      {{"", modified}, 304},
      {{"", "Sat, 01 Jan 2000 00:00:00 GMT"}, 200},
      {{"", "not a date"}, 200},
  };
  for (const Case& c : cases) {
    const std::optional<ApiResponse> r = files.serve("GET", "/app.js", c.conditions);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.conditions.if_none_match << c.conditions.if_modified_since;
    EXPECT_EQ(header(*r, "ETag"), etag);
    EXPECT_EQ(r->body.empty(), c.status == 304);
  }
  // A changed file has another tag.
  web_.write("app.js", "changed, and longer than before");
  // The same StaticFiles object must see the new content. It has 31 bytes against 17 before, so
  // the size differs even if both writes fall within one tick of the file's time stamp.
  const std::optional<ApiResponse> changed = files.serve("GET", "/app.js", {etag, ""});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(header(*changed, "ETag"), etag);
}

TEST_F(WebFolder, MethodsOtherThanGetAndHeadAre405WithAllow) {
  const StaticFiles files(web_.path());
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "TRACE", "CONNECT", "PROPFIND"}) {
    const std::optional<ApiResponse> r = files.serve(method, "/app.js", {});
    ASSERT_TRUE(r) << method;
    EXPECT_EQ(r->status, 405) << method;
    EXPECT_EQ(header(*r, "Allow"), "GET, HEAD, OPTIONS") << method;
    // A path that is no file stays for the routes to answer (404).
    EXPECT_FALSE(files.serve(method, "/missing.js", {})) << method;
  }
  const std::optional<ApiResponse> head = files.serve("HEAD", "/app.js", {});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // The preflight of a cross-origin request.
  const std::optional<ApiResponse> options = files.serve("OPTIONS", "/app.js", {});
  ASSERT_TRUE(options);
  // The preflight names the same methods twice: in Allow for HTTP itself, and in
  // Access-Control-Allow-Methods for the browser's cross-origin check.
  EXPECT_EQ(options->status, 204);
  EXPECT_EQ(header(*options, "Allow"), "GET, HEAD, OPTIONS");
  EXPECT_EQ(header(*options, "Access-Control-Allow-Methods"), "GET, HEAD, OPTIONS");
}

}  // namespace
}  // namespace triodex::server
