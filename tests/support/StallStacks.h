#pragma once
// What a thread's event loop ran while it stood still: a watcher thread
// notes the loop's beats (beat(), called from the loop's heartbeat) and,
// once no beat came for triggerMs, takes the loop thread's stack every
// everyMs (a signal to that thread) until it beats again. For finding what
// a long stall of a window's test is made of; report() writes each stall's
// stacks to stderr, each frame as module+offset and its exported name, if
// any (`addr2line -f -C -i -e <module> <offset>` gives the rest). Samples
// of the loop asleep in its own wait (a late wake-up) are left out.
//
//   testsupport::StallStacks stacks(25, 5);   // on the loop's thread
//   ... a 1 ms timer calls stacks.beat() ...
//   stacks.report(50);
//
// One at a time in a process; it takes SIGPROF for its own.
#include <atomic>
#include <cstdint>
#include <thread>

#include <pthread.h>

namespace testsupport {

class StallStacks {
public:
    // Made on the thread whose stacks are taken.
    StallStacks(int triggerMs, int everyMs);
    ~StallStacks();
    StallStacks(const StallStacks&) = delete;
    StallStacks& operator=(const StallStacks&) = delete;

    // The loop turned (the loop's thread).
    void beat();
    // Writes the stacks taken, stall by stall, to stderr (the loop's thread,
    // once the watch is no longer needed).
    void report(int minStallMs);

private:
    void watch();

    const int m_triggerMs;
    const int m_everyMs;
    const pthread_t m_loop;  // set at construction
    const int m_loopTid;     // set at construction
    std::atomic<int64_t> m_lastBeatNs;  // atomic: written by the loop, read by the watcher
    std::atomic<bool> m_stop{false};    // atomic
    std::thread m_watcher;
};

}  // namespace testsupport
