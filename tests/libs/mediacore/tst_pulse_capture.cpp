// test-labels: tsan
// A microphone's blocks as the sound capture stamps them, on a private sound
// server whose pipe microphone is fed on a known clock: no block is ever
// stamped before its first sample was captured, also while the reader is
// held up now and then (as on a busy machine: the sound server's answers
// then wait to be read), and the stamps' lower edge lies where the samples
// were captured, so that the sound is laid right from its first block;
// none is stamped before the one before it, whatever came between.
#include "libs/mediacore/CaptureSource.h"

#include "ChildProcess.h"
#include "PipeVoice.h"
#include "PulseFixture.h"
#include "SoundContent.h"
#include "StampLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace mediacore;
using testsupport::waitFor;

namespace {

constexpr int kRate = 48000;

// What a capture of a microphone brings, block by block, at the rate the
// sound is heard at: each block's stamp, when it came and how much of it is
// the pitch listened for, and the last half second read.
struct Listener {
    static constexpr int kRate = testsupport::HeardSound::kRate;
    struct Block {
        int64_t stampMs;
        int64_t arrivalMs;
        double share;  // of the pitch listened for
    };
    explicit Listener(int hz) : hz(hz) {}

    static int64_t steadyMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    AudioSink sink()
    {
        return [this](int16_t* samples, int frames, int, int, int64_t captureMs) {
            const double share = testsupport::blockShareAt(samples, size_t(frames), kRate, hz);
            std::lock_guard<std::mutex> guard(lock);
            blocks.push_back({captureMs, steadyMs(), share});
            recent.insert(recent.end(), samples, samples + frames);
            if (recent.size() > size_t(kRate / 2))
                recent.erase(recent.begin(), recent.end() - kRate / 2);
        };
    }
    // Waits until the last half second read is mostly the pitch heardHz.
    bool hears(int heardHz)
    {
        return waitFor(
            [&] {
                testsupport::HeardSound heard;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    heard.samples = recent;
                }
                return heard.samples.size() == size_t(kRate / 2) && heard.shareAt(heardHz) > 0.5;
            },
            std::chrono::seconds(30));
    }
    // Forgets the last half second; the blocks that came so far.
    size_t forget()
    {
        std::lock_guard<std::mutex> guard(lock);
        recent.clear();
        return blocks.size();
    }

    const int hz;
    std::mutex lock;
    std::vector<int16_t> recent;  // guarded by lock
    std::vector<Block> blocks;    // guarded by lock
};

}  // namespace

