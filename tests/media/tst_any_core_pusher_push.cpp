// test-labels: e2e
// The program's push class publishing to a local RTMP server through the
// push library: the server carries H.264 and AAC, the pushed sound is the
// microphone's (a tone on a private sound server), the local preview shows
// the pushed picture, and a stop ends the push. A stop does not hold up the
// GUI thread while the sound server does not answer; the push ends after it.
#include "app/CData.h"
#include "media/AnyCorePusher.h"
#include "media/RenderWdg.h"
#include "ChildProcess.h"
#include "GuiStall.h"
#include "NginxFixture.h"
#include "PictureContent.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"
#include "TempDir.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace {

constexpr int kMicrophoneHz = 880;

// The codec names ffprobe sees on url (empty when it sees nothing).
QStringList probe(const std::string& url)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-rw_timeout", "8000000", "-show_entries", "stream=codec_name", "-of",
                        "csv=p=0", QString::fromStdString(url)});
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (QString& n : names)
        n = n.trimmed();
    return names;
}

// The unix sockets on path (a server's listener and its clients'
// connections, those it has not accepted yet included).
int socketsOn(const std::string& path)
{
    QFile table("/proc/net/unix");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n'))
        count += line.trimmed().endsWith(" " + QByteArray::fromStdString(path)) ? 1 : 0;
    return count;
}

// A stream server that takes RTMP.
testsupport::NginxFixture::Options RtmpServer()
{
    testsupport::NginxFixture::Options options;
    options.rtmp = true;
    return options;
}

// Starts the stream server and signs a teacher in (settings in a home of
// the test's own), as every push needs.
void StartAsTeacher(testsupport::NginxFixture& nginx)
{
    static testsupport::TempHome home;
    ASSERT_TRUE(nginx.start()) << nginx.error();
    ASSERT_TRUE(CData::instance()->SetLoginVar({"tok", "live", "teacher1", "T", "g1", "2"}));
}

