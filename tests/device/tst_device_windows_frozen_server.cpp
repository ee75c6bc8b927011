// test-labels: e2e
// The device windows never ask the sound server on the window's thread. On a
// private sound server with the teacher's two microphones, the chosen one
// being the built-in one that hears a tone: the room's device settings
// (plain, or the HD camera mode's) or the device check on its microphone
// page are opened, before the devices were first listed or after, once with
// the server answering and then as it stops answering for 3 s (SIGSTOP).
// The window is neither held nor stands still 50 ms longer than in the same
// opening with the server answering, and once the server answers again its
// microphone list shows both microphones (the settings also a speaker) and
// the chosen microphone's level moves, within a second; the stored choice
// stays. A chosen microphone that is unplugged when the settings open and
// plugged in while they are open is shown and selected, and the stored
// choice stays.
#include "tests/device/DeviceCheckTestSupport.h"

#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/Room.h"
#include "device/CamDevSettingWidget.h"
#include "device/DeviceSettingDialog.h"
#include "libs/mediacore/DeviceList.h"
#include "widgets/MicrophoneVolumeCtrl.h"

#include "ChildProcess.h"
#include "GuiStall.h"
#include "PulseFixture.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using namespace devicetest;
using testsupport::waitUntil;

namespace {

constexpr const char* kMicKey = "SelectMicropone/DeviceName";

enum class Window { Settings, HdSettings, Check };

// One window and the parts a teacher reads.
struct Opened {
    std::unique_ptr<QWidget> window;
    QComboBox* mics = nullptr;
    QComboBox* speakers = nullptr;  // null: not read (the check's microphone page)
    MicrophoneVolumeCtrl* bar = nullptr;
    std::function<void()> open;
};

// Makes the window, shown once and hidden again (its first painting, and
// the microphone page's, is the toolkit's work, not the server's), and how it is opened as the
// program does: the main window fills a settings dialog's lists and shows
// it; the device check is shown and its microphone page clicked.
Opened make(Window which)
{
    Opened o;
    if (which == Window::Check) {
        auto* check = new DeviceCheckDialog(nullptr);
        o.window.reset(check);
        o.mics = child<QComboBox>(check, "microphoneDevicesCombox");
        o.bar = child<MicrophoneVolumeCtrl>(check, "micVolumeCtrl");
        o.open = [check] {
            check->show();
            QTest::mouseClick(child<QAbstractButton>(check, "micPageBtn"), Qt::LeftButton);
        };
    } else {
        DeviceSettingBase* settings = nullptr;
        if (which == Window::Settings)
            settings = new DeviceSettingDialog(nullptr);
        else
            settings = new CamDevSettingWidget(nullptr);
        o.window.reset(settings);
        o.mics = child<QComboBox>(settings, "microphone");
        o.speakers = child<QComboBox>(settings, "speakerComboBox");
        o.bar = child<MicrophoneVolumeCtrl>(settings, "micLevelWidget");
        o.open = [settings] {
            settings->initDevice();
            settings->showSetting();
        };
    }
    QWidget* w = o.window.get();
    w->QWidget::show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    if (which == Window::Check) {
        // The microphone page laid out and painted once, by the stack alone.
        auto* pages = child<QStackedWidget>(w, "rightStackedWidget");
        QWidget* first = pages->currentWidget();
        pages->setCurrentWidget(child<QWidget>(w, "microphonePage"));
        QCoreApplication::processEvents();
        pages->setCurrentWidget(first);
    }
    w->QWidget::hide();
    QCoreApplication::processEvents();
    return o;
}

// The room's client library and its engine, which starts the device choice's
// listing; the engine goes (and its listing ends) when the room is left, and
// with the test.
struct ClassRoom {
    ClassRoom()
    {
        static QWidget board;
        if (!Room::instance()->GetClientLib())
            Room::instance()->InitLib(&board);
    }
    void enter() { IMediaEngine::selectEngine(kMediaEngineClientLib); }
    void leave()
    {
        IMediaEngine::selectEngine(kMediaEngineNone);
        waitUntil([] { return !DeviceChoice::instance()->listing(); }, 10000);
    }
    ~ClassRoom() { leave(); }
};

bool allListed()
{
    DeviceChoice* choice = DeviceChoice::instance();
    for (DeviceChoice::Kind k : {DeviceChoice::kMicrophone, DeviceChoice::kCamera, DeviceChoice::kSpeaker}) {
        if (!choice->libraryList(k))
            return false;
    }
    return choice->listed(DeviceChoice::kMicrophone) && choice->listed(DeviceChoice::kSpeaker);
}

std::string stored() { return CSettings::instance()->GetValue(kMicKey).toString().toStdString(); }

struct FrozenCase {
    const char* name;
    Window window;
    bool listedBefore;  // the devices were listed before the window opened
};

// One opening of a window, watched from the open until its microphone list
// shows both microphones with the chosen one selected (the settings also a
// speaker) and the chosen microphone's level moves; with the server frozen,
// the whole freeze is watched.
struct Opening {
    testsupport::Stall stall;
    long long devicesMs = -1;  // from the thaw (or the open) until the devices were shown
    long long levelMs = -1;    // until the level moved
    std::string shown;         // what the lists showed at the end, for a failure's message
    std::string when;          // where the stretches of 30 ms or more lay, from the thaw (or the open)
};

// The room is entered (the program's first class when not listedBefore,
// its lists then shown as the first listing comes) and the window opened;
// frozen: the server stops answering for 3 s before the room is entered
// (listedBefore: before the window is made). The room is left afterwards.
Opening openWindow(const FrozenCase& c, ClassRoom& room, pid_t server, const QString& builtin, bool frozen)
{
    using Clock = std::chrono::steady_clock;
    Opening r;
    // The program's first class: nothing listed yet (the room was left).
    if (!c.listedBefore) {
        EXPECT_TRUE(DeviceChoice::instance()->forgetListingsForTests());
    }
    if (c.listedBefore) {
        room.enter();
        EXPECT_TRUE(waitUntil(allListed, 20000));
    }
    std::unique_ptr<testsupport::ServerFreeze> freeze;
    if (frozen) {
        freeze = std::make_unique<testsupport::ServerFreeze>(server, 3000);
        EXPECT_TRUE(freeze->stopped());
    }
    if (!c.listedBefore)
        room.enter();
    Opened o = make(c.window);
    EXPECT_FALSE(freeze && freeze->thawed()) << "making the window waited for the server";
    Clock::time_point openedAt, listedAt, levelAt;
    const auto since = [&] { return freeze ? std::max(freeze->thawAt(), openedAt) : openedAt; };
    r.stall = testsupport::measureStall(
        [&] {
            openedAt = Clock::now();
            o.open();
        },
        [&] {
            const bool listed = o.mics->findText("Headset") >= 0 && o.mics->findText(builtin) >= 0 &&
                                o.mics->currentText() == builtin &&
                                (!o.speakers || !o.speakers->currentData().toString().isEmpty());
            const bool moves = o.bar->level() > 0.05f;
            if (freeze && !freeze->thawed())
                return false;  // the whole freeze is measured
            if (listed && listedAt == Clock::time_point())
                listedAt = std::max(Clock::now(), since());
            if (moves && levelAt == Clock::time_point())
                levelAt = std::max(Clock::now(), since());
            return listed && moves;
        },
        30000, true);
    if (freeze)
        freeze->join();
    const auto ms = [&](Clock::time_point t) {
        return t == Clock::time_point()
                   ? -1LL
                   : static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t - since()).count());
    };
    r.devicesMs = ms(listedAt);
    r.levelMs = ms(levelAt);
    const int64_t fromNs = std::chrono::duration_cast<std::chrono::nanoseconds>(since().time_since_epoch()).count();
    for (const testsupport::Gap& g : r.stall.gaps) {
        if (g.ownMs() >= 30)
            r.when += " " + std::to_string(std::lround(g.ownMs())) + " ms at " +
                      std::to_string((g.fromNs - fromNs) / 1000000) + " ms;";
    }
    QStringList mics;
    for (int i = 0; i < o.mics->count(); ++i)
        mics << o.mics->itemText(i);
    r.shown = "microphones: " + mics.join(", ").toStdString() + " (current " + o.mics->currentText().toStdString() +
              "), speaker " + (o.speakers ? o.speakers->currentText().toStdString() : "-") + ", level " +
              std::to_string(o.bar->level());
    o.window.reset();
    room.leave();
    return r;
}

