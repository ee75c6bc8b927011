// test-labels: tsan
// The device watch on a private sound server and a folder standing in for
// the system's device folder: a microphone, a speaker and a camera that come
// or go are told by their kind; a sound server that goes and comes back is
// heard again; and the watch ends at once beside a server that stands still.
#include "libs/mediacore/DeviceWatch.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>

using mediacore::DeviceWatch;
using testsupport::waitFor;

namespace {

// What the watch told since the last clear(): the kinds, or'ed.
struct Told {
    std::atomic<unsigned> kinds{0};
    DeviceWatch::Changed sink()
    {
        return [this](unsigned k) { kinds |= k; };
    }
    bool of(unsigned k) const { return (kinds.load() & k) != 0; }
};

// A private sound server, a folder for the video nodes, and a watch of
// both that hears the server.
class DeviceWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pulse.installed())
            GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(pulse.start()) << pulse.error();
        server = std::make_unique<testsupport::ScopedEnv>("PULSE_SERVER", pulse.server());
        watch = std::make_unique<DeviceWatch>(told.sink(), mediacore::LogSink(), devices.path());
        ASSERT_TRUE(waitFor([&] { return watch->hearsSoundServer(); }));
    }

    testsupport::PulseFixture pulse;
    std::unique_ptr<testsupport::ScopedEnv> server;
    testsupport::TempDir devices;
    Told told;
    std::unique_ptr<DeviceWatch> watch;
};

}  // namespace

TEST_F(DeviceWatchTest, TellsOfMicrophonesSpeakersAndCamerasThatComeAndGo)
{

    const std::string pactl = "pactl --server=" + pulse.server() + " ";
    std::string microphone, speaker;
    struct Row {
        const char* what;
        std::function<void()> act;
        unsigned kind;
    } rows[] = {
        {"a microphone plugged in",
         [&] { microphone = pulse.addSinkMicrophone("plugged", "Plugged"); },
         DeviceWatch::kMicrophones},
        {"a microphone unplugged", [&] { testsupport::commandOutput(pactl + "unload-module " + microphone); },
         DeviceWatch::kMicrophones},
        {"a speaker plugged in",
         [&] { speaker = testsupport::commandOutput(pactl + "load-module module-null-sink sink_name=plugged_out"); },
         DeviceWatch::kSpeakers},
        {"a speaker unplugged", [&] { testsupport::commandOutput(pactl + "unload-module " + speaker); },
         DeviceWatch::kSpeakers},
        {"the default microphone changed",
         [&] { testsupport::commandOutput(pactl + "set-default-source " + testsupport::PulseFixture::kSource); },
         DeviceWatch::kMicrophones},
        {"a camera plugged in", [&] { devices.write("video4", ""); }, DeviceWatch::kCameras},
        {"a camera's node made usable", [&] { chmod(devices.file("video4").c_str(), 0660); }, DeviceWatch::kCameras},
        {"a camera unplugged", [&] { std::remove(devices.file("video4").c_str()); }, DeviceWatch::kCameras},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        told.kinds = 0;
        row.act();
        EXPECT_TRUE(waitFor([&] { return told.of(row.kind); }, std::chrono::seconds(10)));
    }
}

TEST_F(DeviceWatchTest, HearsAServerThatComesBackAndEndsAtOnceBesideOneThatStandsStill)
{

    // Gone: told, as its devices went with it.
    told.kinds = 0;
    pulse.stop();
    EXPECT_TRUE(waitFor([&] { return !watch->hearsSoundServer() && told.of(DeviceWatch::kMicrophones); },
                        std::chrono::seconds(10)));
    // Back: heard again and told, without a new watch.
    told.kinds = 0;
    ASSERT_TRUE(pulse.start()) << pulse.error();
    EXPECT_TRUE(waitFor([&] { return watch->hearsSoundServer() && told.of(DeviceWatch::kMicrophones); },
                        std::chrono::seconds(20)));

    // The server stands still for 3 s: the watch ends well within them.
    testsupport::ServerFreeze freeze(pulse.pid(), 3000);
    ASSERT_TRUE(freeze.stopped());
    watch.reset();
    EXPECT_FALSE(freeze.thawed()) << "the watch's end waited for the sound server";
}
