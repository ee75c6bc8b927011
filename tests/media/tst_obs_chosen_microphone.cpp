// test-labels: xvfb
// The broadcast window records the microphone the program chose from its
// list's first fill, whether that microphone is listed first or last, on a
// private sound server whose default is the other one: the local recording
// holds the chosen one's pitch and none of the default's, and the default
// is not opened at all.
#include "app/CData.h"
#include "media/CBroadcastEngine.h"
#include "media/OBSSettingWindow.h"

#include "libs/broadcast/IBroadcastEngine.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"

#include <memory>

using testsupport::waitUntil;

namespace {

constexpr int kHeadsetHz = 1500;
constexpr int kBuiltinHz = 1000;  // the server's default microphone
constexpr const char* kHeadsetSource = testsupport::PulseFixture::kHeadsetSource;
constexpr const char* kBuiltinSource = testsupport::PulseFixture::kBuiltinSource;

// The program has one broadcast engine, released with its window: one
// window, so one case, per test process.
void RecordsTheChosenMicrophone(bool headsetFirst)
{
    testsupport::PulseFixture pulse;
    ASSERT_TRUE(pulse.start()) << pulse.error();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
    // "Headset" hears a tone played into the null sink; "Built-in" its
    // own tone, and is made the server's default.
    auto [headset, builtin] = pulse.addHeadsetAndBuiltin(kBuiltinHz, 60, headsetFirst);
    ASSERT_FALSE(headset.empty());
    ASSERT_GT(builtin, 0);
    int voice = pulse.playTone(60, kHeadsetHz);
    ASSERT_GT(voice, 0);

    QWidget mainWindow;
    auto* recorder = new QPushButton(&mainWindow);
    recorder->setObjectName("btnRecorder");
    auto* desk = new QPushButton(&mainWindow);
    desk->setObjectName("btnDesk");
    std::string file;
    {
        auto window = std::make_unique<OBSSettingWindow>(&mainWindow);
        window->timer()->stop();
        // The program's choice reaches the window at its start, before
        // the list is filled.
        window->SetInputAudio("Headset");
        for (int i = 0; i < 4; ++i)
            window->onUpdateTimer();  // the fourth fills the sources
        // The list is the device listing's, which comes from its own thread.
        auto* mics = window->findChild<QComboBox*>("micComboBox");
        ASSERT_TRUE(waitUntil([&] { return mics->count() == 2; }, 20000)) << mics->count();
        ASSERT_EQ(mics->itemText(headsetFirst ? 0 : 1), "Headset");
        EXPECT_EQ(mics->currentText(), "Headset");

        IBroadcastEngine* engine = (CBroadcastEngine::instance(), CBroadcastEngine::getEngine());
        ASSERT_NE(nullptr, engine);
        QSignalSpy stopped(CBroadcastEngine::instance(), &CBroadcastEngine::signalStopRecord);
        engine->SetRecordPath(dir.path().toUtf8().constData());
        engine->SetRecordFormat("mkv");
        ASSERT_TRUE(engine->StartRecording());
        ASSERT_TRUE(waitUntil([&] { return pulse.clientCaptures(kHeadsetSource) == 1; }, 20000))
            << "the chosen microphone is not read";
        EXPECT_EQ(pulse.clientCaptures(kBuiltinSource), 0) << "the server's default is read";
        file = engine->GetRecordPath();
        // Three seconds of sound in the file.
        EXPECT_TRUE(waitUntil([&] { return testsupport::listenTo(file, 5).seconds() >= 3; }, 30000));
        engine->StopRecording();
        ASSERT_TRUE(waitUntil([&] { return stopped.count() > 0; }, 20000));
    }
    const testsupport::HeardSound heard = testsupport::listenTo(file, 10);
    EXPECT_GE(heard.seconds(), 3);
    EXPECT_GT(heard.shareAt(kHeadsetHz), 0.5) << "the recording does not hold the chosen microphone";
    EXPECT_LT(heard.shareAt(kBuiltinHz), 0.01) << "the recording holds the server's default";
    testsupport::stopChild(voice, 1000);
    testsupport::stopChild(builtin, 1000);
    qunsetenv("PULSE_SERVER");
}

}  // namespace

TEST(ObsChosenMicrophone, TheFirstFillHandsTheChosenMicrophoneListedFirstToTheEngine)
{
    if (!testsupport::PulseFixture().installed())
        GTEST_SKIP() << "no pulseaudio";
    RecordsTheChosenMicrophone(true);
}

TEST(ObsChosenMicrophone, TheFirstFillHandsTheChosenMicrophoneListedLastToTheEngine)
{
    if (!testsupport::PulseFixture().installed())
        GTEST_SKIP() << "no pulseaudio";
    RecordsTheChosenMicrophone(false);
}
