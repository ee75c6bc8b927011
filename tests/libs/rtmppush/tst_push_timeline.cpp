// The pushed sound's time line on a microphone that hiccups: every 8 s it
// holds back 1.5 s and then delivers it at once, each block stamped as it
// arrives (the worst the sound server's stamps can be), its clock 300 ppm
// slow. The sound the push hands to its encoder follows on piece by piece,
// with no silence put in and none of the device's sound lost.
#include "libs/rtmppush/RtmpPushSession.h"

#include "libs/mediacore/TimedAudioQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using mediacore::TimedAudioQueue;
using mediacore::TimedAudioStream;

TEST(PushTimeline, AHiccupingMicrophoneIsHandedOnWithoutSilenceOrLoss)
{
    constexpr int kRate = 48000;
    constexpr int kBlock = 960;  // 20 ms
    constexpr double kDeviceRate = kRate * (1 - 300e-6);
    constexpr int64_t kSeconds = 40, kHiccupEvery = 8 * kRate, kHiccup = kRate * 3 / 2;
    TimedAudioStream stream(kRate, 1, RtmpPushSession::kMicrophoneStallMs);
    std::vector<int16_t> block(kBlock);
    int64_t delivered = 0, handed = 0, next = TimedAudioQueue::kUnknown, longestSilence = 0, silence = 0;
    int steps = 0;
    for (int64_t n = 0; n + kBlock <= int64_t(kSeconds * kDeviceRate); n += kBlock) {
        // When the block's last sample was captured, in samples of the clock;
        // held back in a hiccup, it comes when the hiccup ends.
        int64_t arrival = int64_t(std::llround((n + kBlock) * kRate / kDeviceRate));
        const int64_t hiccup = arrival / kHiccupEvery * kHiccupEvery;
        if (hiccup > 0 && arrival - hiccup < kHiccup)
            arrival = hiccup + kHiccup;
        for (int i = 0; i < kBlock; ++i)
            block[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * 1000 * double(n + i) / kRate));
        delivered += kBlock;
        stream.push(block.data(), kBlock, 1, kRate, arrival, TimedAudioQueue::kUnknown,
                    [&](const int16_t* s, int frames, int64_t start) {
                        if (next != TimedAudioQueue::kUnknown && start != next)
                            ++steps;
                        next = start + frames;
                        handed += frames;
                        for (int i = 0; i < frames; ++i) {
                            // A 1000 Hz tone is near zero for a few samples at most.
                            silence = std::abs(s[i]) < 100 ? silence + 1 : 0;
                            longestSilence = std::max(longestSilence, silence);
                        }
                    });
    }
    const mediacore::TimedAudioStats stats = stream.stats();
    EXPECT_EQ(0, steps) << "the pieces handed on do not follow one another";
    EXPECT_EQ(0, stats.gaps) << "a hiccup was taken for a stall: " << stats.gapSamples * 1000 / kRate
                             << " ms of silence put in";
    EXPECT_LT(longestSilence, kRate / 1000) << "silence in the pushed sound: " << longestSilence << " samples";
    // All of it, within what the drift's follower stretches (at most 0.5 %).
    EXPECT_NEAR(double(delivered), double(handed), delivered * TimedAudioQueue::kMaxCorrection + kBlock);
}
