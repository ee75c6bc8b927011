// test-labels: e2e
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// A microphone is recorded whole whatever blocks its device delivers: 10 ms
// and 50 ms (a pipe source the test feeds at its own pace, in its own
// blocks) and 2 s (a sine the sound server makes, delivered every 2 s). On a
// continuous tone, under 1 % of the recording is silent and the recorded
// tone is within 3 dB of what the device delivered. Sound comes from a
// private PulseAudio server.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "SoundContent.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

}  // namespace

TEST(EngineBlocks, AMicrophoneIsRecordedWholeWhateverBlocksItDelivers)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    testsupport::TempDir dir;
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
        std::unique_ptr<PipeTone> feeder;
        if (c.blockMs) {
            feeder = std::make_unique<PipeTone>(fifo, c.blockMs, kAmplitude, kHz);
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
    unsetenv("PULSE_SERVER");
}
