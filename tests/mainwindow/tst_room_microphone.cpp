// test-labels: e2e xvfb
// The microphone the teacher chooses is the one the small class pushes and
// records: on a private sound server with two microphones (the default
// "tone" and "Microphone"), a fresh program pushes the default one; chosen
// by clicks in the room's device settings, "Microphone" is what the
// students hear from the stream server at once and what the class's cloud
// recording holds, and after leaving and entering again, and after the
// program starts again with the stored choice, the class pushes it still.
// One microphone capture serves the push and the recording.
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/LocalServicesSupport.h"
#include "tests/mainwindow/ServicesWithSound.h"

#include "app/CSettings.h"
#include "app/IMediaEngine.h"
#include "device/DeviceSettingDialog.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "media/OBSSettingWindow.h"
#include "media/RtmpLivePusher.h"
#include "ChildProcess.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"
#include "widgets/MsgBox.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

constexpr int kToneHz = 1000;        // the default microphone "tone"
constexpr int kMicrophoneHz = 1300;  // "Microphone"; none of the students' tones
const char kToneSource[] = "tone";
const char kMicrophoneSource[] = "microphone";

// The pitch that holds most of what a listener of the stream hears now.
bool Heard(const QString& url, int hz)
{
    return testsupport::listenTo(url.toStdString(), 1.5).shareAt(hz) > 0.5;
}


// Leaves by the window's close and its question.
void Leave(MainWindow* w)
{
    w->close();
    ASSERT_TRUE(w->CloseBox()->isVisible());
    w->CloseBox()->findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible() && w->HomeWindow()->isVisible(); }, 20000));
}

}  // namespace

TEST(RoomMicrophone, TheSmallClassPushesAndRecordsTheMicrophoneTheTeacherChose)
{
    localservices::ServicesWithSound room;
    if (!room.soundInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NO_FATAL_FAILURE(room.start());
    testsupport::PulseFixture& pulse = room.pulse;
    int tone = pulse.addToneMicrophone(kToneSource, kToneHz, 600);  // the default source, listed first
    ASSERT_GT(tone, 0);
    ASSERT_FALSE(pulse.addSinkMicrophone(kMicrophoneSource, "Microphone").empty());
    int voice = pulse.playTone(600, kMicrophoneHz);
    ASSERT_GT(voice, 0);

    // A fresh program (nothing stored) signs in.
    QMap<int, QVariantMap> answers;
    MainWindow* w = localservices::StartProgram(answers);
    localservices::SignInByClicks(w, answers);
    if (::testing::Test::HasFatalFailure())
        return;

    // The class pushes the default microphone.
    QString pushUrl = localservices::EnterTheSmallClass(w, answers);
    ASSERT_FALSE(pushUrl.isEmpty()) << "the class's push";
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kToneHz); }, 40000)) << "the default microphone is not pushed";

    // "Microphone", chosen by the teacher in the room's device settings, is
    // what the students hear, at once.
    w->Form()->btnSetting->click();
    auto* settings = w->findChild<DeviceSettingDialog*>();
    ASSERT_TRUE(settings && settings->isVisible()) << "the room's device settings";
    auto* mics = settings->findChild<QComboBox*>("microphone");
    ASSERT_TRUE(waitUntil([&] { return mics->findText("Microphone") >= 0; }));
    mics->setCurrentIndex(mics->findText("Microphone"));
    shelltest::Screenshot(settings, "room_microphone_chosen.png");
    QTest::mouseClick(settings->findChild<QPushButton*>("finishedBtn"), Qt::LeftButton);
    EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString(), "Microphone");
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kMicrophoneHz); }, 40000))
        << "the students do not hear the chosen microphone";

    // The class's cloud recording holds it too, from the same capture.
    w->Form()->btnRecorder->click();
    ASSERT_TRUE(w->ConfirmBox()->isVisible());
    w->ConfirmBox()->findChild<QPushButton*>("btnOk")->click();
    OBSSettingWindow* broadcast = w->BroadcastWindow();
    ASSERT_TRUE(waitUntil([&] { return broadcast->IsWorking(); }, 30000)) << "the recording publishes";
    const QString recording = broadcast->GetServerAddress() + broadcast->GetStreamKey();
    const testsupport::HeardSound recorded = testsupport::listenTo(recording.toStdString(), 3, 1);
    EXPECT_GT(recorded.shareAt(kMicrophoneHz), 0.05) << "the recording does not hold the chosen microphone";
    EXPECT_LT(recorded.shareAt(kToneHz), 0.01) << "the recording holds the default microphone";
    EXPECT_EQ(pulse.clientCaptures(kMicrophoneSource), 1) << "captures of the chosen microphone";
    EXPECT_EQ(pulse.clientCaptures(kToneSource), 0) << "the default microphone is still captured";
    w->Form()->btnRecorder->click();
    EXPECT_FALSE(CData::instance()->IsRecording());

    // Left and entered again: the class pushes the chosen microphone.
    Leave(w);
    pushUrl = localservices::EnterTheSmallClass(w, answers);
    ASSERT_FALSE(pushUrl.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kMicrophoneHz); }, 40000)) << "after entering again";
    Leave(w);

    // The program starts again: a fresh pusher record and media engine,
    // with the stored choice.
    RtmpPushParam fresh = Room::instance()->GetLivePusher()->GetPushParam();
    fresh.micName.clear();
    Room::instance()->GetLivePusher()->SetPushParam(fresh);
    IMediaEngine::selectEngine(kMediaEngineNone);
    IMediaEngine::selectEngine(kMediaEngineClientLib);
    pushUrl = localservices::EnterTheSmallClass(w, answers);
    ASSERT_FALSE(pushUrl.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kMicrophoneHz); }, 40000)) << "after a restart";
    Leave(w);
    EXPECT_TRUE(waitUntil([&] { return pulse.clientCaptures() == 0; }, 20000)) << "a microphone stays open at home";
    testsupport::stopChild(voice, 1000);
    testsupport::stopChild(tone, 1000);
}
