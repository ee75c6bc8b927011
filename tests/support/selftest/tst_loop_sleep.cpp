// A window's loop asleep in its wait is idle, however late the machine
// wakes it; a loop held in a call is held. A stall's measure tells the two
// apart, so a paused virtual processor under a sleeping loop is not read as
// the program holding its window, and a real hold still is.
// test-libs: Qt5::Core PkgConfig::GLIB
#include "GuiStall.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// The loop's poll as the machine may serve it: once asked, the next wait
// ends 150 ms after it should have (the thread asleep all the while).
GPollFunc g_realPoll = nullptr;
std::atomic<bool> g_wakeLate{false};

gint LatePoll(GPollFD* fds, guint count, gint timeoutMs)
{
    const gint ready = g_realPoll(fds, count, timeoutMs);
    if (g_wakeLate.exchange(false))
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return ready;
}

// The longest gap, and the held and idle time of that gap.
testsupport::Gap LongestGap(const testsupport::Stall& stall)
{
    testsupport::Gap longest;
    for (const testsupport::Gap& gap : stall.gaps)
        if (gap.ms() > longest.ms())
            longest = gap;
    return longest;
}

}  // namespace

TEST(LoopSleep, ALoopWokenLateIsIdleAndALoopHeldInACallIsHeld)
{
    static int argc = 1;
    static char name[] = "tst_loop_sleep";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Under the measure, as the machine's own poll is.
    g_realPoll = g_main_context_get_poll_func(g_main_context_default());
    g_main_context_set_poll_func(g_main_context_default(), LatePoll);

    // Watched for 600 ms from the call on.
    const auto watchFor = [](const std::function<void()>& call) {
        QElapsedTimer clock;
        return testsupport::measureStall(
            [&] {
                clock.start();
                call();
            },
            [&clock] { return clock.isValid() && clock.elapsed() >= 600; }, 10000, true);
    };

    // The loop waits for its next timer and is woken 150 ms late.
    const testsupport::Gap late = LongestGap(watchFor([] { g_wakeLate = true; }));
    EXPECT_GE(late.ms(), 140) << "the late wake shows as a stretch the loop stood still";
    EXPECT_GE(late.idleMs, 120) << "asleep in the loop's wait";
    EXPECT_LT(late.blockedMs, 50) << "a loop woken late is not held";
    EXPECT_LT(late.ownMs(), 50);

    // A call on the loop's thread waits 150 ms for a lock another thread
    // holds (taken within the call: the watch's own start is no part of it).
    std::mutex lock;
    std::atomic<bool> taken{false};
    std::thread other;
    const testsupport::Gap held = LongestGap(watchFor([&] {
        other = std::thread([&] {
            std::lock_guard<std::mutex> theirs(lock);
            taken = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        });
        while (!taken)
            std::this_thread::yield();
        std::lock_guard<std::mutex> mine(lock);
    }));
    other.join();
    EXPECT_GE(held.blockedMs, 120) << "a loop held in a call is held";
    EXPECT_LT(held.idleMs, 50);
    EXPECT_GE(held.ownMs(), 120);
}