TEST(PulseCapture, ABlockIsNeverStampedBeforeItWasCapturedAndTheEdgeLiesWhereItWas)
{
    START_PULSE(pulse);
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        int blockMs;       // the device's blocks
        int holdEvery;     // every so many blocks the reader is held up ...
        int holdMs;        // ... this long (0: never)
    };
    for (const Case& c : {Case{"20 ms blocks, a reader held up", 20, 5, 40},
                          Case{"100 ms blocks, a reader held up", 100, 7, 60}, Case{"10 ms blocks", 10, 0, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string source = "veltora_stamped_" + std::to_string(c.blockMs) + "_" + std::to_string(c.holdMs);
        const std::string fifo = dir.path() + "/" + source + ".fifo";
        const std::string module = pulse.addPipeMicrophone(source, source, fifo);
        ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
        testsupport::StampLog log(c.holdEvery, c.holdMs);
        std::unique_ptr<CaptureSource> capture =
            makePulseCapture({"pulse", source, {{"fragment_size", "1920"}}}, kRate, 1, log.sink(), nullptr);
        ASSERT_TRUE(capture->start()) << capture->error();
        // The device captures from when it is recorded on (a sound server
        // resumes a device for its first reader): nothing waits in the pipe
        // from before. Its clock holds still while the machine holds up the
        // writer, as the samples enter the pipe no earlier.
        testsupport::VoicePace pace = testsupport::VoicePace::fixedBlocks(c.blockMs);
        pace.clockFollowsWrites = true;
        auto voice = std::make_unique<testsupport::PipeVoice>(fifo, 1000, 4096, pace);
        ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";
        // 5 s of the device's sound.
        EXPECT_TRUE(waitFor([&] { return log.count() >= 250; }, std::chrono::seconds(30)));
        capture->stop();
        const int64_t firstUs = voice->firstSampleUs();
        const std::vector<testsupport::StampLog::Stamp> stamps = log.stamps();
        std::vector<int64_t> capturedUs;  // each block's first sample's
        for (const testsupport::StampLog::Stamp& s : stamps)
            capturedUs.push_back(voice->capturedUs(s.first));
        voice.reset();
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + module);
        ASSERT_GT(firstUs, 0);

        // How much later than its first sample was captured each block is
        // stamped (ms; a stamp is whole ms, so down to -1 is on time).
        std::vector<double> late;
        double earliest = 0;
        size_t earliestAt = 0;
        for (size_t i = 0; i < stamps.size(); ++i) {
            const double capturedMs = double(capturedUs[i]) / 1000.0;
            late.push_back(double(stamps[i].captureMs) - capturedMs);
            if (late.back() < earliest) {
                earliest = late.back();
                earliestAt = i;
            }
        }
        ASSERT_FALSE(late.empty());
        EXPECT_GE(earliest, -1.5) << "block " << earliestAt << " of " << late.size() << " stamped " << -earliest
                                  << " ms before it was captured";
        // The edge a time line follows (a tenth of the blocks at or below
        // it), over the first second and over all of them.
        auto edge = [](std::vector<double> v) {
            std::nth_element(v.begin(), v.begin() + long(v.size() / 10), v.end());
            return v[v.size() / 10];
        };
        const size_t firstSecond = std::min(late.size(), size_t(1000 / 20));
        const double startEdge = edge(std::vector<double>(late.begin(), late.begin() + long(firstSecond)));
        const double allEdge = edge(late);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' build runs the capture's reader several times
        // slower: it reads, and so stamps, its blocks that much later.
        constexpr double kEdgeWithinMs = 10.0;
#else
        constexpr double kEdgeWithinMs = 5.0;
#endif
        EXPECT_LE(startEdge, kEdgeWithinMs) << "the first second's stamps lie late";
        EXPECT_LE(allEdge, kEdgeWithinMs) << "the stamps lie late";
        std::printf("%s: %zu blocks, the earliest stamp %.1f ms before its capture, the edge %.1f ms late over the"
                    " first second, %.1f ms over all, the latest %.1f ms\n",
                    c.name, late.size(), -earliest, startEdge, allEdge, *std::max_element(late.begin(), late.end()));
    }
}

