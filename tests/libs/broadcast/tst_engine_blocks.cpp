// test-labels: e2e
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// A microphone is recorded whole whatever blocks its device delivers: one
// that delivers unevenly and hiccups, as USB microphones do, loses nothing in
// the recording; and 10 ms
// and 50 ms (a pipe source the test feeds at its own pace, in its own
// blocks) and 2 s (a sine the sound server makes, delivered every 2 s). On a
// continuous tone, under 1 % of the recording is silent and the recorded
// tone is within 3 dB of what the device delivered. One whose sound a busy
// machine holds up just as the recording stops is recorded up to the stop,
// and every recording's sound runs on to its end, with no hole and no quiet.
// A microphone seconds late is waited for by the recording, which holds all
// of it in place, while the publish goes on without it and is back at its
// floor within a second; a publish the server only records (the class's
// cloud recording) waits for it as the recording does, and the server's file
// holds all of it in place; stopped, it is sent the microphone's sound up to
// the stop (in a hiccup too) before it ends, unless a new publish or the
// engine's stop ends it first. Sound comes from a private PulseAudio server.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "ChildProcess.h"
#include "NginxFixture.h"
#include "PipeVoice.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"
#include "TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace broadcasttest;

namespace {

constexpr int kHz = 1000;
constexpr int kAmplitude = 8000;

// The level of the tone a source delivers, read straight from the server.
double deliveredLevelDb(const testsupport::PulseFixture& pulse, const std::string& source, int seconds)
{
    const std::string raw = testsupport::commandOutput("timeout " + std::to_string(seconds) + " parec --server=" +
                                                       pulse.server() + " -d " + source +
                                                       " --rate=8000 --channels=1 --format=s16le --raw 2>/dev/null");
    testsupport::HeardSound heard;
    heard.samples.resize(raw.size() / 2);
    std::memcpy(heard.samples.data(), raw.data(), heard.samples.size() * 2);
    // Only what sounds: a large-block source may not have delivered yet.
    std::vector<int16_t> sounding;
    for (size_t w = 0; w + 80 <= heard.samples.size(); w += 80) {
        int peak = 0;
        for (size_t i = w; i < w + 80; ++i)
            peak = std::max(peak, std::abs(int(heard.samples[i])));
        if (peak > 100)
            sounding.insert(sounding.end(), heard.samples.begin() + long(w), heard.samples.begin() + long(w + 80));
    }
    heard.samples = sounding;
    return heard.levelAtDb(kHz);
}

// What a recording of the device's voice holds: where its tone drops out,
// and the probe's bursts as they sound.
struct VoiceHeard {
    double seconds = 0;           // from the tone's first sound to its last
    double endsAt = 0;            // where the tone's last sound ends (s)
    std::vector<double> dropouts;  // each where the tone is gone: its start (s)
    double longestDropoutMs = 0;
    struct Burst {
        double at;      // s
        double lengthMs;
    };
    std::vector<Burst> bursts;
};

VoiceHeard hearVoice(const std::vector<int16_t>& samples, int hz, const testsupport::PulseProbe& probe)
{
    VoiceHeard heard;
    const std::vector<double> tone = pitchLevels(samples, hz);
    const std::vector<double> bursts = pitchLevels(samples, probe.hz);
    std::vector<double> sorted = tone;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty())
        return heard;
    const double loud = sorted[sorted.size() * 3 / 4];  // the tone's level where it sounds
    size_t first = 0, last = tone.size();
    while (first < tone.size() && tone[first] < loud - 12)
        ++first;
    while (last > first && tone[last - 1] < loud - 12)
        --last;
    heard.endsAt = double(last) / 1000;
    // Its first and last 50 ms ramp.
    first += 50;
    last = last > first + 50 ? last - 50 : first;
    heard.seconds = double(last - first) / 1000;
    for (size_t i = first; i < last;) {
        if (tone[i] >= loud - 12) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < last && tone[j] < loud - 12)
            ++j;
        heard.dropouts.push_back(double(i) / 1000);
        heard.longestDropoutMs = std::max(heard.longestDropoutMs, double(j - i) + 5);  // a gap dims 5 ms of windows less
        i = j;
    }
    for (size_t i = first; i < last;) {
        if (bursts[i] < loud - 6) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < last && bursts[j] >= loud - 6)
            ++j;
        // The recording's AAC may dim a burst just after its sudden onset
        // for a millisecond or two (the encoder's handling of a transient:
        // its input is whole there, and a splice would also move the burst
        // or change its length): such a dip does not split the burst.
        constexpr size_t kCodecDipMs = 3;
        if (!heard.bursts.empty() && i > first && j < last) {
            VoiceHeard::Burst& before = heard.bursts.back();
            const size_t beforeEnd = size_t(std::lround((before.at * 1000) + before.lengthMs));
            if (i <= beforeEnd + kCodecDipMs) {
                before.lengthMs = double(j) - before.at * 1000;
                i = j;
                continue;
            }
        }
        // Its pre-echo: the encoder spreads a sudden onset over the frame
        // before it (1024 samples), which now and then rises past the
        // threshold for a millisecond or two (the encoder alone does so,
        // about once in ten thousand bursts): such a blip, shortly before a
        // burst, is not a burst of its own. The burst itself is still
        // measured whole and in place.
        constexpr double kFrameMs = 1024.0 * 1000 / 48000;
        if (!heard.bursts.empty() && heard.bursts.back().lengthMs <= kCodecDipMs &&
            double(i) - heard.bursts.back().at * 1000 <= kFrameMs + kCodecDipMs)
            heard.bursts.pop_back();
        // The same after a burst's sudden end, within the frame after it: a
        // blip there is no burst either (a burst cut short is, as its length
        // tells).
        const bool postEcho = !heard.bursts.empty() && double(j - i) <= kCodecDipMs &&
                              double(i) - (heard.bursts.back().at * 1000 + heard.bursts.back().lengthMs) <=
                                  kFrameMs + kCodecDipMs;
        if (i > first && j < last && !postEcho)  // one the recording's ends cut is not counted
            heard.bursts.push_back({double(i) / 1000, double(j - i)});
        i = j;
    }
    return heard;
}

