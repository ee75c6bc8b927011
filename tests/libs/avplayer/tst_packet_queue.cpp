// test-labels: tsan
// The demux-to-decode packet queue: order, backlog behind the newest
// packet, waking a waiting consumer, and every packet freed.
#include "libs/avplayer/PacketQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using avplayer::PacketPtr;
using avplayer::PacketQueue;

namespace {

PacketPtr packetAt(int64_t dts, int den = 1000, int stream = 0)
{
    PacketPtr p = avplayer::makePacket();
    p->dts = dts;
    p->time_base = AVRational{1, den};
    p->stream_index = stream;
    return p;
}

}  // namespace

TEST(PacketQueue, OldestFirstWithItsDistanceToTheNewest)
{
    PacketQueue q;
    q.push(packetAt(1000));
    q.push(packetAt(1500));
    q.push(packetAt(AV_NOPTS_VALUE));  // unknown time: the newest time is unknown too
    q.push(packetAt(4000));
    double backlog = -1;
    PacketPtr p = q.pop(0, &backlog);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->dts, 1000);
    EXPECT_DOUBLE_EQ(backlog, 3.0);
    p = q.pop(0, &backlog);
    EXPECT_EQ(p->dts, 1500);
    EXPECT_DOUBLE_EQ(backlog, 2.5);
    p = q.pop(0, &backlog);
    EXPECT_DOUBLE_EQ(backlog, 0.0);  // its own time is unknown
    EXPECT_EQ(q.size(), 1u);
    q.clear();
    EXPECT_EQ(q.size(), 0u);
    EXPECT_FALSE(q.pop(0, &backlog));
    EXPECT_DOUBLE_EQ(backlog, 0.0);
    EXPECT_DOUBLE_EQ(PacketQueue::seconds(packetAt(AV_NOPTS_VALUE).get()), -1.0);
}

TEST(PacketQueue, TimeStampJumpsAndStreamOffsetsNeverLookLikeABacklog)
{
    // Two seconds of 25 fps video queued, with its time stamps jumping
    // forward 30 s, then back 20 s; the sound's clock runs 1000 s apart.
    PacketQueue q;
    int64_t video = 0;
    for (int i = 0; i < 50; ++i) {
        if (i == 15)
            video += 30000;
        if (i == 35)
            video -= 20000;
        q.push(packetAt(video, 1000, 0));
        q.push(packetAt(1000000 + i * 40, 1000, 1));
        video += 40;
    }
    double most = 0;
    for (int i = 0; i < 100; ++i) {
        double backlog = -1;
        ASSERT_TRUE(q.pop(0, &backlog));
        EXPECT_GE(backlog, 0.0) << i;
        most = std::max(most, backlog);
    }
    EXPECT_NEAR(most, 49 * 0.04, 0.05);  // the queue really holds two seconds, no more
}

