// test-labels: e2e
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// The broadcast engine's sound, read back from recordings: the remote
// users' audio mixed at the volume set, muted silent; what a user who went
// left behind is not played when they come back; a microphone whose
// device is applied again while recording (what the settings window's
// watchdog does) loses none of its sound, nor holds up the remote users'; a
// muted device is not captured at all, and the microphone's level is told in
// fractions of full scale, as the level bars show it. Sound comes from a
// private PulseAudio server where a device is needed.
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <unistd.h>

using namespace broadcasttest;

namespace {

// The silences longer than 40 ms between a tone's first and last sound, by
// 1 ms windows (a tone never stays near zero for a whole millisecond), each
// in ms; tone false when less than minMs of the tone was recorded.
struct Silences {
    bool tone = false;
    int64_t firstMs = -1, lastMs = -1;  // where the sound is heard first and last
    std::vector<int> gapsMs;
    int totalMs() const { return std::accumulate(gapsMs.begin(), gapsMs.end(), 0); }
    std::string text() const
    {
        std::string t;
        for (int g : gapsMs)
            t += (t.empty() ? "" : ", ") + std::to_string(g) + " ms";
        return t.empty() ? "none" : t;
    }
};

Silences silencesIn(const std::vector<int16_t>& sound, int minMs)
{
    constexpr int kWindow = kRate / 1000;
    Silences found;
    size_t first = sound.size(), last = 0;
    for (size_t i = 0; i < sound.size(); ++i)
        if (std::abs(sound[i]) > 1500) {
            first = std::min(first, i);
            last = i;
        }
    if (first < last) {
        found.firstMs = int64_t(first) / kWindow;
        found.lastMs = int64_t(last) / kWindow;
    }
    if (first >= last || last - first < size_t(kWindow) * size_t(minMs))
        return found;
    found.tone = true;
    int run = 0;
    for (size_t w = first; w + kWindow <= last + kWindow; w += kWindow) {
        int peak = 0;
        for (size_t i = w; i < w + kWindow && i < sound.size(); ++i)
            peak = std::max(peak, std::abs(int(sound[i])));
        if (peak < 300) {
            ++run;
            continue;
        }
        if (run > 40)
            found.gapsMs.push_back(run);
        run = 0;
    }
    return found;
}

double rms(const std::vector<int16_t>& s, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(std::max<size_t>(count, 1)));
}

// The level where the tone sounds: the RMS of the 1 ms windows that are not
// silent, and how many of them there were. A remote sound held up on a busy
// machine leaves silent stretches, which say nothing of its volume.
struct ToneLevel {
    double rms = 0;
    int soundingMs = 0;
};

ToneLevel toneLevel(const std::vector<int16_t>& s, size_t from, size_t count)
{
    constexpr size_t kWindow = kRate / 1000;
    double sum = 0;
    size_t samples = 0;
    ToneLevel level;
    for (size_t w = from; w + kWindow <= from + count && w + kWindow <= s.size(); w += kWindow) {
        int peak = 0;
        double windowSum = 0;
        for (size_t i = w; i < w + kWindow; ++i) {
            peak = std::max(peak, std::abs(int(s[i])));
            windowSum += double(s[i]) * s[i];
        }
        if (peak < 300)
            continue;
        sum += windowSum;
        samples += kWindow;
        ++level.soundingMs;
    }
    level.rms = samples ? std::sqrt(sum / double(samples)) : 0;
    return level;
}

}  // namespace

TEST(EngineAudio, RemoteAudioIsMixedAtItsVolumeAndMutedIsSilent)
{
    testsupport::TempDir dir;
    struct Case {
        int volume;
        bool muted;
        double wantRms;  // of a 8000 tone: 8000 / sqrt(2) at full volume
    };
    const Case cases[] = {{100, false, 5657}, {50, false, 2828}, {100, true, 0}};
    Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kRemote});
    auto volume = IAudioSourceProperty::create(Engine::kRemote);
    RemoteTone tone(8000);
    for (const Case& c : cases) {
        volume->SetVolume(c.volume);
        volume->SetMuted(c.muted);
        const std::string file = e.record(dir.path(), 2500);
        ASSERT_FALSE(file.empty()) << e.observer.log.text();
        const std::vector<int16_t> sound = soundOf(file);
        ASSERT_GT(sound.size(), size_t(kRate)) << file;
        // The middle second, away from the recording's edges.
        const size_t from = sound.size() / 2 - kRate / 2;
        if (c.wantRms == 0) {
            EXPECT_LT(rms(sound, from, kRate), 30.0) << "muted";
            continue;
        }
        const ToneLevel level = toneLevel(sound, from, kRate);
        EXPECT_GE(level.soundingMs, 100) << "volume " << c.volume << ": the tone is missing";
        EXPECT_NEAR(c.wantRms, level.rms, c.wantRms * 0.12) << "volume " << c.volume;
    }
}

