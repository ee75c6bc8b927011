#include "ThreadClock.h"

#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

namespace {

int64_t steadyNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// "<ns on a processor> <ns waiting on a run queue> <time slices>", read
// without the heap: a reading taken while another thread holds an
// allocation arena must not wait for it and count that wait as the
// thread's own. False where the kernel keeps no such figures.
bool readSchedstat(int64_t& ranNs, int64_t& queuedNs)
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    char* afterRan = nullptr;
    char* afterQueued = nullptr;
    const long long ran = std::strtoll(text, &afterRan, 10);
    const long long queued = std::strtoll(afterRan, &afterQueued, 10);
    if (afterRan == text || afterQueued == afterRan)
        return false;
    ranNs = ran;
    queuedNs = queued;
    return true;
}

// A reading whose clock and figures took longer than this apart may have
// a wait for a processor between them (the kernel adds such a wait to the
// figures when the thread runs again): taken again.
constexpr int64_t kSnapshotNs = 200000;
constexpr int kSnapshotTries = 8;

}  // namespace

ThreadTimes readThreadTimes()
{
    // The clock and the figures of one moment: a thread put back on a run
    // queue between the two readings would count that wait in one stretch
    // as waiting and, in the next, the same time as running.
    ThreadTimes r;
    for (int attempt = 0; attempt < kSnapshotTries; ++attempt) {
        const int64_t before = steadyNs();
        r.known = readSchedstat(r.ranNs, r.queuedNs);
        r.wallNs = steadyNs();
        if (!r.known || r.wallNs - before < kSnapshotNs)
            break;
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
