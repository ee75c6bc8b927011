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
    // Blocks of 256 kB and more are mapped on their own and unmapped when
    // freed: what the encoders and converters make once per start (an
    // encoder's picture buffers are tens of megabytes at 1080p) goes back
    // with them, where in an arena it stayed resident between small blocks
    // made after it. What is made per picture comes from pools (a block
    // mapped afresh costs its pages' faults each time it is made). An
    // arena's free top beyond 128 kB goes back when a block is freed.
    // Setting either keeps both where they are set (left alone, the C
    // library raises both each time a large mapped block is freed).
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

}  // namespace platform
