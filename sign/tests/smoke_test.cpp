#include <gtest/gtest.h>
#include "group_constants.h"
TEST(Smoke, AlphabetHas64) { EXPECT_EQ(64u, sizeof(kSignAlphabet) - 1); }
