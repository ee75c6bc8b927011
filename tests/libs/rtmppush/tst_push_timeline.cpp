// The pushed sound's time line on a microphone that hiccups: every 8 s it
// holds back 1.5 s and then delivers it at once, each block stamped as it
// arrives (the worst the sound server's stamps can be), its clock 300 ppm
// slow. The sound the push hands to its encoder follows on piece by piece,
// with no silence put in and none of the device's sound lost.
#include "libs/rtmppush/RtmpPushSession.h"

#include "libs/mediacore/TimedAudioQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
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

// Where the pushed sound lies from its first piece on, when the device's
// stamps are not all right: its first blocks waited in the device and are
// stamped late (those after them tell their time), or one piece is stamped
// early (the server overstated its latency once), or a busy machine handed
// the first block on late, stamped as new, and the device then held its
// sound back for half a second and brought it all at once, the first few
// of it stamped as new too. The sound is laid where
// the device's clock puts it from the first piece handed on: within 2 ms at
// first, within 5 ms while the drift's follower takes up the device's
// 300 ppm.
TEST(PushTimeline, TheSoundLiesOnTheDevicesClockFromTheFirstPiece)
{
    constexpr int kRate = 48000;
    constexpr int kBlock = 960;  // 20 ms
    constexpr double kDeviceRate = kRate * (1 - 300e-6);
    constexpr int64_t kSeconds = 12;
    struct Case {
        const char* name;
        int64_t firstBlocks;  // how many blocks at the start are stamped late...
        int64_t lateMs;       // ...by this much
        int64_t earlyAt;      // the block (and the next one) stamped early, or -1
        int64_t earlyMs;
        int64_t quietMs = 0;  // after the first block, the device delivers nothing this long...
        int64_t newStamps = 0;  // ...and stamps the first blocks it then brings as new
    };
    for (const Case& c : {Case{"the first blocks stamped late", 25, 70, -1, 0},
                          Case{"one piece stamped early", 0, 0, 100, 150},
                          Case{"both", 10, 40, 150, 180},
                          Case{"the first block handed on late, then a quiet", 1, 115, -1, 0, 510, 3}}) {
        SCOPED_TRACE(c.name);
        TimedAudioStream stream(kRate, 1, RtmpPushSession::kMicrophoneStallMs);
        std::vector<int16_t> block(kBlock);
        int64_t firstStart = TimedAudioQueue::kUnknown, worst = 0, worstAt = 0, handedEnd = TimedAudioQueue::kUnknown;
        int64_t b = 0, firstArrival = 0;
        for (int64_t n = 0; n + kBlock <= int64_t(kSeconds * kDeviceRate); n += kBlock, ++b) {
            // When its first sample was captured, on the system's clock (samples at kRate).
            const int64_t truth = int64_t(std::llround(n * kRate / kDeviceRate));
            int64_t stamp = truth;
            if (b < c.firstBlocks)
                stamp += c.lateMs * kRate / 1000;
            if (b == c.earlyAt || b == c.earlyAt + 1)
                stamp -= c.earlyMs * kRate / 1000;
            int64_t arrival = std::max(truth, stamp) + kBlock + kRate / 1000;
            if (b == 0)
                firstArrival = arrival;
            else if (arrival < firstArrival + c.quietMs * kRate / 1000) {
                arrival = firstArrival + c.quietMs * kRate / 1000;
                if (b <= c.newStamps)
                    stamp = arrival - kBlock;
            }
            for (int i = 0; i < kBlock; ++i)
                block[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * 1000 * double(n + i) / kRate));
            stream.push(block.data(), kBlock, 1, kRate, arrival, stamp, [&](const int16_t*, int frames, int64_t start) {
                if (firstStart == TimedAudioQueue::kUnknown)
                    firstStart = start;
                handedEnd = start + frames;
            });
            if (handedEnd == TimedAudioQueue::kUnknown)
                continue;
            // What was handed on ends where the device's clock puts the end of what it delivered.
            const int64_t off = handedEnd - int64_t(std::llround((n + kBlock) * kRate / kDeviceRate));
            if (std::llabs(off) > std::llabs(worst)) {
                worst = off;
                worstAt = truth;
            }
        }
        ASSERT_NE(TimedAudioQueue::kUnknown, firstStart) << "nothing handed on";
        EXPECT_NEAR(0, double(firstStart), kRate / 500.0) << "the first piece begins " << firstStart * 1000 / kRate
                                                           << " ms off the device's clock";
        EXPECT_LE(std::llabs(worst), kRate / 200) << "the sound lay " << worst * 1000.0 / kRate << " ms off at "
                                                  << worstAt * 1000.0 / kRate << " ms";
    }
}

