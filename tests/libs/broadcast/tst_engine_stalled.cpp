// test-labels: e2e
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// A stalled sound server (stopped with SIGSTOP) holds up no caller of the
// broadcast engine: muting and unmuting the microphone or the speaker,
// choosing the microphone again, and starting and stopping a recording (what
// entering and leaving a room do) return at once; the devices are opened
// and closed on the engine's own thread, and the microphone is heard again
// once the server goes on. A microphone opened while the server is stopped
// is opened again once it goes on: the recording has its sound within about a
// second, and the other sources went on meanwhile. Stopping the engine (the
// program's close) waits for no sound of a stalled server either, and leaves
// the recording whole. A picture source slow to open holds up no caller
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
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

constexpr const char* kStallMic = "veltora_stall_mic";

// A private sound server whose microphone kStallMic hears a steady tone fed
// through a pipe; PULSE_SERVER names the server while it lives. Start it
// inside ASSERT_NO_FATAL_FAILURE, once the test knows pulse is installed.
struct StallingServer {
    void start()
    {
        ASSERT_TRUE(pulse.start()) << pulse.error();
        env.emplace("PULSE_SERVER", pulse.server());
        const std::string fifo = dir.path() + "/mic.fifo";
        ASSERT_FALSE(pulse.addPipeMicrophone(kStallMic, kStallMic, fifo).empty());
        voice.emplace(fifo, 440, 8000, testsupport::VoicePace::fixedBlocks(20));
        ASSERT_TRUE(voice->ok());
    }

    testsupport::PulseFixture pulse;
    testsupport::TempDir dir;  // the pipe's and the recordings' folder
    std::optional<testsupport::ScopedEnv> env;
    std::optional<testsupport::PipeVoice> voice;
};

// The microphone's volume reports so far.
int volumeReports(Engine& e)
{
    std::lock_guard<std::mutex> lock(e.observer.m_lock);
    return e.observer.volumeReports;
}

// Chooses the pipe microphone as the settings window does (listing the
// devices first) and starts a recording of format into folder; done once the
// microphone delivers. Call it inside ASSERT_NO_FATAL_FAILURE.
void recordThePipeMicrophone(Engine& e, IAudioSourceProperty& mic, const std::string& folder, const char* format)
{
    mic.EnumDevices([](const char*, const char*) { return true; });
    ASSERT_TRUE(mic.SetDevice(kStallMic, true));
    e.engine->SetRecordPath(folder.c_str());
    e.engine->SetRecordFormat(format);
    ASSERT_TRUE(e.engine->StartRecording());
    ASSERT_TRUE(e.waitFor("recording"));
    ASSERT_TRUE(mediatest::waitFor([&] { return volumeReports(e) > 0; }, 20000)) << "the microphone delivers nothing";
}

// A remote user's tone, pushed in 10 ms blocks at the pace of real time,
// each stamped with when it was captured (a busy machine that holds the
// pushing thread up delays its blocks, it does not cut them): of kBeforeHz
// until switched, then of kAfterHz. Where the pitch changes in a recording is
// where the test switched it.
class SwitchingRemoteTone {
public:
    static constexpr int kBeforeHz = 1000;
    static constexpr int kAfterHz = 1800;
    static constexpr int kLateMs = 2000;  // the most its blocks may come late

    SwitchingRemoteTone()
    {
        m_thread = std::thread([this] {
            auto remote = IMulAudioSourceProperty::create(Engine::kRemote);
            const int flags =
                IMulAudioSourceProperty::kCaptureStamped | (kLateMs << IMulAudioSourceProperty::kLatenessShift);
            const int64_t begin = mediacore::monotonicMs();
            for (int64_t k = 0; !m_stop; ++k) {
                const int64_t captured = begin + k * 10;
                while (!m_stop && mediacore::monotonicMs() < captured + 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const std::vector<int16_t> block =
                    tone(8000, k * (kRate / 100), kRate / 100, m_switched ? kAfterHz : kBeforeHz);
                remote->PushAudioData(9001, block.data(), 16, kRate, 1, int(block.size()),
                                      int(uint32_t(uint64_t(captured))), flags);
            }
        });
    }
    ~SwitchingRemoteTone()
    {
        m_stop = true;
        m_thread.join();
    }
    SwitchingRemoteTone(const SwitchingRemoteTone&) = delete;
    SwitchingRemoteTone& operator=(const SwitchingRemoteTone&) = delete;
    void switchPitch() { m_switched = true; }

private:
    std::atomic<bool> m_stop{false};      // set by the owner, read by the pushing thread
    std::atomic<bool> m_switched{false};  // set by the owner, read by the pushing thread
    std::thread m_thread;
};

// Where a pitch sounds in a recording's levels (pitchLevels'), ms by ms.
constexpr double kSoundsDb = -30;  // the tones play at about -12 dB

bool sounds(const std::vector<double>& levels, size_t ms) { return ms < levels.size() && levels[ms] >= kSoundsDb; }

}  // namespace

