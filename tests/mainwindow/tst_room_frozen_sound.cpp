// test-labels: e2e xvfb
// The class's window waits for no media thread and not for the sound
// server. On a private sound server with the teacher's two microphones
// (the students' voices play there too) the demo teacher signs in by
// clicks and enters today's small class, leaves it and enters it again at
// once, with the server answering and then as it stops answering for 3 s
// (SIGSTOP) right after the leave; in the class the room's device settings
// are opened and a microphone is chosen there, with the server answering
// and frozen. No step holds the window (on a lock, in a call, on a thread
// that waits for the server) 50 ms longer with the server frozen than the
// same step answering, and the first entry holds it no more than 50 ms at a
// stretch. Each step is watched until the class pushes (the microphone
// chosen) and its students' tiles are there, the whole freeze included.
// How long the window ran its own work is told: on a busy machine it
// varies with what else runs, whether the sound server answers or not.
//
// Disabled while it does not hold on a busy machine. The heap's trim after
// a leave is gone and log lines are stamped on the log's writer thread; a
// tile's overlay no longer syncs its sound's copy to disk (the first entry
// was held 245 ms in that sync, beside busy loops). Of the last 52 runs
// (26 unhindered, 26 beside four busy loops; 24 of them since that sync
// went) 4 failed, by what held the window in one stretch:
// - the first entry, unhindered: 58 ms in round trips to the display
//   server (QXcbConnection::sync under QBackingStore::beginPaint, a paint
//   waiting for the server to take the last one), which ran 71 ms in that
//   stretch: the window's own pictures, taken by the server;
// - the re-entry with the sound server frozen, beside busy loops: 114 ms
//   and 72 ms in the same round trips, in which the display server neither
//   ran nor waited for a processor (likely Qt's thread that reads the
//   display connection, which hands the reply on, waiting for a processor:
//   not taken out); the re-entry answering was held 106 ms so in a run
//   that passed;
// - the re-entry with the sound server frozen, beside busy loops, since the
//   sync went: 209 ms in the heap's growth (brk, uninterruptible, memory
//   plentiful: likely the process's memory map lock, which another of its
//   threads held) while a class background's picture was read
//   (SwitchBKWidget::Apply).
// None of them waits for the sound server. Run it with
// --gtest_also_run_disabled_tests and VELTORA_STALL_STACKS=30.
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/LocalServicesSupport.h"
#include "tests/mainwindow/ServicesWithSound.h"

#include "app/DeviceChoice.h"
#include "device/DeviceSettingDialog.h"
#include "libs/mediacore/DeviceList.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "media/OBSSettingWindow.h"
#include "widgets/MsgBox.h"
#include "widgets/Toast.h"
#include "ChildProcess.h"
#include "GuiStall.h"
#include "PulseFixture.h"
#include "QtWait.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

constexpr int kFreezeMs = 3000;

// Runs call and turns the window's loop until done() holds; with a freeze,
// until the server answers again too (the whole freeze is watched).
testsupport::Stall watch(const std::function<void()>& call, const std::function<bool()>& done,
                         const testsupport::ServerFreeze* freeze = nullptr)
{
    return testsupport::measureStall(call, [&] { return (!freeze || freeze->thawed()) && done(); }, 40000, true);
}

// In no stretch is the window held (on a lock, in a call, on a thread that
// waits for the server) 50 ms longer with the server frozen than the
// longest with it answering.
void expectNoLonger(const char* what, const testsupport::Stall& frozen, const testsupport::Stall& answering)
{
    std::printf("%s: the window held %.1f ms, stood still %.1f ms with the server frozen; held %.1f ms, stood "
                "still %.1f ms answering\n",
                what, frozen.longestHeldMs(), frozen.longestOwnMs(), answering.longestHeldMs(),
                answering.longestOwnMs());
    EXPECT_TRUE(frozen.done) << what << " did not finish with the server frozen";
    EXPECT_TRUE(answering.done) << what << " did not finish with the server answering";
    EXPECT_LT(frozen.longestHeldMs(), answering.longestHeldMs() + 50.0)
        << what << ": the window waited for the frozen server:" << frozen.describeGaps()
        << "; answering:" << answering.describeGaps();
}