TEST(EngineAudio, SoundLeftByARemoteUserWhoWentIsNotPlayedWhenTheyComeBack)
{
    constexpr int kSoft = 400;  // well under the burst's 1000 and more
    testsupport::TempDir dir;
    std::string file;
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kRemote});
        auto remote = IMulAudioSourceProperty::create(Engine::kRemote);
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        ASSERT_TRUE(e.engine->StartRecording());
        ASSERT_TRUE(e.waitFor("recording"));
        file = e.engine->GetRecordPath();
        // Once the recording runs, 30 ms of a loud tone; then the user is
        // away for 1.5 s and comes back with half a second of a soft one.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<int16_t> burst = tone(8000, 0, kRate * 3 / 100);
        ASSERT_TRUE(remote->PushAudioData(7, burst.data(), 16, kRate, 1, int(burst.size()), 0, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i) {
            const std::vector<int16_t> soft = tone(kSoft, int64_t(i) * kRate / 100, kRate / 100);
            remote->PushAudioData(7, soft.data(), 16, kRate, 1, int(soft.size()), 0, 0);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        e.engine->StopRecording();
        ASSERT_TRUE(e.waitFor("stopRecord:0"));
    }
    const std::vector<int16_t> sound = soundOf(file);
    ASSERT_GT(sound.size(), size_t(kRate)) << file;
    // The burst is heard once, when it was pushed, and nothing of it when
    // the user comes back 1.5 s later (where the soft tone begins; read
    // from the sound, not from when the test thought the recording began).
    size_t first = sound.size(), last = 0;
    for (size_t i = 0; i < sound.size(); ++i)
        if (std::abs(int(sound[i])) > 1000) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, sound.size()) << "the burst is missing";
    EXPECT_LT(last - first, size_t(kRate) * 6 / 100) << "the burst is heard more than once";
    size_t back = last + kRate / 10;
    while (back < sound.size() && std::abs(int(sound[back])) < kSoft / 2)
        ++back;
    ASSERT_LT(back, sound.size()) << "the user's return is missing";
    EXPECT_GT(back - first, size_t(kRate)) << "the burst is heard when the user came back, not when it was pushed: "
                                           << double(first) / kRate << " s, the return at " << double(back) / kRate
                                           << " s";
}

TEST(EngineAudio, AMicrophoneAppliedAgainWhileRecordingLosesNoSound)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    // A microphone that hears what is played into the null sink.
    const std::string module = pulse.addSinkMicrophone("veltora_tone_mic", "ToneMic");
    ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
    int player = pulse.playTone(60);
    ASSERT_GT(player, 0);

    testsupport::TempDir dir;
    std::string file;
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic});
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        ASSERT_TRUE(mic->SetDevice("veltora_tone_mic", true));
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        ASSERT_TRUE(e.engine->StartRecording());
        ASSERT_TRUE(e.waitFor("recording"));
        file = e.engine->GetRecordPath();
        // Once the sound server delivers the tone (its level is told: the
        // player, a process of its own, may start seconds late on a busy
        // machine), the watchdog's re-apply, many times over.
        ASSERT_TRUE(mediatest::waitFor([&] { return e.observer.peakHold() > 0.08f; }, 20000))
            << "the microphone delivers no tone";
        for (int i = 0; i < 12; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ASSERT_TRUE(mic->SetDevice("veltora_tone_mic", true));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        e.engine->StopRecording();
        ASSERT_TRUE(e.waitFor("stopRecord:0"));
    }
    testsupport::stopChild(player, 1000);
    unsetenv("PULSE_SERVER");

    const std::vector<int16_t> sound = soundOf(file);
    const Silences silences = silencesIn(sound, 4000);
    ASSERT_TRUE(silences.tone) << "the tone is recorded for less than 4 s; the sound is " << sound.size() / kRate
                               << " s long, heard from " << silences.firstMs << " ms to " << silences.lastMs << " ms";
    // A handover that lost sound leaves a silence at each of the 12
    // re-applies: a new capture's first deliveries are silent. A silence of
    // more than 40 ms also comes when a busy machine holds up the capture
    // or the sound server longer than the mix's margin, at any time; up to
    // a quarter of the re-applies' number is let pass for those.
    EXPECT_LE(silences.gapsMs.size(), 3u) << "silences in the tone: " << silences.text();
}