TEST(EngineStalledServer, NoCallWaitsForAStalledSoundServer)
{
    StallingServer server;
    if (!server.pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_NO_FATAL_FAILURE(server.start());
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic, Engine::kSpeaker});
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        auto speaker = IAudioSourceProperty::create(Engine::kSpeaker);
        ASSERT_NO_FATAL_FAILURE(recordThePipeMicrophone(e, *mic, server.dir.path(), "mkv"));

        // What the GUI thread calls at a mute, an unmute, a room's entry
        // and its leave, each given 1 s (a call that opens or closes a
        // device there waits for the server: seconds, or for ever).
        constexpr int64_t kPromptMs = 1000;
        Stalled stalled(server.pulse.pid());
        struct Call {
            const char* name;
            std::function<void()> call;
        };
        const Call calls[] = {
            {"mute the microphone", [&] { mic->SetMuted(true); }},
            {"unmute the microphone", [&] { mic->SetMuted(false); }},
            {"mute the speaker", [&] { speaker->SetMuted(true); }},
            {"unmute the speaker", [&] { speaker->SetMuted(false); }},
            {"choose the microphone again", [&] { mic->SetDevice(kStallMic, true); }},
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
        const int before = volumeReports(e);
        EXPECT_TRUE(mediatest::waitFor([&] { return volumeReports(e) > before + 5; }, 20000))
            << "the microphone is not heard once the server goes on";
        e.engine->StopRecording();
        EXPECT_TRUE(e.waitFor("stopRecord:0", 2));
    }
}

