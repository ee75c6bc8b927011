// test-labels: e2e
// The engines follow the one device choice. On a private sound server whose
// default microphone ("Built-in", listed last) is not the chosen one
// ("Headset", listed first): the small class's and the live lesson's engine
// hand the chosen one to the room pusher, the broadcast window and the
// library from their start; unplugged, the one standing in; plugged back,
// the chosen one again, with the teacher's stored choice untouched, also by
// an engine made while it is away. A
// chosen camera (listed by a stand-in here) is followed the same way: by
// the library in both rooms, and by the live lesson's pusher. The first
// engine of a program started while the chosen devices are unplugged uses
// the ones standing in, keeps the choice, and takes the chosen ones when
// they are plugged in. A sound server that stops answering for 3 s just as
// a microphone goes or comes back, or as a class is entered, does not hold
// up the window; nor does another user asking for the teacher's devices then.
#include "app/BroadcastAudioLink.h"
#include "app/CData.h"
#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/IMediaEngine.h"
#include "app/Room.h"
#include "media/RoomMediaSetup.h"
#include "tests/media/RoomMediaSupport.h"
#include "media/RtmpLivePusher.h"

#include "ChildProcess.h"
#include "ClientLibTestControl.h"
#include "GuiStall.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

using testsupport::waitUntil;

namespace {

testsupport::TempHome g_home;

constexpr const char* kHeadsetSource = testsupport::PulseFixture::kHeadsetSource;
constexpr const char* kBuiltinSource = testsupport::PulseFixture::kBuiltinSource;

QString pushedMic() { return Room::instance()->GetLivePusher()->GetPushParam().micName; }
QString pushedCamera() { return Room::instance()->GetLivePusher()->GetPushParam().cameraName; }

// The device the library was last asked to use by op ("SetVideoDevice",
// "SetInputAudioDevice").
QString LibraryDevice(ClientLib* lib, const char* op)
{
    QString last;
    for (const ClientLibCall& c : ClientLibTestControl::Calls(lib)) {
        if (c.name == op)
            last = c.args.value(0).toString();
    }
    return last;
}

bool LibraryCamera(ClientLib* lib, const QString& name) { return LibraryDevice(lib, "SetVideoDevice") == name; }

std::string storedName(const char* key) { return CSettings::instance()->GetValue(key).toString().toStdString(); }

// Whether the devices are back once the server answers again (back), the
// whole freeze measured; backAt notes when they first were, not before the thaw.
bool backAfterThaw(const testsupport::ServerFreeze& freeze, bool back, std::chrono::steady_clock::time_point* backAt)
{
    if (!freeze.thawed())
        return false;
    if (back && *backAt == std::chrono::steady_clock::time_point())
        *backAt = std::max(std::chrono::steady_clock::now(), freeze.thawAt());
    return back;
}

// A test's end: no engine, the listing over, the cameras listed for real
// again where the test listed its own, the broadcast link as at the start
// and the built-in microphone's tone stopped.
void endEngines(int builtinTone, bool realCameraLister)
{
    IMediaEngine::selectEngine(kMediaEngineNone);
    EXPECT_TRUE(waitUntil([] { return !DeviceChoice::instance()->listing(); }, 10000))
        << "the listing outlives the engines";
    if (realCameraLister)
        DeviceChoice::instance()->setListerForTests(DeviceChoice::kCamera, [] { return mediacore::listCameras(); });
    BroadcastAudioLink::instance() = BroadcastAudioLink();
    testsupport::stopChild(builtinTone, 1000);
}

}  // namespace

