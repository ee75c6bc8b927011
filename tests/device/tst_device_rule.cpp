// test-labels: e2e xvfb
// One rule turns a stored device into the device used, alike in the class
// (the room's engine and its library), the device check's lists and its
// speaker test: the stored one while it is listed, else the sound server's
// default (a camera: the first listed). On a private sound server whose
// default microphone and default speaker are not the first listed, for a
// device stored and listed, stored and unplugged, and none stored. A camera
// or microphone never chosen becomes the choice once taken; a speaker is
// never stored by being taken, and an unplugged choice is kept.
#include "tests/device/DeviceCheckTestSupport.h"

#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/Room.h"
#include "libs/mediacore/DeviceList.h"

#include "ChildProcess.h"
#include "ClientLibTestControl.h"
#include "PulseFixture.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

using namespace devicetest;
using testsupport::waitUntil;

namespace {

const char* const kKeys[] = {"SelectMicropone/DeviceName", "SelectCamera/DeviceName", "SelectSpeaker/DeviceName"};
const char* const kSetters[] = {"SetInputAudioDevice", "SetVideoDevice", "SetOutputAudioDevice"};
const char* const kPages[] = {"micPageBtn", "cameraPageBtn", "speakerPageBtn"};
const char* const kCombos[] = {"microphoneDevicesCombox", "cameraDevicesComboBox", "speakerDevicesCombox"};

enum class Stored { Listed, Unplugged, Nothing };

QString stored(int kind) { return CSettings::instance()->GetValue(kKeys[kind], "").toString(); }

// The device the room's library was told last of kind; empty when none.
QString told(ClientLib* lib, int kind)
{
    QString last;
    for (const ClientLibCall& c : ClientLibTestControl::Calls(lib)) {
        if (c.name == kSetters[kind])
            last = c.args.value(0).toString();
    }
    return last;
}

// The streams played on the server into its speakers (not the built-in
// microphone's own tone): their indexes and the sinks (by their PulseAudio
// names) they play into.
std::map<std::string, std::string> playing(const testsupport::PulseFixture& pulse)
{
    const auto table = [&](const char* what) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(testsupport::commandOutput("pactl --server=" + pulse.server() + " list short " + what));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<std::string> row;
            for (std::string f; fields >> f;)
                row.push_back(f);
            rows.push_back(row);
        }
        return rows;
    };
    std::map<std::string, std::string> sinkNames;
    for (const auto& row : table("sinks"))
        if (row.size() >= 2)
            sinkNames[row[0]] = row[1];
    std::map<std::string, std::string> out;
    for (const auto& row : table("sink-inputs")) {
        const std::string sink = row.size() >= 2 ? sinkNames[row[1]] : std::string();
        if (!sink.empty() && sink.rfind("veltora_builtin", 0) != 0)
            out[row[0]] = sink;
    }
    return out;
}

// A stream that is not among before: its index and its sink; empty when
// none.
std::pair<std::string, std::string> newlyPlaying(const testsupport::PulseFixture& pulse,
                                                 const std::map<std::string, std::string>& before)
{
    for (const auto& [index, sink] : playing(pulse)) {
        if (!before.count(index))
            return {index, sink};
    }
    return {};
}

}  // namespace

