// The device check on the machine's devices through the room's media engine
// and a private sound server: the microphone is open only while the
// microphone page is on screen (counted as the server's recording streams),
// not under the report that the microphone's answer lays over it, its level
// bar moves again when the check is reopened on that page, a
// stalled sound server never holds the window nor keeps a listing's library
// from under it, and a machine without a camera cannot pass the camera check.
// test-labels: e2e
#include "tests/device/DeviceCheckTestSupport.h"

#include "app/CSettings.h"
#include "app/Room.h"
#include "ChildProcess.h"
#include "ClientLibTestControl.h"
#include "PulseFixture.h"
#include "ThreadClock.h"
#include "widgets/MicrophoneVolumeCtrl.h"
#include "widgets/Toast.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace devicetest;

namespace {

// A private sound server with a microphone that hears a tone, and the
// room's client-library engine listing from it.
struct SoundRoom {
    testsupport::PulseFixture pulse;
    int tone = 0;
    ClientLib* lib = nullptr;

    bool start(std::string* why)
    {
        if (!pulse.start()) {
            *why = pulse.error();
            return false;
        }
        qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
        if (pulse.addSinkMicrophone("veltora_tone_mic", "ToneMic").empty() || (tone = pulse.playTone(120)) <= 0) {
            *why = "no tone microphone";
            return false;
        }
        static QWidget board;
        if (!Room::instance()->GetClientLib())
            Room::instance()->InitLib(&board);
        lib = Room::instance()->GetClientLib();
        IMediaEngine::selectEngine(kMediaEngineClientLib);
        return lib != nullptr;
    }
    ~SoundRoom()
    {
        if (pulse.pid() > 0)
            kill(pulse.pid(), SIGCONT);
        testsupport::stopChild(tone, 2000);
        IMediaEngine::selectEngine(kMediaEngineNone);
        qunsetenv("PULSE_SERVER");
    }
    bool monitorAsked() const
    {
        for (const ClientLibCall& c : ClientLibTestControl::Calls(lib))
            if (c.name == "MonitorInputAudioLevel" && c.args.value(0).toBool())
                return true;
        return false;
    }
};

#define START_SOUND_ROOM(room)                                          \
    SoundRoom room;                                                     \
    if (!room.pulse.installed())                                        \
        GTEST_SKIP() << "pulseaudio is not installed";                  \
    {                                                                   \
        std::string why;                                                \
        ASSERT_TRUE(room.start(&why)) << why;                           \
    }

void chooseToneMic(QWidget* dialog)
{
    auto* mics = child<QComboBox>(dialog, "microphoneDevicesCombox");
    ASSERT_TRUE(testsupport::waitUntil([&] { return mics->findText("ToneMic") >= 0; }));
    mics->setCurrentIndex(mics->findText("ToneMic"));
}

}  // namespace

TEST(DeviceCheckDevices, TheMicrophoneIsOpenOnlyWhileItsPageIsOnScreen)
{
    START_SOUND_ROOM(room);
    ClientLibTestControl::ClearCalls(room.lib);

    // Built with the home window and never shown: no microphone.
    auto dialog = std::make_unique<DeviceCheckDialog>(nullptr);
    EXPECT_FALSE(room.monitorAsked());
    EXPECT_EQ(room.pulse.clientCaptures(), 0);
    dialog->show();
    child<QAbstractButton>(dialog.get(), "cameraPageBtn")->click();
    child<QAbstractButton>(dialog.get(), "speakerPageBtn")->click();
    EXPECT_FALSE(room.monitorAsked());
    EXPECT_EQ(room.pulse.clientCaptures(), 0);

    child<QAbstractButton>(dialog.get(), "micPageBtn")->click();
    chooseToneMic(dialog.get());
    auto* bar = child<MicrophoneVolumeCtrl>(dialog.get(), "micVolumeCtrl");
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->level() > 0.05f; }));

    // Closed on the microphone page: the microphone is given back; reopened:
    // it is open again and the bar moves.
    dialog->close();
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 0; }));
    bar->slotUpdateVolume(0.0f);
    dialog->show();
    EXPECT_TRUE(testsupport::waitUntil([&] { return bar->level() > 0.05f; })) << "the level bar stays still";
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 1; }));
    EXPECT_TRUE(child<QWidget>(dialog.get(), "micEnableBtn")->isEnabled());

    // Another page, then the dialog goes while shown on the microphone page.
    child<QAbstractButton>(dialog.get(), "systemPageBtn")->click();
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 0; }));
    child<QAbstractButton>(dialog.get(), "micPageBtn")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 1; }));
    dialog.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 0; }));
}