TEST(AnyCorePusherPush, PublishesCameraAndMicrophoneToTheServer)
{
    testsupport::NginxFixture nginx(RtmpServer());
    ASSERT_NO_FATAL_FAILURE(StartAsTeacher(nginx));
    // The microphone: the default input of a private sound server, a tone.
    testsupport::PulseFixture pulse;
    int voice = 0;
    if (pulse.installed()) {
        ASSERT_TRUE(pulse.start()) << pulse.error();
        voice = pulse.addToneMicrophone("pusher_mic", kMicrophoneHz, 120);
        ASSERT_GT(voice, 0);
        qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
    }

    QWidget display;
    display.resize(320, 180);
    display.show();
    AnyCorePusher pusher;
    QSignalSpy states(&pusher, &RtmpLivePusher::sgLivePushState);
    RtmpPushParam p = pusher.GetPushParam();
    p.pushUrl = QString::fromStdString(nginx.rtmpUrl("liveTeacher_1"));
    p.displayWidget = &display;
    p.videoMode = 1;
    pusher.SetPushParam(p);
    ASSERT_TRUE(pusher.StartTask());
    EXPECT_TRUE(pusher.IsPushing());
    EXPECT_EQ(pusher.preview()->parentWidget(), &display);

    // The preview shows the pushed picture, fitted into the display.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !pusher.preview()->frame().isNull(); }, 15000));
    EXPECT_LE(pusher.preview()->frame().width(), 320);
    EXPECT_LE(pusher.preview()->frame().height(), 180);
    EXPECT_GT(testsupport::MeanBrightness(pusher.preview()->frame()), 24.0) << "a black picture";
    QCoreApplication::processEvents();
    display.grab().save(QString::fromStdString(testsupport::screenshotPath("pusher_push_preview.png")));

    QStringList codecs;
    for (int attempt = 0; attempt < 3 && !(codecs.contains("h264") && codecs.contains("aac")); ++attempt)
        codecs = probe(nginx.rtmpUrl("liveTeacher_1"));
    EXPECT_TRUE(codecs.contains("h264")) << codecs.join(",").toStdString();
    EXPECT_TRUE(codecs.contains("aac")) << codecs.join(",").toStdString();
    if (voice > 0) {
        // What the server receives sounds: the microphone's tone.
        const testsupport::HeardSound heard = testsupport::listenTo(nginx.rtmpUrl("liveTeacher_1"), 3, 0.5);
        ASSERT_GT(heard.seconds(), 1.5) << "too little sound read";
        EXPECT_GT(heard.levelDb(), -40.0) << "the pushed sound is silent";
        EXPECT_GT(heard.shareAt(kMicrophoneHz), 0.5) << "the pushed sound is not the microphone's";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(states.count(), 0);

    // Starting again while pushing stops first and pushes again.
    ASSERT_TRUE(pusher.StartTask());
    EXPECT_TRUE(pusher.IsPushing());
    EXPECT_TRUE(pusher.StopTask());
    EXPECT_FALSE(pusher.IsPushing());
    EXPECT_EQ(pusher.preview()->parentWidget(), nullptr);
    CData::instance()->ResetData(false);
    if (voice > 0) {
        testsupport::stopChild(voice, 1000);
        qunsetenv("PULSE_SERVER");
    }
}

// The room's push stopped (a leave) while it switches to another microphone
// and the sound server does not answer: the stop waits for that switch to
// close the microphone again, but not on the GUI thread. The push ends once
// the server answers (its microphone stream closes); a push started again
// right after waits for that end, and the server carries it.
TEST(AnyCorePusherPush, AStopDoesNotWaitForTheSoundServerAndTheNextStartWaitsForTheEnd)
{
    testsupport::NginxFixture nginx(RtmpServer());
    ASSERT_NO_FATAL_FAILURE(StartAsTeacher(nginx));
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    int voice = pulse.addToneMicrophone("pusher_mic", kMicrophoneHz, 120);
    ASSERT_GT(voice, 0);
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));

    QWidget display;
    display.resize(320, 180);
    display.show();
    {
        AnyCorePusher pusher;
        RtmpPushParam p = pusher.GetPushParam();
        p.pushUrl = QString::fromStdString(nginx.rtmpUrl("liveTeacher_2"));
        p.displayWidget = &display;
        p.videoMode = 0;
        pusher.SetPushParam(p);
        // The teacher chooses another microphone while the server does not
        // answer: the push lists and opens it on its device thread, which
        // waits for the server from its connection on.
        const auto switchWhileStalled = [&](const char* microphone, int resumeAfterMs) {
            const int connections = socketsOn(pulse.socketPath());
            EXPECT_EQ(0, kill(pulse.pid(), SIGSTOP));
            const auto stopped = std::chrono::steady_clock::now();
            p.micName = microphone;
            pusher.SetPushParam(p);
            EXPECT_TRUE(testsupport::waitUntil([&] { return socketsOn(pulse.socketPath()) > connections; }, 10000))
                << "the switch never asked the server";
            std::thread resume([&pulse, stopped, resumeAfterMs] {
                std::this_thread::sleep_until(stopped + std::chrono::milliseconds(resumeAfterMs));
                kill(pulse.pid(), SIGCONT);
            });
            return resume;
        };

        ASSERT_TRUE(pusher.StartTask());
        ASSERT_TRUE(testsupport::waitUntil([&] { return pulse.clientCaptures() > 0; }, 15000))
            << "the push never read the microphone";
        std::thread resume = switchWhileStalled("pusher_mic", 1500);
        const testsupport::Stall stall =
            testsupport::measureStall([&] { pusher.StopTask(); }, [] { return true; });
        resume.join();
        std::cout << "the push's stop: the call " << stall.callMs << " ms, the longest stall " << stall.longestGapMs
                  << " ms" << std::endl;
        RecordProperty("stop_stall_ms", int(stall.longestGapMs));
        EXPECT_LE(stall.longestGapMs, 50.0) << "the stop waited for the sound server";
        EXPECT_FALSE(pusher.IsPushing());
        EXPECT_EQ(pusher.preview()->parentWidget(), nullptr) << "the preview goes at once";
        EXPECT_TRUE(testsupport::waitUntil([&] { return pulse.clientCaptures() == 0; }, 15000))
            << "the stopped push kept its microphone";

        // Stopped in the same way and started again at once: the new push
        // opens the microphone after the old one has closed it.
        ASSERT_TRUE(pusher.StartTask());
        ASSERT_TRUE(testsupport::waitUntil([&] { return pulse.clientCaptures() > 0; }, 15000));
        std::thread resumeAgain = switchWhileStalled("", 1000);
        pusher.StopTask();
        EXPECT_TRUE(pusher.StartTask());
        resumeAgain.join();
        EXPECT_TRUE(pusher.IsPushing());
        QStringList codecs;
        for (int attempt = 0; attempt < 3 && !codecs.contains("aac"); ++attempt)
            codecs = probe(nginx.rtmpUrl("liveTeacher_2"));
        EXPECT_TRUE(codecs.contains("h264") && codecs.contains("aac")) << codecs.join(",").toStdString();
        EXPECT_TRUE(testsupport::waitUntil([&] { return pulse.clientCaptures() == 1; }, 15000))
            << "one microphone stream: the pushes' ends were waited for";
        pusher.StopTask();
    }  // the pusher's end waits for the last push's
    EXPECT_EQ(0, pulse.clientCaptures()) << "the pusher went before its push had ended";
    CData::instance()->ResetData(false);
    testsupport::stopChild(voice, 1000);
    qunsetenv("PULSE_SERVER");
}