// Run first in its process (CTest runs each test in a process of its own):
// the engine is the first one, made before any listing of the devices.
TEST(DeviceFollow, AChosenMicrophoneAndCameraUnpluggedAtTheStartStayChosenAndAreTakenWhenPluggedIn)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);
    const std::vector<mediacore::DeviceInfo> atStart = mediacore::listAudioSources();
    ASSERT_EQ(atStart.size(), 1u) << "only the built-in microphone is plugged in";
    const QString builtin = QString::fromStdString(atStart.front().name);

    QStringList handed;  // what the broadcast window was asked to read
    StartRoomMedia(&handed);
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", "Headset");
    CSettings::instance()->SetValue("SelectCamera/DeviceName", "USB HD");
    std::mutex camerasLock;
    std::vector<mediacore::DeviceInfo> cameras{{"Integrated", "/dev/video0"}};
    ASSERT_FALSE(DeviceChoice::instance()->listing());
    ASSERT_FALSE(DeviceChoice::instance()->listed(DeviceChoice::kMicrophone)) << "the first engine of the process";
    DeviceChoice::instance()->setListerForTests(DeviceChoice::kCamera, [&] {
        std::lock_guard<std::mutex> lk(camerasLock);
        return cameras;
    });
    ClientLib* lib = Room::instance()->GetClientLib();

    // The class is entered: the ones plugged in are used, the choice stays.
    ASSERT_TRUE(IMediaEngine::selectEngine(kMediaEngineClientLib));
    IMediaEngine* engine = IMediaEngine::instance();
    EXPECT_EQ(storedName("SelectMicropone/DeviceName"), "Headset");
    EXPECT_EQ(storedName("SelectCamera/DeviceName"), "USB HD");
    EXPECT_TRUE(waitUntil([&] { return pushedMic() == builtin; }, 10000)) << pushedMic().toStdString();
    EXPECT_TRUE(waitUntil([&] { return LibraryDevice(lib, "SetInputAudioDevice") == builtin; }, 10000))
        << LibraryDevice(lib, "SetInputAudioDevice").toStdString();
    EXPECT_EQ(handed.value(handed.size() - 1), builtin);
    EXPECT_TRUE(waitUntil([&] { return LibraryCamera(lib, "Integrated"); }, 10000));
    ASSERT_TRUE(waitUntil(
        [] {
            return DeviceChoice::instance()->listed(DeviceChoice::kMicrophone) &&
                   DeviceChoice::instance()->listed(DeviceChoice::kCamera);
        },
        10000));
    EXPECT_EQ(engine->getCurInputAudioDevice(), builtin);
    EXPECT_EQ(engine->getCurVideoDevice(), "Integrated");
    EXPECT_EQ(storedName("SelectMicropone/DeviceName"), "Headset");
    EXPECT_EQ(storedName("SelectCamera/DeviceName"), "USB HD");

    // Plugged in during the class: the push, the library (whose recordings
    // read it) and the broadcast window take them; the choice is unchanged.
    headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
    ASSERT_FALSE(headset.empty());
    {
        std::lock_guard<std::mutex> lk(camerasLock);
        cameras.push_back({"USB HD", "/dev/video2"});
    }
    EXPECT_TRUE(waitUntil([&] { return pushedMic() == "Headset"; }, 10000)) << pushedMic().toStdString();
    EXPECT_TRUE(waitUntil([&] { return LibraryDevice(lib, "SetInputAudioDevice") == "Headset"; }, 10000))
        << LibraryDevice(lib, "SetInputAudioDevice").toStdString();
    EXPECT_EQ(handed.value(handed.size() - 1), "Headset");
    EXPECT_TRUE(waitUntil([&] { return LibraryCamera(lib, "USB HD"); }, 10000));
    EXPECT_EQ(engine->getCurInputAudioDevice(), "Headset");
    EXPECT_EQ(engine->getCurVideoDevice(), "USB HD");
    EXPECT_EQ(storedName("SelectMicropone/DeviceName"), "Headset");
    EXPECT_EQ(storedName("SelectCamera/DeviceName"), "USB HD");

    endEngines(builtinTone, true);
}

