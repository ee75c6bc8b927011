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

// How much of a file's sound is silent, as ffmpeg's silencedetect finds it:
// stretches below thresholdDb of at least minSeconds.
struct SilenceReport {
    double seconds = 0;      // the sound's length (0: none could be read)
    double start = 0;        // where the sound begins in the file, seconds
    double fileSeconds = 0;  // the file's length (its longest track)
    double silent = 0;       // seconds in silent stretches
    double longest = 0;      // the longest stretch, seconds
    double longestAt = 0;    // where it begins in the file, seconds
    int stretches = 0;
    double share() const { return seconds > 0 ? silent / seconds : 1.0; }
};
SilenceReport silenceIn(const std::string& file, double thresholdDb = -50, double minSeconds = 0.01);

}  // namespace testsupport