// How far each burst lies from where the device sounded it (ms, in the
// order heard): the bursts' places on the device's clock (the recording's
// time scaled by its rate against the system's), against the probe's
// pattern laid where the bursts of the recording's second half lie. A
// recording laid right from its start has its first bursts there too.
std::vector<double> burstPlacementsMs(const VoiceHeard& heard, const testsupport::PulseProbe& probe, double ppm)
{
    std::vector<double> offsets;
    if (heard.bursts.empty())
        return offsets;
    const double scale = 1.0 + ppm * 1e-6;
    auto fold = [&](double t) { return t - probe.period * std::floor(t / probe.period + 0.5); };
    // Its distance from the pattern laid at phase: to the nearest start.
    auto offset = [&](double at, double phase) {
        double best = probe.period;
        for (double start : probe.starts) {
            const double d = fold(at * scale - phase - start);
            if (std::abs(d) < std::abs(best))
                best = d;
        }
        return best;
    };
    const double half = heard.bursts.front().at + (heard.bursts.back().at - heard.bursts.front().at) / 2;
    // The phase that lays the second half's bursts nearest the pattern: tried
    // at each of them taken for each start, then their mean distance.
    double phase = 0;
    size_t bestFits = 0;
    for (const auto& burst : heard.bursts) {
        if (burst.at < half)
            continue;
        for (double start : probe.starts) {
            const double candidate = fold(burst.at * scale - start);
            size_t fits = 0;
            for (const auto& other : heard.bursts)
                if (other.at >= half && std::abs(offset(other.at, candidate)) < 0.005)
                    ++fits;
            if (fits > bestFits) {
                bestFits = fits;
                phase = candidate;
            }
        }
    }
    double sum = 0;
    size_t n = 0;
    for (const auto& burst : heard.bursts)
        if (burst.at >= half && std::abs(offset(burst.at, phase)) < 0.005) {
            sum += offset(burst.at, phase);
            ++n;
        }
    if (n > 0)
        phase += sum / double(n);
    for (const auto& burst : heard.bursts)
        offsets.push_back(offset(burst.at, phase) * 1000);
    return offsets;
}

// The fewest whole bursts of the probe that any stretch of seconds holds,
// wherever in the probe's period it begins: its bursts are not spread
// evenly (a period ends in a long quiet), so a stretch that ends in that
// quiet holds fewer than its share of the period's.
size_t fewestBursts(const testsupport::PulseProbe& probe, double seconds)
{
    size_t fewest = SIZE_MAX;
    for (double from = 0; from < probe.period; from += 0.001) {
        size_t whole = 0;
        for (int period = 0; period * probe.period < from + seconds; ++period)
            for (double start : probe.starts) {
                const double at = period * probe.period + start;
                if (at >= from && at + probe.burst <= from + seconds)
                    ++whole;
            }
        fewest = std::min(fewest, whole);
    }
    return fewest;
}

// What a recording of the device's voice holds against what it sounded:
// the tone without a dropout over 5 ms from its first sound to its last
// (minSeconds of it at least), every burst of the probe whole, once, each
// after the one before at its distance in the pattern, and laid where the
// device sounded it (the device's clock ppm off the system's).
struct VoiceVerdict {
    VoiceHeard heard;
    int broken = 0;      // bursts not whole
    int misplaced = 0;   // bursts not at their distance from the one before
    double worstMs = 0;  // the farthest a burst lies from where the device sounded it
};

