// The timing unit every source of the broadcast engine's mix goes through,
// driven by a simulated clock: an hour of a drifting source runs in a
// second or two. A source whose clock runs fast or slow is followed without
// a gap or a cut and stays in time; a large block is laid whole where it
// belongs; a stalled source is silent for the stall only, while a late
// burst loses nothing; any rate and channel count is resampled for real.
#include "libs/mediacore/TimedAudioQueue.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using mediacore::TimedAudioQueue;

namespace {

// A small deterministic generator for arrival delays.
struct Jitter {
    uint32_t state = 12345;
    int64_t next(int64_t most)
    {
        state = state * 1664525u + 1013904223u;
        return most > 0 ? int64_t((state >> 8) % uint32_t(most + 1)) : 0;
    }
};

// The energy share of a pitch in samples at rate (Goertzel, whole span).
double shareAt(const std::vector<float>& s, int rate, double hz)
{
    double total = 0;
    for (float v : s)
        total += double(v) * v;
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double a = 0, b = 0;
    for (float v : s) {
        const double n = v + c * a - b;
        b = a;
        a = n;
    }
    const double at = (a * a + b * b - c * a * b) * 2.0 / double(s.size());
    return total > 0 ? at / total : 0;
}

// A source whose clock runs ppm fast (negative: slow) against the mix's,
// delivering blockMs blocks of its own time, each coming up to jitterMs
// late; the mix takes 20 ms every 20 ms at latencyMs behind the clock. A
// pulse of 10 ms marks every 10 s of the source's time.
struct DriftRun {
    int64_t pulses = 0;
    int64_t worstErrorSamples = 0;  // where a pulse is heard against when it was captured
    int64_t shortTakes = 0;         // takes that found less than their length of the source
    mediacore::TimedAudioStats stats;
};

DriftRun runDrift(int rate, double ppm, int seconds, int blockMs, int jitterMs, int latencyMs)
{
    TimedAudioQueue queue(rate, 2500);
    Jitter jitter;
    const int block = rate * blockMs / 1000;
    const int take = rate / 50;
    const double sourceRate = rate * (1.0 + ppm * 1e-6);  // its samples per second of the mix's clock
    const int64_t pulseEvery = int64_t(rate) * 10;         // in the source's samples
    std::vector<int16_t> samples(size_t(block), 0);
    std::vector<float> out(static_cast<size_t>(take));
    DriftRun run;
    int64_t produced = 0;  // source samples delivered
    int64_t nextTake = 0;  // mix clock of the next take
    bool heardAny = false;
    bool inPulse = false;
    const int64_t total = int64_t(rate) * seconds;
    while (nextTake < total) {
        // The next block comes once its last sample was captured, a little late.
        const int64_t ready = int64_t(std::ceil(double(produced + block) / sourceRate * rate)) +
                              jitter.next(int64_t(rate) * jitterMs / 1000);
        while (nextTake + take <= ready && nextTake < total) {
            std::fill(out.begin(), out.end(), 0.f);
            const int64_t from = nextTake - int64_t(rate) * latencyMs / 1000;
            // Once the source is heard in a whole take, every take is whole.
            const int heard = queue.take(from, take, 1.f, out.data());
            if (heardAny && heard < take)
                ++run.shortTakes;
            heardAny = heardAny || heard == take;
            for (int i = 0; i < take; ++i) {
                const bool loud = out[size_t(i)] > 0.25f;
                if (loud && !inPulse) {
                    // The pulse that began at source sample k * pulseEvery was
                    // captured at that sample's time on the mix's clock.
                    const int64_t k = int64_t(std::llround(double(from + i) * sourceRate / rate / double(pulseEvery)));
                    const int64_t captured = int64_t(std::llround(double(k * pulseEvery) / sourceRate * rate));
                    run.worstErrorSamples = std::max(run.worstErrorSamples, std::abs(from + i - captured));
                    ++run.pulses;
                }
                inPulse = loud;
            }
            nextTake += take;
        }
        for (int i = 0; i < block; ++i)
            samples[size_t(i)] = (produced + i) % pulseEvery < int64_t(rate) / 100 ? 16000 : 0;
        queue.push(samples.data(), block, 1, rate, ready);
        produced += block;
    }
    run.stats = queue.stats();
    return run;
}

// A source as a USB microphone on a busy machine delivers it: blocks of 5
// to 700 ms of its own time, drawn at random (short ones as likely as long
// ones on a logarithmic scale), its clock ppm off the mix's, at its own rate
// and channel count, each handed over when the machine gets to it: most at
// once, some tens of ms late, one in ten up to 150 ms late (eight busy
// processes beside it), never before the one before it. Its blocks carry no
// stamp of their own (they are taken for captured just before they came).
// The mix takes 20 ms every 20 ms, 1.2 s behind the clock, once the source
// has shown where its sound lies. A pulse of 10 ms marks every second of the
// source's time.
//
// With busySpells, every other two minutes (from the second on) the machine
// is busier still, as it was beside eight CPU hogs and a class's players: it
// gets to the source's blocks in time only one time in twelve; the others
// come 10 to 150 ms late, one in ten up to 300 ms.
struct NoisyRun {
    int64_t pulses = 0;
    double worstMs = 0;      // where a pulse is heard against when it was captured, the farthest
    double worstLateMs = 0;  // and over the last half of the run
    int64_t shortTakes = 0;  // takes that found less than their length of the source, once it was heard
    mediacore::TimedAudioStats stats;
};

NoisyRun runNoisy(int inRate, int channels, double ppm, int seconds, uint32_t seed, bool busySpells = false)
{
    constexpr int kRate = 48000, kTake = kRate / 50, kLatencyMs = 1200;
    // A device: it loses no sample, its stamps may be rough.
    TimedAudioQueue queue(kRate, 5000, TimedAudioQueue::kDeviceStallMs);
    Jitter jitter;
    jitter.state = seed;
    const double sourceRate = inRate * (1.0 + ppm * 1e-6);  // its samples per second of the mix's clock
    const int64_t pulseEvery = inRate;
    std::vector<int16_t> samples;
    std::vector<float> out(static_cast<size_t>(kTake));
    NoisyRun run;
    int64_t produced = 0, nextTake = 0, lastArrival = 0;
    bool heardAny = false, inPulse = false, settled = false, taking = false;
    int64_t position = 0;  // the mix's, once the source has settled
    const int64_t total = int64_t(kRate) * seconds;
    while (nextTake < total) {
        const int blockMs = int(std::lround(5.0 * std::pow(140.0, double(jitter.next(1000)) / 1000.0)));
        const int block = std::max(1, int(int64_t(inRate) * blockMs / 1000));
        const int64_t done = int64_t(std::ceil(double(produced + block) / sourceRate * kRate));
        const int64_t kind = jitter.next(99);
        const bool busy = busySpells && (done / (int64_t(kRate) * 120)) % 2 == 1;
        const int64_t delayMs = !busy ? (kind < 60 ? jitter.next(2) : kind < 90 ? jitter.next(30) : 30 + jitter.next(120))
                                      : (kind < 8 ? jitter.next(2) : kind < 90 ? 10 + jitter.next(140) : 150 + jitter.next(150));
        const int64_t arrival = std::max(lastArrival, done + int64_t(kRate) * delayMs / 1000);
        lastArrival = arrival;
        while (nextTake + kTake <= arrival && nextTake < total) {
            nextTake += kTake;
            // As the broadcast engine's mix does, the source's sound is taken
            // once it has shown where it lies (once it has delivered for
            // twice its longest block or quiet, 200 ms to 1.5 s), from its
            // first sample on.
            if (!settled) {
                const int64_t span = queue.runSpan();
                const int64_t settle = std::clamp<int64_t>(
                    2 * std::max(queue.longestBlock(), queue.longestQuiet()), kRate / 5, kRate * 3 / 2);
                if (span == TimedAudioQueue::kUnknown || span < settle)
                    continue;
                settled = true;
                queue.settleOnStamps();
            }
            // From the first sample held when the first take comes (what is
            // laid may still move back to its time until then).
            if (!taking)
                position = queue.firstHeld();
            taking = taking || position + kTake <= nextTake - int64_t(kRate) * kLatencyMs / 1000;
            for (; position + kTake <= nextTake - int64_t(kRate) * kLatencyMs / 1000; position += kTake) {
                std::fill(out.begin(), out.end(), 0.f);
                const int64_t from = position;
                const int heard = queue.take(from, kTake, 1.f, out.data());
                if (heardAny && heard < kTake)
                    ++run.shortTakes;
                heardAny = heardAny || heard == kTake;
                for (int i = 0; i < kTake; ++i) {
                    const bool loud = out[size_t(i)] > 0.25f;
                    if (loud && !inPulse) {
                        // The pulse that began at source sample k * pulseEvery
                        // was captured at that sample's time on the mix's clock.
                        const double k = std::round(double(from + i) * sourceRate / kRate / double(pulseEvery));
                        const double captured = k * double(pulseEvery) / sourceRate * kRate;
                        const double errorMs = (double(from + i) - captured) * 1000.0 / kRate;
                        run.worstMs = std::max(run.worstMs, std::abs(errorMs));
                        if (from + i > total / 2)
                            run.worstLateMs = std::max(run.worstLateMs, std::abs(errorMs));
                        ++run.pulses;
                    }
                    inPulse = loud;
                }
            }
        }
        samples.assign(size_t(block) * size_t(channels), 0);
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < channels; ++c)
                samples[size_t(i) * size_t(channels) + size_t(c)] =
                    (produced + i) % pulseEvery < inRate / 100 ? 16000 : 0;
        queue.push(samples.data(), block, channels, inRate, arrival);
        produced += block;
    }
    run.stats = queue.stats();
    return run;
}

