#pragma once
// How long a call holds up the thread that makes it (a recording's stop made
// from the GUI thread, say), for tests and benchmarks: the call's own time,
// and the longest the thread's event loop stood still from the call until
// the work it started is done. A heartbeat timer notes every turn of the
// loop; a gap between two beats is a stall, whatever caused it (the call, a
// slot of a queued signal that came back, a timer of a window).
//
//   const testsupport::Stall s = testsupport::measureStall(
//       [&] { window->StopRecord(); },
//       [&] { return window->recordState() == OBSSettingWindow::kIdle; });
//   // s.callMs, s.longestGapMs, s.done, s.gaps
//
// Call it on a thread that runs a Qt event loop (the GUI thread), outside any
// running loop of its own: it turns the loop itself until done() holds.
//
// To find what a stall is made of, run the test with VELTORA_STALL_STACKS=<ms>:
// the thread's stack is taken every 2 ms of each stall once it is half that
// long, and those of stalls of at least <ms> are written to stderr at the
// end (StallStacks.h).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "BeatLog.h"
#include "LoopSleep.h"
#include "PauseWitness.h"
#include "StallStacks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct Stall {
    double callMs = 0;        // how long the call itself took
    double longestGapMs = 0;  // the longest the event loop stood still, the call included
    double untilDoneMs = 0;   // from the call until done() held
    bool done = false;        // done() held before maxMs passed
    std::vector<Gap> gaps;    // each stretch of 10 ms or more, in order

    // The longest the thread stood still by the program's own doing: the
    // part of each stretch it ran or was held (measured with splitBlocked).
    // On a busy machine the thread also waits for a processor, as any
    // program may at any time, and its loop, asleep until its next timer,
    // may be woken late, or stand still with the whole machine (a virtual
    // processor paused by its host, which the thread's own figures count as
    // running: a witness thread tells those stretches), or be held in a
    // round trip to a display server that itself waits for a processor:
    // that is told (describeGaps), not counted.
    double longestOwnMs() const
    {
        double own = gaps.empty() ? longestGapMs : 0;
        for (const Gap& gap : gaps)
            own = std::max(own, gap.ownMs());
        return own;
    }
    // The longest the thread was held within one stretch (Gap::heldMs):
    // what it waited for, outside its own work and the machine's load
    // (measured with splitBlocked; 0 without).
    double longestHeldMs() const
    {
        double held = 0;
        for (const Gap& gap : gaps)
            held = std::max(held, gap.heldMs());
        return held;
    }
    // Each stretch split four ways, for a failure's message.
    std::string describeGaps() const
    {
        std::ostringstream out;
        for (const Gap& gap : gaps)
            out << " " << std::lround(gap.ms()) << " ms (" << std::lround(gap.queuedMs) << " waiting for a processor, "
                << std::lround(gap.idleMs) << " asleep in the loop's wait, " << std::lround(gap.blockedMs) << " held, "
                << std::lround(gap.pausedMs) << " the machine stood still, " << std::lround(gap.displayQueuedMs)
                << " the display server waited for a processor, " << std::lround(gap.displayRanMs)
                << " it ran)";
        return out.str();
    }
};

// Runs call from this thread's event loop, then keeps the loop turning until
// done() holds or maxMs passes. splitBlocked: each gap also tells how long
// the thread was held in it (blocked outside the loop's own wait for work),
// waited for a processor, slept in the loop's wait, and stood still with the
// whole machine.
inline Stall measureStall(const std::function<void()>& call, const std::function<bool()>& done, int maxMs = 60000,
                          bool splitBlocked = false)
{
    Stall stall;
    QElapsedTimer clock;
    clock.start();
    BeatLog beats(maxMs, splitBlocked, loopSleptNs);
    std::unique_ptr<PauseWitness> witness;
    if (splitBlocked)
        witness = std::make_unique<PauseWitness>(maxMs);
    const char* stacksMs = std::getenv("VELTORA_STALL_STACKS");
    const int reportMs = stacksMs ? std::atoi(stacksMs) : 0;
    std::unique_ptr<StallStacks> stacks;
    if (reportMs > 0)
        stacks = std::make_unique<StallStacks>(std::max(reportMs / 2, 4), 2);
    const auto beat = [&] {
        beats.beat();
        if (stacks)
            stacks->beat();
    };
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, beat);
    bool called = false;
    qint64 calledNs = 0;
    QTimer::singleShot(0, &heartbeat, [&] {
        beat();
        calledNs = clock.nsecsElapsed();
        call();
        stall.callMs = double(clock.nsecsElapsed() - calledNs) / 1e6;
        called = true;
    });
    heartbeat.start();
    while (!(called && done()) && clock.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    beat();
    heartbeat.stop();
    if (stacks)
        stacks->report(reportMs);
    stall.longestGapMs = beats.longestMs();
    stall.gaps = beats.gaps();
    if (witness) {
        witness->stop();
        for (Gap& gap : stall.gaps)
            gap.pausedMs = witness->pausedMsWithin(gap.fromNs, gap.toNs);
    }
    stall.done = called && done();
    stall.untilDoneMs = called ? double(clock.nsecsElapsed() - calledNs) / 1e6 : 0;
    return stall;
}

// How long call takes on this thread, in ms (no event loop needed).
inline double timeCallMs(const std::function<void()>& call)
{
    QElapsedTimer clock;
    clock.start();
    call();
    return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace testsupport
