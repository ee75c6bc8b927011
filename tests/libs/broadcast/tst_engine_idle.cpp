// test-labels: e2e xvfb
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// The broadcast engine opens its sources' devices only while something needs
// their pictures or sound: a preview on screen, a publish or a recording.
// Otherwise a started engine with every source in its scene holds none.
// Devices are counted as the capture streams of a private sound server; the
// canvas's buffers are let go with the devices.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "ChildProcess.h"
#include "NginxFixture.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

using namespace broadcasttest;
using testsupport::waitUntil;

namespace {

// The sound server's capture streams (its source outputs), -1 when it
// cannot be asked, or gives no answer in time.
int captureStreams(const testsupport::PulseFixture& pulse)
{
    const std::string out = mediatest::runCapture(
        {"sh", "-c", "pactl --server=" + pulse.server() + " list short source-outputs && echo done"}, 20000);
    if (out.size() < 5 || out.compare(out.size() - 5, 5, "done\n") != 0)
        return -1;
    return int(std::count(out.begin(), out.end(), '\n')) - 1;
}

// The sound server's events as it tells them (pactl subscribe), written to
// a file, a line as it comes, from the start until the watcher goes.
struct ServerEvents {
    ServerEvents(const testsupport::PulseFixture& pulse, const std::string& file)
        : path(file)
    {
        // Made before the fork: the child of a process with threads
        // allocates nothing before its exec.
        const std::string command = "exec stdbuf -oL pactl --server=" + pulse.server() + " subscribe > " + file;
        pid = fork();
        if (pid == 0) {
            testsupport::prepareChild();
            execlp("sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ServerEvents() { testsupport::stopChild(pid, 2000); }
    ServerEvents(const ServerEvents&) = delete;
    ServerEvents& operator=(const ServerEvents&) = delete;
    std::string text() const
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string path;
    int pid = -1;
};

// The index the sound server gives the source named name ("" when none).
std::string sourceIndex(const testsupport::PulseFixture& pulse, const std::string& name)
{
    std::istringstream lines(
        mediatest::runCapture({"pactl", "--server=" + pulse.server(), "list", "short", "sources"}, 20000));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, source;
        if (fields >> index >> source && source == name)
            return index;
    }
    return "";
}

// The sources the capture streams read, by index (the second field of each
// source output's line).
std::vector<std::string> capturedSources(const testsupport::PulseFixture& pulse)
{
    std::istringstream lines(
        mediatest::runCapture({"pactl", "--server=" + pulse.server(), "list", "short", "source-outputs"}, 20000));
    std::vector<std::string> sources;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, source;
        if (fields >> index >> source)
            sources.push_back(source);
    }
    return sources;
}

}  // namespace

TEST(EngineIdle, SourcesCaptureOnlyWhileAPreviewAPublishOrARecordingNeedsThem)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    ASSERT_FALSE(pulse.addSinkMicrophone("veltora_idle_mic", "IdleMic").empty());
    // The microphone hears the sink's monitor through a stream of its own.
    const int before = captureStreams(pulse);
    ASSERT_GE(before, 0) << "pactl cannot reach the sound server";
    testsupport::NginxFixture nginx(testsupport::NginxFixture::Options::rtmpOnly());
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string server = nginx.rtmpAppUrl();
    testsupport::TempDir dir;
    QWidget preview;
    preview.setAttribute(Qt::WA_NativeWindow);
    preview.setUpdatesEnabled(false);
    preview.resize(320, 180);
    {
        Engine e(Broadcast::kSourceDesktop, "桌面捕获");
        auto* impl = dynamic_cast<broadcast::BroadcastEngine*>(e.engine);
        ASSERT_NE(nullptr, impl);
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        // Settings are kept and applied later; nothing opens now.
        ASSERT_TRUE(mic->SetDevice("veltora_idle_mic", true));
        EXPECT_EQ(before, captureStreams(pulse)) << "a started engine that nothing needs holds a device";
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        auto scenes = e.engine->GetScenes();
        ISceneView* view = scenes->CreateView(uint64_t(preview.winId()));
        ASSERT_NE(nullptr, view);
        view->SetScene(Engine::kScene);
        view->Start();
        EXPECT_EQ(before, captureStreams(pulse)) << "a preview that is not on screen needs nothing";

        int recordings = 0, publishes = 0;
        struct Case {
            const char* what;
            std::function<bool()> start;
            std::function<bool()> stop;
        };
        const Case cases[] = {
            {"recording",
             [&] { return e.engine->StartRecording() && e.waitFor("recording", ++recordings); },
             [&] {
                 e.engine->StopRecording();
                 return e.waitFor("stopRecord:0", recordings);
             }},
            {"publish",
             [&] { return e.engine->StartStreaming(server.c_str(), "idle") && e.waitFor("published", ++publishes); },
             [&] {
                 e.engine->StopStreaming(0);
                 return e.waitFor("stopPublish:0", publishes);
             }},
            {"preview shown, then hidden",
             [&] {
                 preview.show();
                 return waitUntil([&] { return preview.isVisible(); });
             },
             [&] {
                 preview.hide();
                 return true;
             }},
            {"preview shown, then ended",
             [&] {
                 preview.show();
                 return waitUntil([&] { return preview.isVisible(); });
             },
             [&] {
                 scenes->DestroyView(view);
                 return true;
             }},
        };
        for (const Case& c : cases) {
            ASSERT_TRUE(c.start()) << c.what << "\n" << e.observer.log.text();
            // The microphone and the speaker's monitor.
            EXPECT_TRUE(waitUntil([&] { return captureStreams(pulse) == before + 2; }, 20000))
                << c.what << ": " << captureStreams(pulse) << " capture streams";
            // The screen drawn on the canvas, its buffers kept between canvases.
            EXPECT_TRUE(waitUntil([&] { return impl->keptCanvasBytes() > 0; }, 20000)) << c.what;
            ASSERT_TRUE(c.stop()) << c.what << "\n" << e.observer.log.text();
            EXPECT_TRUE(waitUntil([&] { return captureStreams(pulse) == before; }, 20000))
                << c.what << " ended: " << captureStreams(pulse) << " capture streams";
            EXPECT_TRUE(waitUntil([&] { return impl->keptCanvasBytes() == 0; }, 20000))
                << c.what << " ended: the canvas keeps " << impl->keptCanvasBytes() << " bytes";
        }
    }
    unsetenv("PULSE_SERVER");
}

