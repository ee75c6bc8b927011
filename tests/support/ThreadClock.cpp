#include "ThreadClock.h"

#include <cstdio>
#include <ctime>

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
    // "<ns on a processor> <ns waiting on a run queue> <time slices>"
    m_known = false;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long ran = 0, queued = 0;
        if (std::fscanf(f, "%lld %lld", &ran, &queued) == 2) {
            r.ranNs = ran;
            r.queuedNs = queued;
            m_known = true;
        }
        std::fclose(f);
    }
    return r;
}

int64_t BlockedClock::blockedMsSinceLast()
{
    const Reading now = read();
    int64_t blocked = now.wallNs - m_last.wallNs;
    if (m_known)
        blocked -= (now.ranNs - m_last.ranNs) + (now.queuedNs - m_last.queuedNs);
    m_last = now;
    return blocked > 0 ? blocked / 1000000 : 0;
}

}  // namespace testsupport
