// test-labels: e2e
// The engines follow the one device choice. On a private sound server whose
// default microphone ("Built-in", listed last) is not the chosen one
// ("Headset", listed first): the small class's and the live lesson's engine
// hand the chosen one to the room pusher, the broadcast window and the
// library from their start; unplugged, the one standing in; plugged back,
// the chosen one again, with the teacher's stored choice untouched.
#include "app/BroadcastAudioLink.h"
#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/IMediaEngine.h"
#include "app/Room.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePusher.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QWidget>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

testsupport::TempHome g_home;

const char kHeadsetSource[] = "veltora_headset";
const char kBuiltinSource[] = "veltora_builtin";

QString pushedMic() { return Room::instance()->GetLivePusher()->GetPushParam().micName; }

}  // namespace

TEST(DeviceFollow, BothRoomsEnginesUseTheChosenMicrophoneAndFollowItWhenItGoesAndComesBack)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    std::string headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
    ASSERT_FALSE(headset.empty());
    int builtinTone = pulse.addToneMicrophone(kBuiltinSource, 1000, 120);  // the server's default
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

    for (int type : {kMediaEngineClientLib, kMediaEngineBigRoom}) {
        SCOPED_TRACE(type == kMediaEngineClientLib ? "the small class" : "the live lesson");
        RtmpPushParam fresh = Room::instance()->GetLivePusher()->GetPushParam();
        fresh.micName.clear();
        Room::instance()->GetLivePusher()->SetPushParam(fresh);
        handed.clear();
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
        EXPECT_EQ(CSettings::instance()->GetValue("SelectMicropone/DeviceName").toString(), "Headset");

        // Plugged back: the chosen one again, everywhere.
        headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
        ASSERT_FALSE(headset.empty());
        EXPECT_TRUE(waitUntil([&] { return pushedMic() == "Headset"; }, 10000)) << pushedMic().toStdString();
        EXPECT_EQ(handed.value(handed.size() - 1), "Headset");
        EXPECT_EQ(engine->getCurInputAudioDevice(), "Headset");
    }

    // A choice of a microphone that is not plugged in is refused and the
    // one in use stays.
    EXPECT_FALSE(IMediaEngine::instance()->setCurInputAudioDevice("Gone"));
    EXPECT_EQ(pushedMic(), builtin) << "the default stands in for a choice that is not plugged in";
    EXPECT_TRUE(IMediaEngine::instance()->setCurInputAudioDevice("Headset"));
    EXPECT_EQ(pushedMic(), "Headset");

    IMediaEngine::selectEngine(kMediaEngineNone);
    EXPECT_FALSE(DeviceChoice::instance()->watching()) << "the watcher outlives the engines";
    BroadcastAudioLink::instance() = BroadcastAudioLink();
    testsupport::stopChild(builtinTone, 1000);
}
