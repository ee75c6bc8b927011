#pragma once
// Waiting for the program's workers (downloads, uploads, reports): every
// one started has delivered its answer and is freed. A request not seen by
// the server after that was never made, however slow the machine.
#include "app/WorkerLifetime.h"
#include "QtWait.h"

#include <QCoreApplication>
#include <QEvent>

namespace testsupport {

inline bool waitWorkersDone(int maxMs = 20000)
{
    return waitUntil(
        [] {
            // A worker frees itself with deleteLater once its answer is in.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return WorkerLifetime::InFlight() == 0;
        },
        maxMs);
}

}  // namespace testsupport
