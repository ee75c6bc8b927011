// The SDL sound output inside a program: it leaves the stop signals to the
// program.
#include "libs/avplayer/SDLRenderAudio.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool defaultDisposition(int signal)
{
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}

}  // namespace

TEST(SdlAudio, AnOpenedOutputLeavesTheStopSignalsToTheProgram)
{
    ASSERT_TRUE(defaultDisposition(SIGTERM));
    ASSERT_TRUE(defaultDisposition(SIGINT));
    {
        SDLRenderAudio output(48000, 2);
        // SDL's own handlers would turn a stop into an event nobody reads.
        EXPECT_TRUE(defaultDisposition(SIGTERM));
        EXPECT_TRUE(defaultDisposition(SIGINT));
    }
    EXPECT_TRUE(defaultDisposition(SIGTERM));
}
