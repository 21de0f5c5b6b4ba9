// The board page's files from the web folder: only that folder's own
// regular files (no symbolic links, dotfiles, npm package files or
// node_modules), and under /vendor/ the one pinned npm package the page
// uses, each with the content type of the name actually opened, and
// caching headers: long-lived for the pinned package (its address changes
// with its version only through a new lock file, and it is never edited in
// place), revalidation by ETag and Last-Modified for our own files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/routes.h"

namespace triodex::server {

// The request's conditional headers, empty when absent.
struct Conditions {
  std::string if_none_match;
  std::string if_modified_since;
};

class StaticFiles {
 public:
  // `root`: the web folder, opened once here; empty for none.
  explicit StaticFiles(const std::string& root);
  ~StaticFiles();
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  // Whether the folder was given and could be opened.
  bool enabled() const { return root_fd_ >= 0; }

  // The answer for `path` (decoded, without its query), or nothing when it
  // names none of the files served (the routes answer it then). GET and
  // HEAD are served; OPTIONS is answered for CORS; other methods are 405.
  std::optional<ApiResponse> serve(std::string_view method, std::string_view path,
                                   const Conditions& conditions) const;

  // The methods a file answers.
  static constexpr const char* allowed = "GET, HEAD, OPTIONS";

  // The content type of a file's name, or nullptr for a name of a kind that
  // is not served.
  static const char* content_type(std::string_view name);

 private:
  int root_fd_ = -1;
};

}  // namespace triodex::server
