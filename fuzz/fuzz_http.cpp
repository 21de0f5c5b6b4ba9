// The server's readers of request text fed with arbitrary bytes: request
// targets and their queries, Accept-Encoding values, dates, and the access
// log's escaping of all of it. A target read must give a path that starts
// with '/' and holds no NUL; an escaped text must be printable and undo to
// the text; a date read must be written and read back to the same time.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "server/http_text.h"

using namespace triodex::server;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string unescaped(const std::string& logged) {
  std::string text;
  for (std::size_t i = 0; i < logged.size(); ++i) {
    if (logged[i] == '\\') {
      check(i + 3 < logged.size());
      check(logged[i + 1] == 'x');
      text += static_cast<char>(std::stoi(logged.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += logged[i];
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string path, error;
  std::multimap<std::string, std::string> params;
  if (parse_target(text, path, params, error)) {
    check(!path.empty() && path.front() == '/');
    check(path.find('\0') == std::string::npos);
  } else {
    check(!error.empty());
  }
  const std::string logged = log_escaped(text);
  for (const char c : logged) check(c >= 0x20 && c < 0x7f && c != '"');
  check(unescaped(logged) == text);
  static_cast<void>(accepts_gzip(text));
  std::time_t t = 0;
  if (parse_http_date(text, t)) {
    std::time_t again = 0;
    check(parse_http_date(http_date(t), again) && again == t);
  }
  return 0;
}
