#include "platform/FreeHeap.h"

#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

long ResidentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void HoldHeapThresholds()
{
#if defined(__GLIBC__)
    // Pictures come from the arenas, as once the threshold was raised (a
    // block mapped on its own costs fresh pages each time, a few tenths of a
    // processor in a room); an arena's free top beyond 128 kB goes back when
    // a block is freed. What stays below that stays for good (the trim after
    // a room reaches only the main arena's top), and each room's threads
    // may land in arenas not used before: at a megabyte, twenty rooms left
    // 13 MB more than the second. Setting either keeps both where they are
    // set.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

long ReleaseFreeHeap()
{
#if defined(__GLIBC__)
    const long before = ResidentKb();
    malloc_trim(0);
    const long after = ResidentKb();
    return before > after ? before - after : 0;
#else
    return 0;
#endif
}

}  // namespace platform