// The teacher sees the level move and answers by a click: the report that
// follows lies over the microphone page, and the microphone is given back
// there; neither the repeat of the check nor showing the dialog again on its
// report opens it, only the microphone page does.
TEST(DeviceCheckDevices, TheReportGivesTheMicrophoneBack)
{
    START_SOUND_ROOM(room);
    auto dialog = std::make_unique<DeviceCheckDialog>(nullptr);
    dialog->show();
    auto* micPage = child<QAbstractButton>(dialog.get(), "micPageBtn");
    auto* seen = child<QAbstractButton>(dialog.get(), "micEnableBtn");
    auto* bar = child<MicrophoneVolumeCtrl>(dialog.get(), "micVolumeCtrl");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first check" : "after 重新检测");
        QTest::mouseClick(micPage, Qt::LeftButton);
        chooseToneMic(dialog.get());
        ASSERT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 1; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return seen->isEnabled() && bar->level() > 0.05f; }))
            << "the level never moved";
        QTest::mouseClick(seen, Qt::LeftButton);  // "可以看到音量波动"
        auto* report = dialog->findChild<QWidget*>("checkReportWidget");
        ASSERT_TRUE(report && report->isVisible());
        EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 0; }))
            << "the microphone stays open under the report";
        if (pass == 0) {
            screenshot(dialog.get(), "device_check_report_microphone_closed.png");
            QTest::mouseClick(child<QAbstractButton>(dialog.get(), "repeatCheckBtn"), Qt::LeftButton);
            EXPECT_EQ(currentPage(dialog.get()), DeviceCheckDialog::kSystemPage);
        }
    }

    // 确定 hides the dialog on its report; shown again there, it reads no
    // microphone (nor lists one) until its microphone page is clicked.
    // (The camera and speaker were passed over: it asks first.)
    QTest::mouseClick(child<QAbstractButton>(dialog.get(), "sureBtn"), Qt::LeftButton);
    auto* leave = dialog->findChild<QWidget*>("leaveCheckBox");
    ASSERT_TRUE(leave && leave->isVisible());
    QTest::mouseClick(child<QAbstractButton>(leave, "btnOk"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->isHidden(); }));
    ClientLibTestControl::ClearCalls(room.lib);
    dialog->show();
    ASSERT_TRUE(dialog->findChild<QWidget*>("checkReportWidget")->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(room.monitorAsked()) << "the microphone is monitored under the report";
    auto* watch = dialog->findChild<QTimer*>("deviceWatchTimer");
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->isActive()) << "the devices are re-listed under the report";
    EXPECT_EQ(room.pulse.clientCaptures(), 0);
    // The microphone page, clicked from the report's 重新检测, reads it again.
    QTest::mouseClick(child<QAbstractButton>(dialog.get(), "repeatCheckBtn"), Qt::LeftButton);
    QTest::mouseClick(micPage, Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 1; }));
    dialog.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 0; }));
}

