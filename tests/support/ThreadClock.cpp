#include "ThreadClock.h"

#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

BlockedClock::BlockedClock()
{
    m_last = read();
}

BlockedClock::Reading BlockedClock::read()
{
    Reading r;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    r.wallNs = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    // "<ns on a processor> <ns waiting on a run queue> <time slices>", read
    // without the heap: a reading taken while another thread holds an
    // allocation arena must not wait for it and count that wait as the
    // thread's own.
    m_known = false;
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
                m_known = true;
            }
        }
    }
    return r;
}

int64_t BlockedClock::blockedMsSinceLast()
{
    const Reading now = read();
    int64_t blocked = now.wallNs - m_last.wallNs;
    m_lastQueuedNs = m_known ? now.queuedNs - m_last.queuedNs : 0;
    if (m_known)
        blocked -= (now.ranNs - m_last.ranNs) + m_lastQueuedNs;
    m_last = now;
    return blocked > 0 ? blocked / 1000000 : 0;
}

}  // namespace testsupport
