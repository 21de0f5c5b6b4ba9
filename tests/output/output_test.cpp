#include <gtest/gtest.h>

#include <string>

#include "output/output.h"

namespace triodex {
namespace {

// Texts around the size of the formatting buffer (256 bytes with its NUL)
// come out whole, to the screen and to the log, with no NUL byte and nothing
// lost at the end; the last character differs from the rest so that a lost
// or changed last character shows.
TEST(Output, TextsAroundTheBufferSizeComeOutWhole) {
  for (const size_t length : {1u, 254u, 255u, 256u, 257u, 1000u}) {
    SCOPED_TRACE(length);
    const std::string text = std::string(length - 1, 'x') + "!";
    StringSink screen, log;
    Output out(&screen, &log);
    out.both("%s", text.c_str());
    EXPECT_EQ(screen.text(), text);
    EXPECT_EQ(log.text(), text);
    // The same length made of a format and its arguments.
    screen.clear();
    out.screen("%s%c", text.substr(0, length - 1).c_str(), '!');
    EXPECT_EQ(screen.text(), text);
  }
}

}  // namespace
}  // namespace triodex