// The class, its program and its sound server.
struct Class {
    MainWindow* w = nullptr;
    QMap<int, QVariantMap> answers;
    testsupport::PulseFixture::HeadsetAndBuiltin devices;
    QString builtin;  // the built-in microphone's name as listed

    // A headset (the server's default microphone) and a built-in one, each
    // hearing its own tone; then the program, signed in by clicks.
    void start(testsupport::PulseFixture& pulse)
    {
        devices = pulse.addHeadsetAndBuiltin(1000, 600);
        ASSERT_FALSE(devices.headset.empty());
        ASSERT_GT(devices.builtinTone, 0);
        builtin = QString::fromStdString(
            mediacore::pickDevice(mediacore::listAudioSources(), testsupport::PulseFixture::kBuiltinSource).name);
        ASSERT_FALSE(builtin.isEmpty());
        testsupport::commandOutput("pactl --server=" + pulse.server() + " set-default-source " +
                                   testsupport::PulseFixture::kHeadsetSource);
        w = localservices::StartProgram(answers);
        localservices::SignInByClicks(w, answers);
    }

    bool pushing() const
    {
        RtmpLivePusher* pusher = Room::instance()->GetLivePusher();
        return pusher && pusher->IsPushing();
    }
    bool inClass() const
    {
        return w->isVisible() && answers.contains(RsC_Room_LoginResult) && answers.contains(RsC_Class_Type) &&
               CData::instance()->GetMgLineInfo().value("count").toInt() > 0 && pushing();
    }

    // Clicks today's small class's 进入 at home; done once the class pushes
    // and its two students' tiles are there (they play their cameras and
    // voices).
    testsupport::Stall enter(const testsupport::ServerFreeze* freeze = nullptr)
    {
        ClassItem* today = localservices::TodaysClassItem(w->HomeWindow(), QStringLiteral("初二数学提高班"), 20000);
        EXPECT_NE(nullptr, today) << "today's class at home";
        if (!today)
            return {};
        answers.remove(RsC_Http_EnterRoom);
        answers.remove(RsC_Room_LoginResult);
        answers.remove(RsC_Class_Type);
        QPushButton* button = today->findChild<QPushButton*>("btnEnter");
        return watch([button] { QTest::mouseClick(button, Qt::LeftButton); },
                     [this] {
                         UserListCtrl* users = w->findChild<UserListCtrl*>();
                         return inClass() && users && users->findUserItem("30001") && users->findUserItem("30002");
                     },
                     freeze);
    }

    void leave()
    {
        w->close();
        ASSERT_TRUE(w->CloseBox()->isVisible());
        w->CloseBox()->findChild<QPushButton*>("btnOk")->click();
        ASSERT_TRUE(waitUntil([&] { return !w->isVisible() && w->HomeWindow()->isVisible(); }, 20000));
    }

    DeviceSettingDialog* settings() const { return w->findChild<DeviceSettingDialog*>(); }
    QComboBox* mics() const { return settings()->findChild<QComboBox*>("microphone"); }

    // The gear opens the room's device settings; done once both microphones
    // are listed.
    testsupport::Stall openSettings(const QString& builtin, const testsupport::ServerFreeze* freeze = nullptr)
    {
        return watch([this] { w->Form()->btnSetting->click(); },
                     [this, builtin] {
                         DeviceSettingDialog* s = settings();
                         return s && s->isVisible() && mics()->findText("Headset") >= 0 &&
                                mics()->findText(builtin) >= 0;
                     },
                     freeze);
    }
    void closeSettings()
    {
        QTest::mouseClick(settings()->findChild<QPushButton*>("finishedBtn"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !settings()->isVisible(); }, 5000));
    }
    // Chooses name in the open settings; done once the push follows.
    testsupport::Stall choose(const QString& name, const testsupport::ServerFreeze* freeze = nullptr)
    {
        const int index = mics()->findText(name);
        EXPECT_GE(index, 0) << name.toStdString();
        return watch([this, index] { mics()->setCurrentIndex(index); },
                     [name] {
                         RtmpLivePusher* pusher = Room::instance()->GetLivePusher();
                         return pusher && pusher->GetPushParam().micName == name;
                     },
                     freeze);
    }
};

}  // namespace