TEST(EngineAudio, RemoteSoundGoesOnWhileTheMicrophoneIsAppliedAgain)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    ASSERT_FALSE(pulse.addSinkMicrophone("veltora_quiet_mic", "QuietMic").empty());

    testsupport::TempDir dir;
    std::string file;
    int applied = 0;
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic, Engine::kRemote});
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        ASSERT_TRUE(mic->SetDevice("veltora_quiet_mic", true));
        // 150 ms ahead, so that a busy machine may hold the pushing thread
        // up that long; a re-apply takes longer (it waits for the new
        // capture's steady sound).
        RemoteTone tone(8000, 150);
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        ASSERT_TRUE(e.engine->StartRecording());
        ASSERT_TRUE(e.waitFor("recording"));
        file = e.engine->GetRecordPath();
        // The watchdog's re-apply, back to back, over 3 s of the remote tone.
        const int64_t until = tone.pushedMs() + 3000;
        while (applied < 8 || tone.pushedMs() < until) {
            ASSERT_TRUE(mic->SetDevice("veltora_quiet_mic", true));
            ++applied;
        }
        e.engine->StopRecording();
        ASSERT_TRUE(e.waitFor("stopRecord:0"));
    }
    unsetenv("PULSE_SERVER");

    const Silences silences = silencesIn(soundOf(file), 2500);
    ASSERT_TRUE(silences.tone) << "less than 2.5 s of the remote tone recorded";
    // A re-apply that held the remote users' sound up stopped it through
    // each device opening and hand-over: most of these 3 s and more fell
    // silent. A busy machine may hold the pushing thread up beyond its lead
    // now and then; up to half a second of silence in all is let pass for that.
    EXPECT_LE(silences.totalMs(), 500) << "the remote tone's silences over " << applied
                                       << " re-applies of the microphone: " << silences.text();
}


TEST(EngineAudio, AMutedDeviceIsNotCapturedAndTheMicrophonesLevelIsAFractionOfFullScale)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    ASSERT_FALSE(pulse.addSinkMicrophone("veltora_level_mic", "LevelMic").empty());
    int player = pulse.playTone(60);  // amplitude 1/8
    ASSERT_GT(player, 0);
    const std::string monitor = std::string(testsupport::PulseFixture::kSink) + ".monitor";
    auto waitFor = [](const std::function<bool()>& done) { return mediatest::waitFor(done, 20000); };
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kMic, Engine::kSpeaker});
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        auto speaker = IAudioSourceProperty::create(Engine::kSpeaker);
        ASSERT_TRUE(mic->SetDevice("veltora_level_mic", true));
        speaker->SetMuted(true);  // the system's sound is not taken
        testsupport::TempDir dir;
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        ASSERT_TRUE(e.engine->StartRecording());
        ASSERT_TRUE(e.waitFor("recording"));

        EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures("veltora_level_mic") == 1; }))
            << "the microphone is captured " << pulse.clientCaptures("veltora_level_mic") << " times";
        // The tone's peak is 1/8 of full scale.
        EXPECT_TRUE(waitFor([&] { return e.observer.peakHold() > 0.08f && e.observer.peakHold() < 0.2f; }))
            << "the microphone's level: " << e.observer.peakHold();
        EXPECT_EQ(0, pulse.clientCaptures(monitor)) << "the muted speaker's sound is captured";

        // Muted, the microphone is let go and its level falls; unmuted, it
        // is captured again.
        mic->SetMuted(true);
        EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures("veltora_level_mic") == 0; }))
            << "the muted microphone is still captured";
        EXPECT_TRUE(waitFor([&] { return e.observer.peakHold() == 0.f; }))
            << "the muted microphone's level stays at " << e.observer.peakHold();
        mic->SetMuted(false);
        EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures("veltora_level_mic") == 1; }))
            << "the microphone is not captured again once unmuted";
        speaker->SetMuted(false);
        EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures(monitor) == 1; }))
            << "the speaker's sound is not captured once unmuted";
        e.engine->StopRecording();
        ASSERT_TRUE(e.waitFor("stopRecord:0"));
    }
    testsupport::stopChild(player, 1000);
    unsetenv("PULSE_SERVER");
}
