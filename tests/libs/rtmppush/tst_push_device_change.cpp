// test-labels: e2e
// test-sources: StreamProbe.cpp PushStanding.cpp
// A teacher changes microphones while pushing: switches between a headset
// and the built-in one four times, then unplugs the headset and plugs it
// back. A live reader of the push, as a student's player, times every
// packet it gets: the push stays as far behind as it was when the teacher
// entered, its sound stays where it was against its pictures, and it
// carries no more sound than the time it ran; every change is heard. The
// microphones hear tones played into them, or are the sound server's own
// sines, which deliver their sound in blocks of about 2 s.
#include "libs/rtmppush/RTMPHoster.h"
#include "tests/libs/rtmppush/PushEvents.h"
#include "tests/libs/rtmppush/PushStanding.h"
#include "tests/libs/rtmppush/StreamProbe.h"

#include "ChildProcess.h"
#include "NginxFixture.h"
#include "PulseFixture.h"
#include "SoundContent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace mediatest;

namespace {

constexpr int kHeadsetHz = 1500;
constexpr int kBuiltinHz = 1000;
constexpr int kPhaseMs = 8000;  // how long each microphone is pushed before the next change

// A microphone that hears a steady tone.
struct ToneMicrophone {
    std::string name;
    int player = 0;      // the tone's player, if it has one (end it with stopChild)
    std::string module;  // the source's module, for unplugging it
    std::string load;    // what loads it again
};

std::string pactl(const testsupport::PulseFixture& pulse, const std::string& args)
{
    const std::string out = testsupport::commandOutput("pactl --server=" + pulse.server() + " " + args);
    return out.substr(0, out.find_last_not_of(" \n") + 1);
}

// The module that made the source named name, empty when there is none.
std::string moduleOf(const testsupport::PulseFixture& pulse, const std::string& name)
{
    std::istringstream modules(pactl(pulse, "list short modules"));
    for (std::string line; std::getline(modules, line);) {
        const std::string key = "source_name=" + name;
        const size_t at = line.find(key);
        if (at != std::string::npos && (at + key.size() == line.size() || line[at + key.size()] == ' ' ||
                                        line[at + key.size()] == '\t'))
            return line.substr(0, line.find_first_of(" \t"));
    }
    return std::string();
}

// The kinds of microphones a teacher's machine has, as the sound server
// delivers them.
enum class Kind {
    Played,    // a sink of its own that the tone is played into, heard back
    ServerSine  // the server's own sine, delivered in blocks of about 2 s
};

ToneMicrophone addTone(const testsupport::PulseFixture& pulse, Kind kind, const std::string& name, int hz)
{
    ToneMicrophone m;
    m.name = name;
    if (kind == Kind::Played) {
        m.player = pulse.addToneMicrophone(name, hz, 300);
        m.load = "module-remap-source master=" + name + "_voice.monitor source_name=" + name;
    } else {
        m.load = "module-sine-source source_name=" + name + " rate=48000 frequency=" + std::to_string(hz);
        pactl(pulse, "load-module " + m.load);
        // In place of the server's silent default microphone.
        pactl(pulse, "unload-module module-null-source");
        pactl(pulse, "set-default-source " + name);
    }
    m.module = moduleOf(pulse, name);
    return m;
}

bool unplug(const testsupport::PulseFixture& pulse, ToneMicrophone& m)
{
    pactl(pulse, "unload-module " + m.module);
    m.module.clear();
    return moduleOf(pulse, m.name).empty();
}

bool plugBackIn(const testsupport::PulseFixture& pulse, ToneMicrophone& m)
{
    m.module = pactl(pulse, "load-module " + m.load);
    return !m.module.empty();
}

void pushThroughChanges(Kind kind)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    // The built-in microphone is the server's default: the one the headset's
    // capture is moved to while it is unplugged.
    ToneMicrophone headset = addTone(pulse, kind, "headset", kHeadsetHz);
    ToneMicrophone builtin = addTone(pulse, kind, "builtin", kBuiltinHz);
    if (kind == Kind::Played) {
        ASSERT_GT(headset.player, 0);
        ASSERT_GT(builtin.player, 0);
    }
    ASSERT_FALSE(headset.module.empty());
    ASSERT_FALSE(builtin.module.empty());