VoiceVerdict expectSoundWhole(const std::vector<int16_t>& sound, const testsupport::PulseProbe& probe, double ppm,
                              double minSeconds)
{
    VoiceVerdict v;
    v.heard = hearVoice(sound, kHz, probe);
    const VoiceHeard& heard = v.heard;
    EXPECT_GT(heard.seconds, minSeconds) << "the tone is recorded throughout";
    std::string where;
    for (double at : heard.dropouts)
        where += " " + std::to_string(at);
    EXPECT_TRUE(heard.dropouts.empty()) << heard.dropouts.size() << " dropouts of the tone, the longest "
                                        << heard.longestDropoutMs << " ms, at (s):" << where;
    // Every burst whole, each after the one before at its distance in the
    // pattern: a burst lost, cut or heard twice breaks the sequence.
    std::vector<double> distances;
    for (size_t i = 0; i < probe.starts.size(); ++i)
        distances.push_back(i + 1 < probe.starts.size() ? probe.starts[i + 1] - probe.starts[i]
                                                       : probe.period - probe.starts[i] + probe.starts[0]);
    int& broken = v.broken;
    int& misplaced = v.misplaced;
    std::string found;
    for (size_t i = 0; i < heard.bursts.size(); ++i) {
        const auto& burst = heard.bursts[i];
        if (std::abs(burst.lengthMs - probe.burst * 1000) > 8) {
            ++broken;
            found += " " + std::to_string(burst.at) + "s:" + std::to_string(int(burst.lengthMs)) + "ms";
        }
        if (i > 0) {
            // From the burst before, by their starts, or by their ends (the
            // encoder's pre-echo may lengthen a burst ahead of its start:
            // one cut, moved or heard twice is off by both).
            const auto& before = heard.bursts[i - 1];
            const double step = burst.at - before.at;
            const double endStep = step + (burst.lengthMs - before.lengthMs) / 1000;
            const bool fits = std::any_of(distances.begin(), distances.end(), [step, endStep](double d) {
                return std::abs(step - d) < 0.008 || std::abs(endStep - d) < 0.008;
            });
            if (!fits) {
                ++misplaced;
                found += " " + std::to_string(burst.at) + "s after " + std::to_string(step) + "s";
            }
        }
    }
    EXPECT_GE(heard.bursts.size(), fewestBursts(probe, heard.seconds) - 1) << "bursts heard";
    EXPECT_EQ(broken, 0) << "bursts not whole:" << found;
    std::string all;
    for (const auto& burst : heard.bursts)
        all += " " + std::to_string(burst.at).substr(0, 6) + "/" + std::to_string(int(burst.lengthMs));
    EXPECT_EQ(misplaced, 0) << "bursts not at their distance:" << found << "; all bursts (s/ms):" << all;
    const std::vector<double> placed = burstPlacementsMs(heard, probe, ppm);
    double& worstMs = v.worstMs;
    std::string places;
    for (size_t i = 0; i < placed.size(); ++i) {
        worstMs = std::max(worstMs, std::abs(placed[i]));
        places += " " + std::to_string(heard.bursts[i].at).substr(0, 5) + "s:" +
                  std::to_string(int(std::lround(placed[i])));
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' build runs the feeder and the capture several
    // times slower, and its first stamps come that much later.
    constexpr double kPlacedWithinMs = 20.0;
#else
    constexpr double kPlacedWithinMs = 10.0;
#endif
    // Laid where the device sounded them from the first burst on, on a
    // busy machine too: a block is never stamped earlier than it was
    // captured, and the device's first burst is stamped by what the
    // sound server still held behind it.
    EXPECT_LE(worstMs, kPlacedWithinMs) << "bursts not where the device sounded them (s:ms):" << places;
    return v;
}

VoiceVerdict expectVoiceWhole(const std::string& file, const testsupport::PulseProbe& probe, double ppm,
                              double minSeconds)
{
    return expectSoundWhole(soundOf(file), probe, ppm, minSeconds);
}

// A probe whose every burst follows the one before at a distance of its
// own, over a period longer than a test's publish: the distance from the
// burst before tells which of the device's bursts one heard is, and so
// when the device sounded it.
testsupport::PulseProbe tellingProbe()
{
    testsupport::PulseProbe probe;
    probe.starts = {0.0};
    for (int i = 0; i < 24; ++i)
        probe.starts.push_back(probe.starts.back() + 0.30 + 0.02 * i);
    probe.period = probe.starts.back() + 0.80;
    return probe;
}

// When the device sounded the heard burst i (i > 0; s of the device's
// time, under a period after its first sample; -1: its distance from the
// burst before is none of the probe's).
double soundedAt(const VoiceHeard& heard, size_t i, const testsupport::PulseProbe& probe)
{
    const double step = heard.bursts[i].at - heard.bursts[i - 1].at;
    for (size_t k = 1; k < probe.starts.size(); ++k)
        if (std::abs(step - (probe.starts[k] - probe.starts[k - 1])) < 0.008)
            return probe.starts[k];
    if (std::abs(step - (probe.period - probe.starts.back())) < 0.008)
        return probe.period;
    return -1;
}

// The publish's delay, read every 10 ms with the device's time (ms) it was
// read at, until the device has captured endMs.
std::vector<std::pair<int64_t, int>> publishDelaysUntil(const testsupport::PipeVoice& voice,
                                                        broadcast::BroadcastEngine& engine, int64_t endMs)
{
    std::vector<std::pair<int64_t, int>> delays;
    for (int64_t deviceMs = voice.capturingMs(); deviceMs < endMs; deviceMs = voice.capturingMs()) {
        delays.emplace_back(deviceMs, engine.publishDelayMs());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return delays;
}

// The publish's delay around a device's hiccup from hiccupAt to backAt
// (the device's time, ms): before it (its middle, floor, and the most it
// waited for a long block of the device, floorMost), the most while the
// device held its sound back (and heldOnMs after), and the most from a
// second after it delivered again.
struct DelayAround {
    bool read = false;  // any delay was read before the hiccup
    int floor = 0, floorMost = 0, during = 0, worstAfter = 0;
};
DelayAround delayAround(const std::vector<std::pair<int64_t, int>>& delays, int64_t hiccupAt, int64_t backAt,
                        int64_t heldOnMs)
{
    DelayAround around;
    std::vector<int> before;
    for (const auto& [at, delay] : delays) {
        if (at > 1000 && at < hiccupAt - 200 && delay > 0)
            before.push_back(delay);
        if (at >= hiccupAt && at < backAt + heldOnMs)
            around.during = std::max(around.during, delay);
        if (at >= backAt + 1000)
            around.worstAfter = std::max(around.worstAfter, delay);
    }
    if (before.empty())
        return around;
    std::sort(before.begin(), before.end());
    around.read = true;
    around.floor = before[before.size() / 2];
    around.floorMost = before.back();
    return around;
}

}  // namespace

// The hearing of a recorded voice itself, on sound made here (48 kHz, the
// tone and the probe at one level, as the pipe microphone sounds them):
// the encoder's pre-echo and post-echo, a blip of the probe's pitch
// shortly before a burst or after its end, is not taken for a burst of its
// own, while a burst cut by a splice still is heard broken.
TEST(EngineBlocksHearing, AnEncodersPreEchoIsNoBurstAndASpliceStillBreaksOne)
{
    const testsupport::PulseProbe probe;
    struct Case {
        const char* what;
        double blipBeforeMs;  // a 2 ms blip of the probe this long before the burst at 2 s (0: none)
        double cutAfterMs;    // that burst silent for 9 ms from this far in (0: whole)
        bool whole;
        double risesBeforeMs = 0;  // that burst's pitch rising this long before it (a pre-echo into it)
        double movedMs = 0;        // that burst sounding this much later, whole
        double blipAfterEndMs = 0;  // a 2 ms blip of the probe this long after that burst's end (0: none)
    };
    const Case cases[] = {
        {"every burst whole", 0, 0, true},
        {"a pre-echo 11 ms before a burst", 11, 0, true},
        {"a pre-echo 20 ms before a burst", 20, 0, true},
        {"a pre-echo rising into a burst 8.6 ms before it", 0, 0, true, 8.6},
        {"a burst cut 1 ms in", 0, 1, false},
        {"a burst cut 15 ms in", 0, 15, false},
        {"a burst 9 ms late", 0, 0, false, 0, 9},
        {"a post-echo 8 ms after a burst", 0, 0, true, 0, 0, 8},
        {"a post-echo 20 ms after a burst", 0, 0, true, 0, 0, 20},
        {"a burst cut 28 ms in, 3 ms of its end left", 0, 28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double burstAt = probe.period + probe.starts[0];  // the burst's start: the second period's first (s)
        std::vector<int16_t> samples(size_t(6 * 48000));
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / 48000;
            const double ms = (t - burstAt) * 1000;
            bool on = probe.on(t);
            if (c.blipBeforeMs > 0 && ms >= -c.blipBeforeMs && ms < -c.blipBeforeMs + 2)
                on = true;
            if (c.cutAfterMs > 0 && ms >= c.cutAfterMs && ms < c.cutAfterMs + 9)
                on = false;
            if (c.movedMs > 0 && ms >= 0 && ms < probe.burst * 1000 + c.movedMs)
                on = ms >= c.movedMs;
            const double afterEndMs = ms - probe.burst * 1000;
            if (c.blipAfterEndMs > 0 && afterEndMs >= c.blipAfterEndMs && afterEndMs < c.blipAfterEndMs + 2)
                on = true;
            double v = std::sin(2 * M_PI * kHz * t);
            if (on)
                v += std::sin(2 * M_PI * probe.hz * t);
            else if (c.risesBeforeMs > 0 && ms >= -c.risesBeforeMs && ms < 0)
                v += 0.6 * std::sin(2 * M_PI * probe.hz * t);  // -4.4 dB: above where a burst is heard
            samples[i] = int16_t(std::lround(4096 * v));
        }
        // As a recording's sound is judged: whole, or found broken.
        if (c.whole) {
            const VoiceVerdict verdict = expectSoundWhole(samples, probe, 0, 5);
            EXPECT_EQ(verdict.heard.bursts.size(), 14u);  // all but the one the start cuts
        } else {
            testing::TestPartResultArray found;
            {
                testing::ScopedFakeTestPartResultReporter reporter(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &found);
                expectSoundWhole(samples, probe, 0, 5);
            }
            bool broken = false;
            for (int i = 0; i < found.size(); ++i)
                broken = broken || std::string(found.GetTestPartResult(i).message()).find("bursts not") != std::string::npos;
            EXPECT_TRUE(broken) << "a broken burst was heard whole";
        }
    }
}

// Each test's microphones are devices of a private sound server, the
// engine's default one.
class EngineBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pulse.installed())
            GTEST_SKIP() << "no pulseaudio";
        ASSERT_TRUE(pulse.start()) << pulse.error();
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }

    testsupport::PulseFixture pulse;
    testsupport::TempDir dir;
};