TEST(PulseCapture, AMicrophoneUnpluggedAndPluggedBackIsReadAgainAndStampedInItsPlace)
{
    // A headset unplugged while it is read: the sound server moves the
    // capture to its default microphone, the built-in one. Plugged back, the
    // capture reads the headset again by itself, although the server does
    // not move it back (a reader that looks for a change of name finds none
    // when the headset came back before it looked). The server's accounts of
    // the stream while it brought nothing tell nothing of the sound after:
    // no block after the wait is stamped out of its place (a stamp too early
    // lays the sound after it as early, and a time line that trusts its
    // earliest stamps loses that much for good).
    constexpr int kHeadsetHz = 1500, kBuiltinHz = 1000;
    START_PULSE(pulse);
    testsupport::PulseFixture::HeadsetAndBuiltin mics = pulse.addHeadsetAndBuiltin(kBuiltinHz, 120);
    int voice = pulse.playTone(120, kHeadsetHz);
    ASSERT_FALSE(mics.headset.empty());
    ASSERT_GT(voice, 0);
    constexpr int kRate = Listener::kRate;
    constexpr int kBlockMs = 20;  // the fragment asked for below
    Listener listener(kHeadsetHz);
    auto& lock = listener.lock;
    auto& blocks = listener.blocks;
    const auto steadyMs = &Listener::steadyMs;
    const auto hears = [&](int hz) { return listener.hears(hz); };
    const auto forget = [&] { listener.forget(); };
    std::unique_ptr<CaptureSource> capture =
        makeDeviceAudioCapture({"pulse", testsupport::PulseFixture::kHeadsetSource,
                                {{"sample_rate", std::to_string(kRate)}, {"channels", "1"}, {"fragment_size", "320"}}},
                               kRate, 1, listener.sink(), nullptr);
    ASSERT_TRUE(capture->start()) << capture->error();
    EXPECT_TRUE(hears(kHeadsetHz)) << "the headset is not read";

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("unplugged and plugged back, round " + std::to_string(round + 1));
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + mics.headset);
        forget();
        EXPECT_TRUE(hears(kBuiltinHz)) << "the server's default microphone does not stand in";
        const int64_t pluggedMs = steadyMs();
        size_t from;
        {
            std::lock_guard<std::mutex> guard(lock);
            from = blocks.size();
        }
        mics.headset = pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset");
        ASSERT_FALSE(mics.headset.empty());
        forget();
        EXPECT_TRUE(hears(kHeadsetHz)) << "the headset plugged back is not read again";
        std::lock_guard<std::mutex> guard(lock);
        int early = 0;
        int64_t earliestMs = 0;
        for (size_t i = from; i < blocks.size(); ++i) {
            if (blocks[i].share > 0.8 && blocks[i].stampMs < pluggedMs) {
                ++early;
                earliestMs = std::max(earliestMs, pluggedMs - blocks[i].stampMs);
            }
        }
        EXPECT_EQ(0, early) << early << " blocks of the headset stamped before it was plugged back in, up to "
                            << earliestMs << " ms before";
        // The capture is moved back to the headset while the server brings
        // nothing: the blocks after that wait come without a break, each
        // stamped its length after the one before, give or take the
        // reader's hold-ups. A block stamped far before the next one was
        // stamped out of its place.
        ASSERT_LT(from + 1, blocks.size());
        size_t back = from + 1;  // the first block after the longest wait
        for (size_t i = from + 1; i < blocks.size(); ++i) {
            if (blocks[i].arrivalMs - blocks[i - 1].arrivalMs > blocks[back].arrivalMs - blocks[back - 1].arrivalMs)
                back = i;
        }
        for (size_t i = back + 1; i < std::min(blocks.size(), back + 25); ++i) {
            const int64_t step = blocks[i].stampMs - blocks[i - 1].stampMs;
            EXPECT_LE(step, kBlockMs + 150) << "block " << i - back << " after the headset came back";
        }
    }
    EXPECT_FALSE(capture->ended());
    capture->stop();
    testsupport::stopChild(voice, 1000);
    testsupport::stopChild(mics.builtinTone, 1000);
}