TEST(DeviceFollow, BothRoomsEnginesUseTheChosenMicrophoneAndFollowItWhenItGoesAndComesBack)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const QString builtin =
        QString::fromStdString(mediacore::pickDevice(mediacore::listAudioSources(), kBuiltinSource).name);

    QStringList handed;  // what the broadcast window was asked to read
    StartRoomMedia(&handed);
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", "Headset");
    CSettings::instance()->SetValue("SelectCamera/DeviceName", "USB HD");
    std::mutex camerasLock;
    std::vector<mediacore::DeviceInfo> cameras;
    auto plugCameras = [&](std::vector<mediacore::DeviceInfo> now) {
        std::lock_guard<std::mutex> lk(camerasLock);
        cameras = std::move(now);
    };
    const std::vector<mediacore::DeviceInfo> both{{"Integrated", "/dev/video0"}, {"USB HD", "/dev/video2"}};
    ASSERT_FALSE(DeviceChoice::instance()->listing());
    DeviceChoice::instance()->setListerForTests(DeviceChoice::kCamera, [&] {
        std::lock_guard<std::mutex> lk(camerasLock);
        return cameras;
    });
    ClientLib* lib = Room::instance()->GetClientLib();

    for (int type : {kMediaEngineClientLib, kMediaEngineBigRoom}) {
        SCOPED_TRACE(type == kMediaEngineClientLib ? "the small class" : "the live lesson");
        RtmpPushParam fresh = Room::instance()->GetLivePusher()->GetPushParam();
        fresh.micName.clear();
        fresh.cameraName.clear();
        Room::instance()->GetLivePusher()->SetPushParam(fresh);
        handed.clear();
        plugCameras(both);
        IMediaEngine::selectEngine(kMediaEngineNone);
        ASSERT_TRUE(IMediaEngine::selectEngine(type));
        IMediaEngine* engine = IMediaEngine::instance();
        EXPECT_TRUE(waitUntil([&] { return pushedMic() == "Headset"; }, 10000)) << pushedMic().toStdString();
        EXPECT_EQ(handed.value(handed.size() - 1), "Headset");
        ASSERT_TRUE(waitUntil([] { return DeviceChoice::instance()->listed(DeviceChoice::kMicrophone); }, 10000));
        EXPECT_EQ(engine->getCurInputAudioDevice(), "Headset");

        // Unplugged: the push and the broadcast window read the default.
        testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);
        EXPECT_TRUE(waitUntil([&] { return pushedMic() == builtin; }, 10000)) << pushedMic().toStdString();
        EXPECT_EQ(handed.value(handed.size() - 1), builtin);
        EXPECT_EQ(engine->getCurInputAudioDevice(), builtin);
        EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString().toStdString(), "Headset");

        // Plugged back: the chosen one again, everywhere.
        headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
        ASSERT_FALSE(headset.empty());
        EXPECT_TRUE(waitUntil([&] { return pushedMic() == "Headset"; }, 10000)) << pushedMic().toStdString();
        EXPECT_EQ(handed.value(handed.size() - 1), "Headset");
        EXPECT_EQ(engine->getCurInputAudioDevice(), "Headset");

        // The chosen camera goes and comes back.
        ClientLibTestControl::ClearCalls(lib);
        plugCameras({both.front()});
        EXPECT_TRUE(waitUntil([&] { return LibraryCamera(lib, "Integrated"); }, 10000));
        EXPECT_EQ(engine->getCurVideoDevice(), "Integrated");
        if (type == kMediaEngineBigRoom) {
            EXPECT_EQ(pushedCamera(), "Integrated");
        }
        plugCameras(both);
        EXPECT_TRUE(waitUntil([&] { return LibraryCamera(lib, "USB HD"); }, 10000));
        EXPECT_EQ(engine->getCurVideoDevice(), "USB HD");
        if (type == kMediaEngineBigRoom) {
            EXPECT_EQ(pushedCamera(), "USB HD");
        }
        EXPECT_EQ(CSettings::instance()->GetValue("SelectCamera/DeviceName").toString().toStdString(), "USB HD");
    }

    // An engine made while the chosen microphone is away (a room entered)
    // uses the one standing in and keeps the choice.
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);
    ASSERT_TRUE(waitUntil([&] { return pushedMic() == builtin; }, 10000)) << pushedMic().toStdString();
    ASSERT_TRUE(IMediaEngine::selectEngine(kMediaEngineClientLib));
    EXPECT_EQ(pushedMic(), builtin);
    EXPECT_EQ(IMediaEngine::instance()->getCurInputAudioDevice(), builtin);
    EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString().toStdString(), "Headset");
    headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
    ASSERT_FALSE(headset.empty());
    EXPECT_TRUE(waitUntil([&] { return pushedMic() == "Headset"; }, 10000)) << pushedMic().toStdString();

    // A choice of a microphone that is not plugged in is refused and the
    // one in use stays.
    EXPECT_FALSE(IMediaEngine::instance()->setCurInputAudioDevice("Gone"));
    EXPECT_EQ(pushedMic(), builtin) << "the default stands in for a choice that is not plugged in";
    EXPECT_TRUE(IMediaEngine::instance()->setCurInputAudioDevice("Headset"));
    EXPECT_EQ(pushedMic(), "Headset");

    IMediaEngine::selectEngine(kMediaEngineNone);
    EXPECT_FALSE(DeviceChoice::instance()->watching());
    EXPECT_TRUE(waitUntil([] { return !DeviceChoice::instance()->listing(); }, 10000))
        << "the listing outlives the engines";
    DeviceChoice::instance()->setListerForTests(DeviceChoice::kCamera, [] { return mediacore::listCameras(); });
    BroadcastAudioLink::instance() = BroadcastAudioLink();
    testsupport::stopChild(builtinTone, 1000);
}

