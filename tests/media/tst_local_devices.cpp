// The machine's devices through the room's media path (engine -> client
// library -> media core): the generated camera's preview drawn into a
// widget, and, on a private sound server, the chosen microphone's level, the
// test sound played on the chosen speaker, and devices that vanish.
// test-labels: e2e
#include "app/DeviceChoice.h"
#include "app/Room.h"
#include "ChildProcess.h"
#include "ClientLibTestControl.h"
#include "app/IMediaEngine.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// These tests ask for the data set's generated cameras where the machine has none.
[[maybe_unused]] const bool kGeneratedCameras = qputenv("VELTORA_GENERATED_CAMERAS", "1");

testsupport::TempHome& home()
{
    static testsupport::TempHome h;
    return h;
}

QString threadName(const QString& task)
{
    QFile f("/proc/self/task/" + task + "/comm");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().trimmed()) : QString();
}

// The process's unnamed threads: the main thread and the plain threads the
// libraries start (Qt's and the whiteboard's threads carry names).
int threadCount()
{
    const QString main = threadName(QString::number(getpid()));
    int n = 0;
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += threadName(t) == main ? 1 : 0;
    return n;
}

IMediaEngine* clientLibEngine()
{
    home();
    static QWidget board;
    if (!Room::instance()->GetClientLib())
        Room::instance()->InitLib(&board);
    IMediaEngine::selectEngine(kMediaEngineClientLib);
    // The library's own lists, as the device listing's thread brought them
    // up (the windows choose from them): a device is handed to the library
    // once it has listed.
    testsupport::waitUntil([] {
        return DeviceChoice::instance()->libraryList(DeviceChoice::kCamera) &&
               DeviceChoice::instance()->libraryList(DeviceChoice::kMicrophone);
    }, 10000);
    return IMediaEngine::instance();
}

QString nameOf(const QList<DevicePair>& list, const QString& wanted)
{
    for (const DevicePair& d : list)
        if (d.first == wanted)
            return d.second;
    return QString();
}

// Runs a command to its end; its standard output.
std::string run(const std::string& command) { return testsupport::commandOutput(command); }

// The highest level reported over at least ms and at least n reports; -1
// when the reports do not come within 20 s. Both: a busy machine reports
// fewer levels in a time, and a window with none in it would pass any
// "stays low" check.
float peakOver(QSignalSpy& spy, int ms, int n = 10)
{
    spy.clear();
    QElapsedTimer t;
    t.start();
    int seen = 0;
    float peak = 0.0f;
    const bool all = testsupport::waitUntil(
        [&] {
            for (const auto& args : spy) {
                peak = std::max(peak, args.value(0).toFloat());
                ++seen;
            }
            spy.clear();
            return seen >= n && t.elapsed() >= ms;
        },
        20000);
    return all ? peak : -1.0f;
}

// Whether a level above `over` is reported within maxMs (the sound takes its
// time to reach the microphone on a busy machine).
bool levelRisesAbove(QSignalSpy& spy, float over, int maxMs = 20000)
{
    spy.clear();
    return testsupport::waitUntil(
        [&] {
            bool above = false;
            for (const auto& args : spy)
                above = above || args.value(0).toFloat() > over;
            spy.clear();
            return above;
        },
        maxMs);
}

// Whether, within maxMs, five levels in a row are reported below `under`.
bool levelFallsBelow(QSignalSpy& spy, float under, int maxMs = 20000)
{
    spy.clear();
    int quietInARow = 0;
    return testsupport::waitUntil(
        [&] {
            for (const auto& args : spy)
                quietInARow = args.value(0).toFloat() < under ? quietInARow + 1 : 0;
            spy.clear();
            return quietInARow >= 5;
        },
        maxMs);
}

}  // namespace

TEST(LocalDevices, GeneratedCameraPreviewDrawsIntoTheWidgetAndEndsWithStopOrWidget)
{
    qRegisterMetaType<quintptr>("quintptr");
    IMediaEngine* engine = clientLibEngine();
    QList<DevicePair> cameras;
    engine->getVideoDevices(cameras);
    ASSERT_FALSE(cameras.isEmpty());
    // Known from the device listing's thread (the GUI thread lists nothing).
    EXPECT_TRUE(testsupport::waitUntil([&] { return engine->canPreviewVideo() == 1; }));
    ASSERT_TRUE(engine->setCurVideoDevice(cameras.first().second));

    const int before = threadCount();
    QSignalSpy drawn(engine, &IMediaEngine::sigPreviewPictureArrived);
    auto* view = new QWidget;
    view->resize(320, 240);
    view->show();
    const quintptr window = reinterpret_cast<quintptr>(view);
    engine->previewVideo(window, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return drawn.count() > 0; }));
    EXPECT_EQ(drawn.first().value(0).value<quintptr>(), window);
    EXPECT_EQ(drawn.count(), 1);  // once per start

    // The picture in the widget is the camera's, not a flat fill.
    const QImage shot = view->grab().toImage();
    shot.save(QString::fromStdString(testsupport::screenshotPath("local_devices_camera_preview.png")));
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 6);

    engine->previewVideo(window, false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return threadCount() <= before; })) << threadCount() << " / " << before;

    // A widget that goes ends its preview.
    engine->previewVideo(window, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return drawn.count() == 2; }));
    delete view;
    EXPECT_TRUE(testsupport::waitUntil([&] { return threadCount() <= before; })) << threadCount() << " / " << before;
}

