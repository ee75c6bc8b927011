#pragma once
// Stretches in which the whole machine stood still, as a thread of its own
// saw them: it sleeps a millisecond at a time, and a wake that came much
// later than asked, with no wait for a processor to account for it, means
// nothing ran meanwhile (a virtual processor paused by its host; the guest's
// kernel counts that time to whatever thread was running, so a thread's own
// figures cannot tell it from work of its own). A stall measured on another
// thread over such a stretch was not that thread's doing.
//
// Start it before the stretch watched and stop it after (the destructor
// stops it); read the pauses after the stop.
#include "BeatLog.h"
#include "ThreadClock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace testsupport {

class PauseWitness {
public:
    // Wakes later than asked by at least this much, not queued: a pause.
    static constexpr int64_t kPauseNs = 5000000;

    explicit PauseWitness(int maxMs)
    {
        m_pauses.reserve(size_t(maxMs > 0 ? maxMs : 0) / 5 + 16);
        m_thread = std::thread([this] { run(); });
    }
    ~PauseWitness() { stop(); }
    PauseWitness(const PauseWitness&) = delete;
    PauseWitness& operator=(const PauseWitness&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The stretches the machine stood still, in order (after stop()).
    const std::vector<Gap>& pauses() const { return m_pauses; }
    // How much of [fromNs, toNs) the machine stood still (after stop()).
    double pausedMsWithin(int64_t fromNs, int64_t toNs) const
    {
        int64_t ns = 0;
        for (const Gap& p : m_pauses) {
            const int64_t a = std::max(p.fromNs, fromNs);
            const int64_t b = std::min(p.toNs, toNs);
            if (b > a)
                ns += b - a;
        }
        return double(ns) / 1e6;
    }

private:
    void run()
    {
        const timespec asked{0, 1000000};
        ThreadTimes before = readThreadTimes();
        while (!m_stop) {
            const int64_t sleptFrom = steadyNowNs();
            nanosleep(&asked, nullptr);
            const ThreadTimes after = readThreadTimes();
            const int64_t woke = steadyNowNs();
            // Late by this much, less what it waited for a processor once
            // woken (the machine was busy, not paused) and what it ran.
            const int64_t queued = after.known ? after.queuedNs - before.queuedNs : 0;
            const int64_t late = (woke - sleptFrom) - asked.tv_nsec - queued;
            if (after.known && late >= kPauseNs && m_pauses.size() < m_pauses.capacity())
                m_pauses.push_back({sleptFrom + asked.tv_nsec, sleptFrom + asked.tv_nsec + late});
            before = after;
        }
    }

    std::atomic<bool> m_stop{false};  // set by stop(), read by the witness's thread
    std::vector<Gap> m_pauses;        // the witness's thread only, until it is joined
    std::thread m_thread;
};

}  // namespace testsupport