TEST(PulseCapture, TheSoundAServerHeldWhileItStoodStillIsStampedWhenItWasCaptured)
{
    // The sound server stops for 3 s while its microphone is read, and then
    // hands over at once all the microphone captured meanwhile. The first
    // piece after the wait has that sound behind it: were it stamped as it
    // comes (the server's last account of the stream is 3 s old), it would
    // lie 3 s after the pieces that follow it, and a time line takes such a
    // stamp for a stall: silence for the wait, then the sound held 3 s
    // late for good. Every block's stamp lies at or before where the blocks
    // after it, by their count of samples, say it was captured.
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    constexpr int kRate = testsupport::HeardSound::kRate;
    struct Block {
        int64_t first;    // the block's first sample, counted from the capture's first
        int64_t stampMs;  // its stamp
    };
    std::mutex lock;
    std::vector<Block> blocks;  // guarded by lock
    int64_t frames = 0;         // the capture's thread only
    auto sink = [&](int16_t*, int n, int, int, int64_t captureMs) {
        std::lock_guard<std::mutex> guard(lock);
        blocks.push_back({frames, captureMs});
        frames += n;
    };
    const auto count = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return blocks.size();
    };
    std::unique_ptr<CaptureSource> capture =
        makeDeviceAudioCapture({"pulse", testsupport::PulseFixture::kBuiltinSource,
                                {{"sample_rate", std::to_string(kRate)}, {"channels", "1"}, {"fragment_size", "320"}}},
                               kRate, 1, sink, nullptr);
    ASSERT_TRUE(capture->start()) << capture->error();
    ASSERT_TRUE(waitFor([&] { return count() >= 50; }, std::chrono::seconds(30))) << "the microphone is not read";
    size_t before;
    {
        testsupport::ServerFreeze freeze(pulse.pid(), 3000);
        ASSERT_TRUE(freeze.stopped());
        freeze.join();
        before = count();
    }
    // A second of sound after the wait, besides what it brings at once.
    ASSERT_TRUE(waitFor([&] { return count() >= before + 200; }, std::chrono::seconds(30)))
        << "the microphone is not read after the server went on";
    capture->stop();

    std::lock_guard<std::mutex> guard(lock);
    // How much later than a later block's stamp says each block is stamped.
    int64_t worstMs = 0;
    size_t worstAt = 0;
    int64_t earliestAfter = INT64_MAX;  // the earliest capture the blocks after i say i had, in µs
    for (size_t i = blocks.size(); i-- > 0;) {
        if (earliestAfter != INT64_MAX) {
            const int64_t lateMs = blocks[i].stampMs - earliestAfter / 1000;
            if (lateMs > worstMs) {
                worstMs = lateMs;
                worstAt = i;
            }
        }
        earliestAfter = std::min(earliestAfter, blocks[i].stampMs * 1000);
        // The blocks before this one lie their length earlier still.
        if (i > 0)
            earliestAfter -= (blocks[i].first - blocks[i - 1].first) * 1000000 / kRate;
    }
    EXPECT_LT(worstMs, 500) << "block " << worstAt << " of " << blocks.size() << " (" << before
                            << " came before the wait) is stamped " << worstMs
                            << " ms after the blocks that follow it say it was captured";
    std::printf("the most a block was stamped after its place: %lld ms\n", static_cast<long long>(worstMs));
    testsupport::stopChild(builtinTone, 1000);
}