// A student's stream as the room hands it on: 20 ms blocks at 48 kHz, each
// with its place on the stream's own time line (whole ms, from an origin of
// its own), its clock ppm fast against the machine's; block k is handed
// over at deliveredMs(k) (ms from when its first sample sounded, at least
// when its last did). The mix, running since a second before the stream's
// start, takes 20 ms every 20 ms up to 200 ms behind the clock, and waits
// (up to 30 s) for the source to have delivered up to there once it has
// delivered, as the recording does. A pulse of 2 ms begins every tenth
// block.
struct PlacedRun {
    int64_t pulses = 0;
    double worstMs = 0;      // where a pulse is heard against where its block's sound was, from fromMs on
    int worstPulse = -1;     // the block whose pulse that was
    int64_t shortTakes = 0;  // takes that found less than their length of the source, once it was heard
    mediacore::TimedAudioStats stats;
};

PlacedRun runPlaced(double ppm, int blocks, const std::function<double(int)>& deliveredMs, int fromMs)
{
    constexpr int kRate = 48000, kBlock = kRate / 50, kTake = kRate / 50;
    TimedAudioQueue queue(kRate, 40000);
    const double blockMs = 20.0 / (1.0 + ppm * 1e-6);  // a block on the machine's clock
    const int64_t origin = int64_t(kRate) * 100;        // when block 0's first sample sounded
    auto truth = [&](int k) { return double(origin) + k * blockMs * kRate / 1000; };
    std::vector<std::pair<int64_t, int>> due;  // (arrival, block), never before the one before
    for (int k = 0; k < blocks; ++k) {
        const int64_t at = int64_t(std::ceil(truth(k) + deliveredMs(k) * kRate / 1000));
        due.emplace_back(due.empty() ? at : std::max(at, due.back().first), k);
    }
    std::vector<int16_t> samples(kBlock);
    std::vector<float> out(kTake);
    PlacedRun run;
    int64_t position = origin - kRate;
    bool heardAny = false, inPulse = false;
    size_t next = 0;
    for (int64_t now = origin; next < due.size() || position < queue.end(); now += kTake) {
        for (; next < due.size() && due[next].first <= now; ++next) {
            const int k = due[next].second;
            for (int i = 0; i < kBlock; ++i)
                samples[size_t(i)] = k % 10 == 0 && i < kRate / 500 ? 16000 : 0;
            queue.push(samples.data(), kBlock, 1, kRate, due[next].first, TimedAudioQueue::kUnknown,
                       int64_t(7000 + 20 * k) * (kRate / 1000));
        }
        int64_t until = now - kRate / 5;
        if (next > 0 && next < due.size() && queue.end() < until)
            until = std::max(queue.end(), now - int64_t(kRate) * 30);
        for (; position + kTake <= until; position += kTake) {
            std::fill(out.begin(), out.end(), 0.f);
            const int heard = queue.take(position, kTake, 1.f, out.data());
            if (heardAny && heard < kTake && position + kTake <= queue.end())
                ++run.shortTakes;
            heardAny = heardAny || heard == kTake;
            for (int i = 0; i < kTake; ++i) {
                const bool loud = out[size_t(i)] > 0.25f;
                if (loud && !inPulse) {
                    const int64_t at = position + i;
                    const int k = int(std::lround((double(at) - double(origin)) / (blockMs * kRate / 1000) / 10)) * 10;
                    const double errorMs = (double(at) - truth(k)) * 1000.0 / kRate;
                    if (k * blockMs >= fromMs && std::abs(errorMs) > std::abs(run.worstMs)) {
                        run.worstMs = errorMs;
                        run.worstPulse = k;
                    }
                    ++run.pulses;
                }
                inPulse = loud;
            }
        }
    }
    run.stats = queue.stats();
    return run;
}

}  // namespace