// A recording ends and the teacher picks another microphone while its
// capture lingers (a window sets its sources back as its recording stops):
// nothing opens until something needs the sound again, and then the
// microphone picked is the one captured.
// The teacher picks another microphone once the recording is stopped: while
// the engine's captures linger after it, while the stopped recording is
// still handed the sound delivered up to its stop, or while the class's
// cloud recording (a recorded publish) is still sent it. Nothing opens until
// the next recording, which captures the microphone picked; the sound
// server's own event stream (pactl subscribe) tells every capture opened.
TEST(EngineIdle, ASourceChangedOnceTheOutputsAreStoppedOpensOnlyAtTheNextNeed)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    ASSERT_FALSE(pulse.addSinkMicrophone("veltora_first_mic", "FirstMic").empty());
    ASSERT_FALSE(pulse.addSinkMicrophone("veltora_picked_mic", "PickedMic").empty());
    const int before = captureStreams(pulse);
    ASSERT_GE(before, 0) << "pactl cannot reach the sound server";
    const std::string picked = sourceIndex(pulse, "veltora_picked_mic");
    ASSERT_FALSE(picked.empty());
    testsupport::NginxFixture nginx(testsupport::NginxFixture::Options::rtmpOnly());
    ASSERT_TRUE(nginx.start()) << nginx.error();
    enum Moment { kLingering, kRecordingFinished, kCloudRecordingSent };
    struct Case {
        const char* name;
        Moment moment;
    };
    for (const Case c : {Case{"while the captures linger", kLingering},
                         Case{"while the stopped recording takes its sound", kRecordingFinished},
                         Case{"while the stopped cloud recording is sent its sound", kCloudRecordingSent}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        Engine e(Broadcast::kSourceDesktop, "桌面捕获");
        auto mic = IAudioSourceProperty::create(Engine::kMic);
        ASSERT_TRUE(mic->SetDevice("veltora_first_mic", true));
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        if (c.moment == kCloudRecordingSent) {
            e.engine->SetPublishRecorded(true);
            ASSERT_TRUE(e.engine->StartStreaming(nginx.rtmpAppUrl().c_str(), "idle_cloud"));
            ASSERT_TRUE(e.waitFor("published")) << e.observer.log.text();
        } else {
            ASSERT_TRUE(e.engine->StartRecording() && e.waitFor("recording", 1)) << e.observer.log.text();
        }
        ASSERT_TRUE(waitUntil([&] { return captureStreams(pulse) == before + 2; }, 20000))
            << captureStreams(pulse) << " capture streams";

        ServerEvents events(pulse, dir.path() + "/events.txt");
        ASSERT_GT(events.pid, 0);
        // The watcher hears the server before the output stops: a change it
        // makes shows up.
        // (a volume set again to what it is tells nothing: each try sets another)
        int volume = 90;
        ASSERT_TRUE(waitUntil([&] {
            volume = volume == 90 ? 80 : 90;
            testsupport::commandOutput("pactl --server=" + pulse.server() + " set-source-volume veltora_first_mic " +
                                       std::to_string(volume) + "%");
            return events.text().find("on source") != std::string::npos;
        }, 20000)) << "pactl subscribe tells nothing";

        const std::string stopped = c.moment == kCloudRecordingSent ? "stopPublish:0" : "stopRecord:0";
        if (c.moment == kCloudRecordingSent)
            e.engine->StopStreaming(0);
        else
            e.engine->StopRecording();
        if (c.moment == kLingering) {
            ASSERT_TRUE(e.waitFor(stopped, 1)) << e.observer.log.text();
        }
        ASSERT_TRUE(mic->SetDevice("veltora_picked_mic", true));
        if (c.moment != kLingering) {
            // (a stopped output takes at least the mix's latency to be handed its sound)
            ASSERT_EQ(0, e.observer.log.count(stopped)) << "the output ended before the microphone was picked";
            ASSERT_TRUE(e.waitFor(stopped, 1)) << e.observer.log.text();
        }
        // The lingering captures close in their time.
        EXPECT_TRUE(waitUntil([&] { return captureStreams(pulse) == before; }, 20000))
            << captureStreams(pulse) << " capture streams after the linger";
        const std::string told = events.text();
        EXPECT_EQ(std::string::npos, told.find("'new' on source-output"))
            << "a capture opened while nothing needed the sound:\n" << told;

        ASSERT_TRUE(e.engine->StartRecording() && e.waitFor("recording", c.moment == kCloudRecordingSent ? 1 : 2))
            << e.observer.log.text();
        EXPECT_TRUE(waitUntil([&] {
            const auto sources = capturedSources(pulse);
            return std::count(sources.begin(), sources.end(), picked) == 1;
        }, 20000)) << "the next recording does not capture the microphone picked";
        e.engine->StopRecording();
        EXPECT_TRUE(e.waitFor("stopRecord:0", c.moment == kCloudRecordingSent ? 1 : 2)) << e.observer.log.text();
    }
    unsetenv("PULSE_SERVER");
}