TEST_F(EngineBlocks, AMicrophoneThatDeliversUnevenlyAndHiccupsIsRecordedWhole)
{
    // As USB and Bluetooth microphones deliver: blocks from 5 ms to 700 ms,
    // a long one after a run of short ones, the clock 300 ppm off, and every
    // 6 s nothing for 1.5 s, then all of it at once. The recording holds the
    // tone without a dropout over 5 ms and every burst of the probe once,
    // whole and where it belongs, from the first: the device's first
    // delivery brings what its pipe held, stamped roughly until all of it
    // has been read. (With the mix's latency coming back after each late
    // block, the tone dropped out at every hiccup, for up to a second; with
    // the sound begun at the first delivery, the first bursts lay 35 ms late
    // and came to their places over half a minute; with blocks stamped by
    // the sound server's estimate of its latency, which counts the time its
    // answers waited to be read, a busy machine stamped blocks before they
    // were captured, and a start could lie tens of ms off.)
    const testsupport::PulseProbe probe;
    testsupport::VoicePace habits;
    habits.blocksMs = {5, 10, 20, 5, 5, 10, 700, 20, 15, 5, 5, 5, 5, 5, 10, 300, 40, 10, 5, 500, 20, 20};
    habits.hiccupEveryMs = 6000;
    habits.hiccupMs = 1500;
    habits.pipeBytes = 1 << 20;  // a hiccup's burst waits in the pipe, not in the writer
    for (const double ppm : {-300.0, 300.0}) {
        SCOPED_TRACE(std::to_string(int(ppm)) + " ppm");
        habits.ppm = ppm;
        const std::string source = "veltora_uneven_" + std::to_string(ppm > 0 ? 1 : 0);
        const std::string fifo = dir.path() + "/" + source + ".fifo";
        const std::string module = pulse.addPipeMicrophone(source, source, fifo);
        ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
        auto voice = std::make_unique<testsupport::PipeVoice>(fifo, kHz, 4096, habits, probe);
        ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
        std::string file;
        int delayMs = 0;
        {
            Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
            auto mic = IAudioSourceProperty::create(Engine::kMic);
            ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
            file = e.record(dir.path(), 14000);
            ASSERT_FALSE(file.empty()) << e.observer.log.text();
            delayMs = static_cast<broadcast::BroadcastEngine*>(e.engine)->mixDelayMs();
        }
        const int hiccups = voice->hiccups();
        voice.reset();
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);
        EXPECT_GE(hiccups, 2) << "the device hiccuped while recorded";

        const VoiceVerdict verdict = expectVoiceWhole(file, probe, ppm, 12.0);
        const VoiceHeard& heard = verdict.heard;
        const int broken = verdict.broken, misplaced = verdict.misplaced;
        const double worstMs = verdict.worstMs;
        RecordProperty("placed_within_ms_" + std::to_string(ppm > 0 ? 1 : 0), int(std::lround(worstMs)));
        std::printf("%+.0f ppm, %d hiccups: %.1f s of tone, %zu dropouts (the longest %.0f ms), %zu bursts, %d not whole,"
                    " %d misplaced, placed within %.0f ms; the mix's delay at the end %d ms\n",
                    ppm, hiccups, heard.seconds, heard.dropouts.size(), heard.longestDropoutMs, heard.bursts.size(),
                    broken, misplaced, worstMs, delayMs);
    }
}

TEST_F(EngineBlocks, AMicrophoneSecondsLateIsRecordedWholeAndThePublishGoesOnWithoutIt)
{
    // A device that holds its sound back for seconds and then delivers all of
    // it at once (a USB microphone's hiccup, a stalled capture that catches
    // up), at 44.1 or 48 kHz, mono or stereo, published and recorded at once. The recording waits for it, holds
    // every burst of the probe once and where the device sounded it and the
    // tone without a dropout over 5 ms; the publish waits no longer than its
    // bounded delay, leaves the late sound out, and is back at its floor
    // within a second of the device delivering again. (The recording waited
    // for a device 2.5 s at most and let go of what came later, and its
    // latency fell back 50 ms a second: a 2.5 s hiccup lost about 2 s of the
    // teacher each time.)
    struct Case {
        int hiccupMs;
        double ppm;
        std::vector<int> blocksMs;
        int rate = 48000;  // the device's format (the server makes it the engine's)
        int channels = 1;
    };
    const Case cases[] = {
        {500, 500, {20}},
        {2500, -500, {5, 10, 20, 5, 700, 20, 15, 5, 300, 40}},
        {5000, 500, {10}},
        {8000, -500, {20, 5, 100, 20}},
        {2500, 500, {5, 10, 20, 5, 700, 20, 15, 5, 300, 40}, 44100, 2},
        {500, -500, {20}, 44100, 1},
        {5000, -500, {10, 40}, 48000, 2},
    };
    testsupport::NginxFixture nginx(testsupport::NginxFixture::Options::rtmpOnly());
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string url = nginx.rtmpAppUrl();
    const testsupport::PulseProbe probe;
    for (const Case& c : cases) {
        const std::string format = std::to_string(c.rate) + " Hz " + (c.channels > 1 ? "stereo" : "mono");
        SCOPED_TRACE(std::to_string(c.hiccupMs) + " ms late, " + std::to_string(int(c.ppm)) + " ppm, " + format);
        testsupport::VoicePace pace;
        pace.ppm = c.ppm;
        pace.blocksMs = c.blocksMs;
        pace.rate = c.rate;
        pace.channels = c.channels;
        // One hiccup while recorded, seconds after the recording began.
        pace.hiccupEveryMs = c.hiccupMs + 5000;
        pace.hiccupMs = c.hiccupMs;
        pace.pipeBytes = 2 << 20;  // the held sound waits in the pipe, not in the writer
        const std::string source = "veltora_late_" + std::to_string(c.hiccupMs) + "_" + std::to_string(c.rate) + "_" +
                                   std::to_string(c.channels);
        const std::string fifo = dir.path() + "/" + source + ".fifo";
        const std::string module = pulse.addPipeMicrophone(source, source, fifo, c.rate, c.channels);
        ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
        auto voice = std::make_unique<testsupport::PipeVoice>(fifo, kHz, 4096, pace, probe);
        ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
        std::string file;
        // The publish's delay, sampled with the device's time (ms) it was read at.
        std::vector<std::pair<int64_t, int>> delays;
        {
            Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
            auto* engine = static_cast<broadcast::BroadcastEngine*>(e.engine);
            auto mic = IAudioSourceProperty::create(Engine::kMic);
            ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
            ASSERT_TRUE(e.engine->StartStreaming(url.c_str(), source.c_str()));
            ASSERT_TRUE(e.waitFor("published")) << e.observer.log.text();
            e.engine->SetRecordPath(dir.path().c_str());
            e.engine->SetRecordFormat("mkv");
            ASSERT_TRUE(e.engine->StartRecording());
            ASSERT_TRUE(e.waitFor("recording")) << e.observer.log.text();
            file = e.engine->GetRecordPath();
            // Until 4 s after the first hiccup ended (device time).
            const int64_t endMs = pace.hiccupEveryMs + c.hiccupMs + 4000;
            delays = publishDelaysUntil(*voice, *engine, endMs);
            e.engine->StopRecording();
            ASSERT_TRUE(e.waitFor("stopRecord:0", 1, 60000)) << e.observer.log.text();
            e.engine->StopStreaming(0);
        }
        const int hiccups = voice->hiccups();
        voice.reset();
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);
        ASSERT_GE(hiccups, 1) << "the device did not hiccup while recorded";

        const VoiceVerdict verdict = expectVoiceWhole(file, probe, c.ppm, (c.hiccupMs + 6000) / 1000.0);
        // The publish's floor: its delay before the hiccup (its middle, and
        // the most it waited for a long block of the device); it waited
        // during the hiccup, and was back within 150 ms of its floor a second
        // after.
        const DelayAround around = delayAround(delays, pace.hiccupEveryMs, pace.hiccupEveryMs + c.hiccupMs, 0);
        ASSERT_TRUE(around.read) << "the publish's delay was not read before the hiccup";
        const int floor = around.floor, floorMost = around.floorMost, during = around.during,
                  worstAfter = around.worstAfter;
        EXPECT_GT(during, floor + std::min(c.hiccupMs, broadcast::BroadcastEngine::kMaxMixLatencyMs) / 2)
            << "the publish did not wait for the late device";
        EXPECT_LE(during, broadcast::BroadcastEngine::kMaxMixLatencyMs + 300) << "the publish waited past its bound";
        EXPECT_LE(worstAfter, floorMost + 150) << "the publish is not back at its floor a second after the device";
        std::printf("%d ms late, %+.0f ppm, %s: %.1f s of tone, %zu dropouts (the longest %.0f ms), %zu bursts, %d not whole,"
                    " %d misplaced, placed within %.0f ms; the publish's delay %d ms (%d ms at most), %d ms at most"
                    " while late, %d ms at most from a second after\n",
                    c.hiccupMs, c.ppm, format.c_str(), verdict.heard.seconds, verdict.heard.dropouts.size(),
                    verdict.heard.longestDropoutMs, verdict.heard.bursts.size(), verdict.broken, verdict.misplaced,
                    verdict.worstMs, floor, floorMost, during, worstAfter);
    }
}