TEST(TimedAudioQueue, AStreamsClockIsFollowedFromItsPlacesForTheWholeClass)
{
    // Ten minutes of a student's stream whose clock runs 500 ppm slow or
    // fast against the machine's, each block delivered up to 25 ms late (a
    // network's and a decoder's jitter), now and then 300 ms late: once its
    // first second has shown its least delayed delivery, every block is
    // heard within 10 ms of where its sound was all class long (its place
    // follows the drift: 300 ms by the end), without a gap.
    for (const double ppm : {-500.0, 500.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        Jitter jitter;
        const PlacedRun run = runPlaced(ppm, 30000, [&jitter](int k) {
            return 20.0 + double(k % 500 == 250 ? 300 : jitter.next(25));
        }, 1000);
        EXPECT_GE(run.pulses, 2999) << "pulses heard";
        EXPECT_LE(std::abs(run.worstMs), 10.0) << "the pulse of block " << run.worstPulse << " (" << run.worstPulse / 3000
                                               << " min in) heard this far off its place";
        EXPECT_EQ(0, run.shortTakes) << "takes with a gap in the stream's sound";
        EXPECT_EQ(0, run.stats.gaps) << "taken for a source that began again";
        EXPECT_EQ(0, run.stats.lateSamples + run.stats.droppedSamples)
            << "sound let go (" << run.stats.lateSamples << " samples came too late)";
        EXPECT_NEAR(1.0 - ppm * 1e-6, run.stats.ratio, 100e-6) << "the ratio the stream is resampled by";
        std::printf("stream at %+.0f ppm, ten minutes: pulses at most %.1f ms off their place\n", ppm, run.worstMs);
    }
}

TEST(TimedAudioQueue, AStreamThatStallsAndCatchesUpKeepsItsPlace)
{
    // A student's stream stalls from 1 s on for 0.5 to 8 s and then catches
    // up all at once, its clock 500 ppm fast or slow. Every pulse is heard
    // once, within 10 ms of where its sound was, without a gap: late sound
    // is waited for and laid by its place.
    struct Case {
        int stallMs;
        double ppm;
    };
    for (const Case c : {Case{500, -500}, Case{500, 500}, Case{2500, -500}, Case{2500, 500}, Case{5000, -500},
                         Case{5000, 500}, Case{8000, -500}, Case{8000, 500}}) {
        SCOPED_TRACE(testing::Message() << "stalled " << c.stallMs << " ms at " << c.ppm << " ppm");
        const double blockMs = 20.0 / (1.0 + c.ppm * 1e-6);
        const int blocks = int((1000 + c.stallMs + 2500) / blockMs);
        const PlacedRun run = runPlaced(c.ppm, blocks, [&](int k) {
            const double endMs = (k + 1) * blockMs;
            if (endMs >= 1000 && endMs < 1000 + c.stallMs)
                return 1000 + c.stallMs - k * blockMs;
            return 20.0;
        }, 0);
        EXPECT_GE(run.pulses, blocks / 10 - 1) << "pulses heard";
        EXPECT_LE(std::abs(run.worstMs), 10.0) << "the pulse of block " << run.worstPulse << " heard this far off its place";
        EXPECT_EQ(0, run.shortTakes) << "takes with a gap in the stream's sound";
        EXPECT_EQ(0, run.stats.gaps) << "taken for a source that began again";
        EXPECT_EQ(0, run.stats.lateSamples + run.stats.droppedSamples)
            << "sound let go (" << run.stats.lateSamples << " samples came too late)";
        std::printf("stalled %d ms at %+.0f ppm: pulses at most %.1f ms off their place\n", c.stallMs, c.ppm,
                    run.worstMs);
    }
}

TEST(TimedAudioQueue, ADriftingSourceIsFollowedForAnHourWithoutAGapOrACut)
{
    // 16 kHz keeps an hour quick; the queue works alike at any rate.
    constexpr int kRate = 16000;
    for (double ppm : {300.0, -300.0}) {
        const DriftRun run = runDrift(kRate, ppm, 3600, 10, 8, 150);
        SCOPED_TRACE("drift " + std::to_string(int(ppm)) + " ppm");
        EXPECT_GE(run.pulses, 355) << "pulses heard in the hour";
        EXPECT_EQ(0, run.shortTakes) << "takes with a gap in the source's sound";
        EXPECT_EQ(0, run.stats.gaps);
        EXPECT_EQ(0, run.stats.lateSamples) << "samples laid after the mix had passed their time";
        EXPECT_EQ(0, run.stats.droppedSamples) << "samples cut";
        EXPECT_NEAR(1.0 - ppm * 1e-6, run.stats.ratio, 100e-6) << "the ratio the source is resampled by";
        const double worstMs = double(run.worstErrorSamples) * 1000.0 / kRate;
        EXPECT_LT(worstMs, 40.0) << "a pulse is heard this far from when it was captured";
        RecordProperty("worst_offset_ms_" + std::to_string(int(ppm)), std::to_string(worstMs));
        std::printf("drift %+.0f ppm: %lld pulses, worst offset %.1f ms, ratio %.6f\n", ppm,
                    static_cast<long long>(run.pulses), worstMs, run.stats.ratio);
    }
}

TEST(TimedAudioQueue, ALargeBlockIsLaidWholeWhereItBelongs)
{
    // 2 s blocks of a steady tone, the mix 2.2 s behind: every take after
    // the first block is whole.
    constexpr int kRate = 48000;
    const DriftRun run = runDrift(kRate, 0, 60, 2000, 30, 2200);
    EXPECT_EQ(0, run.shortTakes);
    EXPECT_EQ(0, run.stats.gaps);
    EXPECT_EQ(0, run.stats.droppedSamples);
    EXPECT_EQ(0, run.stats.lateSamples);
    EXPECT_LT(double(run.worstErrorSamples) * 1000.0 / kRate, 40.0);
    // It tells the mix how far behind it must stay: a block's length and its delay.
    TimedAudioQueue queue(kRate, 2500);
    std::vector<int16_t> block(size_t(kRate) * 2, 1000);
    queue.push(block.data(), int(block.size()), 1, kRate, int64_t(kRate) * 12);
    EXPECT_EQ(int64_t(kRate) * 2, queue.neededLatency());
}

TEST(TimedAudioQueue, ASourceThatSaysHowLateItMayComeIsGivenThatRoomBeforeItEverCameSoLate)
{
    // A source (the room's mix of students) that may hold its sound back
    // 420 ms says so with its first, punctual block: the latency a mix needs
    // for it is that at once, not only after a block came so late (and was
    // let go). A reader that waits only as long as the source is late now
    // (the publish) needs what its blocks needed, not what it says. When it
    // no longer says so, the latency is what its blocks needed.
    constexpr int kRate = 48000;
    TimedAudioQueue queue(kRate, 2500);
    std::vector<int16_t> block(size_t(kRate) / 50, 1000);  // 20 ms
    const int64_t t0 = int64_t(kRate) * 100;
    queue.expectLateness(int64_t(kRate) * 420 / 1000);
    queue.push(block.data(), int(block.size()), 1, kRate, t0 + int64_t(block.size()), t0);
    EXPECT_EQ(int64_t(kRate) * 420 / 1000, queue.neededLatency());
    EXPECT_EQ(int64_t(block.size()), queue.neededLatencySince(t0)) << "what it says is not what it needs now";
    queue.expectLateness(0);
    EXPECT_EQ(int64_t(block.size()), queue.neededLatency()) << "its punctual block's length";
}

TEST(TimedAudioQueue, AStalledSourceIsSilentForTheStallOnlyAndALateBurstLosesNothing)
{
    constexpr int kRate = 48000;
    constexpr int kBlock = kRate / 100;
    const std::vector<int16_t> loud(kBlock, 10000);
    struct Case {
        const char* name;
        bool samplesLost;  // the source lost the stalled span; else it comes late in a burst
        int latencyMs;     // the mix's, covering the burst's delay (as the mix follows neededLatency)
        int64_t wantSilentMs;
    };
    for (const Case c : {Case{"stall", true, 100, 500}, Case{"late burst", false, 600, 0}}) {
        SCOPED_TRACE(c.name);
        TimedAudioQueue queue(kRate, 2500);
        // 1 s of sound in 10 ms blocks, 500 ms of nothing, 1 s of sound; the
        // capture stamps say when each block was captured.
        int64_t captured = kRate;  // the first block's first sample
        std::vector<std::pair<int64_t, int64_t>> blocks;  // (arrival, captured)
        for (int i = 0; i < 100; ++i, captured += kBlock)
            blocks.emplace_back(captured + kBlock, captured);
        const int64_t resume = captured + kRate / 2;
        if (c.samplesLost)
            captured = resume;
        for (int i = 0; i < (c.samplesLost ? 100 : 150); ++i, captured += kBlock)
            blocks.emplace_back(c.samplesLost ? captured + kBlock : std::max(resume, captured + kBlock), captured);
        // The mix takes 20 ms at a time, behind the clock by its latency.
        size_t next = 0;
        int64_t silentTakes = 0, heardSamples = 0;
        std::vector<float> out(kRate / 50);
        for (int64_t now = kRate; now < captured + 2 * kRate; now += kRate / 50) {
            while (next < blocks.size() && blocks[next].first <= now) {
                queue.push(loud.data(), kBlock, 1, kRate, blocks[next].first, blocks[next].second);
                ++next;
            }
            std::fill(out.begin(), out.end(), 0.f);
            const int64_t from = now - int64_t(kRate) * c.latencyMs / 1000 - kRate / 50;
            if (from < kRate)
                continue;
            queue.take(from, kRate / 50, 1.f, out.data());
            int quiet = 0;
            for (float v : out)
                quiet += v < 0.1f;
            if (from < blocks.back().second + kBlock)
                silentTakes += quiet == int(out.size());
            heardSamples += int64_t(out.size()) - quiet;
        }
        const int64_t silentMs = silentTakes * 20;
        EXPECT_NEAR(double(c.wantSilentMs), double(silentMs), 40.0) << "silence in the mix";
        // All but the resampler's few samples of delay.
        EXPECT_NEAR(double(blocks.size() * kBlock), double(heardSamples), 64.0) << "the source's sound heard";
        EXPECT_EQ(0, queue.stats().droppedSamples);
    }
}

TEST(TimedAudioQueue, AnyRateAndChannelCountIsResampledForReal)
{
    // A 3 kHz tone in stereo at 44.1 kHz: taking the nearest sample smears
    // it over other pitches; a resampler keeps it whole, at its level.
    constexpr int kIn = 44100, kOut = 48000, kHz = 3000;
    TimedAudioQueue queue(kOut, 2500);
    std::vector<int16_t> stereo(size_t(kIn) * 2);
    for (int i = 0; i < kIn; ++i)
        stereo[size_t(i) * 2] = stereo[size_t(i) * 2 + 1] = int16_t(std::lround(8000 * std::sin(2 * M_PI * kHz * i / kIn)));
    for (int part = 0; part < 10; ++part)
        queue.push(stereo.data() + size_t(part) * kIn / 10 * 2, kIn / 10, 2, kIn, int64_t(kOut) * (part + 1) / 10 + kOut);
    std::vector<float> out(kOut / 2);
    const int heard = queue.take(kOut + kOut / 4, int(out.size()), 1.f, out.data());
    EXPECT_EQ(int(out.size()), heard);
    double sum = 0;
    for (float v : out)
        sum += double(v) * v;
    const double rmsDb = 10 * std::log10(sum / double(out.size()));
    EXPECT_NEAR(20 * std::log10(8000 / 32768.0 / std::sqrt(2.0)), rmsDb, 0.5) << "the tone's level";
    EXPECT_GT(shareAt(out, kOut, kHz), 0.999) << "the share of the sound at the tone's pitch";
}

TEST(TimedAudioStream, APushsSoundStaysOnThePicturesClockForAnHourOfDrift)
{
    // What the push library does with the microphone: each block handed on
    // as it comes, stamped by where it lies on the capture clock (the
    // pictures' clock). A source at 300 ppm fast or slow, for an hour: the
    // pieces follow one another without a gap or a cut, and a pulse is
    // stamped within 40 ms of when it was captured.
    constexpr int kRate = 16000;
    for (double ppm : {300.0, -300.0}) {
        SCOPED_TRACE("drift " + std::to_string(int(ppm)) + " ppm");
        mediacore::TimedAudioStream stream(kRate, 1, TimedAudioQueue::kDeviceStallMs);
        Jitter jitter;
        const int block = kRate / 100;
        const double sourceRate = kRate * (1.0 + ppm * 1e-6);
        const int64_t pulseEvery = int64_t(kRate) * 10;
        std::vector<int16_t> samples(static_cast<size_t>(block));
        int64_t produced = 0, expected = TimedAudioQueue::kUnknown, worst = 0, pulses = 0, breaks = 0;
        bool inPulse = false;
        auto sink = [&](const int16_t* s, int frames, int64_t start) {
            if (expected != TimedAudioQueue::kUnknown && start != expected)
                ++breaks;
            expected = start + frames;
            for (int i = 0; i < frames; ++i) {
                const bool loud = s[i] > 8000;
                if (loud && !inPulse) {
                    const int64_t k = int64_t(std::llround(double(start + i) * sourceRate / kRate / double(pulseEvery)));
                    const int64_t captured = int64_t(std::llround(double(k * pulseEvery) / sourceRate * kRate));
                    worst = std::max(worst, std::abs(start + i - captured));
                    ++pulses;
                }
                inPulse = loud;
            }
        };
        while (produced < int64_t(sourceRate) * 3600) {
            const int64_t ready = int64_t(std::ceil(double(produced + block) / sourceRate * kRate)) +
                                  jitter.next(int64_t(kRate) * 8 / 1000);
            for (int i = 0; i < block; ++i)
                samples[size_t(i)] = (produced + i) % pulseEvery < int64_t(kRate) / 100 ? 16000 : 0;
            stream.push(samples.data(), block, 1, kRate, ready, TimedAudioQueue::kUnknown, sink);
            produced += block;
        }
        const mediacore::TimedAudioStats stats = stream.stats();
        EXPECT_GE(pulses, 359);
        EXPECT_EQ(0, breaks) << "pieces that do not follow the one before";
        EXPECT_EQ(0, stats.gaps);
        EXPECT_EQ(0, stats.lateSamples + stats.droppedSamples) << "samples cut";
        const double worstMs = double(worst) * 1000.0 / kRate;
        EXPECT_LT(worstMs, 40.0) << "sound and picture apart";
        std::printf("push, drift %+.0f ppm: sound and picture at most %.1f ms apart over the hour\n", ppm, worstMs);
    }
}

TEST(TimedAudioQueue, ASourcesClockStaysWhileTheMachineTurnsBusierAndQuieterAgain)
{
    // Ten minutes of the same source, the machine turning busier and back
    // every two minutes: in the busy spells most of the blocks come late, in
    // runs. The source's clock stays where it was: every pulse within 10 ms
    // of when it was captured, as on a machine that is only busy, and within
    // 3 ms once the source has been heard for five minutes. (With the clock
    // taken as the earliest tenth of all the stamps, it followed how many
    // came late: pulses lay up to 44 and 52 ms off in the busy spells.)
    struct Case {
        int rate;
        int channels;
        double ppm;
    };
    for (const Case c : {Case{48000, 1, -300}, Case{44100, 2, 500}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                     std::to_string(int(c.ppm)) + " ppm");
        const NoisyRun run =
            runNoisy(c.rate, c.channels, c.ppm, 600, uint32_t(c.rate * 3 + c.channels + int(c.ppm)), true);
        EXPECT_GE(run.pulses, 597) << "pulses heard";
        EXPECT_EQ(0, run.shortTakes) << "takes with a gap in the source's sound";
        EXPECT_EQ(0, run.stats.gaps) << "lateness taken for a stall or lost sound";
        EXPECT_EQ(0, run.stats.lateSamples + run.stats.droppedSamples) << "samples let go";
        EXPECT_LE(run.worstMs, 10.0) << "a pulse heard this far from when it was captured";
        EXPECT_LE(run.worstLateMs, 3.0) << "a pulse heard this far from when it was captured, in the last five"
                                           " minutes (a busy spell and its end among them)";
        std::printf("%d Hz, %d channels, %+.0f ppm, busy spells: %lld pulses, the farthest %.1f ms off (%.1f ms over"
                    " the last five minutes), ratio %.6f\n",
                    c.rate, c.channels, c.ppm, static_cast<long long>(run.pulses), run.worstMs, run.worstLateMs,
                    run.stats.ratio);
    }
}

// A real capture's first 40 s, its blocks as they came and were stamped
// (dumped from a PulseAudio capture of a microphone that delivers 5-700 ms
// blocks at -300 ppm and hiccups 1.5 s every 30 s), replayed: the sound is
// taken from its first held sample once it has delivered for 1.5 s, 1.1 s
// behind the newest block (waiting for a late one), as the recording takes
// it. Where each block's end is laid against the device's clock (the line
// of the earliest stamps over the whole dump, at the feeder's rate) stays
// within 10 ms from the first take on, on a quiet machine and beside 8 CPU
// hogs, where at the start nearly every stamp came late. (With the clock
// taken from the earliest tenth of all the stamps until ten seconds of
// them were there, the busy start lay 14.6 ms late; now 5.4 ms at most.)
TEST(TimedAudioQueue, ACapturesFirstSecondsAreLaidOnItsClockBesideABusyMachineToo)
{
    constexpr int kRate = 48000;
    constexpr double kDeviceRate = kRate * (1 - 300e-6);
    for (const char* machine : {"quiet", "busy"}) {
        SCOPED_TRACE(machine);
        std::ifstream in(testsupport::sourceDir() + "/tests/libs/mediacore/data/capture-stamps-" + machine + ".txt");
        ASSERT_TRUE(in.good());
        struct Block {
            int64_t arrivalUs;
            int frames;
            int64_t stampMs;
        };
        std::vector<Block> blocks;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            Block b{};
            if (fields >> b.arrivalUs >> b.frames >> b.stampMs)
                blocks.push_back(b);
        }
        ASSERT_GT(blocks.size(), 1000u);
        // The device's clock: the line of the earliest stamps (ms).
        double base = 1e300;
        int64_t count = 0;
        for (const Block& b : blocks) {
            base = std::min(base, double(b.stampMs) - double(count) * 1000.0 / kDeviceRate);
            count += b.frames;
        }
        TimedAudioQueue queue(kRate, 10000, TimedAudioQueue::kDeviceStallMs);
        std::vector<int16_t> samples(size_t(kRate) * 3, 100);
        std::vector<float> out(size_t(kRate) * 3);
        bool settled = false;
        int64_t taken = TimedAudioQueue::kUnknown;
        double worstMs = 0, worstAtS = 0;
        count = 0;
        for (const Block& b : blocks) {
            ASSERT_LE(size_t(b.frames), samples.size());
            const int64_t arrival = TimedAudioQueue::samplesAt(b.arrivalUs, kRate);
            queue.push(samples.data(), b.frames, 1, kRate, arrival, TimedAudioQueue::samplesAt(b.stampMs * 1000, kRate));
            count += b.frames;
            if (!settled && queue.runSpan() >= kRate * 3 / 2) {
                queue.settleOnStamps();
                settled = true;
                taken = queue.firstHeld();
            }
            if (!settled)
                continue;
            // (A late block is waited for, as the recording waits for a device.)
            const int64_t upTo = std::min(arrival - kRate * 11 / 10, queue.end());
            while (taken < upTo) {
                const int n = int(std::min<int64_t>(upTo - taken, int64_t(out.size())));
                queue.take(taken, n, 1.f, out.data());
                taken += n;
            }
            const double offMs = double(queue.end()) * 1000.0 / kRate - (base + double(count) * 1000.0 / kDeviceRate);
            if (std::abs(offMs) > std::abs(worstMs)) {
                worstMs = offMs;
                worstAtS = double(count) / kDeviceRate;
            }
        }
        EXPECT_TRUE(settled);
        EXPECT_LE(std::abs(worstMs), 10.0) << "the sound lay " << worstMs << " ms off the device's clock " << worstAtS
                                          << " s in";
        EXPECT_EQ(0, queue.stats().lateSamples + queue.stats().droppedSamples) << "sound let go";
        std::printf("a capture's first 40 s, the machine %s: laid at most %+.1f ms off (%.1f s in)\n", machine, worstMs,
                    worstAtS);
    }
}

