#pragma once
// The stamps of the blocks a sound capture hands on, each with its first
// frame counted from the capture's first; the reader can be held up every
// so many blocks, as a busy machine holds it (a block read late is stamped
// late, and the blocks waiting behind it come one after the other).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class StampLog {
public:
    struct Stamp {
        int64_t first;      // the block's first frame, counted from the capture's first
        int64_t captureMs;  // its stamp
    };

    // The reader is held holdMs every holdEvery blocks (never with holdMs 0).
    StampLog(int holdEvery, int holdMs) : m_holdEvery(holdEvery), m_holdMs(holdMs) {}

    // The capture's sink; called on the capture's thread only.
    std::function<void(int16_t*, int, int, int, int64_t)> sink()
    {
        return [this](int16_t*, int frames, int, int, int64_t captureMs) {
            size_t count;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_stamps.push_back({m_frames, captureMs});
                count = m_stamps.size();
            }
            m_frames += frames;
            if (m_holdMs > 0 && count % size_t(m_holdEvery) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_holdMs));
        };
    }

    std::vector<Stamp> stamps() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stamps;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stamps.size();
    }
    // The first frame of the last block; -1 before the first.
    int64_t lastFirst() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stamps.empty() ? -1 : m_stamps.back().first;
    }

private:
    const int m_holdEvery;
    const int m_holdMs;
    mutable std::mutex m_lock;
    std::vector<Stamp> m_stamps;  // guarded by m_lock
    int64_t m_frames = 0;         // the capture's thread only
};

}  // namespace testsupport
