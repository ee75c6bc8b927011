// test-labels: xvfb
// The display server the tests draw on is found, so a window's round trip to
// it on a busy machine is told apart from a hold of the program's own.
#include "DisplayServerClock.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(DisplayServerClock, TheTestsXServerIsFoundAndItsWaitOnlyGrows)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    testsupport::DisplayServerClock clock;
    ASSERT_TRUE(clock.known()) << "the X server of DISPLAY=" << std::getenv("DISPLAY") << " is not found";
    int64_t last = clock.queuedNs();
    EXPECT_GE(last, 0);
    for (int i = 0; i < 100; ++i) {
        const int64_t now = clock.queuedNs();
        EXPECT_GE(now, last);
        last = now;
    }
}
