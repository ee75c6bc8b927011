// test-labels: tsan
// The student's device pop-up over a scripted media engine: lists and
// current devices, the no-device items, volumes bounded to 0..100, device
// changes only by the student's choice, never an empty device key, and one
// answer per showing; and an engine whose sound server is frozen.
#include "mainwindow/popups/StuDeviceSettingWidget.h"

#include "app/DeviceChoice.h"
#include "app/IMediaEngine.h"
#include "FreezeGate.h"
#include "QtWait.h"
#include "tests/mainwindow/ShellTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// An engine whose lists and answers the test sets; it records every device
// change it is asked for.
class ScriptedEngine : public IMediaEngine {
public:
    QList<DevicePair> cameras, mics, speakers;
    QString curCamera, curMic, curSpeaker;
    int preview = 1, deviceState = 0, micVolume = 40, speakerVolume = 60;
    bool monitoring = false;  // the microphone's level is being read
    QStringList changes;  // "camera:key", "mic:key", "speaker:key", "micVol:n", "spkVol:n"

    void getInputAudioDevices(QList<DevicePair>& out) override { out = mics; }
    int getInputAudioVolume() override { return micVolume; }
    void setInputAudioVolume(int v) override { changes << QString("micVol:%1").arg(v); }
    QString getCurInputAudioDevice() override { return curMic; }
    bool setCurInputAudioDevice(const QString& k) override { changes << "mic:" + k; curMic = k; return true; }
    void enableMicrophoneMonitor(bool on) override { monitoring = on; }
    void prepareInputAudioChange(bool) override {}
    int queryDeviceState() override { return deviceState; }
    void getOutputAudioDevices(QList<DevicePair>& out) override { out = speakers; }
    int getOutputAudioVolume() override { return speakerVolume; }
    void setOutputAudioVolume(int v) override { changes << QString("spkVol:%1").arg(v); }
    QString getCurOutputAudioDevice() override { return curSpeaker; }
    bool setCurOutputAudioDevice(const QString& k) override { changes << "speaker:" + k; curSpeaker = k; return true; }
    void playAudioFile(const QString&) override {}
    void stopAudioFile() override {}
    void getVideoDevices(QList<DevicePair>& out) override { out = cameras; }
    QString getCurVideoDevice() override { return curCamera; }
    bool setCurVideoDevice(const QString& k) override { changes << "camera:" + k; curCamera = k; return true; }
    void previewVideo(quintptr, bool) override {}
    void prepareVideoChange(bool) override {}
    int canPreviewVideo() override { return preview; }
    bool playUserVideo(const QString&, QWidget*) override { return false; }
    bool stopUserVideo(const QString&) override { return false; }
    bool setUserVideoState(const QString&, bool) override { return false; }
    bool setUserAudioState(const QString&, bool) override { return false; }
    bool enableVideoCapture(bool) override { return false; }
    int getEngineType() override { return 0; }
};

QList<DevicePair> Devices(std::initializer_list<const char*> keys)
{
    QList<DevicePair> out;
    for (const char* k : keys)
        out.append({k, QString("Label ") + k});
    return out;
}

QStringList Items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toString();
    return out;
}

struct Fixture {
    ScriptedEngine engine;
    StuDeviceSettingWidget w{nullptr};
    QComboBox* camera;
    QComboBox* mic;
    QComboBox* speaker;
    Fixture()
    {
        shelltest::Home();
        w.SetEngineSource([this] { return &engine; });
        camera = w.findChild<QComboBox*>("cameraComboBox");
        mic = w.findChild<QComboBox*>("microphone");
        speaker = w.findChild<QComboBox*>("speakerComboBox");
    }
};

}  // namespace