TEST(TimedAudioQueue, ASourcesClockIsFollowedThroughABusyMachinesNoiseForTenMinutes)
{
    // Ten minutes of a source's sound (simulated time: a few seconds to
    // run): every pulse heard within 10 ms of when it was captured, from the
    // first one on, however its blocks came, at either rate, mono or stereo,
    // 500 ppm fast or slow. (With the clock taken as the lowest stamps of the
    // last 3 s, pulses lay 14 to 16 ms off for the whole ten minutes: the
    // noise of a few seconds' stamps moved the clock.)
    struct Case {
        int rate;
        int channels;
        double ppm;
    };
    for (const Case c : {Case{48000, 1, 500}, Case{48000, 2, -500}, Case{44100, 2, 500}, Case{44100, 1, -500}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                     std::to_string(int(c.ppm)) + " ppm");
        const NoisyRun run = runNoisy(c.rate, c.channels, c.ppm, 600, uint32_t(c.rate + c.channels * 7 + int(c.ppm)));
        EXPECT_GE(run.pulses, 597) << "pulses heard";
        EXPECT_EQ(0, run.shortTakes) << "takes with a gap in the source's sound";
        EXPECT_EQ(0, run.stats.gaps) << "noise taken for a stall or lost sound";
        EXPECT_EQ(0, run.stats.lateSamples + run.stats.droppedSamples) << "samples let go";
        EXPECT_LE(run.worstMs, 10.0) << "a pulse heard this far from when it was captured";
        EXPECT_NEAR(1.0 - c.ppm * 1e-6, run.stats.ratio, 100e-6) << "the ratio the source is resampled by";
        std::printf("%d Hz, %d channels, %+.0f ppm: %lld pulses, the farthest %.1f ms off (%.1f ms over the last"
                    " five minutes), ratio %.6f\n",
                    c.rate, c.channels, c.ppm, static_cast<long long>(run.pulses), run.worstMs, run.worstLateMs,
                    run.stats.ratio);
    }
}
