// The witness tells a stretch in which a processor stood still from one in
// which its threads only waited for one, and counts such a stretch against
// the watched thread only where that thread's own figures count it as
// running there. A process stopped by a signal from outside stands still on
// every processor, but its threads' figures count none of it as running.
#include "PauseWitness.h"
#include "ThreadClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Stops this process from a child for stopMs, after 50 ms; the calling
// thread waits for the child.
void stopThisProcess(int stopMs)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usleep(50000);
        kill(parent, SIGSTOP);
        usleep(useconds_t(stopMs) * 1000);
        kill(parent, SIGCONT);
        _exit(0);
    }
    int status = 0;
    // The wait itself may be stopped and go on: it ends with the child.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

TEST(PauseWitness, APauseCountsAgainstTheWatchedThreadOnlyOnItsProcessorAndAsFarAsItRanThere)
{
    struct Case {
        const char* what;
        int64_t pause;
        int witnessCpu, watchedCpu;
        int64_t watchedRan;
        int64_t counted;
    };
    const Case cases[] = {
        {"ran on the processor through the whole pause", 100, 3, 3, 101, 100},
        {"ran there only part of it", 100, 3, 3, 40, 40},
        {"on another processor", 100, 3, 5, 100, 0},
        {"asleep or waiting for a processor there", 100, 3, 3, 0, 0},
        {"the witness's processor unknown", 100, -1, -1, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.counted, testsupport::pauseCountedAsRunningNs(c.pause, c.witnessCpu, c.watchedCpu, c.watchedRan));
    }
}

TEST(PauseWitness, AProcessStoppedFromOutsideStandsStillButIsNotItsThreadsRunning)
{
    if (!testsupport::readThreadTimes().known)
        GTEST_SKIP() << "the kernel keeps no per-thread figures";
    testsupport::PauseWitness witness(10000);
    ASSERT_GE(witness.processors(), 1);
    const int64_t from = steadyNs();
    stopThisProcess(300);
    const int64_t to = steadyNs();
    witness.stop();
    // The child's sleep is at least 300 ms; a witness wakes at once after
    // (or, on a busy machine, once a processor is free, which it does not
    // count): most of it. (A witness that waited for a processor as the
    // signal came stops only once it runs, so on a busy machine not each of
    // them stands still that long.)
    double longest = 0;
    for (const testsupport::ProcessorPause& p : witness.pauses()) {
        if (p.fromNs >= from && p.toNs <= to)
            longest = std::max(longest, double(p.toNs - p.fromNs) / 1e6);
    }
    EXPECT_GE(longest, 200.0);
    // The watched thread, waiting for the child, was stopped too: its
    // figures count none of it as running.
    EXPECT_LT(witness.pausedMsWithin(from, to), 50.0);
}