TEST(DeviceCheckDevices, AStalledSoundServerNeverHoldsTheWindow)
{
    START_SOUND_ROOM(room);
    auto dialog = std::make_unique<DeviceCheckDialog>(nullptr);
    dialog->show();
    child<QAbstractButton>(dialog.get(), "micPageBtn")->click();
    chooseToneMic(dialog.get());
    child<QAbstractButton>(dialog.get(), "speakerPageBtn")->click();

    // The server stops answering, as a hung one does.
    ASSERT_EQ(kill(room.pulse.pid(), SIGSTOP), 0);
    // Held means blocked: a GUI thread that waits on the server sleeps for
    // its 3 s timeouts. On a busy machine the thread may also come late by
    // waiting for a processor; that is not the window's fault and is left
    // out (the late ticks are still shown).
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    int64_t worstBlocked = 0;
    testsupport::BlockedClock blocked;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.elapsed() - last);
        worstBlocked = std::max(worstBlocked, blocked.blockedMsSinceLast());
        last = clock.elapsed();
    });
    tick.start();

    // What a teacher does meanwhile, a step a second; the pages re-list
    // their devices every two seconds all the while.
    auto click = [&](const char* name) { return [&dialog, name] { child<QAbstractButton>(dialog.get(), name)->click(); }; };
    const std::function<void()> steps[] = {
        click("playBtn"),        click("micPageBtn"), click("speakerPageBtn"),
        [&] { dialog->close(); }, [&] { dialog->show(); }, click("micPageBtn"),
        [&] { dialog->close(); }, [&] { dialog->show(); }, click("speakerPageBtn"),
        click("playBtn"),
    };
    size_t done = 0;
    QTimer stepper;
    stepper.setInterval(1000);
    QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (done < std::size(steps))
            steps[done++]();
    });
    stepper.start();
    EXPECT_TRUE(testsupport::waitUntil([&] { return done == std::size(steps) && clock.elapsed() >= 10000; }, 30000));
    tick.stop();
    stepper.stop();
    EXPECT_LT(worstBlocked, 200) << "the GUI thread was held for " << worstBlocked << " ms (a tick came "
                                 << worst << " ms after the one before)";

    // The server answers again: the check goes on, and goes with its worker.
    ASSERT_EQ(kill(room.pulse.pid(), SIGCONT), 0);
    child<QAbstractButton>(dialog.get(), "micPageBtn")->click();
    chooseToneMic(dialog.get());
    auto* bar = child<MicrophoneVolumeCtrl>(dialog.get(), "micVolumeCtrl");
    bar->slotUpdateVolume(0.0f);
    EXPECT_TRUE(testsupport::waitUntil([&] { return bar->level() > 0.05f; }, 20000));
    dialog.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures() == 0; }));
}

// The speaker chosen on the speaker page, and a sound server that stands
// still for 3 s: a listing it did not answer is no speaker gone, and nothing
// is told. The same speaker unplugged is told, and another one is shown.
TEST(DeviceCheckDevices, ASpeakerIsToldGoneOnlyWhenTheServerListsItGone)
{
    for (const bool unplug : {false, true}) {
        SCOPED_TRACE(unplug ? "unplugged" : "the server stood still");
        START_SOUND_ROOM(room);
        const std::string second = testsupport::commandOutput(
            "pactl --server=" + room.pulse.server() +
            " load-module module-null-sink sink_name=veltora_speaker_b sink_properties=device.description=SpeakerB");
        ASSERT_FALSE(second.empty());
        auto dialog = std::make_unique<DeviceCheckDialog>(nullptr);
        dialog->show();
        QTest::mouseClick(child<QAbstractButton>(dialog.get(), "speakerPageBtn"), Qt::LeftButton);
        auto* speakers = child<QComboBox>(dialog.get(), "speakerDevicesCombox");
        ASSERT_TRUE(testsupport::waitUntil([&] { return speakers->findText("SpeakerB") >= 0; }, 20000));
        speakers->setCurrentIndex(speakers->findText("SpeakerB"));
        ASSERT_EQ(IMediaEngine::instance()->getCurOutputAudioDevice(), "SpeakerB");

        // Every toast the dialog shows, however short.
        QStringList told;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (Toast* t : dialog->findChildren<Toast*>())
                for (QLabel* l : t->findChildren<QLabel*>())
                    if (!told.contains(l->text()))
                        told << l->text();
        });
        watch.start(20);
        const QString gone = QString::fromUtf8("所选扬声器已断开，已换用其他扬声器");
        if (unplug) {
            testsupport::commandOutput("pactl --server=" + room.pulse.server() + " unload-module " + second);
            EXPECT_TRUE(testsupport::waitUntil([&] { return told.contains(gone); }, 20000))
                << "told: " << told.join(" | ").toStdString();
            EXPECT_EQ(speakers->findText("SpeakerB"), -1);
            EXPECT_FALSE(speakers->currentData().toString().isEmpty()) << "another speaker is shown";
        } else {
            {
                testsupport::ServerFreeze freeze(room.pulse.pid(), 3000);
                ASSERT_TRUE(freeze.stopped());
                EXPECT_TRUE(testsupport::waitUntil([&] { return freeze.thawed(); }, 10000));
            }
            // The page lists again every two seconds: several listings
            // after the thaw, each answered.
            QElapsedTimer after;
            after.start();
            testsupport::waitUntil([&] { return after.elapsed() >= 3 * DeviceCheckDialog::kDeviceWatchMs + 1000; },
                                   20000);
            EXPECT_TRUE(told.isEmpty()) << "told: " << told.join(" | ").toStdString();
            EXPECT_EQ(speakers->currentText(), "SpeakerB");
            EXPECT_EQ(CSettings::instance()->GetValue("SelectSpeaker/DeviceName").toString(), "SpeakerB")
                << "the stored choice changed";
        }
        dialog.reset();
    }
}