class FrozenServer : public ::testing::TestWithParam<FrozenCase> {};

INSTANTIATE_TEST_SUITE_P(
    Windows, FrozenServer,
    ::testing::Values(FrozenCase{"SettingsFirstListing", Window::Settings, false},
                      FrozenCase{"SettingsListedBefore", Window::Settings, true},
                      FrozenCase{"HdSettingsFirstListing", Window::HdSettings, false},
                      FrozenCase{"HdSettingsListedBefore", Window::HdSettings, true},
                      FrozenCase{"CheckMicrophonePageFirstListing", Window::Check, false},
                      FrozenCase{"CheckMicrophonePageListedBefore", Window::Check, true}),
    [](const ::testing::TestParamInfo<FrozenCase>& i) { return std::string(i.param.name); });

}  // namespace

// The same opening with the server answering, then frozen, in one run: in
// no stretch is the window held (on a lock, in a call, on a thread that
// waits for the server) 50 ms longer, nor does it stand still 50 ms longer,
// with the server frozen than the longest with it answering. What the
// window runs itself (making and filling its lists, drawing) and its round
// trips to the display server take as long as the machine lets them,
// whether the sound server answers or not.
TEST_P(FrozenServer, OpeningTheWindowDoesNotWaitForTheServer)
{
    const FrozenCase& c = GetParam();
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const QString builtin = QString::fromStdString(
        mediacore::pickDevice(mediacore::listAudioSources(), testsupport::PulseFixture::kBuiltinSource).name);
    ASSERT_FALSE(builtin.isEmpty());
    CSettings::instance()->SetValue(kMicKey, builtin);

    ClassRoom room;
    const Opening answering = openWindow(c, room, pulse.pid(), builtin, false);
    EXPECT_TRUE(answering.stall.done) << "with the server answering, " << answering.shown;
    const Opening frozen = openWindow(c, room, pulse.pid(), builtin, true);
    EXPECT_TRUE(frozen.stall.done) << frozen.shown;

    std::printf("%s: the window's longest stall %.1f ms (held %.1f ms) with the server frozen, %.1f ms (held %.1f "
                "ms) answering; after the thaw its devices %lld ms, the level %lld ms\n",
                c.name, frozen.stall.longestOwnMs(), frozen.stall.longestHeldMs(), answering.stall.longestOwnMs(),
                answering.stall.longestHeldMs(), frozen.devicesMs, frozen.levelMs);
    EXPECT_LT(frozen.stall.longestHeldMs(), answering.stall.longestHeldMs() + 50.0)
        << "the window waited for the frozen server:" << frozen.stall.describeGaps()
        << "; answering:" << answering.stall.describeGaps();
    EXPECT_LT(frozen.stall.longestOwnMs(), answering.stall.longestOwnMs() + 50.0)
        << "the window stood still longer for the frozen server than with it answering; frozen, from the thaw:"
        << frozen.when << frozen.stall.describeGaps() << "; answering, from the open:" << answering.when
        << answering.stall.describeGaps();
    if (frozen.stall.done) {
        EXPECT_LT(frozen.devicesMs, 1000) << "the window showed the devices late after the server answered again";
    }
    EXPECT_EQ(stored(), builtin.toStdString()) << "opening a window changed the stored microphone";
    testsupport::stopChild(builtinTone, 1000);
}