TEST(RoomFrozenSound, DISABLED_EntryReEntryAndTheDeviceSettingsNeverWaitForTheSoundServer)
{
    localservices::ServicesWithSound services;
    if (!services.soundInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NO_FATAL_FAILURE(services.start());
    // The students' voices play on the sound server too, as in the program.
    services.speaker.emplace("SDL_AUDIODRIVER", "pulseaudio");
    testsupport::PulseFixture& pulse = services.pulse;
    Class c;
    ASSERT_NO_FATAL_FAILURE(c.start(pulse));
    const QString& builtin = c.builtin;

    // The first entry: the window is held by no other thread.
    const testsupport::Stall first = c.enter();
    ASSERT_TRUE(first.done) << "the class was not entered";
    std::printf("the first entry: the window held %.1f ms, stood still %.1f ms\n", first.longestHeldMs(),
                first.longestOwnMs());
    EXPECT_LT(first.longestHeldMs(), 50.0) << "the first entry waited on another thread:" << first.describeGaps();

    // Entered again right after the leave, answering, then frozen.
    ASSERT_NO_FATAL_FAILURE(c.leave());
    const testsupport::Stall again = c.enter();
    ASSERT_TRUE(again.done) << "the class was not entered again";
    ASSERT_NO_FATAL_FAILURE(c.leave());
    testsupport::Stall againFrozen;
    {
        testsupport::ServerFreeze freeze(pulse.pid(), kFreezeMs);
        ASSERT_TRUE(freeze.stopped());
        againFrozen = c.enter(&freeze);
    }
    expectNoLonger("the re-entry", againFrozen, again);

    // The room's device settings opened and a microphone chosen there.
    const testsupport::Stall open = c.openSettings(builtin);
    ASSERT_TRUE(open.done) << "the settings did not list the microphones";
    const testsupport::Stall switched = c.choose(builtin);
    c.closeSettings();
    testsupport::Stall openFrozen;
    {
        testsupport::ServerFreeze freeze(pulse.pid(), kFreezeMs);
        openFrozen = c.openSettings(builtin, &freeze);
    }
    testsupport::Stall switchedFrozen;
    {
        testsupport::ServerFreeze freeze(pulse.pid(), kFreezeMs);
        switchedFrozen = c.choose("Headset", &freeze);
    }
    c.closeSettings();
    expectNoLonger("the device settings' opening", openFrozen, open);
    expectNoLonger("the microphone's switch", switchedFrozen, switched);

    ASSERT_NO_FATAL_FAILURE(c.leave());
    EXPECT_TRUE(waitUntil([&] { return pulse.clientCaptures() == 0; }, 20000)) << "a microphone stays open at home";
    testsupport::stopChild(c.devices.builtinTone, 1000);
}

// The same class recorded: the microphone is chosen in the room's device
// settings while the server stands still for 3 s, with the same devices
// before and after. A server that stood still is no device at fault: for
// longer than the broadcast window's watchdog takes to show its box for a
// microphone that delivers nothing, the teacher is told nothing (no box, no
// device gone) and the watchdog's time-out does not grow. The chosen
// microphone truly unplugged then is told, and the other one stands in.
TEST(RoomFrozenSound, AServerThatStoodStillRaisesNoDeviceAlarmAnUnpluggedMicrophoneDoes)
{
    if (roomtest::Window())
        GTEST_SKIP() << "the room window is one per process: run each class on its own";
    localservices::ServicesWithSound services;
    if (!services.soundInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NO_FATAL_FAILURE(services.start());
    testsupport::PulseFixture& pulse = services.pulse;
    Class c;
    ASSERT_NO_FATAL_FAILURE(c.start(pulse));
    const QString& builtin = c.builtin;
    ASSERT_TRUE(c.enter().done) << "the class was not entered";

    // The class is recorded: the watchdog listens to the microphone.
    c.w->Form()->btnRecorder->click();
    ASSERT_TRUE(c.w->ConfirmBox()->isVisible()) << "the recording's question";
    c.w->ConfirmBox()->findChild<QPushButton*>("btnOk")->click();
    OBSSettingWindow* broadcast = c.w->BroadcastWindow();
    ASSERT_TRUE(waitUntil([&] { return broadcast->IsWorking(); }, 30000)) << "the recording publishes";

    ASSERT_TRUE(c.openSettings(builtin).done) << "the settings did not list the microphones";
    ASSERT_TRUE(c.choose(builtin).done) << "the built-in microphone is not pushed";
    const int timeoutBefore = broadcast->noAudioTimeoutMs();

    // Every alarm the window shows from now on, however short: the
    // microphone's box and each toast's text (a toast still shown from
    // before, the recording's start, is not told again).
    const auto shownToasts = [&] {
        QStringList texts;
        for (Toast* t : c.w->findChildren<Toast*>())
            for (QLabel* l : t->findChildren<QLabel*>())
                if (t->isVisible() && !l->text().isEmpty())
                    texts << l->text();
        return texts;
    };
    const QStringList shownBefore = shownToasts();
    bool boxShown = false;
    QStringList told;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (MsgBox* box = broadcast->micAlarmBox())
            boxShown = boxShown || box->isVisible();
        for (const QString& text : shownToasts())
            if (!shownBefore.contains(text) && !told.contains(text))
                told << text;
    });
    look.start(20);
    {
        testsupport::ServerFreeze freeze(pulse.pid(), kFreezeMs);
        ASSERT_TRUE(freeze.stopped());
        EXPECT_TRUE(c.choose("Headset", &freeze).done) << "the headset is not pushed after the thaw";
    }
    c.closeSettings();
    // Longer than the watchdog's box takes for a microphone that delivers
    // nothing (its second alarm), with the server answering all along.
    QElapsedTimer after;
    after.start();
    waitUntil([&] { return after.elapsed() >= 3 * OBSSettingWindow::kMaxTimeoutMs / 2; }, 60000);
    EXPECT_FALSE(boxShown) << "the microphone's alarm box was shown after the server stood still";
    EXPECT_TRUE(told.isEmpty()) << "told after the server stood still: " << told.join(" | ").toStdString();
    EXPECT_EQ(timeoutBefore, broadcast->noAudioTimeoutMs()) << "the watchdog alarmed";
    EXPECT_TRUE(broadcast->IsWorking()) << "the recording stopped";
    EXPECT_EQ(DeviceChoice::instance()->chosen(DeviceChoice::kMicrophone), "Headset") << "the choice changed";

    // Headset truly unplugged: told, and the built-in one is pushed.
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + c.devices.headset);
    const QString gone = DeviceChoice::awayText(DeviceChoice::kMicrophone, "Headset", builtin);
    EXPECT_TRUE(waitUntil([&] { return told.contains(gone); }, 20000))
        << "the teacher is not told; told: " << told.join(" | ").toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            RtmpLivePusher* pusher = Room::instance()->GetLivePusher();
            return pusher && pusher->GetPushParam().micName == builtin;
        },
        20000))
        << "the stand-in is not pushed";
    look.stop();

    c.w->Form()->btnRecorder->click();
    EXPECT_FALSE(CData::instance()->IsRecording());
    ASSERT_NO_FATAL_FAILURE(c.leave());
    EXPECT_TRUE(waitUntil([&] { return pulse.clientCaptures() == 0; }, 20000)) << "a microphone stays open at home";
    testsupport::stopChild(c.devices.builtinTone, 1000);
}
