// test-labels: e2e xvfb
// The class carries the chosen microphone from the first entry, and follows
// it when it goes and comes back. On a private sound server the program
// lists "Headset" first, the server's default until it is unplugged, and
// "Built-in": a fresh program chooses Headset, and in the small class and in the live lesson
// the push and the class's cloud recording both carry it from one capture,
// none of Built-in. Headset is unplugged in the small class: the teacher is
// told which microphone stands in and the students hear it; plugged back,
// the teacher is told, the students hear Headset again and the device
// settings show it. A program started while the chosen Headset is
// unplugged pushes and records Built-in, keeps the choice, and takes
// Headset when it is plugged in during the class.
//
// The room window is one per process, as in the program, and so is the
// school's address it pushes to: each way into a class is a test of its
// own, and CTest runs each in its own process.
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/LocalServicesSupport.h"

#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/IMediaEngine.h"
#include "device/DeviceSettingDialog.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "media/OBSSettingWindow.h"
#include "widgets/Toast.h"
#include "ChildProcess.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

constexpr int kHeadsetHz = 1500;
constexpr int kBuiltinHz = 1000;  // the server's default microphone
constexpr const char* kHeadsetSource = testsupport::PulseFixture::kHeadsetSource;
constexpr const char* kBuiltinSource = testsupport::PulseFixture::kBuiltinSource;

// The pitch that holds most of what a listener of the stream hears now.
bool Heard(const QString& url, int hz)
{
    return testsupport::listenTo(url.toStdString(), 1.5).shareAt(hz) > 0.5;
}

// The room window's toast that says text, null when none does.
Toast* Told(MainWindow* w, const QString& text)
{
    for (Toast* toast : w->findChildren<Toast*>()) {
        for (QLabel* label : toast->findChildren<QLabel*>()) {
            if (label->text() == text)
                return toast;
        }
    }
    return nullptr;
}

// The private sound server with "Headset" (hearing kHeadsetHz) listed first
// and the default, and "Built-in" (kBuiltinHz), the default once Headset goes.
struct TwoMicrophones {
    testsupport::PulseFixture pulse;
    std::string headset;  // the module that makes Headset
    int builtinTone = 0, voice = 0;
    QString builtin;  // Built-in's name in the lists

    // False, with why, when they cannot be made.
    bool start(std::string* why)
    {
        if (!pulse.start()) {
            *why = pulse.error();
            return false;
        }
        const testsupport::PulseFixture::HeadsetAndBuiltin made = pulse.addHeadsetAndBuiltin(kBuiltinHz, 600);
        headset = made.headset;
        builtinTone = made.builtinTone;
        voice = pulse.playTone(600, kHeadsetHz);
        // A fresh program takes the server's default as its choice: Headset
        // is the default until it is unplugged.
        testsupport::commandOutput("pactl --server=" + pulse.server() + " set-default-source " +
                                   testsupport::PulseFixture::kHeadsetSource);
        if (headset.empty() || builtinTone <= 0 || voice <= 0) {
            *why = "the microphones cannot be made";
            return false;
        }
        return true;
    }
    // Once PULSE_SERVER names the server.
    void readNames()
    {
        builtin = QString::fromStdString(mediacore::pickDevice(mediacore::listAudioSources(), kBuiltinSource).name);
    }
    ~TwoMicrophones()
    {
        testsupport::stopChild(voice, 1000);
        testsupport::stopChild(builtinTone, 1000);
    }
};

// Starts the class's cloud recording by its button and the question's OK;
// the address it publishes to, empty when it does not publish.
std::string StartRecording(MainWindow* w)
{
    w->Form()->btnRecorder->click();
    EXPECT_TRUE(w->ConfirmBox()->isVisible());
    w->ConfirmBox()->findChild<QPushButton*>("btnOk")->click();
    OBSSettingWindow* broadcast = w->BroadcastWindow();
    const bool publishes = waitUntil([&] { return broadcast->IsWorking(); }, 30000);
    EXPECT_TRUE(publishes) << "the recording publishes";
    return publishes ? (broadcast->GetServerAddress() + broadcast->GetStreamKey()).toStdString() : std::string();
}