TEST_F(EngineBlocks, ARecordedPublishCarriesAMicrophoneSecondsLateWholeAndALiveOneGoesOnWithoutIt)
{
    // The class's cloud recording is a publish the server records into a
    // file. A device that holds its sound back for seconds and then delivers
    // all of it at once (a USB microphone's hiccup) is in the server's file
    // whole, as in a local recording: the tone without a dropout over 5 ms,
    // every burst of the probe once and where the device sounded it, the
    // publish having waited past the delay a live one keeps. A live publish
    // of the same device waits no longer than its bounded delay and is back
    // at its floor within a second of the device delivering again. (Every
    // publish gave up on a device at 2.5 s: the teacher dropped out of the
    // cloud recording for 1.4-2.3 s at each 2.5 s hiccup.)
    struct Case {
        bool recorded;
        int hiccupMs;
        double ppm;
        std::vector<int> blocksMs;
    };
    const Case cases[] = {
        {true, 2500, 500, {5, 10, 20, 5, 700, 20, 15, 5, 300, 40}},
        {true, 5000, -500, {20, 5, 100, 20}},
        {false, 2500, 500, {5, 10, 20, 5, 700, 20, 15, 5, 300, 40}},
    };
    testsupport::TempDir records;
    chmod(records.path().c_str(), 0777);  // the server's workers write the files under their own user
    testsupport::NginxFixture nginx(testsupport::NginxFixture::Options::rtmpOnly(records.path()));
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string url = nginx.rtmpAppUrl();
    const testsupport::PulseProbe probe;
    for (const Case& c : cases) {
        const std::string kind = c.recorded ? "recorded" : "live";
        SCOPED_TRACE(kind + " publish, " + std::to_string(c.hiccupMs) + " ms late, " + std::to_string(int(c.ppm)) +
                     " ppm");
        testsupport::VoicePace pace;
        pace.ppm = c.ppm;
        pace.blocksMs = c.blocksMs;
        // One hiccup while published, seconds after the publish began.
        pace.hiccupEveryMs = c.hiccupMs + 5000;
        pace.hiccupMs = c.hiccupMs;
        pace.pipeBytes = 2 << 20;  // the held sound waits in the pipe, not in the writer
        const std::string source = "veltora_pub_" + kind + "_" + std::to_string(c.hiccupMs);
        const std::string fifo = dir.path() + "/" + source + ".fifo";
        const std::string module = pulse.addPipeMicrophone(source, source, fifo);
        ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
        auto voice = std::make_unique<testsupport::PipeVoice>(fifo, kHz, 4096, pace, probe);
        ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
        // The publish's delay, sampled with the device's time (ms) it was read at.
        std::vector<std::pair<int64_t, int>> delays;
        int64_t publishedMs = 0;
        {
            Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
            auto* engine = static_cast<broadcast::BroadcastEngine*>(e.engine);
            auto mic = IAudioSourceProperty::create(Engine::kMic);
            ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
            e.engine->SetPublishRecorded(c.recorded);
            ASSERT_TRUE(e.engine->StartStreaming(url.c_str(), source.c_str()));
            ASSERT_TRUE(e.waitFor("published")) << e.observer.log.text();
            EXPECT_EQ(c.recorded, engine->publishRecorded());
            const int64_t begin = mediacore::monotonicMs();
            // Until 4 s after the first hiccup ended (device time).
            const int64_t endMs = pace.hiccupEveryMs + c.hiccupMs + 4000;
            delays = publishDelaysUntil(*voice, *engine, endMs);
            publishedMs = mediacore::monotonicMs() - begin;
            e.engine->StopStreaming(0);
            ASSERT_TRUE(e.waitFor("stopPublish:0")) << e.observer.log.text();
        }
        const int hiccups = voice->hiccups();
        voice.reset();
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);
        ASSERT_GE(hiccups, 1) << "the device did not hiccup while published";

        const DelayAround around = delayAround(delays, pace.hiccupEveryMs, pace.hiccupEveryMs + c.hiccupMs, 500);
        ASSERT_TRUE(around.read) << "the publish's delay was not read before the hiccup";
        const int floor = around.floor, floorMost = around.floorMost, during = around.during,
                  worstAfter = around.worstAfter;
        // The server's file, once it has what the publish sent up to its
        // last second.
        const std::string file = records.path() + "/" + source + ".flv";
        ASSERT_TRUE(testsupport::waitUntil([&] { return playsToMs(file) >= publishedMs - 1000; }, 30000))
            << "the server's file plays to " << playsToMs(file) << " ms of " << publishedMs << " ms published";
        if (c.recorded) {
            const VoiceVerdict verdict = expectVoiceWhole(file, probe, c.ppm, (c.hiccupMs + 6000) / 1000.0);
            // It waited for the device about as long as the device held its
            // sound back (past the live publish's bound for the longer one).
            EXPECT_GT(during, floor + c.hiccupMs - 500) << "the recorded publish did not wait for the late device";
            std::printf("recorded publish, %d ms late, %+.0f ppm: %.1f s of tone, %zu dropouts (the longest %.0f ms),"
                        " %zu bursts, %d not whole, %d misplaced, placed within %.0f ms; the publish's delay %d ms,"
                        " %d ms at most while late\n",
                        c.hiccupMs, c.ppm, verdict.heard.seconds, verdict.heard.dropouts.size(),
                        verdict.heard.longestDropoutMs, verdict.heard.bursts.size(), verdict.broken,
                        verdict.misplaced, verdict.worstMs, floor, during);
        } else {
            EXPECT_GT(during, floor + std::min(c.hiccupMs, broadcast::BroadcastEngine::kMaxMixLatencyMs) / 2)
                << "the publish did not wait for the late device";
            EXPECT_LE(during, broadcast::BroadcastEngine::kMaxMixLatencyMs + 300) << "the publish waited past its bound";
            EXPECT_LE(worstAfter, floorMost + 150) << "the publish is not back at its floor a second after the device";
            const VoiceHeard heard = hearVoice(soundOf(file), kHz, probe);
            std::printf("live publish, %d ms late, %+.0f ppm: %.1f s of tone, %zu dropouts (the longest %.0f ms);"
                        " the publish's delay %d ms (%d ms at most), %d ms at most while late, %d ms at most from a"
                        " second after\n",
                        c.hiccupMs, c.ppm, heard.seconds, heard.dropouts.size(), heard.longestDropoutMs, floor,
                        floorMost, during, worstAfter);
        }
    }
}

