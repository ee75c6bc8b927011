#pragma once
// Where decoded audio in the player's output format goes.
#include <cstdint>
#include <limits>
#include <string>

class IAudioFrameCallback {
public:
    // A block's place when its frame had none.
    static constexpr int64_t kNoPts = std::numeric_limits<int64_t>::min();
    // count samples per channel of signed 16-bit interleaved audio; pts:
    // where its first sample lies on the stream's own time line (us), or kNoPts.
    virtual void onAudioFrame(const void* samples, int count, int64_t pts) = 0;
    // Drops whatever is queued.
    virtual void clear() = 0;
    virtual std::string name() = 0;
    virtual ~IAudioFrameCallback() = default;
    // Seconds of audio handed over but not yet heard; -1 when the output does
    // not play at all (then the caller keeps its own time).
    virtual double pendingSeconds() { return -1.0; }
};
