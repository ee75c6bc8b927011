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

#include "NginxFixture.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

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
    testsupport::NginxFixture::Options options;
    options.http = false;
    options.rtmp = true;
    testsupport::NginxFixture nginx(options);
    ASSERT_TRUE(nginx.start()) << nginx.error();
    std::string server = nginx.rtmpUrl("");
    server.pop_back();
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
