// test-labels: tsan
// test-sources: StreamProbe.cpp
// The push library's threads: events in order from one thread, a preview
// detached while frames arrive, start and stop cycles with nothing left
// running, no call but the stop waiting for a frozen sound server. Also run
// under ThreadSanitizer.
#include "libs/mediacore/EventQueue.h"
#include "libs/rtmppush/RTMPHoster.h"
#include "tests/libs/rtmppush/StreamProbe.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace mediatest;

TEST(PushThreads, EventQueueRunsInOrderAndFlushWaits)
{
    std::vector<int> seen;  // written on the queue's thread only
    std::thread::id queueThread;
    {
        mediacore::EventQueue queue;
        for (int i = 0; i < 200; ++i)
            queue.post([&, i] {
                seen.push_back(i);
                queueThread = std::this_thread::get_id();
            });
        queue.flush();
        ASSERT_EQ(200u, seen.size());
        EXPECT_NE(std::this_thread::get_id(), queueThread);
        // Posted before destruction: still run.
        queue.post([&] { seen.push_back(200); });
    }
    ASSERT_EQ(201u, seen.size());
    for (int i = 0; i <= 200; ++i)
        EXPECT_EQ(i, seen[size_t(i)]);
}

namespace {
class CountingEvents : public RTMPHosterEvent {
public:
    void OnRtmpStreamOK() override {}
    void OnRtmpStreamReconnecting(int) override { reconnecting++; }
    void OnRtmpStreamStatus(int, int) override {}
    void OnRtmpStreamFailed(int) override { failed++; }
    void OnRtmpStreamClosed() override { closed++; }
    void OnAudioData(uint8_t*, int, int, int, int, bool fromSystemMic) override
    {
        audio++;
        microphone += fromSystemMic ? 1 : 0;
    }
    void OnRtmpLog(const char* line, int) override
    {
        if (std::strstr(line, "does not answer"))
            unanswered++;
    }
    std::atomic<int> reconnecting{0}, failed{0}, closed{0}, audio{0}, microphone{0};
    std::atomic<int> unanswered{0};  // lines that say the sound server did not answer
};
}  // namespace

// A private sound server with one microphone, "pusher_mic", hearing 880 Hz
// (its player's pid in tone), the server the library talks to; without
// pulseaudio the test skips.
#define START_PUSHER_MICROPHONE(pulse, tone)                          \
    testsupport::PulseFixture pulse;                                  \
    if (!pulse.installed())                                           \
        GTEST_SKIP() << "pulseaudio is not installed";                \
    ASSERT_TRUE(pulse.start()) << pulse.error();                      \
    int tone = pulse.addToneMicrophone("pusher_mic", 880, 120);       \
    ASSERT_GT(tone, 0);                                               \
    testsupport::ScopedEnv server("PULSE_SERVER", pulse.server())

