// test-labels: tsan
// A sound input read through the device library (not the sound server),
// here a pipe fed on a known clock: its blocks come stamped in their order
// and never before they were captured, whatever their size (the input's own
// rate made the wanted one: small, large, or blocks a sample longer or
// shorter by turns), also while the reader is held up now and then, so that
// blocks wait to be read and come one after the other.
#include "libs/mediacore/CaptureSource.h"

#include "ChildProcess.h"
#include "PipeVoice.h"
#include "StampLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace mediacore;

namespace {

constexpr int kRate = 48000;  // the rate the capture is asked for

}  // namespace

TEST(DeviceCapture, EveryBlockIsStampedAtOrAfterTheOneBeforeItAndNotBeforeItWasCaptured)
{
    struct Case {
        const char* name;
        int inputRate;
        std::vector<int> writesMs;  // how the device writes its sound, over and over
        int holdEvery;              // every so many blocks the reader is held up ...
        int holdMs;                 // ... this long
    };
    const std::vector<Case> cases = {
        {"small blocks (96 kHz made 48 kHz)", 96000, {5, 30}, 9, 40},
        {"large blocks (8 kHz made 48 kHz)", 8000, {50}, 3, 150},
        {"blocks of varying size (44.1 kHz made 48 kHz)", 44100, {10, 100, 3, 40}, 5, 70},
        {"blocks of the device's own size and rate", 48000, {20}, 6, 60},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = dir.path() + "/mic" + std::to_string(c.inputRate) + ".fifo";
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        // Held open for reading until the capture reads it, so that the
        // device can start writing first.
        const int keepOpen = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(keepOpen, 0);
        testsupport::VoicePace pace;
        pace.rate = c.inputRate;
        pace.blocksMs = c.writesMs;
        auto voice = std::make_unique<testsupport::PipeVoice>(fifo, 440, 4096, pace);
        ASSERT_TRUE(voice->ok()) << "the pipe cannot be written";

        testsupport::StampLog log(c.holdEvery, c.holdMs);
        std::unique_ptr<CaptureSource> capture = makeDeviceAudioCapture(
            {"s16le", fifo, {{"sample_rate", std::to_string(c.inputRate)}, {"ch_layout", "mono"}}}, kRate, 1,
            log.sink(), nullptr);
        ASSERT_TRUE(capture->start()) << capture->error();
        close(keepOpen);
        // 3 s of sound.
        EXPECT_TRUE(testsupport::waitFor([&] { return log.lastFirst() >= 3 * kRate; }, std::chrono::seconds(30)))
            << "the input is not read";
        capture->stop();
        const std::vector<testsupport::StampLog::Stamp> blocks = log.stamps();
        std::vector<int64_t> capturedUs;  // each block's first sample's
        for (const testsupport::StampLog::Stamp& b : blocks)
            capturedUs.push_back(voice->capturedUs(b.first * c.inputRate / kRate));
        voice.reset();
        unlink(fifo.c_str());

        ASSERT_GT(blocks.size(), 1u);
        int back = 0, early = 0;
        int64_t furthestBackMs = 0;
        double earliestMs = 0;
        size_t backAt = 0, earlyAt = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // A stamp is whole ms: down to -1 is on time.
            const double lateMs = double(blocks[i].captureMs) - double(capturedUs[i]) / 1000.0;
            if (lateMs < -1.5) {
                ++early;
                if (lateMs < earliestMs) {
                    earliestMs = lateMs;
                    earlyAt = i;
                }
            }
            if (i == 0)
                continue;
            const int64_t stepMs = blocks[i].captureMs - blocks[i - 1].captureMs;
            if (stepMs < 0) {
                ++back;
                if (-stepMs > furthestBackMs) {
                    furthestBackMs = -stepMs;
                    backAt = i;
                }
            }
        }
        EXPECT_EQ(0, back) << back << " of " << blocks.size() << " blocks stamped before the one before them, up to "
                           << furthestBackMs << " ms, block " << backAt;
        EXPECT_EQ(0, early) << early << " of " << blocks.size() << " blocks stamped before they were captured, up to "
                            << -earliestMs << " ms, block " << earlyAt;
        int64_t fewest = INT64_MAX, most = 0;
        for (size_t i = 1; i < blocks.size(); ++i) {
            fewest = std::min(fewest, blocks[i].first - blocks[i - 1].first);
            most = std::max(most, blocks[i].first - blocks[i - 1].first);
        }
        std::printf("%s: %zu blocks of %lld to %lld frames\n", c.name, blocks.size(), static_cast<long long>(fewest),
                    static_cast<long long>(most));
    }
}
