#pragma once
// What a private sound server's sink plays, read from its monitor as it
// plays (parec with a few ms of latency): the moment each beep began, on the
// steady clock, for tests that set sound against pictures shown. A beep of
// a chosen pitch is told from other sounds played at the same time (other
// voices of a class) by a narrow band-pass around it, which hears its start
// about 2 ms late.
#include "PulseFixture.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SinkListener {
public:
    using Clock = std::chrono::steady_clock;

    SinkListener() = default;
    ~SinkListener();
    SinkListener(const SinkListener&) = delete;
    SinkListener& operator=(const SinkListener&) = delete;

    // Starts listening to the monitor of the server's null sink for beeps of
    // beepHz (0: any loud sound); false when parec is missing or cannot start.
    bool start(const PulseFixture& pulse, int beepHz = 0);
    // When each beep began: a loud sample after at least 0.3 s of quiet.
    // A beep's time is where it lies in the sink's sound, sample by sample
    // from when its first sample played: a read a busy machine held up
    // moves no beep (what the sink played late, or with silence put in, is
    // heard late).
    std::vector<Clock::time_point> beeps() const;
    // Of a series of beeps one period apart, how many are missing between
    // the first and the last of these: a beep missed leaves a gap of two
    // periods, while one heard (or read) late only moves within its own.
    static int missedBeeps(const std::vector<Clock::time_point>& beeps, double period = 1.0);
    // The gaps between beeps longer than seconds, as text: "1.98 s ending
    // 5.03 s after the first; ...".
    static std::string gapsLongerThan(const std::vector<Clock::time_point>& beeps, double seconds);

private:
    int m_pid = 0;                           // owner's thread only
    int m_fd = -1;                           // read by m_thread; closed after it is joined
    std::thread m_thread;
    std::atomic<bool> m_stop{false};         // atomic
    mutable std::mutex m_lock;
    std::vector<int64_t> m_beepSamples;      // guarded by m_lock: the sample each beep began at
    Clock::time_point m_origin{};            // guarded by m_lock: when the sink's first sample read played
    bool m_originKnown = false;              // guarded by m_lock
};

}  // namespace testsupport
