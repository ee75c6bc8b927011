// test-labels: xvfb
// A microphone that dies while the class is recorded: the broadcast window's
// watchdog, on its virtual clock, alarms once the engine stops telling the
// microphone's level, and shows its box from the second alarm on. The
// engine tells a level only for sound the device delivered. A sound server
// that stands still for 3 s while the teacher switches microphones holds
// every microphone's sound: no alarm, on the window's own clock.
#include "app/CData.h"
#include "app/DeviceChoice.h"
#include "media/CBroadcastEngine.h"
#include "media/OBSSettingWindow.h"
#include "widgets/MsgBox.h"

#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/mediacore/DeviceList.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "PipeVoice.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TestPaths.h"

#include <memory>

using testsupport::waitUntil;

namespace {

// The room's main window as the broadcast window finds it: its record and
// desktop-share buttons.
struct RoomMainWindow : QWidget {
    RoomMainWindow()
    {
        (new QPushButton(this))->setObjectName("btnRecorder");
        (new QPushButton(this))->setObjectName("btnDesk");
    }
};

// The window's engine records the class into dir (as mkv); null when it
// has no engine or the recording did not start.
IBroadcastEngine* startRecordingInto(const QTemporaryDir& dir)
{
    IBroadcastEngine* engine = (CBroadcastEngine::instance(), CBroadcastEngine::getEngine());
    if (!engine)
        return nullptr;
    engine->SetRecordPath(dir.path().toUtf8().constData());
    engine->SetRecordFormat("mkv");
    return engine->StartRecording() ? engine : nullptr;
}

}  // namespace

TEST(ObsMicrophoneWatchdog, ADeadMicrophoneWhileRecordingShowsTheBoxAtTheSecondAlarm)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
    const std::string fifo = dir.path().toStdString() + "/mic.fifo";
    ASSERT_FALSE(pulse.addPipeMicrophone("veltora_dying_mic", "veltora_dying_mic", fifo).empty());
    auto voice = std::make_unique<testsupport::PipeVoice>(fifo, 440, 8000, testsupport::VoicePace::fixedBlocks(20));
    ASSERT_TRUE(voice->ok());

    RoomMainWindow mainWindow;
    CData::instance()->SetRecording(true);
    int64_t now = 100000;
    {
        auto window = std::make_unique<OBSSettingWindow>(&mainWindow);
        window->timer()->stop();
        window->setClockForTests([&now] { return now; });
        window->SetInputAudio("veltora_dying_mic");
        auto tick = [&] {
            now += 1000;
            window->onUpdateTimer();
        };
        for (int i = 0; i < 4; ++i)
            tick();  // the fourth fills the sources and chooses the microphone
        // once the device listing (its own thread's) has it.
        auto* mics = window->findChild<QComboBox*>("micComboBox");
        ASSERT_TRUE(waitUntil([&] { return mics->currentText() == "veltora_dying_mic"; }, 20000))
            << mics->currentText().toStdString();
        // The class is recorded: the engine reads the microphone.
        IBroadcastEngine* engine = startRecordingInto(dir);
        ASSERT_NE(nullptr, engine) << "the class's recording did not start";

        // While the microphone delivers, its level comes each second of the
        // watchdog's clock: no alarm.
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(waitUntil([&] { return window->lastAudioMs() == now; }, 20000))
                << "no level of a microphone that delivers, at second " << i;
            tick();
        }
        EXPECT_EQ(OBSSettingWindow::kFirstTimeoutMs, window->noAudioTimeoutMs()) << "a live microphone alarmed";

        // The device dies: it delivers nothing more. Once its last sound has
        // been told, the watchdog's seconds run on.
        voice.reset();
        int64_t told = window->lastAudioMs();
        QElapsedTimer quiet, all;
        quiet.start();
        all.start();
        while (quiet.elapsed() < 1000 && all.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (window->lastAudioMs() != told) {
                told = window->lastAudioMs();
                quiet.restart();
            }
        }
        ASSERT_GE(quiet.elapsed(), 1000) << "a level is still told for a microphone that delivers nothing";
        const int64_t deadFrom = told;  // the watchdog's time of the last level told
        struct Alarm {
            int64_t after;
            bool boxShown;
        };
        std::vector<Alarm> alarms;
        while (now - deadFrom < 12000) {
            tick();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (window->lastAudioMs() == now) {
                MsgBox* box = window->micAlarmBox();
                const bool shown = box && box->isVisible();
                alarms.push_back({now - deadFrom, shown});
                if (shown) {
                    if (alarms.size() == 2)
                        box->grab().save(QString::fromStdString(testsupport::screenshotPath("obs_dead_mic_alarm.png")));
                    box->close();
                }
            }
        }
        engine->StopRecording();
        ASSERT_GE(alarms.size(), 2u) << "a dead microphone raised " << alarms.size() << " alarms in 12 s";
        EXPECT_FALSE(alarms[0].boxShown) << "the first alarm shows no box";
        EXPECT_TRUE(alarms[1].boxShown) << "the second alarm shows the box";
        // Whole ticks after more than 3 s, then 4.5 s more, of silence.
        EXPECT_EQ(4000, alarms[0].after);
        EXPECT_EQ(9000, alarms[1].after);
    }
    CData::instance()->SetRecording(false);
    qunsetenv("PULSE_SERVER");
}