TEST_F(EngineBlocks, ARecordedPublishStoppedIsSentItsSoundUpToTheStopThenEnds)
{
    // The class's cloud recording is stopped while the microphone delivers
    // steadily, and while it holds its sound back in a hiccup. The call
    // returns at once; the server's file holds the microphone's sound up to
    // within a few tens of ms of the stop, the last burst of the probe
    // before it in its place; and the stop is reported after that sound was
    // sent (in the hiccup, after the device delivered again). (The link
    // ended at the stop: the file lost the mix's latency of sound, and a
    // device's whole hiccup; later the stop gave up on a device quiet for
    // longer than the live mix waits, and lost what it held back.)
    struct Case {
        const char* name;
        int hiccupMs;    // 0: none
        int stopIntoMs;  // how far into the hiccup the publish is stopped
    };
    // In the long hiccup the device is quiet for longer than the live mix
    // waits for it (kMaxMixLatencyMs): the stop waits for it all the same,
    // as the recording does.
    const Case cases[] = {{"steady", 0, 0}, {"in a hiccup", 2000, 1000}, {"in a long hiccup", 3000, 500}};
    testsupport::TempDir records;
    chmod(records.path().c_str(), 0777);  // the server's workers write the files under their own user
    testsupport::NginxFixture nginx(testsupport::NginxFixture::Options::rtmpOnly(records.path()));
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string url = nginx.rtmpAppUrl();
    const testsupport::PulseProbe probe = tellingProbe();
    constexpr int kHiccupEveryMs = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::VoicePace pace;
        pace.blocksMs = {10, 20, 5, 10};
        pace.hiccupEveryMs = c.hiccupMs ? kHiccupEveryMs : 0;
        pace.hiccupMs = c.hiccupMs;
        pace.pipeBytes = 2 << 20;  // the held sound waits in the pipe, not in the writer
        const std::string source = std::string("veltora_pub_stop_") + std::to_string(c.hiccupMs);
        const std::string fifo = dir.path() + "/" + source + ".fifo";
        const std::string module = pulse.addPipeMicrophone(source, source, fifo);
        ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
        auto voice = std::make_unique<testsupport::PipeVoice>(fifo, kHz, 4096, pace, probe);
        ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
        auto deviceMs = [&voice] { return voice->capturingMs(); };
        int64_t startDev = 0, stopDev = 0, callUs = 0;
        std::atomic<int64_t> reportedDev{-1};
        {
            Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
            auto mic = IAudioSourceProperty::create(Engine::kMic);
            ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
            e.observer.atStopPublish = [&] { reportedDev = deviceMs(); };
            e.engine->SetPublishRecorded(true);
            ASSERT_TRUE(e.engine->StartStreaming(url.c_str(), source.c_str()));
            ASSERT_TRUE(e.waitFor("published")) << e.observer.log.text();
            startDev = deviceMs();
            // Published 5 s, or stopped into the first hiccup 3 s or more
            // after the publish began.
            const int64_t stopAt =
                c.hiccupMs ? (startDev + 3000 + kHiccupEveryMs - 1) / kHiccupEveryMs * kHiccupEveryMs + c.stopIntoMs
                           : startDev + 5000;
            while (deviceMs() < stopAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto before = std::chrono::steady_clock::now();
            stopDev = deviceMs();
            e.engine->StopStreaming(0);
            callUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before)
                         .count();
            ASSERT_TRUE(e.waitFor("stopPublish:0")) << e.observer.log.text();
        }
        if (c.hiccupMs) {
            ASSERT_GE(voice->hiccups(), 1) << "the device did not hiccup while published";
        }
        voice.reset();
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);

        EXPECT_LT(callUs, 100000) << "StopStreaming waited for the sound up to the stop";
        // The server's file, once it has what the publish sent (it plays
        // no further from one look to the next).
        const std::string file = records.path() + "/" + source + ".flv";
        int64_t playsTo = -1;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                const int64_t now = playsToMs(file);
                const bool settled = now == playsTo && now >= stopDev - startDev - 1000;
                playsTo = now;
                return settled;
            },
            30000))
            << "the server's file plays to " << playsTo << " ms of " << stopDev - startDev << " ms published";
        const VoiceVerdict verdict = expectVoiceWhole(file, probe, 0, (stopDev - startDev) / 1000.0 - 1.5);
        const VoiceHeard& heard = verdict.heard;
        ASSERT_GE(heard.bursts.size(), size_t(2)) << "no bursts of the probe in the server's file";
        // Where the file's sound ends on the device's clock, told by its
        // last burst.
        const double lastAt = soundedAt(heard, heard.bursts.size() - 1, probe);
        ASSERT_GE(lastAt, 0.0) << "the file's last burst is none of the probe's";
        const double endDev = lastAt + (heard.endsAt - heard.bursts.back().at);
        // The last burst the device sounded whole before the stop.
        double lastBefore = 0;
        for (double start : probe.starts)
            if (start + probe.burst <= stopDev / 1000.0 - 0.05)
                lastBefore = start;
        EXPECT_GE(lastAt, lastBefore - 0.001) << "the last burst before the stop, at " << lastBefore
                                              << " s, is not in the file: it ends with the one at " << lastAt << " s";
        EXPECT_GE(endDev * 1000, double(stopDev - 50)) << "the file's sound ends before the stop";
        EXPECT_LE(endDev * 1000, double(stopDev + 1000)) << "the file's sound runs on past the stop";
        // Reported once that sound was sent: after the device sounded it,
        // and in the hiccup after the device delivered again.
        EXPECT_GE(double(reportedDev.load()), endDev * 1000) << "the stop was reported before its sound was sent";
        if (c.hiccupMs) {
            EXPECT_GE(reportedDev.load(), stopDev - c.stopIntoMs + c.hiccupMs)
                << "the stop was reported while the device still held its sound";
        }
        std::printf("%s: published %lld ms (device time %lld-%lld ms), the call took %lld us; the file's sound ends"
                    " at %.0f ms, its last burst at %.0f ms (the last before the stop at %.0f ms); %.1f s of tone"
                    " in the file, %zu bursts, %d not whole, %d misplaced, placed within %.0f ms; the stop reported"
                    " at %lld ms\n",
                    c.name, static_cast<long long>(stopDev - startDev), static_cast<long long>(startDev),
                    static_cast<long long>(stopDev), static_cast<long long>(callUs), endDev * 1000, lastAt * 1000,
                    lastBefore * 1000, heard.seconds, heard.bursts.size(), verdict.broken, verdict.misplaced,
                    verdict.worstMs, static_cast<long long>(reportedDev.load()));
    }
}

