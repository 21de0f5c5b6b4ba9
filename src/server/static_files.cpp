#include "server/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "server/http_text.h"

namespace triodex::server {

namespace {

// The npm packages served under /vendor/: the board library the page
// imports, pinned by web/package-lock.json.
constexpr std::string_view vendor_packages[] = {"chessground"};

// Larger files are none of the page's.
constexpr off_t largest_file = 32 << 20;

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A name that may be served as a folder or a file: no dotfiles (nor "."
// and ".."), no npm package files or folders, nothing a path could hide in.
bool servable_name(std::string_view name) {
  if (name.empty() || name.front() == '.' || name == "node_modules" || name == "package.json" ||
      name == "package-lock.json" || name == "npm-shrinkwrap.json")
    return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f) return false;
  return true;
}

// Splits a relative path at '/'; false when a part is not servable.
bool split(std::string_view path, std::vector<std::string>& parts) {
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!servable_name(part)) return false;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// Opens the regular file at `parts` below the folder `root`, following no
// symbolic link on the way: -1 when there is none.
int open_beneath(int root, const std::vector<std::string>& parts, struct stat& info) {
  int dir = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir != root) close(dir);
    if (next < 0) return -1;
    dir = next;
  }
  // Non-blocking, so that a FIFO planted in the folder cannot hold the
  // thread in open(); it is then refused as not a regular file.
  const int fd = openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (dir != root) close(dir);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largest_file) {
    close(fd);
    return -1;
  }
  return fd;
}

bool read_whole(int fd, std::size_t size, std::string& content) {
  content.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, content.data() + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether an If-None-Match value names `etag` (compared weakly: a gzip
// answer's tag is the weak form of the file's).
bool matches(std::string_view list, std::string_view etag) {
  while (true) {
    const std::size_t comma = list.find(',');
    std::string_view tag = list.substr(0, comma);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag == "*") return true;
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == etag) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

std::string error_json(std::string_view message) { return Routes::error_body(message); }

}  // namespace

StaticFiles::StaticFiles(const std::string& root) {
  if (!root.empty()) root_fd_ = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

StaticFiles::~StaticFiles() {
  if (root_fd_ >= 0) close(root_fd_);
}

const char* StaticFiles::content_type(std::string_view name) {
  static constexpr struct {
    std::string_view extension;
    const char* type;
  } types[] = {
      {".html", "text/html; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},   {".svg", "image/svg+xml"},
      {".png", "image/png"},                   {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                 {".gif", "image/gif"},
      {".webp", "image/webp"},                 {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},                {".woff", "font/woff"},
      {".map", "application/json"},
  };
  for (const auto& t : types)
    if (ends_with(name, t.extension) && name.size() > t.extension.size()) return t.type;
  return nullptr;
}

std::optional<ApiResponse> StaticFiles::serve(std::string_view method, std::string_view path,
                                              const Conditions& conditions) const {
  if (root_fd_ < 0 || path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string> parts;
  bool vendor = false;
  if (path == "/") {
    parts = {"index.html"};
  } else if (path.rfind("/vendor/", 0) == 0) {
    std::string_view rest = path.substr(8);
    const std::string_view package = rest.substr(0, rest.find('/'));
    bool pinned = false;
    for (std::string_view p : vendor_packages) pinned = pinned || p == package;
    if (!pinned) return std::nullopt;
    parts = {"node_modules"};
    if (!split(rest, parts)) return std::nullopt;
    vendor = true;
  } else {
    if (!split(path.substr(1), parts)) return std::nullopt;
    // A page by its name without ".html" (/train), as the page links it.
    bool page_name = parts.size() == 1;
    for (const char c : parts.back()) page_name = page_name && c >= 'a' && c <= 'z';
    if (page_name) parts.back() += ".html";
  }
  const char* type = content_type(parts.back());
  if (type == nullptr) return std::nullopt;
  struct stat info {};
  const int fd = open_beneath(root_fd_, parts, info);
  if (fd < 0) return std::nullopt;

  ApiResponse res;
  if (method == "OPTIONS") {
    close(fd);
    res.status = 204;
    res.content_type.clear();
    res.headers = {{"Allow", allowed},
                   {"Access-Control-Allow-Methods", allowed},
                   {"Access-Control-Allow-Headers", "Content-Type"}};
    return res;
  }
  if (method != "GET" && method != "HEAD") {
    close(fd);
    res.status = 405;
    res.body = error_json(std::string(method) + " is not allowed on " + std::string(path));
    res.headers = {{"Allow", allowed}};
    return res;
  }
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx-%llx\"",
                static_cast<unsigned long long>(info.st_ino),
                static_cast<unsigned long long>(info.st_size),
                static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(info.st_mtim.tv_nsec));
  res.headers = {{"ETag", etag},
                 {"Last-Modified", http_date(info.st_mtim.tv_sec)},
                 {"Cache-Control", vendor ? "public, max-age=31536000, immutable" : "no-cache"}};
  std::time_t since = 0;
  const bool not_modified =
      !conditions.if_none_match.empty()
          ? matches(conditions.if_none_match, etag)
          : parse_http_date(conditions.if_modified_since, since) && info.st_mtim.tv_sec <= since;
  if (not_modified) {
    close(fd);
    res.status = 304;
    res.content_type.clear();
    return res;
  }
  const bool read = read_whole(fd, static_cast<std::size_t>(info.st_size), res.body);
  close(fd);
  if (!read) {
    ApiResponse error;
    error.status = 500;
    error.body = error_json("the file could not be read");
    return error;
  }
  res.content_type = type;
  return res;
}

}  // namespace triodex::server
