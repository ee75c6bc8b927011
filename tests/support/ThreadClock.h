#pragma once
// Splits the time that passed on the calling thread into what it ran, what
// it waited for a processor, and the rest: the time it was blocked (asleep
// in a wait, on a lock, on a socket). On a busy machine a thread that never
// blocks can still come late to its next event, by waiting for a processor;
// a test that wants to know whether a thread was held measures the blocked
// part. Where the kernel keeps no per-thread scheduling figures, every
// moment counts as blocked (the wall clock), which is the stricter reading.
#include <cstdint>

namespace testsupport {

// The calling thread's clocks now: the steady clock, and the nanoseconds it
// has run and waited on a run queue in all (known: false where the kernel
// keeps no per-thread figures). Read straight from the kernel, without the
// heap.
struct ThreadTimes {
    int64_t wallNs = 0;
    int64_t ranNs = 0;
    int64_t queuedNs = 0;
    bool known = false;
};
ThreadTimes readThreadTimes();

// A thread's nanoseconds on a processor and on a run queue, in all, from
// its schedstat file opened at fd (read from its start, without the heap);
// false where it cannot be read.
bool readSchedstat(int fd, int64_t& ranNs, int64_t& queuedNs);

class BlockedClock {
public:
    BlockedClock();  // starts on the calling thread; use it on that thread only

    // Milliseconds this thread was blocked since the previous call (or since
    // construction).
    int64_t blockedMsSinceLast();
    // Of the stretch the last blockedMsSinceLast() measured, the
    // milliseconds the thread waited on a run queue for a processor (0 where
    // the kernel does not tell).
    int64_t queuedMsOfLast() const { return m_lastQueuedNs / 1000000; }

    // False where the kernel gives no per-thread figures (wall time is used).
    bool knowsRunTimes() const { return m_last.known; }

private:
    ThreadTimes m_last;
    int64_t m_lastQueuedNs = 0;
};

}  // namespace testsupport