TEST(DeviceRule, TheClassTheDeviceCheckAndTheSpeakerTestTakeTheSameDevice)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    // Two more speakers, listed after the first one; the last is the
    // server's default. (The first ones share a name: the stored one is
    // SpeakerA.)
    for (const char* sink : {"veltora_speaker_a sink_properties=device.description=SpeakerA",
                             "veltora_speaker_b sink_properties=device.description=SpeakerB"})
        ASSERT_FALSE(testsupport::commandOutput("pactl --server=" + pulse.server() +
                                                " load-module module-null-sink sink_name=" + sink)
                         .empty());
    testsupport::commandOutput("pactl --server=" + pulse.server() + " set-default-sink veltora_speaker_b");
    const std::vector<mediacore::DeviceInfo> mics = mediacore::listAudioSources();
    const std::vector<mediacore::DeviceInfo> sinks = mediacore::listAudioSinks();
    ASSERT_EQ(mics.size(), 2u);
    ASSERT_GE(sinks.size(), 3u);
    ASSERT_FALSE(mics.front().isDefault) << "the first microphone listed is not the server's default";
    ASSERT_FALSE(sinks.front().isDefault) << "the first speaker listed is not the server's default";
    const mediacore::DeviceInfo defaultMic = mediacore::pickDevice(mics, "");
    const mediacore::DeviceInfo defaultSink = mediacore::pickDevice(sinks, "");

    testsupport::ScopedEnv generated("VELTORA_GENERATED_CAMERAS", "1");
    static QWidget board;
    if (!Room::instance()->GetClientLib())
        Room::instance()->InitLib(&board);
    ClientLib* lib = Room::instance()->GetClientLib();
    ASSERT_NE(lib, nullptr);
    // The machine has no camera: the library's generated ones, listed for
    // the device choice alike.
    const QStringList cameras = lib->GetVideoDevices();
    ASSERT_GE(cameras.size(), 2) << "the data set's cameras";
    std::vector<mediacore::DeviceInfo> cameraInfos;
    for (const QString& c : cameras)
        cameraInfos.push_back({c.toStdString(), "generated:" + c.toStdString(), false});
    DeviceChoice* choice = DeviceChoice::instance();
    choice->setListerForTests(DeviceChoice::kCamera, [cameraInfos] { return std::make_optional(cameraInfos); });

    // Per kind: the device stored and listed (never the first one, nor the
    // server's default), the one standing in for any other (the server's
    // default, the first camera).
    struct Kind {
        DeviceChoice::Kind kind;
        QString listedChoice;
        QString standIn;
        std::string standInId;  // the speaker's sink
        std::string listedId;
    };
    const Kind kinds[] = {
        {DeviceChoice::kMicrophone, QString::fromStdString(mics.front().name), QString::fromStdString(defaultMic.name),
         defaultMic.id, mics.front().id},
        {DeviceChoice::kCamera, cameras.at(1), cameras.at(0), "", ""},
        {DeviceChoice::kSpeaker, "SpeakerA", QString::fromStdString(defaultSink.name), defaultSink.id,
         "veltora_speaker_a"},
    };
    for (const Kind& k : kinds) {
        for (Stored s : {Stored::Listed, Stored::Unplugged, Stored::Nothing}) {
            const char* what = s == Stored::Listed ? "stored and listed" : s == Stored::Unplugged ? "stored and unplugged"
                                                                                                  : "nothing stored";
            SCOPED_TRACE(std::string(kCombos[k.kind]) + ", " + what);
            const QString choiceBefore =
                s == Stored::Listed ? k.listedChoice : s == Stored::Unplugged ? QStringLiteral("USB Headset") : QString();
            const QString meant = s == Stored::Listed ? k.listedChoice : k.standIn;
            // Stored as a teacher's earlier choice would be; the other kinds'
            // choices are left as they are.
            choice->choose(k.kind, choiceBefore);
            ASSERT_EQ(stored(k.kind), choiceBefore);
            ClientLibTestControl::ClearCalls(lib);

            // The class: the room's engine applies the devices once listed.
            IMediaEngine::selectEngine(kMediaEngineClientLib);
            EXPECT_TRUE(waitUntil([&] { return told(lib, k.kind) == meant; }, 20000))
                << "the class took \"" << told(lib, k.kind).toStdString() << "\", not \"" << meant.toStdString()
                << "\"";
            // Stored: the choice kept, or for a camera or a microphone
            // never chosen, the one taken.
            const QString storedNow = s == Stored::Nothing && k.kind != DeviceChoice::kSpeaker ? meant : choiceBefore;
            EXPECT_EQ(stored(k.kind), storedNow);

            // The device check shows the same one.
            auto dialog = std::make_unique<DeviceCheckDialog>(nullptr);
            dialog->show();
            QTest::mouseClick(child<QAbstractButton>(dialog.get(), kPages[k.kind]), Qt::LeftButton);
            auto* combo = child<QComboBox>(dialog.get(), kCombos[k.kind]);
            EXPECT_TRUE(waitUntil([&] { return combo->count() > 1 && combo->currentText() == meant; }, 20000))
                << "the device check shows \"" << combo->currentText().toStdString() << "\"";
            // And the speaker test plays on it, until the check goes.
            if (k.kind == DeviceChoice::kSpeaker) {
                const std::string sink = s == Stored::Listed ? k.listedId : k.standInId;
                const std::map<std::string, std::string> before = playing(pulse);
                QTest::mouseClick(child<QAbstractButton>(dialog.get(), "playBtn"), Qt::LeftButton);
                std::pair<std::string, std::string> played;
                EXPECT_TRUE(waitUntil([&] { return !(played = newlyPlaying(pulse, before)).first.empty(); }, 20000))
                    << "the speaker test plays nothing";
                EXPECT_EQ(played.second, sink) << "the speaker test";
                dialog.reset();
                EXPECT_TRUE(waitUntil([&] { return !playing(pulse).count(played.first); }, 20000))
                    << "a test sound outlives the check";
            }
            dialog.reset();
            EXPECT_EQ(stored(k.kind), storedNow) << "the device check changed the stored choice";

            IMediaEngine::selectEngine(kMediaEngineNone);
            ASSERT_TRUE(waitUntil([&] { return !choice->listing(); }, 20000));
        }
    }
    choice->setListerForTests(DeviceChoice::kCamera, [] { return std::make_optional(mediacore::listCameras()); });
    testsupport::stopChild(builtinTone, 1000);
}
