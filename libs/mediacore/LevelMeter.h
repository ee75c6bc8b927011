#pragma once
// The level of a sound as the microphone level bars show it: fractions of
// full scale (0 silence, 1 the loudest sample there is), taken block by
// block. The peak is held as long as the bars' reports are apart (they take
// one in 200 ms), or until a louder one comes, so a bar that reads one
// report in ten still shows every word, and goes dark as soon as the sound
// has stopped.
//
// One thread only: the one that delivers the blocks.
#include <cstdint>

namespace mediacore {

struct SoundLevel {
    float magnitude = 0.f;  // RMS of the block
    float peak = 0.f;       // the block's loudest sample
    float peakHold = 0.f;   // the loudest peak of the last kHoldMs
};

class LevelMeter {
public:
    static constexpr int64_t kHoldMs = 200;

    // Samples of one block, interleaved channels counted alike; nowMs is a
    // monotonic time in ms.
    SoundLevel measure(const float* samples, int count, int64_t nowMs);  // full scale is 1.0
    SoundLevel measure(const int16_t* samples, int count, int64_t nowMs);

private:
    SoundLevel hold(double sumSquares, float peak, int count, int64_t nowMs);

    float m_peakHold = 0.f;
    int64_t m_peakHoldMs = 0;
};

}  // namespace mediacore