TEST_F(EngineBlocks, ARecordedPublishStillSentItsSoundEndsAtOnceForANewPublishAndTheEnginesStop)
{
    // A recorded publish stopped while the microphone holds its sound back
    // for seconds is still being sent its sound when a new publish starts:
    // the new one ends it at once and runs (the stop returns at once, the
    // start as soon as its encoders are open); the engine's stop, with the
    // new one stopped as well, ends it at once too: neither waits for the
    // device.
    constexpr int kHiccupEveryMs = 8000, kHiccupMs = 5000;
    testsupport::VoicePace pace = testsupport::VoicePace::fixedBlocks(10);
    pace.hiccupEveryMs = kHiccupEveryMs;
    pace.hiccupMs = kHiccupMs;
    pace.pipeBytes = 2 << 20;
    const std::string source = "veltora_pub_again";
    const std::string fifo = dir.path() + "/" + source + ".fifo";
    const std::string module = pulse.addPipeMicrophone(source, source, fifo);
    ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
    auto voice = std::make_unique<testsupport::PipeVoice>(fifo, kHz, kAmplitude, pace);
    ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
    auto deviceMs = [&voice] { return voice->capturingMs(); };
    testsupport::NginxFixture nginx(testsupport::NginxFixture::Options::rtmpOnly());
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string url = nginx.rtmpAppUrl();
    auto e = std::make_unique<Engine>(Broadcast::kSourceDesktop, nullptr, std::vector<const char*>{Engine::kMic});
    auto mic = IAudioSourceProperty::create(Engine::kMic);
    ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
    std::mutex lock;
    std::vector<int64_t> reported;  // guarded by lock: the device's time at each stop reported
    e->observer.atStopPublish = [&] {
        std::lock_guard<std::mutex> guard(lock);
        reported.push_back(deviceMs());
    };
    e->engine->SetPublishRecorded(true);
    ASSERT_TRUE(e->engine->StartStreaming(url.c_str(), "first"));
    ASSERT_TRUE(e->waitFor("published")) << e->observer.log.text();
    // 500 ms into the first hiccup 2 s or more after the publish began.
    const int64_t hiccupAt = (deviceMs() + 2000 + kHiccupEveryMs - 1) / kHiccupEveryMs * kHiccupEveryMs;
    const int64_t deliversAgain = hiccupAt + kHiccupMs;
    while (deviceMs() < hiccupAt + 500)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto timed = [](const std::function<void()>& call) {
        const auto before = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before)
            .count();
    };
    bool started = false;
    const int64_t stopMs = timed([&] { e->engine->StopStreaming(0); });
    const int64_t startMs = timed([&] { started = e->engine->StartStreaming(url.c_str(), "second"); });
    EXPECT_TRUE(started) << e->observer.log.text();
    EXPECT_LT(stopMs, 100) << "StopStreaming waited";
    ASSERT_TRUE(e->waitFor("stopPublish:0")) << e->observer.log.text();
    ASSERT_TRUE(e->waitFor("published", 2)) << e->observer.log.text();
    EXPECT_TRUE(static_cast<broadcast::BroadcastEngine*>(e->engine)->publishRecorded());
    const int64_t secondUp = deviceMs();
    // The engine's stop, the second publish stopped just before it, while
    // the device still holds its sound.
    e->engine->StopStreaming(0);
    const int64_t engineStopMs = timed([&] { e->engine->Stop(); });
    const int64_t stoppedAt = deviceMs();
    EXPECT_EQ(2, e->observer.log.count("stopPublish:0")) << e->observer.log.text();
    e.reset();
    voice.reset();
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);

    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(size_t(2), reported.size());
    EXPECT_LT(reported[0], deliversAgain) << "the first publish waited for the device past a new one's start";
    EXPECT_LT(secondUp, deliversAgain) << "the second publish came up after the device delivered again";
    EXPECT_LT(stoppedAt, deliversAgain) << "the engine's stop waited for the device (it took " << engineStopMs
                                        << " ms)";
    std::printf("the first publish's stop reported at %lld ms, the second started in %lld ms and up at %lld ms, the"
                " engine stopped in %lld ms at %lld ms; the device delivers again at %lld ms\n",
                static_cast<long long>(reported[0]), static_cast<long long>(startMs), static_cast<long long>(secondUp),
                static_cast<long long>(engineStopMs), static_cast<long long>(stoppedAt),
                static_cast<long long>(deliversAgain));
}

