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
    // The C library's own starting values; setting them keeps them.
    constexpr int kStartBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kStartBytes);
    mallopt(M_TRIM_THRESHOLD, kStartBytes);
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