TEST(PulseCapture, AMicrophoneIsReadAgainWhenTheSoundServerComesBack)
{
    // The sound server ends while its microphone is read (a desktop's sound
    // server restarted): the capture counts as ended. The server comes back
    // with the same microphone: the same capture reads it again, without
    // being opened anew, no longer counts as ended, and its blocks are
    // stamped after the server came back, one after the other.
    constexpr int kBeforeHz = 1500, kAfterHz = 1000;
    START_PULSE(pulse);
    ASSERT_FALSE(pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset").empty());
    int voice = pulse.playTone(120, kBeforeHz);
    ASSERT_GT(voice, 0);
    constexpr int kRate = Listener::kRate;
    constexpr int kBlockMs = 20;  // the fragment asked for below
    Listener listener(kAfterHz);
    std::mutex logLock;
    std::vector<std::string> log;  // guarded by logLock
    std::unique_ptr<CaptureSource> capture = makeDeviceAudioCapture(
        {"pulse", testsupport::PulseFixture::kHeadsetSource,
         {{"sample_rate", std::to_string(kRate)}, {"channels", "1"}, {"fragment_size", std::to_string(kRate / 50 * 2)}}},
        kRate, 1, listener.sink(), [&](const std::string& line) {
            std::lock_guard<std::mutex> guard(logLock);
            log.push_back(line);
        });
    ASSERT_TRUE(capture->start()) << capture->error();
    ASSERT_TRUE(listener.hears(kBeforeHz)) << "the microphone is not read";

    pulse.stop();
    testsupport::stopChild(voice, 1000);
    EXPECT_TRUE(waitFor([&] { return capture->ended(); })) << "a capture without its server does not count as ended";
    const int64_t startedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    const size_t from = listener.forget();
    ASSERT_TRUE(pulse.start()) << pulse.error();
    ASSERT_FALSE(pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset").empty());
    voice = pulse.playTone(120, kAfterHz);
    ASSERT_GT(voice, 0);
    EXPECT_TRUE(listener.hears(kAfterHz)) << "the microphone is not read again";
    EXPECT_FALSE(capture->ended());
    {
        std::lock_guard<std::mutex> guard(logLock);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [](const std::string& l) { return l.find("sound server came back") != l.npos; }));
    }
    // Ten blocks after the first of the sound after.
    size_t first = 0;
    std::vector<Listener::Block>& blocks = listener.blocks;
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(listener.lock);
        for (first = from; first < blocks.size() && blocks[first].share <= 0.8; ++first) {
        }
        return first + 10 < blocks.size();
    }));
    std::lock_guard<std::mutex> guard(listener.lock);
    // A block's first samples may be the silence that stands for the time
    // the server was away.
    EXPECT_GE(blocks[first].stampMs, startedMs - kBlockMs) << "the sound after is stamped before the server was back";
    // One after the other, give or take the reader's hold-ups.
    for (size_t i = first + 1; i < blocks.size(); ++i) {
        const int64_t step = blocks[i].stampMs - blocks[i - 1].stampMs;
        EXPECT_GE(step, 0) << "block " << i - first << " after the return";
        EXPECT_LE(step, kBlockMs + 150) << "block " << i - first << " after the return";
    }
    capture->stop();
    testsupport::stopChild(voice, 1000);
}