TEST(AnyCorePusherPush, AMicrophoneUnpluggedAndPluggedBackBetweenTwoTicksIsReadAgain)
{
    // The headset is unplugged while the push reads it: the sound server
    // moves the push's capture to its default microphone. It comes back
    // before the push's next tick, so the name the push is told is the one
    // it reads; the push reads the headset again all the same.
    constexpr int kHeadsetHz = 1500, kBuiltinHz = 1000;
    testsupport::NginxFixture nginx(RtmpServer());
    ASSERT_NO_FATAL_FAILURE(StartAsTeacher(nginx));
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    testsupport::PulseFixture::HeadsetAndBuiltin mics = pulse.addHeadsetAndBuiltin(kBuiltinHz, 300);
    int voice = pulse.playTone(300, kHeadsetHz);
    ASSERT_FALSE(mics.headset.empty());
    ASSERT_GT(voice, 0);
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
    const std::string url = nginx.rtmpUrl("liveTeacher_3");
    const auto heard = [&](int hz) { return testsupport::listenTo(url, 1.5).shareAt(hz) > 0.5; };
    {
        AnyCorePusher pusher;
        RtmpPushParam p = pusher.GetPushParam();
        p.pushUrl = QString::fromStdString(url);
        p.flag = true;  // sound only
        p.micName = "Headset";
        pusher.SetPushParam(p);
        ASSERT_TRUE(pusher.StartTask());
        EXPECT_TRUE(testsupport::waitUntil([&] { return heard(kHeadsetHz); }, 40000)) << "the headset is not pushed";

        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + mics.headset);
        p.micName = "Built-in";  // the stand-in, as the device choice tells
        pusher.SetPushParam(p);
        mics.headset = pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset");
        ASSERT_FALSE(mics.headset.empty());
        p.micName = "Headset";  // back before the push looked
        pusher.SetPushParam(p);
        pusher.onTimerUpdate(1);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                pusher.onTimerUpdate(2);
                return heard(kHeadsetHz);
            },
            40000))
            << "the headset plugged back is not pushed";
        pusher.StopTask();
    }
    CData::instance()->ResetData(false);
    testsupport::stopChild(voice, 1000);
    testsupport::stopChild(mics.builtinTone, 1000);
    qunsetenv("PULSE_SERVER");
}

}  // namespace
