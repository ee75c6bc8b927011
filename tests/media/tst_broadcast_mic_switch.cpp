// test-labels: e2e xvfb
// A microphone switched in the broadcast window's list while the sound
// server stops answering for 3 s: on a private sound server with "Headset"
// (chosen, recorded) and "Built-in", the teacher picks Built-in while the
// server is frozen. The window never stands still for 50 ms (its list is
// the device listing's, made on its own thread, and the engine takes a
// device of that list without asking the server); the push, the library and
// the list have Built-in by the time the server answers again, and the
// stored choice is Built-in. A microphone plugged in later is in the list
// without anyone asking for it.
#include "app/BroadcastAudioLink.h"
#include "app/CData.h"
#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/IMediaEngine.h"
#include "app/Room.h"
#include "media/CBroadcastEngine.h"
#include "media/OBSSettingWindow.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePusher.h"

#include "libs/broadcast/IBroadcastEngine.h"

#include "ChildProcess.h"
#include "ClientLibTestControl.h"
#include "GuiStall.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

using testsupport::waitUntil;

namespace {

testsupport::TempHome g_home;

constexpr const char* kHeadsetSource = testsupport::PulseFixture::kHeadsetSource;
constexpr const char* kBuiltinSource = testsupport::PulseFixture::kBuiltinSource;

QString pushedMic() { return Room::instance()->GetLivePusher()->GetPushParam().micName; }

QString LibraryMicrophone(ClientLib* lib)
{
    QString last;
    for (const ClientLibCall& c : ClientLibTestControl::Calls(lib)) {
        if (c.name == "SetInputAudioDevice")
            last = c.args.value(0).toString();
    }
    return last;
}

}  // namespace

TEST(BroadcastMicrophoneSwitch, ASwitchWhileTheSoundServerIsFrozenDoesNotHoldTheWindow)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const std::vector<mediacore::DeviceInfo> both = mediacore::listAudioSources();
    ASSERT_EQ(both.size(), 2u);
    const QString builtin = QString::fromStdString(mediacore::pickDevice(both, kBuiltinSource).name);

    static QWidget board;
    InstallRoomMedia();
    Room::instance()->InitLib(&board);
    ClientLib* lib = Room::instance()->GetClientLib();
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", "Headset");

    QWidget mainWindow;
    auto* recorder = new QPushButton(&mainWindow);
    recorder->setObjectName("btnRecorder");
    auto* desk = new QPushButton(&mainWindow);
    desk->setObjectName("btnDesk");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto window = std::make_unique<OBSSettingWindow>(&mainWindow);
        window->timer()->stop();
        ASSERT_TRUE(IMediaEngine::selectEngine(kMediaEngineClientLib));
        for (int i = 0; i < 4; ++i)
            window->onUpdateTimer();  // the fourth fills the sources
        auto* mics = window->findChild<QComboBox*>("micComboBox");
        ASSERT_TRUE(waitUntil([&] { return mics->count() == 2 && mics->currentText() == "Headset"; }, 20000))
            << mics->count() << " " << mics->currentText().toStdString();
        ASSERT_TRUE(waitUntil([&] { return pushedMic() == "Headset"; }, 10000)) << pushedMic().toStdString();

        IBroadcastEngine* engine = (CBroadcastEngine::instance(), CBroadcastEngine::getEngine());
        ASSERT_NE(nullptr, engine);
        QSignalSpy stopped(CBroadcastEngine::instance(), &CBroadcastEngine::signalStopRecord);
        engine->SetRecordPath(dir.path().toUtf8().constData());
        engine->SetRecordFormat("mkv");
        ASSERT_TRUE(engine->StartRecording());
        ASSERT_TRUE(waitUntil([&] { return pulse.clientCaptures(kHeadsetSource) == 1; }, 20000))
            << "the chosen microphone is not recorded";

        // The teacher picks Built-in while the server does not answer.
        ClientLibTestControl::ClearCalls(lib);
        testsupport::ServerFreeze freeze(pulse.pid(), 3000);
        ASSERT_TRUE(freeze.stopped());
        const testsupport::Stall stall = testsupport::measureStall(
            [&] { mics->setCurrentIndex(mics->findText(builtin)); },
            [&] {
                // The whole freeze is measured.
                return freeze.thawed() && pushedMic() == builtin && LibraryMicrophone(lib) == builtin &&
                       mics->currentText() == builtin;
            },
            30000, true);
        freeze.join();
        EXPECT_TRUE(stall.done) << pushedMic().toStdString() << " " << LibraryMicrophone(lib).toStdString() << " "
                                << mics->currentText().toStdString();
        EXPECT_LT(stall.longestOwnMs(), 50.0) << "the window stood still for the frozen server:"
                                               << stall.describeGaps();
        EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString(), builtin);

        std::printf("the window's longest stall %.1f ms\n", stall.longestOwnMs());

        // A microphone plugged in later is listed without being asked for.
        ASSERT_FALSE(pulse.addSinkMicrophone("usb_mic", "UsbMic").empty());
        EXPECT_TRUE(waitUntil([&] { return mics->findText("UsbMic") >= 0; }, 20000));
        EXPECT_EQ(mics->currentText(), builtin) << "a device plugged in changes no choice";

        engine->StopRecording();
        ASSERT_TRUE(waitUntil([&] { return stopped.count() > 0; }, 20000));
    }
    IMediaEngine::selectEngine(kMediaEngineNone);
    EXPECT_TRUE(waitUntil([] { return !DeviceChoice::instance()->listing(); }, 10000))
        << "the listing outlives the window and the engine";
    testsupport::stopChild(builtinTone, 1000);
}