TEST(ObsMicrophoneWatchdog, ASwitchWhileTheSoundServerStandsStillRaisesNoAlarm)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    int headsetVoice = pulse.playTone(120, 1500);
    ASSERT_GT(headsetVoice, 0);
    const QString builtin = QString::fromStdString(
        mediacore::pickDevice(mediacore::listAudioSources(), testsupport::PulseFixture::kBuiltinSource).name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());

    RoomMainWindow mainWindow;
    CData::instance()->SetRecording(true);
    {
        // The window's own timer and clock, as in a class.
        auto window = std::make_unique<OBSSettingWindow>(&mainWindow);
        window->SetInputAudio(builtin);
        auto* mics = window->findChild<QComboBox*>("micComboBox");
        ASSERT_TRUE(waitUntil([&] { return mics->currentText() == builtin; }, 20000))
            << mics->currentText().toStdString();
        IBroadcastEngine* engine = startRecordingInto(dir);
        ASSERT_NE(nullptr, engine) << "the class's recording did not start";
        // The microphone's levels as the engine tells them (the watchdog's
        // own time stamps move without them).
        int levels = 0;
        QObject::connect(CBroadcastEngine::instance(), &CBroadcastEngine::signalAudioVolume, window.get(),
                         [&levels](QString source) { levels += source == "standard_audio_input_device"; });
        const auto heard = [&] {
            const int before = levels;
            return waitUntil([&] { return levels > before + 2; }, 20000);
        };
        ASSERT_TRUE(heard()) << "no level of the built-in microphone";
        // A few seconds with the microphone told: the watchdog is quiet (its
        // time-out may have grown while the recording began).
        QElapsedTimer settle;
        settle.start();
        waitUntil([&] { return settle.elapsed() >= 4000; }, 10000);
        const int timeout = window->noAudioTimeoutMs();
        if (MsgBox* box = window->micAlarmBox())
            box->close();

        // The server stands still; meanwhile the teacher switches to the
        // headset, as the room's device settings do.
        bool boxSeen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            MsgBox* box = window->micAlarmBox();
            boxSeen = boxSeen || (box && box->isVisible());
        });
        watch.start(20);
        {
            testsupport::ServerFreeze freeze(pulse.pid(), 3000);
            ASSERT_TRUE(freeze.stopped());
            ASSERT_TRUE(DeviceChoice::instance()->watching());
            QElapsedTimer since;
            since.start();
            waitUntil([&] { return since.elapsed() >= 500; }, 5000);
            window->SetInputAudio("Headset");
            EXPECT_TRUE(waitUntil([&] { return freeze.thawed(); }, 10000));
        }
        // The headset is heard again after the thaw, and for the watchdog's
        // longest wait and more no alarm is raised.
        EXPECT_EQ(mics->currentText(), "Headset");
        EXPECT_TRUE(heard()) << "no level of the headset after the thaw";
        QElapsedTimer after;
        after.start();
        waitUntil([&] { return after.elapsed() >= OBSSettingWindow::kMaxTimeoutMs + 2000; },
                  OBSSettingWindow::kMaxTimeoutMs + 10000);
        EXPECT_FALSE(boxSeen) << "the frozen server was told as a faulty microphone";
        EXPECT_EQ(timeout, window->noAudioTimeoutMs()) << "the watchdog counted the frozen server's silence";
        engine->StopRecording();
    }
    CData::instance()->SetRecording(false);
    testsupport::stopChild(headsetVoice, 1000);
    testsupport::stopChild(builtinTone, 1000);
}
