// test-labels: e2e
// test-sources: StreamProbe.cpp
// The push library's microphone on a private sound server with two: a push
// that names none reads the server's default one (not the first listed),
// and naming another while pushing switches the pushed sound to it without
// ending the stream. Listened to as a student would, from the server.
#include "libs/rtmppush/RTMPHoster.h"
#include "tests/libs/rtmppush/PushEvents.h"
#include "tests/libs/rtmppush/StreamProbe.h"

#include "ChildProcess.h"
#include "NginxFixture.h"
#include "PulseFixture.h"
#include "SoundContent.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mediatest;

namespace {

constexpr int kToneHz = 1000;       // the default microphone, listed second
constexpr int kMicrophoneHz = 440;  // "Microphone", listed first

// The pitch the stream's listeners hear now holds most of its sound.
bool heard(const std::string& url, int hz)
{
    return testsupport::listenTo(url, 1.5).shareAt(hz) > 0.5;
}

}  // namespace

TEST(PushMicrophone, NoNameIsTheDefaultMicrophoneAndANewNameSwitchesTheRunningPush)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    int played = 0, toned = 0;
    ASSERT_FALSE(pulse.addSinkMicrophone("microphone", "Microphone").empty());
    ASSERT_GT(played = pulse.playTone(120), 0);  // 440 Hz, heard by "Microphone"
    ASSERT_GT(toned = pulse.addToneMicrophone("tone", kToneHz, 120), 0);

    testsupport::NginxFixture::Options options;
    options.http = false;
    options.rtmp = true;
    testsupport::NginxFixture nginx(options);
    ASSERT_TRUE(nginx.start()) << nginx.error();
    PushEvents events;
    RTMPHoster* hoster = RTMPHoster::Create(events);
    ASSERT_NE(nullptr, hoster);
    hoster->EnableVideo(false);
    hoster->SetAudioFormat(48000, 1, false);
    hoster->SetAudioDevice("");
    const std::string url = nginx.rtmpUrl("teacher_mic");
    ASSERT_EQ(RTMPHOSTER_OK, hoster->StartRtmpStream(url.c_str()));
    ASSERT_TRUE(waitFor([&] { return events.log.count("ok") == 1; })) << events.log.text();

    EXPECT_TRUE(waitFor([&] { return heard(url, kToneHz); }, 30000)) << "the default microphone is not pushed";
    hoster->SetAudioDevice("Microphone");
    EXPECT_TRUE(waitFor([&] { return heard(url, kMicrophoneHz); }, 30000))
        << "the push does not follow the microphone";
    EXPECT_EQ(events.log.count("ok"), 1) << "the stream was published again";
    EXPECT_EQ(events.log.count("closed"), 0);

    hoster->StopRtmpStream();
    RTMPHoster::Destory(hoster);
    testsupport::stopChild(played, 2000);
    testsupport::stopChild(toned, 2000);
    unsetenv("PULSE_SERVER");
    EXPECT_TRUE(waitFor([&] { return pulse.clientCaptures() == 0; }, 30000)) << "a microphone stays open";
}
