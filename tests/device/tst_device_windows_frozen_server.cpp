// test-labels: e2e
// The device windows never ask the sound server on the window's thread. On a
// private sound server with the teacher's two microphones, the chosen one
// being the built-in one that hears a tone: the server stops answering for
// 3 s (SIGSTOP) as the room's device settings (plain, or the HD camera
// mode's) or the device check on its microphone page are opened, before the
// devices were first listed or after. The window never stands still for
// 50 ms, and once the server answers again its microphone list shows both
// microphones (the settings also a speaker) and the chosen microphone's
// level moves, within a second; the stored choice stays. A chosen microphone
// that is unplugged when the settings open and plugged in while they are
// open is shown and selected, and the stored choice stays.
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
// listing; the engine goes (and its listing ends) with the test.
struct ClassRoom {
    ClassRoom()
    {
        static QWidget board;
        if (!Room::instance()->GetClientLib())
            Room::instance()->InitLib(&board);
    }
    void enter() { IMediaEngine::selectEngine(kMediaEngineClientLib); }
    ~ClassRoom()
    {
        IMediaEngine::selectEngine(kMediaEngineNone);
        waitUntil([] { return !DeviceChoice::instance()->listing(); }, 10000);
    }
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
    bool listedBefore;  // the devices were listed before the server froze
};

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

TEST_P(FrozenServer, OpeningTheWindowDoesNotWaitForTheServer)
{
    const FrozenCase& c = GetParam();
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const QString builtin = QString::fromStdString(
        mediacore::pickDevice(mediacore::listAudioSources(), testsupport::PulseFixture::kBuiltinSource).name);
    ASSERT_FALSE(builtin.isEmpty());
    CSettings::instance()->SetValue(kMicKey, builtin);

    ClassRoom room;
    if (c.listedBefore) {
        room.enter();
        ASSERT_TRUE(waitUntil(allListed, 20000));
    }

    using Clock = std::chrono::steady_clock;
    testsupport::ServerFreeze freeze(pulse.pid(), 3000);
    ASSERT_TRUE(freeze.stopped());
    if (!c.listedBefore)
        room.enter();  // the program's first class, while the server hangs
    Opened o = make(c.window);
    ASSERT_FALSE(freeze.thawed()) << "making the window waited for the server";
    Clock::time_point listedAt, levelAt;
    const testsupport::Stall stall = testsupport::measureStall(
        [&] { o.open(); },
        [&] {
            const bool listed = o.mics->findText("Headset") >= 0 && o.mics->findText(builtin) >= 0 &&
                                o.mics->currentText() == builtin &&
                                (!o.speakers || !o.speakers->currentData().toString().isEmpty());
            const bool moves = o.bar->level() > 0.05f;
            if (!freeze.thawed())
                return false;  // the whole freeze is measured
            if (listed && listedAt == Clock::time_point())
                listedAt = std::max(Clock::now(), freeze.thawAt());
            if (moves && levelAt == Clock::time_point())
                levelAt = std::max(Clock::now(), freeze.thawAt());
            return listed && moves;
        },
        30000, true);
    freeze.join();
    QStringList mics;
    for (int i = 0; o.mics && i < o.mics->count(); ++i)
        mics << o.mics->itemText(i);
    EXPECT_TRUE(stall.done) << "microphones: " << mics.join(", ").toStdString() << " (current "
                            << (o.mics ? o.mics->currentText().toStdString() : "") << "), speaker "
                            << (o.speakers ? o.speakers->currentText().toStdString() : "-") << ", level "
                            << (o.bar ? o.bar->level() : -1.0f);
    std::string when;
    for (const testsupport::Gap& g : stall.gaps) {
        if (g.ownMs() >= 30)
            when += " " + std::to_string(std::lround(g.ownMs())) + " ms at " +
                    std::to_string((g.fromNs - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   freeze.thawAt().time_since_epoch())
                                                   .count()) /
                                   1000000) +
                    " ms from the thaw;";
    }
    EXPECT_LT(stall.longestOwnMs(), 50.0) << "the window stood still for the frozen server:" << when
                                          << stall.describeGaps();
    if (stall.done) {
        const auto since = [&](Clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(t - freeze.thawAt()).count();
        };
        std::printf("%s: the window's longest stall %.1f ms; after the thaw its devices %lld ms, the level %lld ms\n",
                    c.name, stall.longestOwnMs(), static_cast<long long>(since(listedAt)),
                    static_cast<long long>(since(levelAt)));
        EXPECT_LT(since(listedAt), 1000) << "the window showed the devices late after the server answered again";
    }
    EXPECT_EQ(stored(), builtin.toStdString()) << "opening a window changed the stored microphone";

    o.window.reset();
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