TEST(LocalDevices, ChosenMicrophoneLevelSpeakerSoundAndVanishingDevices)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
    // A microphone that hears what is played into the null sink.
    const std::string module = pulse.addSinkMicrophone("veltora_tone_mic", "ToneMic");
    ASSERT_FALSE(module.empty()) << "pactl could not add the microphone";
    IMediaEngine* engine = clientLibEngine();

    QList<DevicePair> mics, speakers;
    engine->getInputAudioDevices(mics);
    engine->getOutputAudioDevices(speakers);
    ASSERT_TRUE(nameOf(mics, "ToneMic") == "ToneMic");
    ASSERT_EQ(mics.size(), 2) << "the machine's microphones, not the data set's";
    ASSERT_EQ(speakers.size(), 1);
    const QString silent = mics.first().first == "ToneMic" ? mics.last().first : mics.first().first;

    const int before = threadCount();
    int tone = pulse.playTone(120);
    ASSERT_GT(tone, 0);
    QSignalSpy levels(engine, &IMediaEngine::sigMicrophoneVolumeChange);
    QSignalSpy lost(engine, &IMediaEngine::sigLocalDeviceLost);

    // The chosen tone microphone moves the level (the tone's amplitude is
    // 1/8), which also shows the tone is playing; the silent microphone
    // stays low while it plays; chosen again, the tone microphone hears it.
    ASSERT_TRUE(engine->setCurInputAudioDevice("ToneMic"));
    engine->enableMicrophoneMonitor(true);
    ASSERT_TRUE(levelRisesAbove(levels, 0.05f)) << levels.count() << " levels";
    ASSERT_TRUE(engine->setCurInputAudioDevice(silent));
    EXPECT_TRUE(levelFallsBelow(levels, 0.01f));
    // The window: a second and ten reports. The tone is playing (heard just
    // above), so a microphone that heard it would show it well within that.
    const float silentPeak = peakOver(levels, 1000);
    EXPECT_GE(silentPeak, 0.0f) << "no levels";
    EXPECT_LT(silentPeak, 0.01f);
    ASSERT_TRUE(engine->setCurInputAudioDevice("ToneMic"));
    EXPECT_TRUE(levelRisesAbove(levels, 0.05f));
    testsupport::stopChild(tone, 2000);
    ASSERT_TRUE(levelFallsBelow(levels, 0.01f));

    // The speaker test's sound reaches the chosen speaker (heard through its
    // monitor), and stops when asked.
    testsupport::TempDir dir;
    const std::string sound = dir.path() + "/tone.mp3";
    run("ffmpeg -v error -f lavfi -i sine=frequency=660:duration=3 -y " + sound);
    ASSERT_TRUE(engine->setCurOutputAudioDevice(speakers.first().second));
    engine->playAudioFile(QString::fromStdString(sound));
    EXPECT_TRUE(levelRisesAbove(levels, 0.03f));
    engine->stopAudioFile();
    EXPECT_TRUE(levelFallsBelow(levels, 0.01f));

    // Unplugged while monitored: the sound server moves the capture to
    // another microphone, the list no longer has it and it cannot be chosen;
    // then the sound server goes away altogether: a message, no hang.
    run("pactl unload-module " + module);
    mics.clear();
    engine->getInputAudioDevices(mics);
    EXPECT_TRUE(nameOf(mics, "ToneMic").isEmpty());
    EXPECT_FALSE(engine->setCurInputAudioDevice("ToneMic"));
    ASSERT_TRUE(engine->setCurInputAudioDevice(silent));
    ASSERT_TRUE(testsupport::waitUntil([&] { return levels.count() > 5; }));
    pulse.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return lost.count() > 0; }, 5000));
    EXPECT_TRUE(lost.first().value(0).toString().contains(silent)) << lost.first().value(0).toString().toStdString();
    engine->playAudioFile(QString::fromStdString(sound));  // no server: refused, logged
    engine->enableMicrophoneMonitor(false);
    engine->stopAudioFile();
    EXPECT_TRUE(testsupport::waitUntil([&] { return threadCount() <= before; })) << threadCount() << " / " << before;
    qunsetenv("PULSE_SERVER");
}
