#include "ThreadClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace std::chrono;

// The blocked part is what a held thread shows; running, or waiting for a
// processor on a busy machine, is not.
TEST(BlockedClock, CountsSleepsAndLockWaitsButNotRunning)
{
    std::mutex lock;
    struct Case {
        const char* what;
        std::function<void()> body;
        bool blocks;
    };
    const Case cases[] = {
        {"asleep", [] { std::this_thread::sleep_for(milliseconds(300)); }, true},
        {"waiting on a lock held elsewhere",
         [&] {
             std::unique_lock<std::mutex> held(lock);
             std::thread other([&] { std::lock_guard<std::mutex> g(lock); });
             std::this_thread::sleep_for(milliseconds(300));
             held.unlock();
             other.join();
         },
         true},
        {"running",
         [] {
             const auto end = steady_clock::now() + milliseconds(300);
             volatile unsigned spin = 0;
             while (steady_clock::now() < end)
                 spin = spin + 1;
         },
         false},
    };
    for (const Case& c : cases) {
        int64_t blocked = -1;
        bool known = false;
        std::thread t([&] {
            testsupport::BlockedClock clock;
            c.body();
            blocked = clock.blockedMsSinceLast();
            known = clock.knowsRunTimes();
        });
        t.join();
        if (c.blocks) {
            EXPECT_GE(blocked, 250) << c.what;
        } else if (known) {
            EXPECT_LT(blocked, 100) << c.what;
        }
    }
}
