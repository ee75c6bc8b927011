#include "libs/avplayer/CorePool.h"

#include "libs/avplayer/AvLog.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace avplayer {

namespace {

// Cores that cannot end (a sound server that never answers) each keep a
// thread: the pool has room for many more than the usual few at once.
constexpr int kMostThreads = 32;

void endCorePool()
{
    QThreadPool* pool = corePool();
    const int underWay = pool->activeThreadCount();
    if (pool->waitForDone(kCorePoolEndWaitMs))
        return;
    log(AvLogWarn, "avplayer::corePool",
        "the player cores' starts and ends under way (%d at the application's end) did not end within %d ms: "
        "left to the process's end",
        underWay, kCorePoolEndWaitMs);
}

}  // namespace

QThreadPool* corePool()
{
    // A static's initialisation runs once, whichever thread comes first.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(kMostThreads);
        if (QCoreApplication::instance())
            qAddPostRoutine(&endCorePool);
        return made;
    }();
    return pool;
}

}  // namespace avplayer
