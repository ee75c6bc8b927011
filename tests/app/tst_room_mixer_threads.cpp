// test-labels: tsan
// The room's remote-audio mix under its threads: two library threads hand
// over frames while the GUI thread resets the mix (leaving a room) and the
// broadcast window comes and goes.
#include "app/Room.h"
#include "app/BroadcastAudioLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

TEST(RoomMixerThreads, FramesResetsAndTheWindowMayMeetAtAnyTime)
{
    Room* room = Room::instance();
    std::atomic<int> blocks{0};
    std::atomic<bool> running{true};
    auto speaker = [&](const char* user) {
        std::vector<qint16> frame(960, 100);
        while (running.load())
            room->OnAudioDataBC(user, frame.data(), 16, 48000, 1, int(frame.size()), 0, 0);
    };
    std::thread a(speaker, "2001");
    std::thread b(speaker, "2002");
    for (int i = 0; i < 200; ++i) {
        BroadcastAudioLink::instance().SetMixAudio(
            [&](const QString&, const void* data, int, int, int, int frames, int, int) {
                if (data && frames == 960)
                    ++blocks;
            });
        room->ExitRoom();
        std::this_thread::yield();
        BroadcastAudioLink::instance().SetMixAudio(nullptr);
    }
    BroadcastAudioLink::instance().SetMixAudio([&](const QString&, const void*, int, int, int, int, int, int) {
        ++blocks;
    });
    const int before = blocks.load();
    while (blocks.load() < before + 10)
        std::this_thread::yield();
    running = false;
    a.join();
    b.join();
    BroadcastAudioLink::instance().SetMixAudio(nullptr);
    EXPECT_GE(blocks.load(), before + 10);
}

TEST(RoomMixerThreads, AStreamHeldUpOnItsThreadLosesNothingAndKeepsItsPlace)
{
    // Two students' streams decoded on threads of their own, in real time:
    // the first's silence steadily, the second's count (each sample its
    // number) held up for 100 to 300 ms now and then and then all at once,
    // as a busy machine's decode thread delivers. Every number reaches the
    // engine once, in order, and each block is stamped where its stream's
    // time says: held up blocks no later than those that came on time (a
    // busy machine may deliver any block a little late).
    Room* room = Room::instance();
    room->ExitRoom();
    struct Block {
        std::vector<qint16> samples;
        int stampMs;
        int flags;
    };
    std::mutex lock;
    std::vector<Block> heard;  // guarded by lock: the second student's
    BroadcastAudioLink::instance().SetMixAudio([&](const QString& userId, const void* data, int, int, int, int frames,
                                                   int timestamp, int flags) {
        if (userId != "3002")
            return;
        const auto* s = static_cast<const qint16*>(data);
        std::lock_guard<std::mutex> l(lock);
        heard.push_back({std::vector<qint16>(s, s + frames), timestamp, flags});
    });
    constexpr int kFrames = 150;  // 3 s
    std::atomic<bool> studentDone{false};
    std::atomic<bool> masterIn{false};  // the first speaker is the master: the silence's
    auto paced = [](int k, std::chrono::steady_clock::time_point start) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * k));
    };
    const auto start = std::chrono::steady_clock::now();
    std::thread master([&] {
        std::vector<qint16> silence(960, 0);
        for (int k = 0; !studentDone.load() || k < kFrames; ++k) {
            paced(k, start);
            room->OnAudioDataAt("3001", silence.data(), 16, 48000, 1, 960, 4000000 + qint64(k) * 20000);
            masterIn = true;
        }
    });
    std::thread student([&] {
        const int holdMs[] = {100, 300, 150, 250, 200};
        std::vector<std::pair<qint64, std::vector<qint16>>> held;
        int next = 1;
        while (!masterIn.load())
            std::this_thread::yield();
        for (int k = 0; k < kFrames; ++k) {
            paced(k + 1, start);  // the frame's sound ends
            std::vector<qint16> f(960);
            for (qint16& v : f)
                v = qint16(next++ % 30000);
            held.emplace_back(qint64(k) * 20000, f);
            // Held from frame 20, 45, 70, 95, 120 for holdMs.
            const int slot = (k - 20) / 25;
            const bool holding = k >= 20 && slot < 5 && (k - 20) % 25 < holdMs[slot] / 20;
            if (holding && k + 1 < kFrames)
                continue;
            for (const auto& [us, frame] : held)
                room->OnAudioDataAt("3002", frame.data(), 16, 48000, 1, 960, us);
            held.clear();
        }
        studentDone = true;
    });
    student.join();
    master.join();
    BroadcastAudioLink::instance().SetMixAudio(nullptr);
    room->ExitRoom();
    std::lock_guard<std::mutex> l(lock);
    ASSERT_EQ(heard.size(), size_t(kFrames)) << "blocks lost";
    size_t wrong = 0, firstWrong = kFrames * 960;
    int lowest = std::numeric_limits<int>::max(), highest = std::numeric_limits<int>::min();
    for (size_t k = 0; k < heard.size(); ++k) {
        EXPECT_TRUE(heard[k].flags & BroadcastAudioLink::kCaptureStamped);
        // Where the stream's time says, against the first block's place.
        const int off = heard[k].stampMs - heard[0].stampMs - int(k) * 20;
        lowest = std::min(lowest, off);
        highest = std::max(highest, off);
        for (size_t i = 0; i < 960; ++i)
            if (heard[k].samples[i] != qint16((k * 960 + i + 1) % 30000)) {
                ++wrong;
                firstWrong = std::min(firstWrong, k * 960 + i);
            }
    }
    EXPECT_EQ(0u, wrong) << "samples out of place, the first at " << firstWrong;
    // Blocks placed by when they came would lie up to 300 ms off (a busy
    // machine's scheduling moves the least delayed delivery a little).
    EXPECT_LT(highest - lowest, 150) << "blocks stamped from " << lowest << " to " << highest
                                    << " ms off the stream's time";
}
