// test-labels: e2e
// The engines follow the one device choice. On a private sound server whose
// default microphone ("Built-in", listed last) is not the chosen one
// ("Headset", listed first): the small class's and the live lesson's engine
// hand the chosen one to the room pusher, the broadcast window and the
// library from their start; unplugged, the one standing in; plugged back,
// the chosen one again, with the teacher's stored choice untouched, also by
// an engine made while it is away. A
// chosen camera (listed by a stand-in here) is followed the same way: by
// the library in both rooms, and by the live lesson's pusher.
#include "app/BroadcastAudioLink.h"
#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/IMediaEngine.h"
#include "app/Room.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePusher.h"

#include "ChildProcess.h"
#include "ClientLibTestControl.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>

using testsupport::waitUntil;

namespace {

testsupport::TempHome g_home;

constexpr const char* kHeadsetSource = testsupport::PulseFixture::kHeadsetSource;
constexpr const char* kBuiltinSource = testsupport::PulseFixture::kBuiltinSource;

QString pushedMic() { return Room::instance()->GetLivePusher()->GetPushParam().micName; }
QString pushedCamera() { return Room::instance()->GetLivePusher()->GetPushParam().cameraName; }

// The library was last asked to use this camera.
bool LibraryCamera(ClientLib* lib, const QString& name)
{
    QString last;
    for (const ClientLibCall& c : ClientLibTestControl::Calls(lib)) {
        if (c.name == "SetVideoDevice")
            last = c.args.value(0).toString();
    }
    return last == name;
}

}  // namespace

TEST(DeviceFollow, BothRoomsEnginesUseTheChosenMicrophoneAndFollowItWhenItGoesAndComesBack)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    auto [headset, builtinTone] = pulse.addHeadsetAndBuiltin(1000, 120);
    ASSERT_FALSE(headset.empty());
    ASSERT_GT(builtinTone, 0);
    testsupport::ScopedEnv server("PULSE_SERVER", pulse.server());
    const QString builtin =
        QString::fromStdString(mediacore::pickDevice(mediacore::listAudioSources(), kBuiltinSource).name);

    static QWidget board;
    if (!Room::instance()->GetLivePusher())
        InstallRoomMedia();
    if (!Room::instance()->GetClientLib())
        Room::instance()->InitLib(&board);
    QStringList handed;  // what the broadcast window was asked to read
    BroadcastAudioLink::instance().setInputAudio = [&](const QString& name) {
        handed << name;
        return true;
    };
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
        EXPECT_EQ(pushedMic(), "Headset");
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