TEST(PulseCapture, EveryBlockIsStampedAtOrAfterTheOneBeforeIt)
{
    // Whatever happens to a microphone while it is read, its blocks come
    // stamped in their order: a block stamped before the one handed on
    // before it goes back on a time line, and a recording cut at a time
    // keeps it after having let the one before go. Each case reads for a
    // while, is disturbed, and reads on; the reader is held up now and then
    // as a busy machine holds it (a block read late is stamped late, and
    // the next ones, read in time, tell an earlier time of their own), and
    // the first blocks after the start and after each disturbance are
    // stamped from a hold, as a burst's are.
    enum class What { Nothing, Move, ServerStill, DeviceStill, ServerGone };
    struct Case {
        const char* name;
        What what;
    };
    constexpr int kRate = 48000;
    constexpr int kBlockMs = 20;  // the fragment asked for below
    constexpr size_t kBlocksARound = 100;
    for (const Case& c : {Case{"the first blocks", What::Nothing}, Case{"moved off the microphone and back", What::Move},
                          Case{"a sound server that stood still", What::ServerStill},
                          Case{"a device that stood still and then handed over what it held", What::DeviceStill},
                          Case{"the sound server gone and back", What::ServerGone}}) {
        SCOPED_TRACE(c.name);
        START_PULSE(pulse);
        testsupport::PulseFixture::HeadsetAndBuiltin mics = pulse.addHeadsetAndBuiltin(1000, 60);
        ASSERT_FALSE(mics.headset.empty());
        ASSERT_GT(mics.builtinTone, 0);
        int voice = pulse.playTone(60, 1500);
        ASSERT_GT(voice, 0);
        // The device that stands still is a pipe microphone whose writer
        // holds its sound back now and then.
        testsupport::TempDir dir;
        std::string source = testsupport::PulseFixture::kHeadsetSource;
        const std::string fifo = dir.path() + "/still.fifo";
        if (c.what == What::DeviceStill) {
            source = "veltora_still";
            ASSERT_FALSE(pulse.addPipeMicrophone(source, "Still", fifo).empty());
        }

        testsupport::StampLog log(7, 50);
        const auto count = [&] { return log.count(); };
        const auto readOn = [&] {
            const size_t from = count();
            return waitFor([&] { return count() >= from + kBlocksARound; }, std::chrono::seconds(30));
        };
        std::unique_ptr<CaptureSource> capture = makePulseCapture(
            {"pulse", source, {{"fragment_size", std::to_string(kRate / 1000 * kBlockMs * 2)}}}, kRate, 1, log.sink(), nullptr);
        ASSERT_TRUE(capture->start()) << capture->error();
        std::unique_ptr<testsupport::PipeVoice> still;
        if (c.what == What::DeviceStill) {
            testsupport::VoicePace pace = testsupport::VoicePace::fixedBlocks(10);
            pace.hiccupEveryMs = 700;
            pace.hiccupMs = 400;
            still = std::make_unique<testsupport::PipeVoice>(fifo, 1000, 4096, pace);
            ASSERT_TRUE(still->ok()) << "the pipe cannot be written";
        }
        ASSERT_TRUE(readOn()) << "the microphone is not read";
        const size_t disturbedAt = count();
        switch (c.what) {
        case What::Nothing:
            break;
        case What::Move:
            testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + mics.headset);
            EXPECT_TRUE(readOn()) << "the server's default microphone is not read";
            mics.headset = pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset");
            ASSERT_FALSE(mics.headset.empty());
            break;
        case What::ServerStill: {
            testsupport::ServerFreeze freeze(pulse.pid(), 1500);
            ASSERT_TRUE(freeze.stopped());
            freeze.join();
            break;
        }
        case What::DeviceStill:
            EXPECT_TRUE(waitFor([&] { return still->hiccups() >= 3; }, std::chrono::seconds(30)))
                << "the device does not stand still";
            break;
        case What::ServerGone:
            pulse.stop();
            testsupport::stopChild(voice, 1000);
            testsupport::stopChild(mics.builtinTone, 1000);
            EXPECT_TRUE(waitFor([&] { return capture->ended(); })) << "the capture does not tell its server went";
            ASSERT_TRUE(pulse.start()) << pulse.error();
            ASSERT_FALSE(pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset").empty());
            voice = pulse.playTone(60, 1500);
            ASSERT_GT(voice, 0);
            EXPECT_TRUE(waitFor([&] { return !capture->ended(); })) << "the microphone is not read again";
            break;
        }
        EXPECT_TRUE(readOn()) << "the microphone is not read after";
        capture->stop();
        still.reset();
        testsupport::stopChild(voice, 1000);
        testsupport::stopChild(mics.builtinTone, 1000);

        const std::vector<testsupport::StampLog::Stamp> stamps = log.stamps();
        int back = 0;
        int64_t furthestMs = 0;
        size_t furthestAt = 0;
        // Blocks stamped before the one before them ended: a stamp that
        // came late, and those after it coming back to their time (told
        // only: a late stamp is no fault, and drags no later one with it).
        int overlapping = 0;
        for (size_t i = 1; i < stamps.size(); ++i) {
            const int64_t stepMs = stamps[i].captureMs - stamps[i - 1].captureMs;
            if (stepMs < 0) {
                ++back;
                if (-stepMs > furthestMs) {
                    furthestMs = -stepMs;
                    furthestAt = i;
                }
            }
            if (stepMs * kRate < (stamps[i].first - stamps[i - 1].first) * 1000 - kRate)
                ++overlapping;
        }
        EXPECT_EQ(0, back) << back << " of " << stamps.size() << " blocks stamped before the one before them, up to "
                           << furthestMs << " ms, block " << furthestAt << " (" << disturbedAt
                           << " came before the disturbance)";
        std::printf("%s: %zu blocks, %d of them begun before the one before ended\n", c.name, stamps.size(),
                    overlapping);
    }
}
