/*
 * Checks that one board call links, runs and returns 31332 entries.
 */
#include <gtest/gtest.h>
#include "board/address.h"
TEST(Smoke, Builds) { EXPECT_EQ(triodex::representatives(false).size(), 31332u); }
