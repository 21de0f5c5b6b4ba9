/*
 * Turns untrusted request text into checked values, and values back into header and log text, with
 * no state kept between calls. Parsers that can fail return false, and their output parameters
 * count only after true. Request targets are split at their delimiters first and percent-decoded
 * piece by piece afterwards, so an escaped delimiter stays data. The accepted encodings are read
 * item by item into weights, and dates are read and written at fixed places in UTC.
 */
#include "server/http_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace triodex::server {

namespace {

// The digit's value from 0 to 15, or -1 for any other character, which callers must test before
// combining digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_lower(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The weight of one Accept-Encoding item's parameters ("q=0.5"): 1 when
// there is none; 0 for a weight that cannot be read, which refuses rather
// than guesses.
double weight(std::string_view parameters) {
  // Parameters other than q are passed over; the first q decides.
  while (!parameters.empty()) {
    const std::size_t end = parameters.find(';');
    const std::string_view p = trimmed(parameters.substr(0, end));
    if (p.size() >= 2 && lower(p[0]) == 'q' && p[1] == '=') {
      // strtod needs a terminated string, which a view into the header is not.
      const std::string value(p.substr(2));
      char* stop = nullptr;
      const double q = std::strtod(value.c_str(), &stop);
      // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
      if (value.empty() || *stop != '\0' || !(q >= 0 && q <= 1)) return 0;
      return q;
    }
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  return 1;
}

// Indexed by tm_wday and tm_mon, which count from Sunday and January, so the order must stay.
constexpr const char* day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Takes exactly `digits` decimal digits from `at`, with no sign or space; `value` may be partly
// written when it fails.
bool read_number(std::string_view text, std::size_t at, std::size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool percent_decode(std::string_view text, bool plus_is_space, std::string& decoded) {
  decoded.clear();
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
      if (i + 2 >= text.size()) return false;
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return false;
      // For "%2F" this is 2 * 16 + 15 = 47, the character '/'.
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      decoded += ' ';
    } else {
      decoded += c;
    }
  }
  return true;
}

bool parse_target(std::string_view target, std::string& path,
                  std::multimap<std::string, std::string>& params, std::string& error) {
  params.clear();
  // The absolute form names the host, which this server ignores.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && equal_lower(target.substr(0, scheme.size()), scheme)) {
      target.remove_prefix(scheme.size());
      const std::size_t slash = target.find_first_of("/?");
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
      if (target.front() == '?') {
        error = "bad request target";
        return false;
      }
      break;
    }
  }
  if (target.empty() || target.front() != '/' || target.find('#') != std::string_view::npos) {
    error = "bad request target";
    return false;
  }
  const std::size_t question = target.find('?');
  if (!percent_decode(target.substr(0, question), false, path)) {
    error = "bad escape in the path";
    return false;
  }
  // Tested after decoding, since "%00" only becomes a NUL there.
  if (path.find('\0') != std::string::npos) {
    error = "a NUL in the path";
    return false;
  }
  if (question == std::string_view::npos) return true;
  std::string_view query = target.substr(question + 1);
  std::string name, value;
  while (true) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    if (!pair.empty()) {
      // Only the first '=' separates: "a=b=c" is a with "b=c", and "a" alone has an empty value.
      // Repeated names are all kept by the multimap.
      const std::size_t equals = pair.find('=');
      if (!percent_decode(pair.substr(0, equals), true, name) ||
          !percent_decode(equals == std::string_view::npos ? std::string_view{}
                                                            : pair.substr(equals + 1),
                          true, value)) {
        error = "bad escape in the query";
        return false;
      }
      params.emplace(name, value);
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return true;
}

std::string log_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Through unsigned char, a byte such as 0xE9 prints as \xE9; a negative char would widen to
    // more digits than the buffer holds.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\') {
      out += c;
    } else {
      // A backslash, 'x', two digits and the terminating NUL.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      out += escaped;
    }
  }
  return out;
}

bool accepts_gzip(std::string_view value) {
  // -1 means not mentioned, which must differ from a weight of 0, an explicit refusal.
  double gzip = -1, any = -1;
  while (true) {
    const std::size_t end = value.find(',');
    const std::string_view item = trimmed(value.substr(0, end));
    const std::size_t semicolon = item.find(';');
    const std::string_view name = trimmed(item.substr(0, semicolon));
    const double q =
        semicolon == std::string_view::npos ? 1 : weight(item.substr(semicolon + 1));
    if (equal_lower(name, "gzip") || equal_lower(name, "x-gzip"))
      gzip = std::max(gzip, q);
    else if (name == "*")
      any = std::max(any, q);
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  // A named gzip outranks the wildcard: "gzip;q=0, *" gives gzip 0 and any 1, and is refused. An
  // empty value leaves both at -1 and is refused as well.
  return gzip >= 0 ? gzip > 0 : any > 0;
}

std::string http_date(std::time_t time) {
  std::tm tm{};
  // The reentrant form fills a local struct, so event threads can call this at once.
  gmtime_r(&time, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", day_names[tm.tm_wday],
                tm.tm_mday, month_names[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return text;
}

bool parse_http_date(std::string_view text, std::time_t& time) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": 29 characters at fixed places.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
    return false;
  // The weekday must be a known name but is not compared with the date.
  bool day_known = false;
  for (const char* d : day_names) day_known = day_known || text.substr(0, 3) == d;
  int month = -1;
  for (int m = 0; m < 12; ++m)
    if (text.substr(8, 3) == month_names[m]) month = m;
  int day, year, hour, minute, second;
  if (!day_known || month < 0 || !read_number(text, 5, 2, day) ||
      !read_number(text, 12, 4, year) || !read_number(text, 17, 2, hour) ||
      !read_number(text, 20, 2, minute) || !read_number(text, 23, 2, second))
    return false;
  // Second 60 admits a leap second, which timegm carries into the next minute. Years from 1970
  // keep valid results from being negative, so -1 below can only mean failure.
  if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 1970) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, where mktime would apply the local time zone.
  time = timegm(&tm);
  return time != static_cast<std::time_t>(-1);
}

}  // namespace triodex::server
