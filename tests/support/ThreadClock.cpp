#include "ThreadClock.h"

#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

ThreadTimes readThreadTimes()
{
    ThreadTimes r;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    r.wallNs = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    // "<ns on a processor> <ns waiting on a run queue> <time slices>", read
    // without the heap: a reading taken while another thread holds an
    // allocation arena must not wait for it and count that wait as the
    // thread's own.
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[128];
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got > 0) {
            text[got] = '\0';
            char* afterRan = nullptr;
            char* afterQueued = nullptr;
            const long long ran = std::strtoll(text, &afterRan, 10);
            const long long queued = std::strtoll(afterRan, &afterQueued, 10);
            if (afterRan != text && afterQueued != afterRan) {
                r.ranNs = ran;
                r.queuedNs = queued;
                r.known = true;
            }
        }
    }
    return r;
}

BlockedClock::BlockedClock() : m_last(readThreadTimes()) {}

int64_t BlockedClock::blockedMsSinceLast()
{
    const ThreadTimes now = readThreadTimes();
    int64_t blocked = now.wallNs - m_last.wallNs;
    const bool known = now.known && m_last.known;
    m_lastQueuedNs = known ? now.queuedNs - m_last.queuedNs : 0;
    if (known)
        blocked -= (now.ranNs - m_last.ranNs) + m_lastQueuedNs;
    m_last = now;
    return blocked > 0 ? blocked / 1000000 : 0;
}

}  // namespace testsupport
