// The generated sound a push sends when it has no microphone (and the
// simulated students' voices, painted over it): a generator loses no
// sample, so a capture thread the machine held up catches up, and its
// blocks keep their places on the schedule. Laid on a time line as a push
// lays them, they leave no gap: a held-up thread is not a stalled source.
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/TimedAudioQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using mediacore::TimedAudioQueue;

TEST(GeneratedSilence, AThreadTheMachineHeldUpLeavesNoGapAndKeepsEachBlockInItsPlace)
{
    constexpr int kRate = 48000;
    constexpr int kBlocks = 40;
    constexpr int kHeldAt = 10;  // the block whose delivery the machine holds up
    TimedAudioQueue timeline(kRate, 5000, TimedAudioQueue::kStallMs);
    std::mutex lock;
    std::vector<int64_t> stamps;  // guarded by lock
    auto capture = mediacore::makeSilenceCapture(kRate, 1, [&](int16_t* samples, int frames, int channels, int rate,
                                                               int64_t captureMs) {
        size_t count;
        {
            std::lock_guard<std::mutex> hold(lock);
            stamps.push_back(captureMs);
            count = stamps.size();
        }
        if (count == kHeldAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // longer than a stall
        const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        timeline.push(samples, frames, channels, rate, TimedAudioQueue::samplesAt(now, kRate),
                      captureMs * kRate / 1000);
    });
    ASSERT_TRUE(capture->start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (stamps.size() >= kBlocks)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the generator delivers";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    capture->stop();

    const mediacore::TimedAudioStats stats = timeline.stats();
    EXPECT_EQ(0, stats.gaps) << "a gap of " << stats.gapSamples * 1000 / kRate << " ms in sound that lost nothing";
    std::lock_guard<std::mutex> hold(lock);
    for (size_t k = 1; k < stamps.size(); ++k)
        EXPECT_EQ(20, stamps[k] - stamps[k - 1]) << "block " << k << " is not 20 ms after the one before";
}