// A fresh program (nothing stored) signs in and enters today's class of
// that name, whose push then carries Headset, and so does its cloud
// recording, from one capture; the push's address. The library's answers
// (by code) arrive in answers.
QString EnterAndRecord(MainWindow*& w, QMap<int, QVariantMap>& answers, TwoMicrophones& mics, const QString& name)
{
    w = localservices::StartProgram(answers);
    localservices::SignInByClicks(w, answers);
    if (::testing::Test::HasFatalFailure())
        return QString();
    const QString pushUrl = localservices::EnterTodaysClass(w, answers, name);
    EXPECT_FALSE(pushUrl.isEmpty()) << "the class's push";
    if (pushUrl.isEmpty())
        return pushUrl;
    EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString(), "Headset");
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kHeadsetHz); }, 40000)) << "the chosen microphone is not pushed";

    const std::string recording = StartRecording(w);
    const testsupport::HeardSound recorded = testsupport::listenTo(recording, 3, 1);
    EXPECT_GT(recorded.shareAt(kHeadsetHz), 0.05) << "the recording does not hold the chosen microphone";
    EXPECT_LT(recorded.shareAt(kBuiltinHz), 0.01) << "the recording holds the server's default";
    EXPECT_EQ(mics.pulse.clientCaptures(kHeadsetSource), 1) << "captures of the chosen microphone";
    EXPECT_EQ(mics.pulse.clientCaptures(kBuiltinSource), 0) << "the server's default is captured";
    w->Form()->btnRecorder->click();
    EXPECT_FALSE(CData::instance()->IsRecording());
    return pushUrl;
}

// The room's device settings, opened and closed by clicks, show Headset
// chosen, and the stored choice is Headset.
void SettingsShowHeadset(MainWindow* w)
{
    w->Form()->btnSetting->click();
    auto* settings = w->findChild<DeviceSettingDialog*>();
    ASSERT_TRUE(settings && settings->isVisible()) << "the room's device settings";
    EXPECT_EQ(settings->findChild<QComboBox*>("microphone")->currentText(), "Headset");
    QTest::mouseClick(settings->findChild<QPushButton*>("finishedBtn"), Qt::LeftButton);
    EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString(), "Headset");
}

// Leaves by the window's close and its question; no microphone stays open.
void Leave(MainWindow* w, TwoMicrophones& mics)
{
    w->close();
    ASSERT_TRUE(w->CloseBox()->isVisible());
    w->CloseBox()->findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible() && w->HomeWindow()->isVisible(); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return mics.pulse.clientCaptures() == 0; }, 20000)) << "a microphone stays open at home";
}

// The local services and the two microphones, with PULSE_SERVER naming
// their server, for as long as a test runs.
class RoomChosenMicrophone : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Window())
            GTEST_SKIP() << "the room window is one per process: run each way into a class on its own";
        ASSERT_TRUE(services.start()) << services.error();
        if (!mics.pulse.installed())
            GTEST_SKIP() << "pulseaudio is not installed";
        std::string why;
        ASSERT_TRUE(mics.start(&why)) << why;
        server = std::make_unique<testsupport::ScopedEnv>("PULSE_SERVER", mics.pulse.server());
        // The headset is a monitor of the server's sink: the program's own
        // playback (the students' voices) stays out of it.
        speaker = std::make_unique<testsupport::ScopedEnv>("SDL_AUDIODRIVER", "dummy");
        mics.readNames();
    }

    localservices::LocalServices services;
    TwoMicrophones mics;
    std::unique_ptr<testsupport::ScopedEnv> server;
    std::unique_ptr<testsupport::ScopedEnv> speaker;
};

}  // namespace