// The listing thread hands the GUI thread what it found (here: handed in
// as it would) just as the sound server stops answering for 3 s: the engine
// turns to the one standing in, and back, without asking the server
// anything on the GUI thread, which never stands still for 50 ms.
TEST(DeviceFollow, AnUnplugAndAReplugWhileTheSoundServerIsFrozenDoNotHoldTheWindow)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const std::vector<mediacore::DeviceInfo> both = mediacore::listAudioSources();
    ASSERT_EQ(both.size(), 2u);
    const mediacore::DeviceInfo builtin = mediacore::pickDevice(both, kBuiltinSource);

    StartRoomMedia(nullptr);
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", "Headset");
    ClientLib* lib = Room::instance()->GetClientLib();
    ASSERT_TRUE(IMediaEngine::selectEngine(kMediaEngineClientLib));
    ASSERT_TRUE(waitUntil([] { return DeviceChoice::instance()->listed(DeviceChoice::kMicrophone); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return pushedMic() == "Headset"; }, 10000)) << pushedMic().toStdString();

    struct Step {
        const char* what;
        std::vector<mediacore::DeviceInfo> listed;
        QString used;
    };
    const Step steps[] = {{"an unplug", {builtin}, QString::fromStdString(builtin.name)}, {"a replug", both, "Headset"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ClientLibTestControl::ClearCalls(lib);
        testsupport::ServerFreeze freeze(pulse.pid(), 3000);
        ASSERT_TRUE(freeze.stopped());
        const testsupport::Stall stall = testsupport::measureStall(
            [&] { DeviceChoice::instance()->takeListing(DeviceChoice::kMicrophone, step.listed); },
            [&] { return pushedMic() == step.used && LibraryDevice(lib, "SetInputAudioDevice") == step.used; }, 30000,
            true);
        freeze.join();
        EXPECT_TRUE(stall.done) << pushedMic().toStdString();
        EXPECT_LT(stall.longestOwnMs(), 50.0) << "the window stood still for the frozen server:"
                                               << stall.describeGaps();
        EXPECT_EQ(storedName("SelectMicropone/DeviceName"), "Headset");
    }

    endEngines(builtinTone, false);
}