TEST(PushThreads, StartStopCyclesWhileThePreviewComesAndGoes)
{
    CountingEvents events;
    RTMPHoster* hoster = RTMPHoster::Create(events);
    ASSERT_NE(nullptr, hoster);
    std::atomic<int> frames{0};
    RTMPVideoRender render;
    render.onFrame = [](void* ctx, const RTMPFrameRecord*, const uint8_t*) { ++*static_cast<std::atomic<int>*>(ctx); };
    render.context = &frames;
    hoster->SetVideoMode(0);
    // Nobody listens there: the push keeps retrying in the background.
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/live/x";
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(RTMPHOSTER_OK, hoster->StartRtmpStream(url.c_str()));
        std::atomic<bool> stop{false};
        std::thread toggler([&] {
            for (int i = 0; !stop; ++i) {
                hoster->SetVideoRender(i % 2 ? nullptr : &render);
                render.holdPicture = i % 3 == 0;
                hoster->SetTimestamp(i);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        ASSERT_TRUE(waitFor([&] { return frames.load() > 3 * (cycle + 1) && events.failed.load() > cycle; }));
        stop = true;
        toggler.join();
        hoster->SetVideoRender(nullptr);
        hoster->StopRtmpStream();
        EXPECT_EQ(cycle + 1, events.closed.load());
    }
    // No render is set any more and the stream is stopped: a frame would
    // come from a capture left running, which draws every few milliseconds;
    // 200 ms would show dozens.
    const int after = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(after, frames.load()) << "frames after the stop";
    EXPECT_GT(events.audio.load(), 0);
    RTMPHoster::Destory(hoster);
}

// Microphones named one after another while pushing, and a stop while one is
// still being taken over: the one named is opened on the device thread, its
// sound laid on a time line of its own while the pushed one goes on, and it
// takes over from its capture thread; the sound goes on through every
// change, and nothing of a push runs on after its stop.
TEST(PushThreads, MicrophonesNamedWhilePushingTakeOverAndAStopEndsTheirThreads)
{
    // No sound server: a microphone named is not found and silence is
    // pushed, from a capture of its own.
    setenv("PULSE_SERVER", "unix:/nonexistent/veltora-no-server", 1);
    CountingEvents events;
    RTMPHoster* hoster = RTMPHoster::Create(events);
    ASSERT_NE(nullptr, hoster);
    hoster->EnableVideo(false);
    hoster->SetAudioDevice(kRtmpGeneratedDevice);
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/live/x";
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(RTMPHOSTER_OK, hoster->StartRtmpStream(url.c_str()));
        for (int i = 0; i < 4; ++i) {
            const int before = events.audio.load();
            hoster->SetAudioDevice(i % 2 ? kRtmpGeneratedDevice : "no such microphone");
            // A second of sound: the one named has taken over meanwhile.
            EXPECT_TRUE(waitFor([&] { return events.audio.load() > before + 50; }, 30000)) << "the sound stopped";
        }
        // Stopped while the one named is being opened or taken over.
        hoster->SetAudioDevice(cycle % 2 ? kRtmpGeneratedDevice : "another microphone");
        hoster->StopRtmpStream();
        EXPECT_EQ(cycle + 1, events.closed.load());
    }
    const int after = events.audio.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(after, events.audio.load()) << "sound after the stop";
    RTMPHoster::Destory(hoster);
    unsetenv("PULSE_SERVER");
}

// The sound server stops answering as the push starts and while microphones
// are named: the start and every call made meanwhile return at once (the
// devices are listed and opened on the library's thread, which takes no lock
// its callers wait for while it waits for the server). Once the server
// answers again, the microphone named last is pushed; the stop waits for
// what was still being opened.
TEST(PushThreads, NoCallButTheStopWaitsForAFrozenSoundServer)
{
    START_PUSHER_MICROPHONE(pulse, tone);
    CountingEvents events;
    RTMPHoster* hoster = RTMPHoster::Create(events);
    ASSERT_NE(nullptr, hoster);
    hoster->EnableVideo(false);
    hoster->SetAudioDevice("pusher_mic");
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/live/x";

    using Clock = std::chrono::steady_clock;
    const auto callMs = [](const std::function<void()>& call) {
        const auto start = Clock::now();
        call();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    ASSERT_EQ(0, kill(pulse.pid(), SIGSTOP));
    const auto thawAt = Clock::now() + std::chrono::seconds(3);
    int rc = -100;
    double longest = callMs([&] { rc = hoster->StartRtmpStream(url.c_str()); });
    EXPECT_EQ(RTMPHOSTER_OK, rc);
    // Microphones named again and again while the start waits for the
    // server, the one it opens last.
    for (int i = 0; Clock::now() < thawAt; ++i) {
        const char* name = Clock::now() + std::chrono::milliseconds(100) < thawAt
                               ? (i % 2 ? "pusher_mic" : kRtmpGeneratedDevice)
                               : "pusher_mic";
        longest = std::max(longest, callMs([&] {
                               hoster->SetAudioDevice(name);
                               hoster->SetMicCapture(true);
                               hoster->SetTimestamp(i);
                           }));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    hoster->SetAudioDevice("pusher_mic");
    kill(pulse.pid(), SIGCONT);
    std::printf("the longest call while the server was frozen: %.1f ms\n", longest);
    EXPECT_LT(longest, 50.0) << "a call waited for the frozen sound server";
    EXPECT_TRUE(waitFor([&] { return events.microphone.load() > 50; }, 30000)) << "the microphone is not pushed";
    EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures() == 1; }, 15000))
        << "one microphone stream: " << pulse.clientCaptures();

    // Stopped while a microphone named is being opened on a frozen server.
    hoster->SetAudioDevice(kRtmpGeneratedDevice);
    ASSERT_EQ(0, kill(pulse.pid(), SIGSTOP));
    hoster->SetAudioDevice("pusher_mic");
    std::thread thaw([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        kill(pulse.pid(), SIGCONT);
    });
    hoster->StopRtmpStream();
    thaw.join();
    EXPECT_EQ(1, events.closed.load());
    const int after = events.audio.load();
    EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures() == 0; }, 15000)) << "the stopped push kept its microphone";
    EXPECT_EQ(after, events.audio.load()) << "sound after the stop";
    RTMPHoster::Destory(hoster);
    testsupport::stopChild(tone, 1000);
}