// The chosen microphone ("Headset") is unplugged when the settings open:
// the one standing in (the server's default) is shown; plugged in while
// they are open, it is listed and selected at once, and the stored choice
// never changed.
TEST(DeviceSettingsPlugIn, TheChosenMicrophonePluggedInWhileOpenIsShownAndSelected)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const QString builtin = QString::fromStdString(
        mediacore::pickDevice(mediacore::listAudioSources(), testsupport::PulseFixture::kBuiltinSource).name);
    CSettings::instance()->SetValue(kMicKey, "Headset");
    ClassRoom room;
    room.enter();
    ASSERT_TRUE(waitUntil(allListed, 20000));

    for (Window which : {Window::Settings, Window::HdSettings}) {
        SCOPED_TRACE(which == Window::Settings ? "the room's settings" : "the HD camera mode's settings");
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);
        ASSERT_TRUE(waitUntil([] { return DeviceChoice::instance()->away(DeviceChoice::kMicrophone); }, 10000));
        ASSERT_TRUE(waitUntil([] {
            return !DeviceChoice::instance()->libraryList(DeviceChoice::kMicrophone)->contains("Headset");
        }));

        Opened o = make(which);
        o.open();
        EXPECT_EQ(o.mics->findText("Headset"), -1);
        EXPECT_EQ(o.mics->currentText(), builtin) << "the one standing in is shown";

        headset = pulse.addSinkMicrophone(testsupport::PulseFixture::kHeadsetSource, "Headset");
        ASSERT_FALSE(headset.empty());
        EXPECT_TRUE(waitUntil([&] { return o.mics->currentData().toString() == "Headset"; }, 10000))
            << "shown: " << o.mics->currentText().toStdString();
        EXPECT_GE(o.mics->findText(builtin), 0);
        EXPECT_EQ(stored(), "Headset");
        o.window->close();
    }
    EXPECT_EQ(stored(), "Headset");
    testsupport::stopChild(builtinTone, 1000);
}
