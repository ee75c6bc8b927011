// test-labels: tsan
// The volume pop-up over the in-memory volume backend: mute and restore by
// the icon, values applied once, the microphone mode, and deactivation; and
// a backend that stalls, as a frozen sound server does.
#include "mainwindow/popups/VerSliderWidget.h"
#include "platform/MemoryVolumeBackend.h"
#include "tests/mainwindow/ShellTestSupport.h"
#include "FreezeGate.h"
#include "QtWait.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>


namespace {

// Volumes in memory that a test can freeze, as a stalled sound server holds
// every query until it runs again.
class FreezableBackend : public MemoryVolumeBackend {
public:
    using MemoryVolumeBackend::MemoryVolumeBackend;
    void freeze(bool on) { m_gate.freeze(on); }
    bool ListDevices(VolumeDevice kind, std::vector<VolumeLine>& out) override
    {
        pass();
        return MemoryVolumeBackend::ListDevices(kind, out);
    }
    std::string DefaultDevice(VolumeDevice kind) override
    {
        pass();
        return MemoryVolumeBackend::DefaultDevice(kind);
    }
    bool GetVolume(VolumeDevice kind, const std::string& id, uint32_t& value) override
    {
        pass();
        return MemoryVolumeBackend::GetVolume(kind, id, value);
    }
    bool SetVolume(VolumeDevice kind, const std::string& id, uint32_t value) override
    {
        pass();
        return MemoryVolumeBackend::SetVolume(kind, id, value);
    }
    // The level as kept, past the freeze (what the test reads).
    uint32_t level(VolumeDevice kind, const std::string& id)
    {
        uint32_t v = 0;
        EXPECT_TRUE(MemoryVolumeBackend::GetVolume(kind, id, v));
        return v;
    }

private:
    void pass() { m_gate.pass(); }
    testsupport::FreezeGate m_gate;
};

FreezableBackend* g_backend = nullptr;

uint32_t Level(VolumeDevice kind, const char* id) { return g_backend->level(kind, id); }

// The system's level reaches want (it is set off the GUI thread).
bool LevelBecomes(VolumeDevice kind, const char* id, uint32_t want)
{
    return testsupport::waitUntil([&] { return Level(kind, id) == want; });
}

class VerSliderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A scale of 0..100, so that levels read back exactly.
        auto backend = std::make_unique<FreezableBackend>(100, false);
        backend->AddDevice(VolumeDevice::Capture, "Desk Mic", "mic", 40);
        backend->AddDevice(VolumeDevice::Playback, "Speakers", "spk", 70);
        g_backend = backend.get();
        VolumeBackend::Install(std::move(backend));
    }
    void SetUp() override
    {
        g_backend->SetVolume(VolumeDevice::Capture, "mic", 40);
        g_backend->SetVolume(VolumeDevice::Playback, "spk", 70);
    }
    static QSlider* Slider(VerSliderWidget& w) { return w.findChild<QSlider*>("verticalSlider"); }
    // The slider shows want, read from the system off the GUI thread.
    static bool Shows(VerSliderWidget& w, int want)
    {
        return testsupport::waitUntil([&] { return Slider(w)->value() == want && w.Value() == want; });
    }
    static void ClickIcon(VerSliderWidget& w) { QTest::mouseClick(w.findChild<QLabel*>("labDev"), Qt::LeftButton); }
};

}  // namespace

TEST_F(VerSliderTest, IconMutesAndRestoresTheSpeaker)
{
    VerSliderWidget w;
    QSignalSpy changes(&w, &VerSliderWidget::sgValueChange);
    EXPECT_TRUE(w.IsSpeakerMode());
    EXPECT_EQ(w.size(), QSize(24, 126));
    ASSERT_TRUE(Shows(w, 70));
    ASSERT_EQ(changes.count(), 1) << "the level read is told (the room's button shows it)";
    changes.clear();

    ClickIcon(w);  // at 70: remembers 70, mutes
    EXPECT_EQ(Slider(w)->value(), 0);
    EXPECT_TRUE(LevelBecomes(VolumeDevice::Playback, "spk", 0u));
    EXPECT_EQ(w.property("preValue").toInt(), 70);
    ClickIcon(w);  // back to 70
    EXPECT_EQ(Slider(w)->value(), 70);
    EXPECT_TRUE(LevelBecomes(VolumeDevice::Playback, "spk", 70u));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes[0][0].toInt(), 0);
    EXPECT_EQ(changes[1][0].toInt(), 70);

    Slider(w)->setValue(70);  // the current value: nothing applied
    EXPECT_EQ(changes.count(), 2);
    w.onUpdateTimer();
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(VerSliderTest, MutedWithoutStoredLevelComesBackAtFive)
{
    g_backend->SetVolume(VolumeDevice::Playback, "spk", 0);
    VerSliderWidget w;
    ASSERT_TRUE(Shows(w, 0));
    ClickIcon(w);
    EXPECT_EQ(Slider(w)->value(), 5);
    EXPECT_TRUE(LevelBecomes(VolumeDevice::Playback, "spk", 5u));
    shelltest::UseProgramStyle();
    w.show();
    shelltest::Screenshot(&w, "volume_slider_speaker.png");
}

TEST_F(VerSliderTest, MicrophoneModeDrivesTheCaptureLevel)
{
    VerSliderWidget w;
    w.SetMode(false);
    EXPECT_FALSE(w.IsSpeakerMode());
    ASSERT_TRUE(Shows(w, 40));
    QSignalSpy changes(&w, &VerSliderWidget::sgValueChange);
    Slider(w)->setValue(33);
    EXPECT_TRUE(LevelBecomes(VolumeDevice::Capture, "mic", 33u));
    EXPECT_EQ(Level(VolumeDevice::Playback, "spk"), 70u);  // speaker untouched
    EXPECT_EQ(changes.count(), 1);

    // Shown again, it reads the system value anew.
    g_backend->SetVolume(VolumeDevice::Capture, "mic", 12);
    w.show();
    EXPECT_TRUE(Shows(w, 12));
    shelltest::Screenshot(&w, "volume_slider_microphone.png");
    // Losing activation hides it.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&w, &deactivate);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(VerSliderTest, AFrozenSoundServerHoldsNeitherTheShowNorTheDrag)
{
    VerSliderWidget w;
    w.SetMode(false);
    ASSERT_TRUE(Shows(w, 40));

    // The server stops answering: showing the pop-up, switching it and
    // dragging it all return while every query still waits. (Were one of
    // them to wait, this test would hang here until its own time-out.)
    g_backend->freeze(true);
    QSignalSpy changes(&w, &VerSliderWidget::sgValueChange);
    w.SetMode(true);
    w.show();
    Slider(w)->setValue(25);
    EXPECT_EQ(changes.count(), 1) << "the drag is told at once";
    EXPECT_EQ(w.Value(), 25);
    Slider(w)->setValue(35);
    EXPECT_EQ(Level(VolumeDevice::Playback, "spk"), 70u) << "a volume was set past a frozen server";

    // The server runs again: the last level the teacher dragged to is set,
    // and the read asked at the show, older than the drag, moves nothing.
    g_backend->freeze(false);
    EXPECT_TRUE(LevelBecomes(VolumeDevice::Playback, "spk", 35u));
    // The read's answer was handed over before the level was set.
    QCoreApplication::processEvents();
    EXPECT_EQ(Slider(w)->value(), 35);
    EXPECT_EQ(w.Value(), 35);
    EXPECT_EQ(Level(VolumeDevice::Capture, "mic"), 40u) << "the microphone's level moved";
}