TEST(StuDeviceSettingWidget, ListsSelectTheStoredDeviceOrChooseOne)
{
    struct Case {
        const char* name;
        QList<DevicePair> mics;
        QString current;
        int deviceState;
        int selected;
        QStringList changes;
    };
    const Case cases[] = {
        {"stored present", Devices({"a", "b", "c"}), "b", 0, 1, {}},
        {"stored missing", Devices({"a", "b", "c"}), "x", 0, 0, {"mic:a"}},
        {"busy device", Devices({"a", "b", "c"}), "x", 1, 2, {"mic:c"}},
        {"busy, stored present", Devices({"a", "b", "c"}), "a", 1, 2, {}},
        {"duplicates and no key", {{"a", "A"}, {"", "nameless"}, {"a", "A again"}, {"b", "B"}}, "x", 0, 0, {"mic:a"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.engine.mics = c.mics;
        f.engine.curMic = c.current;
        f.engine.deviceState = c.deviceState;
        f.w.InitMicrophoneList();
        EXPECT_EQ(f.mic->currentIndex(), c.selected) << c.name;
        EXPECT_EQ(f.engine.changes, c.changes) << c.name;
        EXPECT_FALSE(Items(f.mic).contains("")) << c.name;
        EXPECT_EQ(Items(f.mic).removeDuplicates(), 0) << c.name;
    }

    // The camera: without preview the last one is selected, the stored one
    // stays current.
    Fixture f;
    f.engine.cameras = Devices({"cam1", "cam2", "cam3"});
    f.engine.curCamera = "cam1";
    f.engine.preview = 0;
    f.w.InitCameraList();
    EXPECT_EQ(f.camera->currentIndex(), 2);
    EXPECT_TRUE(f.engine.changes.isEmpty());
    EXPECT_EQ(f.engine.curCamera, QString("cam1"));
}

TEST(StuDeviceSettingWidget, NoDevicesShowOnlyTheirItemAndVolumesAreBounded)
{
    Fixture f;
    f.engine.micVolume = 250;
    f.engine.speakerVolume = -7;
    f.w.showSetting();
    EXPECT_EQ(f.camera->count(), 1);
    EXPECT_EQ(f.camera->itemText(0), QString("no camera device was found!"));
    EXPECT_EQ(f.mic->itemText(0), QString("no microphone device was found!"));
    EXPECT_EQ(f.speaker->itemText(0), QString("no speaker device was found!"));
    EXPECT_EQ(f.w.findChild<QSlider*>("micVolumeSlider")->value(), 100);
    EXPECT_EQ(f.w.findChild<QSlider*>("speakerVolumeSlider")->value(), 0);
    EXPECT_EQ(f.w.findChild<QLabel*>("micLevelLabel")->text(), QString("100"));
    EXPECT_TRUE(f.engine.changes.isEmpty());  // never a device change with an empty key
    EXPECT_EQ(f.w.height(), 210);
    f.w.findChild<QPushButton*>("btnCancel")->click();
}

TEST(StuDeviceSettingWidget, OnlyTheStudentsChoiceChangesDevicesAndEachShowingAnswersOnce)
{
    Fixture f;
    f.engine.mics = Devices({"m1", "m2"});
    f.engine.curMic = "m1";
    f.engine.speakers = Devices({"s1"});
    f.engine.curSpeaker = "s1";
    QSignalSpy answers(&f.w, &StuDeviceSettingWidget::sgWidgetClose);
    f.w.showSetting();
    f.w.showSetting();  // refilled again: still no change
    EXPECT_TRUE(f.engine.changes.isEmpty());
    EXPECT_TRUE(f.engine.monitoring) << "the level bar shows the microphone";
    shelltest::UseProgramStyle();
    shelltest::Screenshot(&f.w, "student_device_setting.png");

    f.mic->setCurrentIndex(1);
    f.w.findChild<QSlider*>("micVolumeSlider")->setValue(33);
    EXPECT_EQ(f.engine.changes, (QStringList{"mic:m2", "micVol:33"}));

    f.w.findChild<QPushButton*>("btnOk")->click();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers[0][0].toBool());
    EXPECT_FALSE(f.w.isVisible());
    EXPECT_FALSE(f.engine.monitoring) << "the microphone is read after the pop-up went";
    f.w.close();  // a second close of the same showing
    EXPECT_EQ(answers.count(), 1);

    f.w.showSetting();  // a new invitation answers anew
    EXPECT_TRUE(f.engine.monitoring);
    f.w.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_FALSE(f.engine.monitoring);
    ASSERT_EQ(answers.count(), 2);
    EXPECT_FALSE(answers[1][0].toBool());
}

namespace {

// An engine as the program's: its lists are the last listing (listing
// itself would ask the sound server), and its volumes are read and set off
// the GUI thread, through a server the test can freeze.
class FrozenServerEngine : public ScriptedEngine {
public:
    std::atomic<int> listedOnGui{0};  // a device listing asked on the GUI thread
    void getInputAudioDevices(QList<DevicePair>& out) override { ++listedOnGui; ScriptedEngine::getInputAudioDevices(out); }
    void getOutputAudioDevices(QList<DevicePair>& out) override { ++listedOnGui; ScriptedEngine::getOutputAudioDevices(out); }
    void getVideoDevices(QList<DevicePair>& out) override { ++listedOnGui; ScriptedEngine::getVideoDevices(out); }
    bool listedDevices(int kind, QList<DevicePair>& out) override
    {
        out = kind == DeviceChoice::kCamera ? cameras : kind == DeviceChoice::kSpeaker ? speakers : mics;
        return true;
    }
    VolumeAccess volumeAccess() override
    {
        VolumeAccess access;
        access.get = [this](int kind) {
            pass();
            std::lock_guard<std::mutex> lk(m_lock);
            return kind == DeviceChoice::kSpeaker ? m_speaker : m_mic;
        };
        access.set = [this](int kind, int volume) {
            pass();
            std::lock_guard<std::mutex> lk(m_lock);
            (kind == DeviceChoice::kSpeaker ? m_speaker : m_mic) = volume;
        };
        return access;
    }
    void freeze(bool on) { m_gate.freeze(on); }
    int level(int kind)
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return kind == DeviceChoice::kSpeaker ? m_speaker : m_mic;
    }

private:
    void pass() { m_gate.pass(); }
    testsupport::FreezeGate m_gate;
    std::mutex m_lock;
    int m_mic = 45;                  // guarded by m_lock
    int m_speaker = 65;              // guarded by m_lock
};

}  // namespace

