// The pieces of HTTP text that the transport reads from clients and writes
// back, apart from the message framing (which the HTTP library parses):
// request targets and their queries, the access log's escaping, the
// encodings a client accepts, and dates.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <string_view>

namespace triodex::server {

// %XX escapes decoded; with `plus_is_space` (a query), '+' is a space.
// False for a '%' not followed by two hex digits.
bool percent_decode(std::string_view text, bool plus_is_space, std::string& decoded);

// A request target in origin form ("/path?query") or absolute form
// ("http://host/path?query"): the decoded path and the decoded query
// parameters. False, with the reason, for any other form, a bad escape, or
// a path that would decode to a NUL.
bool parse_target(std::string_view target, std::string& path,
                  std::multimap<std::string, std::string>& params, std::string& error);

// Request text as the access log writes it: printable ASCII as it is, every
// other byte, and '"' and '\', as \xHH, so that nothing a client sends can
// end a field or a line or reach a terminal as a control sequence.
std::string log_escaped(std::string_view text);

// Whether an Accept-Encoding value accepts gzip (by name or by "*", with a
// weight above zero).
bool accepts_gzip(std::string_view accept_encoding);

// "Thu, 24 Dec 2026 07:00:00 GMT", and back (that form only); false for
// anything else.
std::string http_date(std::time_t time);
bool parse_http_date(std::string_view text, std::time_t& time);

}  // namespace triodex::server