TEST(EngineStalledServer, StoppingTheEngineWaitsForNoSoundAndLeavesTheRecordingWhole)
{
    // The program closes just as the sound server stalls, with the
    // recording stopped a moment before (the room was left) or still on:
    // the engine's stop (on the GUI thread) waits for no sound from the
    // stalled microphone, and when it returns the recording is whole on
    // disk, its stop reported, its pictures and sound up to the stop in it,
    // its index at its end.
    StallingServer server;
    if (!server.pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_NO_FATAL_FAILURE(server.start());
    // The sound the stop would wait for comes seconds later, if ever (the
    // mix waits for a late device up to 2.5 s behind the clock).
    constexpr int64_t kStopMs = 1500;
    for (const bool stoppedBefore : {true, false}) {
        SCOPED_TRACE(stoppedBefore ? "the recording stopped before the close" : "the recording on at the close");
        std::string file;
        int64_t took = 0;
        {
            Engine e(Broadcast::kSourceCamera, "摄像头", {Engine::kMic});
            e.engine->SetVideoOutput(640, 360, 800);
            auto mic = IAudioSourceProperty::create(Engine::kMic);
            ASSERT_NO_FATAL_FAILURE(recordThePipeMicrophone(e, *mic, server.dir.path(), "mp4"));
            file = e.engine->GetRecordPath();
            ASSERT_TRUE(mediatest::waitFor([&] { return playsToMs(file) >= 1500; }, 60000)) << file;
            if (stoppedBefore)
                e.engine->StopRecording();
            Stalled stalled(server.pulse.pid());
            took = timed([&] { e.engine->Stop(); }, stalled, 8 * kStopMs);
            EXPECT_LT(took, kStopMs) << "the engine's stop waited for the stalled sound server";
            EXPECT_EQ(1, e.observer.log.count("stopRecord:0")) << "the stop is reported before the engine stops";
            EXPECT_TRUE(endsWithIndex(file)) << "the file is finished before the engine stops";
            stalled.resume();
        }
        const mediatest::ProbeResult r = mediatest::probe(file, 20000);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_NE(nullptr, r.find("h264")) << file;
        EXPECT_NE(nullptr, r.find("aac")) << file;
        EXPECT_GE(r.lastMs, 1000) << file;
        EXPECT_GT(r.audioPackets, 40) << "a second of sound at least";
        EXPECT_TRUE(showsColourBars(pictureOf(file, 640, 360, true))) << "its last picture does not decode";
        std::printf("%s: the engine stopped in %lld ms; the file plays to %lld ms\n",
                    stoppedBefore ? "stopped before" : "on at the close", static_cast<long long>(took),
                    static_cast<long long>(r.lastMs));
    }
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

TEST(EngineStalledServer, AMicrophoneOpenedWhileTheServerIsStoppedIsHeardSoonAfterItGoesOn)
{
    // The recording starts while the sound server is stopped (a busy or
    // suspended server, for 3 s): the microphone's open fails. Once the
    // server goes on, the microphone is opened again and the recording has
    // its tone within about a second, to the end without a gap; the remote
    // user's sound and the pictures went on meanwhile without a gap. The
    // remote user's pitch changes as the server goes on, which marks that
    // moment in the file.
    StallingServer server;
    if (!server.pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_NO_FATAL_FAILURE(server.start());
    constexpr int64_t kStoppedMs = 3000;
    constexpr int64_t kHeardWithinMs = 1000;
    std::string file;
    {
        Engine e(Broadcast::kSourceCamera, "摄像头", {Engine::kMic, Engine::kRemote});
        e.engine->SetVideoOutput(640, 360, 800);
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        mic->EnumDevices([](const char*, const char*) { return true; });
        ASSERT_TRUE(mic->SetDevice(kStallMic, true));
        e.engine->SetRecordPath(server.dir.path().c_str());
        e.engine->SetRecordFormat("mp4");
        SwitchingRemoteTone remote;
        {
            Stalled stalled(server.pulse.pid());
            ASSERT_TRUE(e.engine->StartRecording());
            ASSERT_TRUE(e.waitFor("recording"));
            file = e.engine->GetRecordPath();
            // The camera's picture comes while the microphone's open waits
            // for the server (as long as the canvas waits for its first
            // pictures at most).
            EXPECT_TRUE(mediatest::waitFor([&] { return hasPicture(e.engine, "摄像头"); },
                                           broadcast::BroadcastEngine::kFirstPicturesWaitMs))
                << "the camera waits for the stopped sound server";
            // Stopped for as long as the recording takes to hold 3 s: the
            // microphone's open has given up by then.
            ASSERT_TRUE(mediatest::waitFor([&] { return playsToMs(file) >= kStoppedMs; }, 60000))
                << "the recording does not go on while the sound server is stopped";
            remote.switchPitch();
            stalled.resume();
        }
        const int64_t resumedAtMs = playsToMs(file);
        ASSERT_TRUE(mediatest::waitFor([&] { return volumeReports(e) > 5; }, 20000))
            << "the microphone is not heard once the server goes on";
        ASSERT_TRUE(mediatest::waitFor([&] { return playsToMs(file) >= resumedAtMs + 4000; }, 60000));
        e.engine->StopRecording();
        ASSERT_TRUE(e.waitFor("stopRecord:0"));
    }
    const std::vector<int16_t> samples = soundOf(file);
    ASSERT_GT(samples.size(), size_t(kRate) * 6) << file;
    const std::vector<double> mic = pitchLevels(samples, 440);
    const std::vector<double> before = pitchLevels(samples, SwitchingRemoteTone::kBeforeHz);
    const std::vector<double> after = pitchLevels(samples, SwitchingRemoteTone::kAfterHz);
    const size_t length = mic.size();
    // The remote user's sound: from its first sound to the file's end, with
    // no gap (its first and last 50 ms ramp).
    size_t remoteFrom = 0;
    while (remoteFrom < length && !sounds(before, remoteFrom) && !sounds(after, remoteFrom))
        ++remoteFrom;
    size_t remoteGaps = 0, firstGap = 0;
    for (size_t ms = remoteFrom + 50; ms + 50 < length; ++ms) {
        const bool gap = !sounds(before, ms) && !sounds(after, ms);
        if (gap && remoteGaps++ == 0)
            firstGap = ms;
    }
    EXPECT_EQ(0u, remoteGaps) << "ms without the remote user's sound in " << file << ", the first at " << firstGap
                              << " ms";
    size_t resumed = remoteFrom;
    while (resumed < length && !sounds(after, resumed))
        ++resumed;
    ASSERT_LT(resumed, length) << "the remote user's second pitch is not in " << file;
    EXPECT_GE(resumed, remoteFrom + size_t(kStoppedMs) - 1000) << "the server went on too early in " << file;
    // The microphone: heard from about a second after the server went on to
    // the end (what it held from the stop on, delivered as the server goes
    // on, may lie earlier: the time it was heard).
    size_t heard = remoteFrom;
    while (heard < length && !sounds(mic, heard))
        ++heard;
    ASSERT_LT(heard, length) << "the microphone is not in " << file;
    const size_t due = resumed + size_t(kHeardWithinMs);
    ASSERT_LT(due + 2000, length) << file;
    size_t micGaps = 0, lastGap = 0;
    for (size_t ms = due; ms + 50 < length; ++ms)
        if (!sounds(mic, ms)) {
            ++micGaps;
            lastGap = ms;
        }
    EXPECT_LE(micGaps, (length - due) / 100)
        << "ms without the microphone from a second after the server went on, the last at " << lastGap << " ms, in "
        << file;
    // The pictures went on while the server was stopped (a busy machine
    // may hold the tick up for a few of them; the stop lasted seconds).
    const mediatest::ProbeResult r = mediatest::probe(file, 20000);
    ASSERT_TRUE(r.error.empty()) << r.error;
    std::vector<int64_t> pictures = r.pictureMs;
    std::sort(pictures.begin(), pictures.end());
    int64_t longestGap = 0;
    for (size_t i = 1; i < pictures.size() && pictures[i - 1] < int64_t(resumed); ++i)
        longestGap = std::max(longestGap, pictures[i] - pictures[i - 1]);
    ASSERT_FALSE(pictures.empty()) << file;
    EXPECT_LT(pictures.front(), 1000) << "the pictures begin late in " << file;
    EXPECT_LT(longestGap, 1000) << "the pictures stopped while the server was stopped, in " << file;
    std::printf("remote sound from %zu ms, the server went on at %zu ms, the microphone first heard at %zu ms "
                "(%zu ms without it from %zu ms on), the file ends at %zu ms; longest picture gap %lld ms\n",
                remoteFrom, resumed, heard, micGaps, due, length, static_cast<long long>(longestGap));
}