TEST(DeviceCheckDevices, TheLibraryIsReleasedOnlyAfterAListingInProgress)
{
    START_SOUND_ROOM(room);
    auto dialog = std::make_unique<DeviceCheckDialog>(nullptr);
    dialog->show();
    // The server hangs as the speaker page lists its devices.
    ASSERT_EQ(kill(room.pulse.pid(), SIGSTOP), 0);
    child<QAbstractButton>(dialog.get(), "speakerPageBtn")->click();
    ASSERT_TRUE(testsupport::waitUntil([] { return threadsNamed("DeviceList") == 1; }));

    // The program ends meanwhile: the window goes at once, then the library,
    // which waits for the listing to let go of it (the listing read the
    // freed library's lists once the server's time-out ended it).
    const DeviceLister lister = IMediaEngine::instance()->deviceLister();
    ASSERT_TRUE(lister);
    dialog.reset();
    Room::instance()->ReleaseLib();
    EXPECT_TRUE(testsupport::waitUntil([] { return threadsNamed("DeviceList") == 0; }, 30000));
    // A lister made before the release lists nothing after it.
    EXPECT_TRUE(lister(kMicrophoneDevices | kSpeakerDevices | kCameraDevices).mics.isEmpty());
}

TEST(DeviceCheckDevices, WithoutACameraTheCameraCheckFails)
{
    if (!QDir("/dev").entryList({"video*"}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    START_SOUND_ROOM(room);
    qunsetenv("VELTORA_GENERATED_CAMERAS");
    {
        DeviceCheckDialog dialog(nullptr);
        dialog.show();
        child<QAbstractButton>(&dialog, "cameraPageBtn")->click();
        auto* cameras = child<QComboBox>(&dialog, "cameraDevicesComboBox");
        ASSERT_TRUE(testsupport::waitUntil([&] { return cameras->count() > 0; }));
        EXPECT_EQ(cameras->count(), 1);
        EXPECT_EQ(cameras->itemText(0), QString::fromUtf8("没有找到摄像头"));
        EXPECT_TRUE(child<QWidget>(&dialog, "canSeeBtn")->isHidden());
        screenshot(&dialog, "device_check_no_camera.png");
        child<QAbstractButton>(&dialog, "cannotSeeBtn")->click();
        child<QAbstractButton>(&dialog, "micPageBtn")->click();
        child<QAbstractButton>(&dialog, "micDisableBtn")->click();
        auto* table = dialog.findChild<QTableWidget*>("tableWidget");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->item(DeviceCheckDialog::kCameraPage, 1)->text(), QString::fromUtf8("异常"));
    }
}

TEST(DeviceCheckDevices, AGeneratedCameraAskedForIsShownAndChecked)
{
    if (!QDir("/dev").entryList({"video*"}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    // Asked for at the program's start, the data set's generated camera is
    // listed and shown.
    qputenv("VELTORA_GENERATED_CAMERAS", "1");
    START_SOUND_ROOM(room);
    {
        DeviceCheckDialog dialog(nullptr);
        dialog.show();
        child<QAbstractButton>(&dialog, "cameraPageBtn")->click();
        EXPECT_TRUE(testsupport::waitUntil([&] { return child<QWidget>(&dialog, "canSeeBtn")->isVisible(); }));
    }
    qunsetenv("VELTORA_GENERATED_CAMERAS");
}