// The stop gives up what waits for a sound server that does not answer (a
// listing of its microphones, asked again after one went unanswered): it
// returns long before the server answers again, whether a start or a
// switch waits, and the microphone is let go once the server goes on.
TEST(PushThreads, TheStopWaitsForNoFrozenSoundServer)
{
    START_PUSHER_MICROPHONE(pulse, tone);
    // Far longer than a listing's (3 s) or an opening's (5 s) wait.
    constexpr int kFrozenMs = 12000;
    constexpr double kStopMs = 1500;
    struct Row {
        const char* waiting;
        bool pushingFirst;  // frozen while the push runs, then another microphone named
    };
    for (const Row& row : {Row{"a start", false}, Row{"a switch", true}}) {
        SCOPED_TRACE(row.waiting);
        CountingEvents events;
        RTMPHoster* hoster = RTMPHoster::Create(events);
        ASSERT_NE(nullptr, hoster);
        hoster->EnableVideo(false);
        hoster->SetAudioDevice(row.pushingFirst ? kRtmpGeneratedDevice : "pusher_mic");
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/live/x";
        std::unique_ptr<testsupport::ServerFreeze> freeze;
        if (row.pushingFirst) {
            ASSERT_EQ(RTMPHOSTER_OK, hoster->StartRtmpStream(url.c_str()));
            ASSERT_TRUE(waitFor([&] { return events.audio.load() > 10; }, 30000)) << "the push delivers no sound";
            freeze = std::make_unique<testsupport::ServerFreeze>(pulse.pid(), kFrozenMs);
            hoster->SetAudioDevice("pusher_mic");
        } else {
            freeze = std::make_unique<testsupport::ServerFreeze>(pulse.pid(), kFrozenMs);
            ASSERT_EQ(RTMPHOSTER_OK, hoster->StartRtmpStream(url.c_str()));
        }
        ASSERT_TRUE(freeze->stopped());
        // A listing went unanswered: the device thread asks the server again.
        ASSERT_TRUE(waitFor([&] { return events.unanswered.load() > 0; }, kFrozenMs / 2))
            << "the push never waited for the server";
        const auto start = std::chrono::steady_clock::now();
        hoster->StopRtmpStream();
        const double stopMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const bool beforeTheThaw = !freeze->thawed();
        RTMPHoster::Destory(hoster);
        std::printf("%s: the stop took %.1f ms with the server frozen\n", row.waiting, stopMs);
        EXPECT_TRUE(beforeTheThaw) << "the stop waited for the server to answer again";
        EXPECT_LT(stopMs, kStopMs) << "the stop waited for the frozen sound server";
        EXPECT_EQ(1, events.closed.load());
        freeze.reset();  // the server answers again
        EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures() == 0; }, 15000))
            << "the stopped push kept its microphone";
    }
    testsupport::stopChild(tone, 1000);
}

// A push that has its microphone open is stopped right after the sound
// server stood still, and the same push with the server answering, in turn,
// in the same run: closing the microphone's connection asks nothing of the
// server, so the frozen stop takes no longer than the answering one's own
// work (the quickest of a few of each, so that a busy machine's pauses are
// not read as a wait).
TEST(PushThreads, TheStopOfAPushWithItsMicrophoneOpenWaitsForNoFrozenServer)
{
    START_PUSHER_MICROPHONE(pulse, tone);
    constexpr int kFrozenMs = 3000;
    constexpr int kRounds = 3;
    double quickest[2] = {1e9, 1e9};  // answering, frozen
    for (int round = 0; round < kRounds; ++round) {
        for (const bool frozen : {false, true}) {
            SCOPED_TRACE(frozen ? "frozen" : "answering");
            CountingEvents events;
            RTMPHoster* hoster = RTMPHoster::Create(events);
            ASSERT_NE(nullptr, hoster);
            hoster->EnableVideo(true);
            hoster->SetVideoDevice(kRtmpGeneratedDevice);
            hoster->SetAudioDevice("pusher_mic");
            const std::string url = "rtmp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/live/x";
            ASSERT_EQ(RTMPHOSTER_OK, hoster->StartRtmpStream(url.c_str()));
            ASSERT_TRUE(waitFor([&] { return events.microphone.load() > 20; }, 30000))
                << "the microphone is not pushed";
            std::unique_ptr<testsupport::ServerFreeze> freeze;
            if (frozen)
                freeze = std::make_unique<testsupport::ServerFreeze>(pulse.pid(), kFrozenMs);
            const auto start = std::chrono::steady_clock::now();
            hoster->StopRtmpStream();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            quickest[frozen] = std::min(quickest[frozen], ms);
            if (freeze) {
                EXPECT_FALSE(freeze->thawed()) << "the stop waited for the server to answer again";
            }
            RTMPHoster::Destory(hoster);
            EXPECT_EQ(1, events.closed.load());
            freeze.reset();
            EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures() == 0; }, 15000))
                << "the stopped push kept its microphone";
        }
    }
    std::printf("the quickest stop took %.1f ms with the server answering, %.1f ms with it frozen\n", quickest[0],
                quickest[1]);
    EXPECT_LT(quickest[1], quickest[0] + 50) << "the stop waited for the frozen sound server";
    testsupport::stopChild(tone, 1000);
}
