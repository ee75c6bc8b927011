#pragma once
// A loop's heartbeat, noted beat by beat: the longest stretch between two
// beats, and each stretch of 10 ms or more (a gap), with how long the thread
// was blocked in it and, where the loop's own waits are measured, how long
// of that it slept in them. Room for every gap there can be is made up front and
// the thread's clocks are read straight from the kernel, so noting a beat
// takes nothing from the heap: a beat never waits on an allocation arena
// another thread holds (the heap's release after a room walks each in turn)
// and so never counts such a wait of its own as the loop's.
#include "DisplayServerClock.h"
#include "ThreadClock.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace testsupport {

// Now on the steady clock (std::chrono::steady_clock's nanoseconds).
inline int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A stretch of 10 ms or more in which the loop stood still, on the steady
// clock.
struct Gap {
    int64_t fromNs = 0;
    int64_t toNs = 0;
    // How much of it the thread was held: blocked (on a lock, in a call's
    // wait), as BlockedClock tells it, outside the loop's own wait for work.
    // -1 when not measured.
    double blockedMs = -1;
    // How much of it the thread waited for a processor, ready to run: what
    // a busy machine's other work took (-1 when not measured).
    double queuedMs = -1;
    // How much of it the thread slept in its loop's own wait for work,
    // however late the machine woke it (-1 when not measured).
    double idleMs = -1;
    // How much of it the whole machine stood still (PauseWitness), which the
    // thread's own figures count as running (0 when not measured).
    double pausedMs = 0;
    // How much of it the display server waited for a processor (0 when not
    // measured or not found): a thread held in a round trip to it (a paint's,
    // a window's show or move) waited that long for the machine's other work.
    double displayQueuedMs = 0;
    // How much of it the display server ran (for all its clients), told only.
    double displayRanMs = 0;
    double ms() const { return double(toNs - fromNs) / 1e6; }
    // The part the thread was held (on a lock, in a call's wait, on a
    // thread it waits for), less the display server's wait for a processor
    // within it: what the thread waited for, as against what it ran.
    double heldMs() const
    {
        const double held = std::max(blockedMs, 0.0);
        return held - std::clamp(displayQueuedMs, 0.0, held);
    }
    // The part the thread itself stood for: running, or held. A pause of
    // the machine is taken out of what it counts as running (the running
    // part only: a thread asleep or queued through it has it counted there),
    // and the display server's wait for a processor out of what it counts
    // as held (the held part only).
    double ownMs() const
    {
        const double own = ms() - std::max(queuedMs, 0.0) - std::max(idleMs, 0.0);
        const double held = std::max(blockedMs, 0.0);
        const double running = own - held;
        return running - std::clamp(pausedMs, 0.0, std::max(running, 0.0)) + heldMs();
    }
};

// Use it on one thread, the one whose loop beats.
class BeatLog {
public:
    // maxMs: how long the loop is watched at most; splitBlocked: whether
    // each gap tells how long the thread was blocked in it; loopSleptNs:
    // where given, the nanoseconds the thread has slept in its loop's own
    // waits so far (LoopSleep.h), taken out of the blocked time.
    BeatLog(int maxMs, bool splitBlocked, int64_t (*loopSleptNs)() = nullptr)
        : m_splitBlocked(splitBlocked),
          m_loopSleptNs(splitBlocked ? loopSleptNs : nullptr),
          m_lastSleptNs(m_loopSleptNs ? m_loopSleptNs() : 0),
          m_display(splitBlocked ? std::make_unique<DisplayServerClock>() : nullptr),
          m_lastDisplay(m_display ? m_display->read() : DisplayServerClock::Times()),
          m_lastNs(steadyNowNs())
    {
        m_gaps.reserve(size_t(std::max(maxMs, 0)) / 10 + 16);
    }

    void beat()
    {
        const int64_t now = steadyNowNs();
        double blockedMs = m_splitBlocked ? double(m_blocked.blockedMsSinceLast()) : -1;
        const double queuedMs = m_splitBlocked ? double(m_blocked.queuedMsOfLast()) : -1;
        double idleMs = -1;
        if (m_loopSleptNs) {
            const int64_t slept = m_loopSleptNs();
            idleMs = double(slept - m_lastSleptNs) / 1e6;
            m_lastSleptNs = slept;
            blockedMs = std::max(0.0, blockedMs - idleMs);
        }
        double displayQueuedMs = 0;
        double displayRanMs = 0;
        if (m_display) {
            const DisplayServerClock::Times display = m_display->read();
            displayQueuedMs = double(display.queuedNs - m_lastDisplay.queuedNs) / 1e6;
            displayRanMs = double(display.ranNs - m_lastDisplay.ranNs) / 1e6;
            m_lastDisplay = display;
        }
        m_longestMs = std::max(m_longestMs, double(now - m_lastNs) / 1e6);
        if (now - m_lastNs >= 10000000)
            m_gaps.push_back({m_lastNs, now, blockedMs, queuedMs, idleMs, 0, displayQueuedMs, displayRanMs});
        m_lastNs = now;
    }

    double longestMs() const { return m_longestMs; }
    const std::vector<Gap>& gaps() const { return m_gaps; }

private:
    const bool m_splitBlocked;
    int64_t (*const m_loopSleptNs)();
    int64_t m_lastSleptNs;
    BlockedClock m_blocked;
    const std::unique_ptr<DisplayServerClock> m_display;  // with splitBlocked
    DisplayServerClock::Times m_lastDisplay;
    int64_t m_lastNs;
    double m_longestMs = 0;
    std::vector<Gap> m_gaps;
};

}  // namespace testsupport
