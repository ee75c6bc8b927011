#pragma once
// Stretches in which a processor stood still, and how much of them the
// watched thread's own figures count as its running. A virtual processor
// the host takes away (here in steps of about 100 ms, with no steal time
// told) stops whatever runs on it, and the guest's kernel counts that time
// to the thread that was running there: its figures cannot tell it from
// work of its own. A witness thread on each processor sleeps a millisecond
// at a time, woken ahead of ordinary threads where the system allows it; a
// wake that came much later than asked, with no wait for a processor to
// account for it, means its processor stood still meanwhile.
// The stretch is the watched thread's only when, as the witness wakes, the
// watched thread is on that processor and its figures grew as running
// through it; a stretch the host took from another processor, or one the
// watched thread slept or waited through, is not.
//
// Made on the thread it watches, before the stretch watched; stopped after
// (the destructor stops it); read after the stop.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

// One stretch in which a processor stood still.
struct ProcessorPause {
    int cpu = -1;
    int64_t fromNs = 0;  // on the steady clock
    int64_t toNs = 0;
    // How much of it the watched thread's figures count as its running on
    // that processor (0: it was elsewhere, asleep or waiting for a processor).
    int64_t watchedRanNs = 0;
};

// Of a pause of pauseNs on witnessCpu, the part the watched thread's
// figures count as running: none unless the watched thread is on that
// processor (watchedCpu) as the witness wakes; at most what those figures
// grew by over the witness's sleep (watchedRanNs).
int64_t pauseCountedAsRunningNs(int64_t pauseNs, int witnessCpu, int watchedCpu, int64_t watchedRanNs);

class PauseWitness {
public:
    // Wakes later than asked by at least this much, not queued: a pause.
    static constexpr int64_t kPauseNs = 5000000;

    // Watches the calling thread, with a witness on each processor it may
    // run on, from the moment it returns; maxMs: how long it is watched at
    // most (room for the pauses is made up front).
    explicit PauseWitness(int maxMs);
    ~PauseWitness();
    PauseWitness(const PauseWitness&) = delete;
    PauseWitness& operator=(const PauseWitness&) = delete;

    void stop();
    // How many processors are watched.
    int processors() const { return int(m_witnesses.size()); }
    // Every processor's pauses, in order of their start (after stop()).
    std::vector<ProcessorPause> pauses() const;
    // How much of [fromNs, toNs) the watched thread's processor stood still
    // under it while its figures count it as running (after stop()).
    double pausedMsWithin(int64_t fromNs, int64_t toNs) const;

private:
    struct Witness;
    void run(Witness& w);

    const int m_watchedTid;
    std::atomic<bool> m_stop{false};  // set by stop(), read by the witnesses' threads
    std::atomic<int> m_watching{0};   // how many witnesses took their first reading
    // Each written by its own thread only, until that thread is joined.
    std::vector<std::unique_ptr<Witness>> m_witnesses;
};

}  // namespace testsupport
