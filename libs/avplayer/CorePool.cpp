#include "libs/avplayer/CorePool.h"

#include "libs/avplayer/AvLog.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <chrono>

namespace avplayer {

namespace {

// Cores that cannot end (a sound server that never answers) each keep a
// thread: the pool has room for many more than the usual few at once.
constexpr int kMostThreads = 32;
// How often the end looks again at what is still under way.
constexpr int kEndLookMs = 5;

std::atomic<int> g_soundCalls{0};   // atomic: SoundServerCalls alive
std::atomic<bool> g_ending{false};  // atomic: endCores has been called

void endCorePool()
{
    const int underWay = corePool()->activeThreadCount();
    if (endCores(kCorePoolEndWaitMs))
        return;
    log(AvLogWarn, "avplayer::corePool",
        "the player cores' starts and ends under way (%d at the application's end, %d held at the sound server) "
        "did not end: left to the process's end",
        underWay, soundServerCallsUnderWay());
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

SoundServerCall::SoundServerCall() { g_soundCalls.fetch_add(1); }

SoundServerCall::~SoundServerCall() { g_soundCalls.fetch_sub(1); }

int soundServerCallsUnderWay() { return g_soundCalls.load(); }

bool coresEnding() { return g_ending.load(); }

bool endCores(int mostMs)
{
    g_ending.store(true);
    QThreadPool* pool = corePool();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(mostMs);
    for (;;) {
        if (pool->waitForDone(kEndLookMs))
            return true;
        // Every job left may be one held at the server (or waiting for a
        // thread that is): none of them ends while it does not answer.
        const int held = soundServerCallsUnderWay();
        if (held > 0 && pool->activeThreadCount() <= held)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

}  // namespace avplayer