TEST_F(RoomChosenMicrophone, TheSmallClassCarriesTheChosenMicrophoneFromTheFirstEntryAndFollowsItBack)
{
    testsupport::PulseFixture& pulse = mics.pulse;
    const QString& builtin = mics.builtin;
    std::string& headset = mics.headset;

    MainWindow* w = nullptr;
    QMap<int, QVariantMap> answers;
    const QString pushUrl = EnterAndRecord(w, answers, mics, QStringLiteral("初二数学提高班"));
    ASSERT_FALSE(::testing::Test::HasFatalFailure() || pushUrl.isEmpty());

    // Unplugged in the class: told, and the students hear the default.
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);
    const QString goneText = DeviceChoice::awayText(DeviceChoice::kMicrophone, "Headset", builtin);
    EXPECT_TRUE(waitUntil([&] { return Told(w, goneText) != nullptr; }, 20000)) << "the teacher is not told";
    if (Toast* toast = Told(w, goneText))
        shelltest::Screenshot(toast, "room_chosen_microphone_gone.png");
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kBuiltinHz); }, 40000)) << "the stand-in is not pushed";

    // Plugged back: told, pushed again, and shown in the device settings.
    headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
    ASSERT_FALSE(headset.empty());
    EXPECT_TRUE(waitUntil([&] { return Told(w, DeviceChoice::backText(DeviceChoice::kMicrophone, "Headset")); }, 20000))
        << "the teacher is not told";
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kHeadsetHz); }, 40000))
        << "the microphone plugged back is not pushed";
    SettingsShowHeadset(w);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    Leave(w, mics);
}

TEST_F(RoomChosenMicrophone, TheLiveLessonCarriesTheChosenMicrophoneFromTheFirstEntry)
{
    MainWindow* w = nullptr;
    QMap<int, QVariantMap> answers;
    const QString pushUrl = EnterAndRecord(w, answers, mics, QStringLiteral("英语口语直播课"));
    ASSERT_FALSE(::testing::Test::HasFatalFailure() || pushUrl.isEmpty());
    EXPECT_EQ(IMediaEngine::instance()->getEngineType(), kMediaEngineBigRoom) << "a live lesson";
    Leave(w, mics);
}

// The teacher chose Headset earlier; the program starts while it is
// unplugged and the class is entered: Built-in stands in, for the push and
// the cloud recording, and the choice stays. Headset is plugged in during
// the class: the push, the recording and the device settings take it, and
// the stored choice is still Headset.
TEST_F(RoomChosenMicrophone, AChosenMicrophoneUnpluggedAtTheStartIsTakenWhenPluggedInAndStaysChosen)
{
    testsupport::PulseFixture& pulse = mics.pulse;
    std::string& headset = mics.headset;
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", "Headset");
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);

    QMap<int, QVariantMap> answers;
    MainWindow* w = localservices::StartProgram(answers);
    localservices::SignInByClicks(w, answers);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString pushUrl = localservices::EnterTodaysClass(w, answers, QStringLiteral("初二数学提高班"));
    ASSERT_FALSE(pushUrl.isEmpty()) << "the class's push";
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kBuiltinHz); }, 40000)) << "the stand-in is not pushed";
    EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString(), "Headset");

    const std::string recording = StartRecording(w);
    ASSERT_FALSE(recording.empty());
    EXPECT_GT(testsupport::listenTo(recording, 3, 1).shareAt(kBuiltinHz), 0.05)
        << "the recording does not hold the stand-in";

    // Plugged in during the class.
    headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
    ASSERT_FALSE(headset.empty());
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kHeadsetHz); }, 40000))
        << "the microphone plugged in is not pushed";
    testsupport::HeardSound recorded;
    EXPECT_TRUE(waitUntil(
        [&] {
            recorded = testsupport::listenTo(recording, 2, 1);
            return recorded.shareAt(kHeadsetHz) > 0.05 && recorded.shareAt(kBuiltinHz) < 0.01;
        },
        40000))
        << "the recording does not take the microphone plugged in: " << recorded.shareAt(kHeadsetHz) << " of it, "
        << recorded.shareAt(kBuiltinHz) << " of the stand-in";
    EXPECT_TRUE(waitUntil([&] { return pulse.clientCaptures(kBuiltinSource) == 0; }, 20000))
        << "the stand-in stays captured";
    SettingsShowHeadset(w);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    w->Form()->btnRecorder->click();
    EXPECT_FALSE(CData::instance()->IsRecording());
    Leave(w, mics);
}
