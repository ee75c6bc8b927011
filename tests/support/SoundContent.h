#pragma once
// What a recording or a stream sounds like, for tests that listen instead of
// checking that a sound track is there: the ffmpeg CLI decodes it to mono,
// and the level and the share of chosen pitches are measured.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct HeardSound {
    static constexpr int kRate = 8000;  // enough for the pitches of voices and tones
    std::vector<int16_t> samples;       // mono at kRate

    double seconds() const { return double(samples.size()) / kRate; }
    // The mean level in dB against full scale (-120 for digital silence).
    double levelDb() const;
    // The share (0..1) of the sound's energy at this pitch, within about
    // 20 Hz of it.
    double shareAt(int hz) const;
    // The level of the sound at this pitch alone, in dB against full scale.
    double levelAtDb(int hz) const;
};

// Decodes up to `seconds` of input's sound (a file or a stream address),
// from `skip` seconds on; empty samples when nothing could be read.
HeardSound listenTo(const std::string& input, double seconds, double skip = 0);

}  // namespace testsupport