TEST(StuDeviceSettingWidget, AFrozenSoundServerHoldsNeitherTheShowingNorTheSliders)
{
    shelltest::Home();
    FrozenServerEngine engine;
    engine.mics = Devices({"m1", "m2"});
    engine.curMic = "m2";
    engine.speakers = Devices({"s1"});
    engine.curSpeaker = "s1";
    StuDeviceSettingWidget w(nullptr);
    w.SetEngineSource([&] { return &engine; });
    auto* mic = w.findChild<QComboBox*>("microphone");
    auto* micVolume = w.findChild<QSlider*>("micVolumeSlider");
    auto* speakerVolume = w.findChild<QSlider*>("speakerVolumeSlider");

    // The server stops answering before the invitation comes: the pop-up
    // shows with the last listing's devices, and the student's slider moves
    // while the volumes are still unread. (Were the GUI thread to ask the
    // server, the test would hang here.)
    engine.freeze(true);
    w.showSetting();
    EXPECT_EQ(Items(mic), (QStringList{"m1", "m2"}));
    EXPECT_EQ(mic->currentIndex(), 1);
    EXPECT_EQ(engine.listedOnGui.load(), 0) << "the showing listed the devices on the GUI thread";
    micVolume->setValue(30);
    EXPECT_EQ(w.findChild<QLabel*>("micLevelLabel")->text(), QString("30"));
    EXPECT_EQ(engine.level(DeviceChoice::kMicrophone), 45) << "a volume was set past a frozen server";

    // It answers again: the student's level is set and stays shown, and
    // the speaker's level read shows.
    engine.freeze(false);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return engine.level(DeviceChoice::kMicrophone) == 30 && speakerVolume->value() == 65;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(micVolume->value(), 30) << "the read asked before the move overwrote it";
    EXPECT_EQ(engine.level(DeviceChoice::kMicrophone), 30) << "the shown level was set back";
    EXPECT_EQ(w.findChild<QLabel*>("speakerLevelLabel")->text(), QString("65"));
    EXPECT_TRUE(engine.changes.isEmpty()) << "the engine's own volume calls were used on the GUI thread";
    w.findChild<QPushButton*>("btnCancel")->click();
}
