// test-labels: e2e
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// A stalled sound server (stopped with SIGSTOP) holds up no caller of the
// broadcast engine: muting and unmuting the microphone or the speaker,
// choosing the microphone again, and starting and stopping a recording (what
// entering and leaving a room do) return at once; the devices are opened
// and closed on the engine's own thread, and the microphone is heard again
// once the server goes on. A picture source slow to open holds up no caller
// either.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "ChildProcess.h"
#include "PipeVoice.h"
#include "PulseFixture.h"
#include "TempDir.h"
#include "ThreadClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <signal.h>
#include <thread>

using namespace broadcasttest;

namespace {

// Keeps a process stopped while it lives; always lets it go on.
class Stalled {
public:
    explicit Stalled(int pid) : m_pid(pid) { kill(m_pid, SIGSTOP); }
    ~Stalled() { resume(); }
    void resume()
    {
        if (m_pid > 0)
            kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    int m_pid;
};

// How long call takes, in ms; one that takes longer than limitMs is let go
// on by resuming the server (so the test ends) and counts as limitMs.
int64_t timed(const std::function<void()>& call, Stalled& stalled, int64_t limitMs)
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread caller([&] {
        call();
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
        done.notify_all();
    });
    int64_t took = limitMs;
    {
        std::unique_lock<std::mutex> guard(lock);
        if (done.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return finished; }))
            took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
    if (took >= limitMs)
        stalled.resume();
    caller.join();
    return took;
}

}  // namespace

TEST(EngineStalledServer, NoCallWaitsForAStalledSoundServer)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    testsupport::TempDir dir;
    const std::string fifo = dir.path() + "/mic.fifo";
    ASSERT_FALSE(pulse.addPipeMicrophone("veltora_stall_mic", "veltora_stall_mic", fifo).empty());
    testsupport::PipeVoice voice(fifo, 440, 8000, testsupport::VoicePace::fixedBlocks(20));
    ASSERT_TRUE(voice.ok());
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic, Engine::kSpeaker});
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        auto speaker = IAudioSourceProperty::create(Engine::kSpeaker);
        // The settings window lists the devices before it chooses one.
        mic->EnumDevices([](const char*, const char*) { return true; });
        ASSERT_TRUE(mic->SetDevice("veltora_stall_mic", true));
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        ASSERT_TRUE(e.engine->StartRecording());
        ASSERT_TRUE(e.waitFor("recording"));
        auto reports = [&] {
            std::lock_guard<std::mutex> lock(e.observer.m_lock);
            return e.observer.volumeReports;
        };
        ASSERT_TRUE(mediatest::waitFor([&] { return reports() > 0; }, 20000)) << "the microphone delivers nothing";

        // What the GUI thread calls at a mute, an unmute, a room's entry
        // and its leave, each given 1 s (a call that opens or closes a
        // device there waits for the server: seconds, or for ever).
        constexpr int64_t kPromptMs = 1000;
        Stalled stalled(pulse.pid());
        struct Call {
            const char* name;
            std::function<void()> call;
        };
        const Call calls[] = {
            {"mute the microphone", [&] { mic->SetMuted(true); }},
            {"unmute the microphone", [&] { mic->SetMuted(false); }},
            {"mute the speaker", [&] { speaker->SetMuted(true); }},
            {"unmute the speaker", [&] { speaker->SetMuted(false); }},
            {"choose the microphone again", [&] { mic->SetDevice("veltora_stall_mic", true); }},
            {"stop the recording (leave)", [&] { e.engine->StopRecording(); }},
            {"start a recording (entry)", [&] { e.engine->StartRecording(); }},
        };
        for (const Call& c : calls) {
            const int64_t took = timed(c.call, stalled, 4 * kPromptMs);
            EXPECT_LT(took, kPromptMs) << c.name << " waited for the stalled sound server";
            std::printf("%s: %lld ms\n", c.name, static_cast<long long>(took));
        }
        stalled.resume();
        ASSERT_TRUE(e.waitFor("recording", 2));
        // The server goes on: the microphone is heard again.
        const int before = reports();
        EXPECT_TRUE(mediatest::waitFor([&] { return reports() > before + 5; }, 20000))
            << "the microphone is not heard once the server goes on";
        e.engine->StopRecording();
        EXPECT_TRUE(e.waitFor("stopRecord:0", 2));
    }
    unsetenv("PULSE_SERVER");
}

TEST(EngineSlowCamera, NoCallWaitsForAPictureSourceToOpen)
{
    // A picture source that takes its time to open (a camera waking up, a
    // screen grab on a busy display): adding one, and moving the area grab
    // (as the settings window does at a recording's stop), return at once;
    // the source's picture comes once it has opened.
    constexpr int64_t kPromptMs = 300;
    struct Switch {
        ~Switch() { broadcast::BroadcastEngine::slowPictureOpenForTests(0); }
    } putBack;
    testsupport::TempDir dir;
    SmallEngine e;
    e.engine->SetRecordPath(dir.path().c_str());
    e.engine->SetRecordFormat("mkv");
    ASSERT_TRUE(e.engine->StartRecording());
    ASSERT_TRUE(e.waitFor("recording"));
    broadcast::BroadcastEngine::slowPictureOpenForTests(1500);
    // Waited means blocked (asleep on a lock, a socket, a sleep): on a busy
    // machine the caller may also lose its processor for a while, which is
    // not the engine's doing and is told apart.
    struct Took {
        int64_t wallMs, blockedMs, queuedMs;
    };
    auto took = [](const std::function<void()>& call) {
        testsupport::BlockedClock clock;
        const auto start = std::chrono::steady_clock::now();
        call();
        const int64_t wall =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const int64_t blocked = clock.blockedMsSinceLast();
        return Took{wall, blocked, clock.queuedMsOfLast()};
    };
    const Took add = took([&] { EXPECT_TRUE(e.engine->AddSource(Broadcast::kSourceArea, "area", Engine::kScene)); });
    EXPECT_LT(add.blockedMs, kPromptMs) << "adding the area waited for it to open (" << add.wallMs << " ms in all, "
                                        << add.queuedMs << " ms of them waiting for a processor)";
    EXPECT_TRUE(mediatest::waitFor([&] { return hasPicture(e.engine, "area"); }, 20000)) << "the area shows no picture";
    const Took move = took([&] { EXPECT_TRUE(e.engine->SetSourceRect("area", SceneRect{10, 10, 200, 120})); });
    EXPECT_LT(move.blockedMs, kPromptMs) << "moving the area waited for its grab to open again (" << move.wallMs
                                         << " ms in all, " << move.queuedMs << " ms of them waiting for a processor)";
    e.engine->StopRecording();
    EXPECT_TRUE(e.waitFor("stopRecord:0"));
    std::printf("adding the area: %lld ms (%lld blocked), moving it: %lld ms (%lld blocked); each open takes 1500 ms\n",
                static_cast<long long>(add.wallMs), static_cast<long long>(add.blockedMs),
                static_cast<long long>(move.wallMs), static_cast<long long>(move.blockedMs));
}