    testsupport::NginxFixture::Options options;
    options.http = false;
    options.rtmp = true;
    testsupport::NginxFixture nginx(options);
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string url = nginx.rtmpUrl("teacher_changes");

    PushEvents events;
    RTMPHoster* hoster = RTMPHoster::Create(events);
    ASSERT_NE(nullptr, hoster);
    hoster->SetVideoMode(0);
    hoster->SetVideoDevice(kRtmpGeneratedDevice);
    hoster->SetAudioFormat(48000, 1, false);
    // As the program pushes: the broadcast engine owns the microphone.
    hoster->SetMicCapture(false);
    hoster->SetAudioDevice(headset.name.c_str());
    ASSERT_EQ(RTMPHOSTER_OK, hoster->StartRtmpStream(url.c_str())) << events.log.text();
    ASSERT_TRUE(waitFor([&] { return events.log.count("ok") >= 1; }, 30000)) << events.log.text();

    auto reader = std::make_unique<LiveReader>(url);
    const auto heard = [&](int hz) { return testsupport::listenTo(url, 1.0).shareAt(hz) > 0.5; };
    // Each change, and the tone heard after it.
    std::vector<PushChange> changes{{"entry"},
                                    {"to the built-in one"},
                                    {"to the headset"},
                                    {"to the built-in one again"},
                                    {"to the headset again"},
                                    {"headset unplugged"},
                                    {"headset plugged back in"}};
    const std::vector<int> tones{kHeadsetHz, kBuiltinHz, kHeadsetHz, kBuiltinHz, kHeadsetHz, kBuiltinHz, kHeadsetHz};
    for (size_t i = 0; i < changes.size(); ++i) {
        PushChange& c = changes[i];
        const int hz = tones[i];
        SCOPED_TRACE(c.what);
        if (i >= 1 && i <= 4) {
            hoster->SetAudioDevice(hz == kHeadsetHz ? headset.name.c_str() : builtin.name.c_str());
        } else if (i == 5) {
            ASSERT_TRUE(unplug(pulse, headset));
        } else if (i == 6) {
            ASSERT_TRUE(plugBackIn(pulse, headset));
        }
        c.atMs = steadyNowMs();
        EXPECT_TRUE(waitFor([&] { return heard(hz); }, 30000)) << "the push does not sound as " << hz << " Hz";
        // Each microphone is pushed for a while; the first one longer, for
        // the reader to settle.
        const int64_t until = c.atMs + kPhaseMs + (i == 0 ? 3000 : 0);
        waitFor([&] { return steadyNowMs() >= until; }, kPhaseMs + 4000);
    }
    const int64_t endMs = steadyNowMs();
    const std::vector<Arrival> packets = reader->packets();
    const std::string readError = reader->error();
    reader.reset();
    hoster->StopRtmpStream();
    RTMPHoster::Destory(hoster);
    if (headset.player > 0)
        testsupport::stopChild(headset.player, 2000);
    if (builtin.player > 0)
        testsupport::stopChild(builtin.player, 2000);
    unsetenv("PULSE_SERVER");
    EXPECT_EQ(1, events.log.count("ok")) << "the push connected again: " << events.log.text();
    EXPECT_EQ(0, events.log.count("reconnecting")) << events.log.text();
    ASSERT_TRUE(readError.empty()) << readError;

    expectThePushStandsAsAtTheEntry(packets, changes, endMs, kind == Kind::Played);
}

}  // namespace

TEST(PushDeviceChange, MicrophonesHearingPlayersKeepTheDelayTheSoundAndItsPlaceAgainstThePictures)
{
    pushThroughChanges(Kind::Played);
}

TEST(PushDeviceChange, MicrophonesDeliveringTwoSecondBlocksKeepTheDelayTheSoundAndItsPlaceAgainstThePictures)
{
    pushThroughChanges(Kind::ServerSine);
}
