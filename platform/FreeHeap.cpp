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
    // Large blocks outside the pools come from the arenas, as once the
    // threshold was raised (a block mapped on its own costs fresh pages each
    // time it is made, a few tenths of a processor in a room); an arena's
    // free top beyond 128 kB goes back when a block is freed. At a megabyte,
    // twenty rooms left 13 MB more than the second. Setting either keeps
    // both where they are set.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

}  // namespace platform