TEST_F(EngineBlocks, AMicrophoneIsRecordedWholeWhateverBlocksItDelivers)
{
    struct Case {
        const char* name;
        int blockMs;  // 0: the server's own 2 s sine
        int recordMs;
    };
    for (const Case c : {Case{"10 ms blocks", 10, 6000}, Case{"50 ms blocks", 50, 6000}, Case{"2 s blocks", 0, 9000}}) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string("veltora_blocks_") + std::to_string(c.blockMs);
        const std::string fifo = dir.path() + "/" + source + ".fifo";
        const std::string module =
            c.blockMs ? pulse.addPipeMicrophone(source, source, fifo) : pulse.addSineMicrophone(source, kHz);
        ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
        std::unique_ptr<testsupport::PipeVoice> feeder;
        if (c.blockMs) {
            feeder = std::make_unique<testsupport::PipeVoice>(fifo, kHz, kAmplitude,
                                                              testsupport::VoicePace::fixedBlocks(c.blockMs));
            ASSERT_TRUE(feeder->ok()) << "the pipe cannot be written";
        }
        std::string file;
        mediacore::TimedAudioStats mix;
        int latencyMs = 0;
        {
            Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
            auto mic = IAudioSourceProperty::create(Engine::kMic);
            ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
            file = e.record(dir.path(), c.recordMs);
            ASSERT_FALSE(file.empty()) << e.observer.log.text();
            auto* engine = static_cast<broadcast::BroadcastEngine*>(e.engine);
            mix = engine->mixStats();
            latencyMs = engine->mixLatencyMs();
        }
        const double delivered = deliveredLevelDb(pulse, source, 3);
        feeder.reset();
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);

        const testsupport::SilenceReport silence = testsupport::silenceIn(file, -50, 0.01);
        ASSERT_GT(silence.seconds, 0.0) << "no sound recorded";
        EXPECT_GT(silence.seconds, silence.fileSeconds - 0.5) << "the sound ends before the recording";
        EXPECT_LT(silence.share(), 0.01) << silence.silent << " s of " << silence.seconds << " s silent, in "
                                         << silence.stretches << " stretches, the longest " << silence.longest << " s at "
                                         << silence.longestAt << " s";
        const testsupport::HeardSound heard = testsupport::listenTo(file, 60);
        const double recorded = heard.levelAtDb(kHz);
        EXPECT_NEAR(delivered, recorded, 3.0) << "the tone's level in the recording against what the device delivered";
        std::printf("%s: %.2f s recorded, %.2f %% silent (%d stretches, longest %.0f ms), tone %.1f dB, delivered %.1f dB;"
                    " the mix: latency %d ms, %lld stalls (%lld ms), %lld ms laid late, %lld ms cut\n",
                    c.name, silence.seconds, silence.share() * 100, silence.stretches, silence.longest * 1000, recorded,
                    delivered, latencyMs, static_cast<long long>(mix.gaps), static_cast<long long>(mix.gapSamples / 48),
                    static_cast<long long>(mix.lateSamples / 48), static_cast<long long>(mix.droppedSamples / 48));
    }
}

TEST_F(EngineBlocks, AMicrophoneHeldUpAtTheStopIsRecordedUpToTheStop)
{
    // A busy machine holds a microphone's sound up just as the recording
    // stops (its capture waits for the processor, or the device hiccups):
    // the stop waits for that sound as the mix waits for a late device at
    // any other time, and the file ends with it. (The stop waited only as
    // long as the device had come late before, took the rest as silence
    // and let the sound go when it came.)
    const std::string source = "veltora_held_at_stop";
    const std::string fifo = dir.path() + "/" + source + ".fifo";
    const std::string module = pulse.addPipeMicrophone(source, source, fifo);
    ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
    // 10 ms blocks, and nothing for 400 ms every 6 s of the device's clock.
    constexpr int kHiccupEveryMs = 6000;
    testsupport::VoicePace pace = testsupport::VoicePace::fixedBlocks(10);
    pace.hiccupEveryMs = kHiccupEveryMs;
    pace.hiccupMs = 400;
    auto voice = std::make_unique<testsupport::PipeVoice>(fifo, kHz, kAmplitude, pace);
    ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
    auto deviceMs = [&voice] { return voice->capturingMs(); };
    std::string file;
    mediacore::TimedAudioStats mix;
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        ASSERT_TRUE(e.engine->StartRecording());
        ASSERT_TRUE(e.waitFor("recording")) << e.observer.log.text();
        file = e.engine->GetRecordPath();
        // Stopped 150 ms into the first hiccup that comes 2 s or more after
        // the recording started (a busy machine may start it late).
        const int64_t stopAt = (deviceMs() + 2000 + kHiccupEveryMs - 1) / kHiccupEveryMs * kHiccupEveryMs + 150;
        while (deviceMs() < stopAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        e.engine->StopRecording();
        ASSERT_TRUE(e.waitFor("stopRecord:0")) << e.observer.log.text();
        mix = static_cast<broadcast::BroadcastEngine*>(e.engine)->mixStats();
    }
    voice.reset();
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);

    const testsupport::SilenceReport silence = testsupport::silenceIn(file, -50, 0.01);
    ASSERT_GT(silence.seconds, 2.0) << "no sound recorded";
    EXPECT_EQ(0, silence.stretches) << silence.silent * 1000 << " ms silent, the longest stretch "
                                    << silence.longest * 1000 << " ms at " << silence.longestAt << " s of "
                                    << silence.fileSeconds << " s";
    EXPECT_EQ(0, mix.lateSamples) << "samples the device delivered let go as late: " << mix.lateSamples;
}

TEST_F(EngineBlocks, EveryRecordingsSoundRunsOnToItsEndWithoutAHole)
{
    // Recordings stopped at every phase of the mix's blocks against the
    // encoder's frames: the sound up to each stop is in the file, one frame
    // after another, and the file does not end in the silence an encoder
    // pads its last part frame with. (The sound's end took the frames after
    // the stop that the encoder's flush handed out, its padded one among
    // them, and not those it had handed out before: flash files ended with
    // up to 21 ms of silence after a hole.)
    const std::string source = "veltora_stops";
    const std::string fifo = dir.path() + "/" + source + ".fifo";
    const std::string module = pulse.addPipeMicrophone(source, source, fifo);
    ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
    auto voice =
        std::make_unique<testsupport::PipeVoice>(fifo, kHz, kAmplitude, testsupport::VoicePace::fixedBlocks(10));
    ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
    std::vector<std::string> files;
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        ASSERT_TRUE(mic->SetDevice(source.c_str(), true));
        for (int i = 0; i < 13; ++i) {
            const std::string folder = dir.path() + "/stop" + std::to_string(i);
            ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
            files.push_back(e.record(folder, 700 + 29 * i, "flv"));
            ASSERT_FALSE(files.back().empty()) << e.observer.log.text();
        }
    }
    voice.reset();
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const testsupport::SilenceReport silence = testsupport::silenceIn(file, -50, 0.01);
        ASSERT_GT(silence.seconds, 0.2) << "no sound recorded";
        // The first recording opens the microphone: where a device's first
        // sound is laid is the other tests' matter, its stop is this one's.
        if (file != files.front()) {
            EXPECT_EQ(0, silence.stretches) << silence.silent * 1000 << " ms silent, the longest stretch "
                                            << silence.longest * 1000 << " ms at " << silence.longestAt << " s of "
                                            << silence.seconds << " s of sound";
        }
        // Each packet of sound follows the last.
        std::istringstream packets(testsupport::commandOutput(
            "ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file +
            "'"));
        double expected = -1;
        int holes = 0;
        std::string holesAt;
        for (std::string line; std::getline(packets, line);) {
            const double pts = std::atof(line.c_str());
            const size_t comma = line.find(',');
            const double duration = comma == std::string::npos ? 0 : std::atof(line.c_str() + comma + 1);
            if (expected >= 0 && std::fabs(pts - expected) > 0.002) {
                ++holes;
                holesAt += " " + std::to_string(expected) + "->" + std::to_string(pts);
            }
            expected = pts + duration;
        }
        EXPECT_EQ(0, holes) << "the sound jumps (s):" << holesAt;
    }
}