// A class entered (the program's first engine, before any listing; then
// again, after one) while the sound server stops answering for 3 s: the
// engine reads the devices from the device choice and never asks the server
// on the GUI thread, which never stands still for 50 ms; the push and the
// library have the chosen microphone, and the library a speaker, within a
// second of the server answering again.
TEST(DeviceFollow, EnteringAClassWhileTheSoundServerIsFrozenDoesNotHoldTheWindow)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    ASSERT_EQ(mediacore::listAudioSources().size(), 2u);
    ASSERT_FALSE(mediacore::listAudioSinks().empty());

    StartRoomMedia();
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", "Headset");
    CSettings::instance()->SetValue("SelectCamera/DeviceName", "USB HD");
    ASSERT_FALSE(DeviceChoice::instance()->listed(DeviceChoice::kMicrophone)) << "the first engine of the process";
    ClientLib* lib = Room::instance()->GetClientLib();

    for (const char* step : {"the program's first class", "a class entered again"}) {
        SCOPED_TRACE(step);
        IMediaEngine::selectEngine(kMediaEngineNone);
        RtmpPushParam fresh = Room::instance()->GetLivePusher()->GetPushParam();
        fresh.micName.clear();
        Room::instance()->GetLivePusher()->SetPushParam(fresh);
        ClientLibTestControl::ClearCalls(lib);

        using Clock = std::chrono::steady_clock;
        Clock::time_point backAt;
        testsupport::ServerFreeze freeze(pulse.pid(), 3000);
        ASSERT_TRUE(freeze.stopped());
        const testsupport::Stall stall = testsupport::measureStall(
            [&] { IMediaEngine::selectEngine(kMediaEngineClientLib); },
            [&] {
                return backAfterThaw(freeze,
                                     pushedMic() == "Headset" &&
                                         LibraryDevice(lib, "SetInputAudioDevice") == "Headset" &&
                                         !LibraryDevice(lib, "SetOutputAudioDevice").isEmpty(),
                                     &backAt);
            },
            30000, true);
        freeze.join();
        EXPECT_TRUE(stall.done) << pushedMic().toStdString() << " "
                                << LibraryDevice(lib, "SetInputAudioDevice").toStdString() << " "
                                << LibraryDevice(lib, "SetVideoDevice").toStdString() << " "
                                << LibraryDevice(lib, "SetOutputAudioDevice").toStdString();
        EXPECT_LT(stall.longestOwnMs(), 50.0) << "the window stood still for the frozen server:"
                                               << stall.describeGaps();
        if (stall.done) {
            const long long lateMs = std::chrono::duration_cast<std::chrono::milliseconds>(backAt - freeze.thawAt()).count();
            std::printf("%s: the window's longest stall %.1f ms, the devices back %lld ms after the thaw\n", step,
                        stall.longestOwnMs(), lateMs);
            EXPECT_LT(lateMs, 1000) << "the devices came back late after the server answered again";
        }
        EXPECT_EQ(storedName("SelectMicropone/DeviceName"), "Headset");
        EXPECT_EQ(storedName("SelectCamera/DeviceName"), "USB HD");
    }

    endEngines(builtinTone, true);
}

// Another user asks for the teacher's devices (a relayed request) while the
// sound server stops answering for 3 s: the reply lists the devices the
// listing last brought up, as it does with the server answering, and takes
// no longer than that same request answered a moment before (plus 50 ms):
// nothing is asked of the server on the GUI thread.
TEST(DeviceFollow, ARelayedDeviceListWhileTheSoundServerIsFrozenDoesNotHoldTheWindow)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const QString builtin = QString::fromStdString(mediacore::pickDevice(mediacore::listAudioSources(), kBuiltinSource).name);
    ASSERT_FALSE(builtin.isEmpty());
    StartRoomMedia();
    ASSERT_TRUE(IMediaEngine::selectEngine(kMediaEngineClientLib));
    ASSERT_TRUE(waitUntil([&] {
        const QStringList mics =
            DeviceChoice::instance()->libraryList(DeviceChoice::kMicrophone).value_or(QStringList());
        return mics.contains("Headset") && mics.contains(builtin) &&
               DeviceChoice::instance()->libraryList(DeviceChoice::kCamera);
    }, 20000));
    CData* data = CData::instance();
    ASSERT_TRUE(data->SetLoginVar({"tok", "live", "u1", "T", "g1", "2"}));
    const auto relayedMics = [&](double* ms) {
        QJsonObject reply;
        *ms = testsupport::timeCallMs([&] {
            reply = QJsonDocument::fromJson(data->BuildTranReply(kTranDeviceList, {}).toString().toUtf8())
                        .object();
        });
        QStringList names;
        for (const QJsonValue& mic : reply["data"].toObject()["mics"].toArray())
            names << mic.toObject()["name"].toString();
        return names;
    };

    double answeringMs = 0;
    const QStringList answering = relayedMics(&answeringMs);
    EXPECT_TRUE(answering.contains("Headset") && answering.contains(builtin)) << answering.join(", ").toStdString();

    testsupport::ServerFreeze freeze(pulse.pid(), 3000);
    ASSERT_TRUE(freeze.stopped());
    double frozenMs = 0;
    const QStringList frozen = relayedMics(&frozenMs);
    const bool beforeThaw = !freeze.thawed();
    freeze.join();
    EXPECT_TRUE(beforeThaw) << "the relayed list waited for the frozen server";
    EXPECT_EQ(frozen, answering);
    std::printf("the relayed device list took %.1f ms with the server answering, %.1f ms with it frozen\n",
                answeringMs, frozenMs);
    EXPECT_LT(frozenMs, answeringMs + 50.0) << "the relayed list held the window for the frozen server";

    data->ResetData(false);
    endEngines(builtinTone, false);
}

