// The witness tells a stretch in which the whole process stood still from
// one in which its threads only waited for a processor: stopped by a signal
// from outside for a while, every thread stands still, as under a paused
// virtual processor.
#include "PauseWitness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(PauseWitness, AStretchTheWholeProcessStoodStillIsTold)
{
    testsupport::PauseWitness witness(10000);
    const int64_t from = testsupport::steadyNowNs();
    const pid_t parent = getpid();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usleep(50000);
        kill(parent, SIGSTOP);
        usleep(300000);
        kill(parent, SIGCONT);
        _exit(0);
    }
    int status = 0;
    // The wait itself may be stopped and go on: it ends with the child.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int64_t to = testsupport::steadyNowNs();
    witness.stop();
    const double paused = witness.pausedMsWithin(from, to);
    // The child's sleep is at least 300 ms; the witness wakes at once after
    // (or, on a busy machine, once a processor is free, which it does not
    // count): most of it, never more than the whole stretch.
    EXPECT_GE(paused, 200.0);
    EXPECT_LE(paused, double(to - from) / 1e6);
}
