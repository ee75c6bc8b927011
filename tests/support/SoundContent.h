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

// The energy of a pitch in a window of samples (Goertzel over the whole
// window: its bins are rate / count wide).
double pitchEnergy(const int16_t* samples, size_t count, int rate, double hz);
// The share (0..1) of a short block's energy at a pitch, the block taken as
// one window (with a whole number of the pitch's periods in it, other tones
// hardly count).
double blockShareAt(const int16_t* samples, size_t count, int rate, double hz);

// Decodes up to `seconds` of input's sound (a file or a stream address),
// from `skip` seconds on; empty samples when nothing could be read.
HeardSound listenTo(const std::string& input, double seconds, double skip = 0);

// How much of a file's sound is silent, as ffmpeg's silencedetect finds it:
// stretches below thresholdDb of at least minSeconds. Quiet at the sound's
// start that ends within its first frame is what an AAC encoder was primed
// with before the first sample: it is not counted.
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

// --- Strict measures: what a listener notices that a mean level hides.

// The share (0..1) of the sound's quarter seconds in which this pitch alone
// (a Hann-windowed bin about 4 Hz wide: a neighbour 55 Hz away stays
// 60 dB down) is at least minDb loud against full scale: how much of the
// time a voice of that pitch is heard. 0 for less than a quarter second.
double heardShare(const HeardSound& heard, int hz, double minDb);
// The pitch's level in dB against full scale, quarter second by quarter
// second, as heardShare measures it.
std::vector<double> levelsAt(const HeardSound& heard, int hz);

// The stretches where input is quiet, as ffmpeg's silencedetect sees them:
// below thresholdDb for at least minSeconds, over up to seconds of input
// from skip on.
struct Silences {
    double readSeconds = 0;    // how much sound was read
    double silentSeconds = 0;  // in quiet stretches
    double longest = 0;        // the longest quiet stretch, seconds
    double longestAt = 0;      // where it starts, seconds into what was read
    int count = 0;             // how many
    double share() const { return readSeconds > 0 ? silentSeconds / readSeconds : 1.0; }
};
Silences silencesIn(const std::string& input, double seconds, double skip = 0, double thresholdDb = -50,
                    double minSeconds = 0.01);

// A pulsed probe: short bursts of one pitch at irregular moments of a
// repeating period, added to a source's steady sound. Every pair of bursts
// lies at a distance of its own, so a voice that reaches a recording twice
// shows as two copies of the pattern, and a delay shows as the pattern's
// moved phase.
struct PulseProbe {
    int hz = 1500;
    double period = 2.0;                                    // seconds
    double burst = 0.04;                                    // seconds
    std::vector<double> starts{0.0, 0.23, 0.60, 0.74, 1.04};  // within the period
    double amplitude = 0.125;                               // of full scale

    // Whether the probe sounds at t seconds after its start.
    bool on(double t) const;
    // An ffmpeg aevalsrc expression of t for the probe alone.
    std::string expression() const;
};
// One copy of a probe found in a sound.
struct ProbeCopy {
    double phase = 0;     // seconds after a period's start in the sound at which the pattern starts
    double strength = 0;  // against the strongest copy (1 for it)
    double levelDb = 0;   // the copy's bursts' level at the probe's pitch
};
// The copies of probe in heard, the strongest first: each peak of the cross
// correlation of the probe's pitch, 10 ms by 10 ms, with the pattern that
// reaches minStrength of the strongest. Empty when the probe's pitch is not
// heard at all.
std::vector<ProbeCopy> probeCopies(const HeardSound& heard, const PulseProbe& probe, double minStrength = 0.35);
// The phase difference b - a, folded into (-period/2, period/2]: how much
// later a copy sounds in one sound than in another.
double phaseShift(const PulseProbe& probe, double a, double b);

}  // namespace testsupport