// The program's first engine, and a listing that turns it to another
// microphone comes before the library's own list (here: handed in as the
// listing thread would, while that thread still waits on the frozen sound
// server): the library is told the device once its list comes, off the GUI
// thread, and never lists it on the GUI thread meanwhile (a library asked
// for a device before it listed lists first), which never stands still
// for 50 ms; within a second of the thaw the library and the push have the
// chosen microphone, which is back in the listing.
TEST(DeviceFollow, ADeviceMeantBeforeTheLibraryListedIsToldItWhenItsListComes)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const std::vector<mediacore::DeviceInfo> both = mediacore::listAudioSources();
    ASSERT_EQ(both.size(), 2u);
    const mediacore::DeviceInfo builtin = mediacore::pickDevice(both, kBuiltinSource);

    StartRoomMedia();
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", "Headset");
    ASSERT_FALSE(DeviceChoice::instance()->listed(DeviceChoice::kMicrophone)) << "the first engine of the process";
    ClientLib* lib = Room::instance()->GetClientLib();
    ClientLibTestControl::ClearCalls(lib);

    using Clock = std::chrono::steady_clock;
    Clock::time_point backAt;
    testsupport::ServerFreeze freeze(pulse.pid(), 3000);
    ASSERT_TRUE(freeze.stopped());
    bool toldEarly = false;  // the library asked for a device before its list came
    const testsupport::Stall stall = testsupport::measureStall(
        [&] {
            ASSERT_TRUE(IMediaEngine::selectEngine(kMediaEngineClientLib));
            DeviceChoice::instance()->takeListing(DeviceChoice::kMicrophone, {builtin});
            toldEarly = !DeviceChoice::instance()->libraryList(DeviceChoice::kMicrophone) &&
                        !LibraryDevice(lib, "SetInputAudioDevice").isEmpty();
        },
        [&] {
            return backAfterThaw(
                freeze, pushedMic() == "Headset" && LibraryDevice(lib, "SetInputAudioDevice") == "Headset", &backAt);
        },
        30000, true);
    freeze.join();
    EXPECT_FALSE(toldEarly) << "the library was asked for a device before it had listed";
    EXPECT_TRUE(stall.done) << pushedMic().toStdString() << " "
                            << LibraryDevice(lib, "SetInputAudioDevice").toStdString();
    EXPECT_LT(stall.longestOwnMs(), 50.0) << "the window stood still for the frozen server:" << stall.describeGaps();
    if (stall.done) {
        const long long lateMs = std::chrono::duration_cast<std::chrono::milliseconds>(backAt - freeze.thawAt()).count();
        std::printf("the window's longest stall %.1f ms, the microphone back %lld ms after the thaw\n",
                    stall.longestOwnMs(), lateMs);
        EXPECT_LT(lateMs, 1000) << "the devices came back late after the server answered again";
    }
    EXPECT_EQ(storedName("SelectMicropone/DeviceName"), "Headset");

    endEngines(builtinTone, false);
}