TEST(PacketQueue, AGapInOneStreamWhileTheOtherGoesOnIsNoJump)
{
    // Ten seconds of sound (50 packets a second) and pictures (25 a
    // second) queued by one producer, each kind in its own queue. Pictures
    // that stop from 3 s to 9 s while the sound goes on (a camera turned
    // off and on) keep their times: the oldest picture is 10 s behind the
    // newest. Time stamps that jump 30 s in both at 5 s are left out.
    struct Case {
        const char* what;
        bool pictureGap;
        bool jump;
        double oldestPictureBacklog;
    };
    const Case cases[] = {
        {"pictures from 0 s to 3 s and from 9 s on", true, false, 9.96},
        {"both jump 30 s at 5 s", false, true, 9.96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacketQueue video;
        PacketQueue audio;
        video.setCompanion(&audio);
        audio.setCompanion(&video);
        for (int ms = 0; ms < 10000; ms += 20) {
            const int64_t stamp = ms + (c.jump && ms >= 5000 ? 30000 : 0);
            audio.push(packetAt(stamp, 1000, 1));
            if (ms % 40 == 0 && !(c.pictureGap && ms >= 3000 && ms < 9000))
                video.push(packetAt(stamp, 1000, 0));
        }
        double backlog = -1;
        ASSERT_TRUE(video.pop(0, &backlog));
        EXPECT_NEAR(backlog, c.oldestPictureBacklog, 0.05);
        ASSERT_TRUE(audio.pop(0, &backlog));
        EXPECT_NEAR(backlog, 9.98, 0.05);
    }
}

TEST(PacketQueue, ProducerAndConsumerOnTwoThreads)
{
    PacketQueue q;
    constexpr int kCount = 5000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            q.push(packetAt(i));
    });
    int expected = 0;
    while (expected < kCount) {
        PacketPtr p = q.pop(1000);
        ASSERT_TRUE(p) << "no packet after " << expected;
        EXPECT_EQ(p->dts, expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(q.size(), 0u);
}

TEST(PacketQueue, WakeReleasesAWaitingConsumer)
{
    PacketQueue q;
    std::atomic<bool> returned{false};
    std::thread consumer([&] {
        PacketPtr p = q.pop(60000);
        EXPECT_FALSE(p);
        returned = true;
    });
    while (!returned) {
        q.wake();
        std::this_thread::yield();
    }
    consumer.join();
}

TEST(PacketQueue, AMarkerComesInItsPlaceAndTheStreamAfterItStartsANewTimeLine)
{
    // A stream ends at 30 s; the next publish starts again at 0 s.
    PacketQueue q;
    for (int64_t t = 28000; t <= 30000; t += 1000)
        q.push(packetAt(t));
    q.pushMarker(PacketQueue::Marker::End);
    q.push(packetAt(0));
    q.push(packetAt(1000));
    EXPECT_DOUBLE_EQ(q.span(), 4.0);  // 2 s before the end, one step, 1 s after
    // A consumer that takes no markers stops at it.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(q.pop(0));
    EXPECT_FALSE(q.pop(0));
    EXPECT_EQ(q.size(), 3u);
    PacketQueue::Marker marker = PacketQueue::Marker::None;
    EXPECT_FALSE(q.pop(0, nullptr, &marker));
    EXPECT_EQ(marker, PacketQueue::Marker::End);
    double backlog = -1;
    PacketPtr p = q.pop(0, &backlog, &marker);
    ASSERT_TRUE(p);
    EXPECT_EQ(marker, PacketQueue::Marker::None);
    EXPECT_EQ(p->dts, 0);
    EXPECT_DOUBLE_EQ(backlog, 1.0);  // not 31 s behind the old stream's end
    EXPECT_DOUBLE_EQ(q.span(), 0.0);
}

// A skip to the live edge drops the oldest packets until what is left spans
// what it keeps, and tells the stream time dropped; it never passes a marker
// (what came before a stream's end is played out).
TEST(PacketQueue, ASkipDropsTheOldestUntilWhatIsLeftSpansWhatItKeeps)
{
    const struct {
        const char* name;
        int markerAfterMs;  // -1: none
        double keep;
        double dropped;
        int64_t first;  // the packet now at the front
    } cases[] = {
        {"a backlog of 9.9 s, 3 kept", -1, 3.0, 6.9, 6900},
        {"nothing beyond what is kept", -1, 10.0, 0.0, 0},
        {"a marker after 2 s", 2000, 3.0, 2.0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketQueue q;
        for (int64_t ms = 0; ms < 10000; ms += 100) {
            q.push(packetAt(ms));
            if (ms == c.markerAfterMs)
                q.pushMarker(PacketQueue::Marker::End);
        }
        EXPECT_NEAR(q.skip(c.keep), c.dropped, 1e-9);
        PacketQueue::Marker marker = PacketQueue::Marker::None;
        PacketPtr p = q.pop(0, nullptr, &marker);
        if (c.first >= 0) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->dts, c.first);
        } else {
            EXPECT_FALSE(p);
            EXPECT_EQ(marker, PacketQueue::Marker::End);
        }
    }
}
