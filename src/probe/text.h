// Small helpers of the notation readers: text shown back in messages.
#pragma once

#include <string>
#include <string_view>

namespace triodex::probe {

// `text` as it may be shown in a message: printable ASCII as is, any other
// byte as \xNN (so that a message is always valid UTF-8, e.g. in JSON), cut
// after 40 characters with "...".
std::string shown(std::string_view text);

}  // namespace triodex::probe
