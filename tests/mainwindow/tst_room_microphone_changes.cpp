// test-labels: e2e xvfb
// test-sources: ../libs/rtmppush/PushStanding.cpp
// A teacher in the small class changes microphones by clicks in the room's
// device settings, four times between "Headset" and "Built-in", then
// unplugs the headset and plugs it back. A student's player reads the
// class's push all along: after every change the push is as far behind as
// when the teacher entered, its sound where it was against its pictures,
// and it carries no more sound than the time that passed; every change is
// heard.
#include "tests/libs/rtmppush/PushStanding.h"
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/LocalServicesSupport.h"
#include "tests/mainwindow/ServicesWithSound.h"

#include "device/DeviceSettingDialog.h"
#include "libs/mediacore/DeviceList.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "ChildProcess.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

constexpr int kHeadsetHz = 1500;
constexpr int kBuiltinHz = 1000;  // the server's default microphone once Headset goes
constexpr int kPhaseMs = 8000;    // how long each microphone is pushed before the next change

// The pitch that holds most of what a listener of the stream hears now.
bool Heard(const QString& url, int hz)
{
    return testsupport::listenTo(url.toStdString(), 1.0).shareAt(hz) > 0.5;
}

// Chooses the microphone named in the room's device settings, by clicks.
void Choose(MainWindow* w, const QString& name)
{
    w->Form()->btnSetting->click();
    auto* settings = w->findChild<DeviceSettingDialog*>();
    ASSERT_TRUE(settings && settings->isVisible()) << "the room's device settings";
    auto* mics = settings->findChild<QComboBox*>("microphone");
    ASSERT_TRUE(mics);
    ASSERT_TRUE(waitUntil([&] { return mics->findText(name) >= 0; }, 20000)) << name.toStdString() << " not listed";
    mics->setCurrentIndex(mics->findText(name));
    QTest::mouseClick(settings->findChild<QPushButton*>("finishedBtn"), Qt::LeftButton);
}

}  // namespace

TEST(RoomMicrophoneChanges, SwitchesAndAReplugKeepThePushsDelayItsSoundAndItsPlaceAgainstThePictures)
{
    localservices::ServicesWithSound room;
    if (!room.soundInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NO_FATAL_FAILURE(room.start());
    testsupport::PulseFixture& pulse = room.pulse;
    testsupport::PulseFixture::HeadsetAndBuiltin mics = pulse.addHeadsetAndBuiltin(kBuiltinHz, 600);
    int voice = pulse.playTone(600, kHeadsetHz);
    ASSERT_FALSE(mics.headset.empty());
    ASSERT_GT(mics.builtinTone, 0);
    ASSERT_GT(voice, 0);
    const QString builtin = QString::fromStdString(
        mediacore::pickDevice(mediacore::listAudioSources(), testsupport::PulseFixture::kBuiltinSource).name);

    // A fresh program chooses Headset, the server's default.
    testsupport::commandOutput("pactl --server=" + pulse.server() + " set-default-source " +
                               testsupport::PulseFixture::kHeadsetSource);
    QMap<int, QVariantMap> answers;
    MainWindow* w = localservices::StartProgram(answers);
    localservices::SignInByClicks(w, answers);
    if (::testing::Test::HasFatalFailure())
        return;
    const QString pushUrl = localservices::EnterTheSmallClass(w, answers);
    ASSERT_FALSE(pushUrl.isEmpty()) << "the class's push";
    EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, kHeadsetHz); }, 40000)) << "the headset is not pushed";

    auto reader = std::make_unique<mediatest::LiveReader>(pushUrl.toStdString());
    std::vector<mediatest::PushChange> changes{{"entry"},
                                               {"to Built-in"},
                                               {"to Headset"},
                                               {"to Built-in again"},
                                               {"to Headset again"},
                                               {"Headset unplugged"},
                                               {"Headset plugged back in"}};
    const std::vector<int> tones{kHeadsetHz, kBuiltinHz, kHeadsetHz, kBuiltinHz, kHeadsetHz, kBuiltinHz, kHeadsetHz};
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i].what);
        if (i >= 1 && i <= 4) {
            Choose(w, tones[i] == kHeadsetHz ? QStringLiteral("Headset") : builtin);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        } else if (i == 5) {
            testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + mics.headset);
        } else if (i == 6) {
            mics.headset = pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset");
            ASSERT_FALSE(mics.headset.empty());
        }
        changes[i].atMs = mediatest::steadyNowMs();
        EXPECT_TRUE(waitUntil([&] { return Heard(pushUrl, tones[i]); }, 40000))
            << "the push does not sound as " << tones[i] << " Hz";
        // The first microphone longer, for the reader to settle.
        const int64_t until = changes[i].atMs + kPhaseMs + (i == 0 ? 3000 : 0);
        waitUntil([&] { return mediatest::steadyNowMs() >= until; }, kPhaseMs + 4000);
    }
    const int64_t endMs = mediatest::steadyNowMs();
    const std::vector<mediatest::Arrival> packets = reader->packets();
    const std::string readError = reader->error();
    reader.reset();
    ASSERT_TRUE(readError.empty()) << readError;
    const bool pictures =
        std::any_of(packets.begin(), packets.end(), [](const mediatest::Arrival& a) { return !a.audio; });
    mediatest::expectThePushStandsAsAtTheEntry(packets, changes, endMs, pictures);

    w->close();
    ASSERT_TRUE(w->CloseBox()->isVisible());
    w->CloseBox()->findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible() && w->HomeWindow()->isVisible(); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return pulse.clientCaptures() == 0; }, 20000)) << "a microphone stays open at home";
    testsupport::stopChild(voice, 1000);
    testsupport::stopChild(mics.builtinTone, 1000);
}