// A microphone that loses sound: the server moved its capture to another
// device while it was unplugged, and back when it came again, and nothing
// came meanwhile; the blocks before and after are stamped right. Once the
// device has shown over a whole follow window that it does not make the
// quiet up, what is handed on goes on at its stamps, silence for what was
// lost, so the pushed sound is no further behind than before; the pieces
// handed on still follow one another.
TEST(PushTimeline, AMicrophoneThatLostSoundGoesOnAtItsStamps)
{
    constexpr int kRate = 48000;
    constexpr int kBlock = 960;  // 20 ms
    struct Case {
        int64_t lostAtS;  // how long the microphone had been pushed
        int lostMs;
    };
    for (const Case c : {Case{4, 300}, Case{4, 800}, Case{4, 1800}, Case{4, 2900}, Case{16, 450}, Case{40, 450},
                         Case{16, 250}}) {
        const int64_t kLostAt = c.lostAtS * kRate, kSeconds = c.lostAtS + 8;
        const int lostMs = c.lostMs;
        SCOPED_TRACE(std::to_string(lostMs) + " ms lost after " + std::to_string(c.lostAtS) + " s");
        TimedAudioStream stream(kRate, 1, RtmpPushSession::kMicrophoneStallMs);
        std::vector<int16_t> block(kBlock, 8000);
        int64_t handedEnd = TimedAudioQueue::kUnknown, handed = 0, lastTruthEnd = 0;
        int steps = 0;
        for (int64_t truth = 0; truth + kBlock <= kSeconds * kRate; truth += kBlock) {
            if (truth >= kLostAt && truth < kLostAt + lostMs * kRate / 1000)
                continue;  // captured by nobody
            const int64_t arrival = truth + kBlock + kRate / 1000;
            stream.push(block.data(), kBlock, 1, kRate, arrival, truth, [&](const int16_t*, int frames, int64_t start) {
                if (handedEnd != TimedAudioQueue::kUnknown && start != handedEnd)
                    ++steps;
                handedEnd = start + frames;
                handed += frames;
            });
            lastTruthEnd = truth + kBlock;
        }
        EXPECT_EQ(0, steps) << "the pieces handed on do not follow one another";
        ASSERT_NE(TimedAudioQueue::kUnknown, handedEnd) << "nothing handed on";
        EXPECT_NEAR(double(lastTruthEnd), double(handedEnd), kRate / 500.0)
            << "the sound handed on ends " << (lastTruthEnd - handedEnd) * 1000.0 / kRate
            << " ms before where the clock says";
    }
}

// Another microphone takes over: its sound is laid by its own stamps on a
// time line of its own while the one pushed goes on, and once it has shown
// where it lies it goes on from where the pushed sound had got to: what it
// captured before that point is not handed on after it (a microphone whose
// first blocks bring what it held before), and what it did not capture
// since is silence, so the sound handed on ends where the clock says.
TEST(PushTimeline, AMicrophoneThatTakesOverGoesOnAtItsOwnTime)
{
    constexpr int kRate = 48000;
    constexpr int kBlock = 960;  // 20 ms
    constexpr int64_t kSwitchAt = 4 * kRate, kSeconds = 10;
    struct Case {
        const char* name;
        int64_t firstMs;  // where the new one's first block lies against the switch
    };
    for (const Case& c : {Case{"it brings 600 ms it held before", -600}, Case{"the same time", 0},
                          Case{"it begins 250 ms after", 250}}) {
        SCOPED_TRACE(c.name);
        TimedAudioStream before(kRate, 1, RtmpPushSession::kMicrophoneStallMs);
        std::unique_ptr<TimedAudioStream> next;
        bool tookOver = false;
        std::vector<int16_t> old(kBlock, 4000), fresh(kBlock, -4000);
        int64_t handedEnd = TimedAudioQueue::kUnknown, handed = 0, lastTruthEnd = 0, oldAfterSwitch = 0;
        int steps = 0;
        const TimedAudioStream::Sink nowhere = [](const int16_t*, int, int64_t) {};
        const TimedAudioStream::Sink sink = [&](const int16_t* s, int frames, int64_t start) {
            if (handedEnd != TimedAudioQueue::kUnknown && start != handedEnd)
                ++steps;
            handedEnd = start + frames;
            handed += frames;
            for (int i = 0; i < frames; ++i)
                oldAfterSwitch += tookOver && s[i] > 2000;
        };
        const int64_t firstNew = kSwitchAt + c.firstMs * kRate / 1000;
        for (int64_t truth = 0; truth + kBlock <= kSeconds * kRate; truth += kBlock) {
            const int64_t arrival = truth + kBlock + kRate / 1000;
            // The new one is opened at the switch: the sound it held comes at once.
            const int64_t newArrival = std::max(arrival, kSwitchAt + kBlock);
            if (!tookOver)
                before.push(old.data(), kBlock, 1, kRate, arrival, truth, sink);
            if (truth >= firstNew) {
                if (!next)
                    next = std::make_unique<TimedAudioStream>(kRate, 1, RtmpPushSession::kMicrophoneStallMs, true);
                next->push(fresh.data(), kBlock, 1, kRate, tookOver ? arrival : newArrival, truth,
                           tookOver ? sink : nowhere);
                if (!tookOver && next->settled()) {
                    next->continueFrom(before);
                    tookOver = true;
                }
            }
            lastTruthEnd = truth + kBlock;
        }
        ASSERT_TRUE(tookOver) << "the new microphone never took over";
        EXPECT_EQ(0, steps) << "the pieces handed on do not follow one another";
        EXPECT_EQ(0, oldAfterSwitch) << "the old microphone is heard after the new one took over";
        EXPECT_NEAR(double(lastTruthEnd), double(handedEnd), kRate / 500.0)
            << "the sound handed on ends " << (lastTruthEnd - handedEnd) * 1000.0 / kRate
            << " ms before where the clock says";
        EXPECT_NEAR(double(lastTruthEnd), double(handed), kRate / 500.0)
            << "the sound handed on lasts " << (handed - lastTruthEnd) * 1000.0 / kRate
            << " ms more than the time it was pushed";
    }
}
