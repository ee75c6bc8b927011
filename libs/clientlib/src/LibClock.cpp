#include "libs/clientlib/src/LibClock.h"

#include <atomic>

namespace clientlib {

namespace {

std::atomic<qint64> g_offsetMs{0};  // atomic: how far Now() is ahead of the system clock

}  // namespace

QDateTime Now() { return QDateTime::currentDateTime().addMSecs(g_offsetMs.load()); }

void StartClockAt(const QDateTime& at)
{
    g_offsetMs = at.isValid() ? QDateTime::currentDateTime().msecsTo(at) : 0;
}

}  // namespace clientlib
