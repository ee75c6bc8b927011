// test-labels: tsan
// The media core's sound devices on a private sound server: naming no
// microphone (or one that is gone) means the server's default one, and a
// microphone is captured once however many read it: each reader gets every
// block in a copy of its own, a stopped reader gets nothing more, and the
// device closes with its last reader.
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/DeviceList.h"

#include "ChildProcess.h"
#include "PulseFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace mediacore;
using testsupport::waitFor;

namespace {

constexpr int kRate = 48000;

TEST(DeviceChoice, AnEmptyOrUnknownNameTakesTheDefaultDevice)
{
    const std::vector<DeviceInfo> sources = {{"Microphone", "mic", false}, {"Tone", "tone", true}};
    const std::vector<DeviceInfo> cameras = {{"Cam A", "/dev/video0", false}, {"Cam B", "/dev/video2", false}};
    struct Case {
        const std::vector<DeviceInfo>* list;
        std::string wanted, id;
    } cases[] = {
        {&sources, "", "tone"},        {&sources, "gone", "tone"},          {&sources, "Microphone", "mic"},
        {&sources, "mic", "mic"},      {&cameras, "", "/dev/video0"},       {&cameras, "gone", "/dev/video0"},
        {&cameras, "Cam B", "/dev/video2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickDevice(*c.list, c.wanted).id, c.id) << "wanted '" << c.wanted << "'";
    EXPECT_TRUE(pickDevice({}, "").id.empty());
}

// A private sound server: "Microphone" hears a 440 Hz tone played into the
// null sink, "tone" (listed after it) is the default source.
struct SoundServer {
    testsupport::PulseFixture pulse;
    int played = 0, toned = 0;
    std::string why;

    bool start()
    {
        if (!pulse.start()) {
            why = pulse.error();
            return false;
        }
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        if (pulse.addSinkMicrophone("microphone", "Microphone").empty() || (played = pulse.playTone(120)) <= 0 ||
            (toned = pulse.addToneMicrophone("tone", 1000, 120)) <= 0) {
            why = "no microphones";
            return false;
        }
        return true;
    }
    ~SoundServer()
    {
        testsupport::stopChild(played, 2000);
        testsupport::stopChild(toned, 2000);
        unsetenv("PULSE_SERVER");
    }
};

#define START_SOUND_SERVER(server)                                   \
    SoundServer server;                                              \
    if (!server.pulse.installed())                                   \
        GTEST_SKIP() << "pulseaudio is not installed";               \
    ASSERT_TRUE(server.start()) << server.why;

TEST(SoundDevices, TheServersDefaultMicrophoneIsTakenWhenNoneIsNamed)
{
    START_SOUND_SERVER(server);
    const std::vector<DeviceInfo> mics = listAudioSources();
    ASSERT_EQ(mics.size(), 2u);
    EXPECT_EQ(mics[0].id, "microphone");  // listed first
    EXPECT_FALSE(mics[0].isDefault);
    EXPECT_TRUE(mics[1].isDefault);
    EXPECT_EQ(pickDevice(mics, "").id, "tone");
    EXPECT_EQ(pickDevice(mics, "Microphone").id, "microphone");
    const std::vector<DeviceInfo> speakers = listAudioSinks();
    EXPECT_EQ(pickDevice(speakers, "").id, testsupport::PulseFixture::kSink);
}

// One reader of a capture: counts its blocks and their loudest sample, and
// then silences its own copy (a reader may change the samples it is given).
struct Reader {
    std::atomic<int> blocks{0};
    std::atomic<int> loud{0};  // blocks with a sample above 1/20 of full scale
    std::mutex lock;
    std::vector<std::string> log;  // guarded by lock

    std::unique_ptr<CaptureSource> capture(const std::string& source, int rate = kRate)
    {
        return makeDeviceAudioCapture(
            {"pulse", source, {{"sample_rate", std::to_string(rate)}, {"channels", "1"}, {"fragment_size", "1920"}}},
            rate, 1,
            [this](int16_t* s, int frames, int channels, int, int64_t) {
                const int n = frames * channels;
                int peak = 0;
                for (int i = 0; i < n; ++i)
                    peak = std::max(peak, std::abs(int(s[i])));
                std::fill(s, s + n, int16_t(0));
                ++blocks;
                if (peak > 32768 / 20)
                    ++loud;
            },
            [this](const std::string& line) {
                std::lock_guard<std::mutex> lk(lock);
                log.push_back(line);
            });
    }
    bool said(const std::string& part)
    {
        std::lock_guard<std::mutex> lk(lock);
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
    }
};

TEST(SharedCapture, OneCaptureOfAMicrophoneServesEveryReader)
{
    START_SOUND_SERVER(server);
    Reader a, b, c, d;
    auto first = a.capture("microphone");
    ASSERT_TRUE(first->start()) << first->error();
    ASSERT_TRUE(waitFor([&] { return a.loud > 5; })) << "the first reader hears nothing";
    EXPECT_TRUE(a.said("opened"));

    // A second reader joins the running capture and hears the tone that the
    // first one silences in its own copy.
    auto second = b.capture("microphone");
    ASSERT_TRUE(second->start()) << second->error();
    EXPECT_TRUE(b.said("shared"));
    ASSERT_TRUE(waitFor([&] { return b.loud > 5; })) << "the second reader hears nothing";
    EXPECT_EQ(server.pulse.clientCaptures("microphone"), 1);

    // The first one stops: it gets nothing more, the second goes on.
    first->stop();
    const int stoppedAt = a.blocks;
    const int readerAt = b.blocks;
    ASSERT_TRUE(waitFor([&] { return b.blocks > readerAt + 20; }));
    EXPECT_EQ(a.blocks, stoppedAt);
    EXPECT_EQ(server.pulse.clientCaptures("microphone"), 1);

    // The last one stops: the microphone is closed; a new reader opens it.
    second->stop();
    EXPECT_TRUE(waitFor([&] { return server.pulse.clientCaptures("microphone") == 0; }));
    auto third = c.capture("microphone");
    ASSERT_TRUE(third->start()) << third->error();
    EXPECT_TRUE(waitFor([&] { return c.loud > 5; }));
    // Another format is a capture of its own.
    auto other = d.capture("microphone", 44100);
    ASSERT_TRUE(other->start()) << other->error();
    EXPECT_TRUE(waitFor([&] { return d.loud > 5; }));
    EXPECT_EQ(server.pulse.clientCaptures("microphone"), 2);
    other.reset();
    third.reset();
    EXPECT_TRUE(waitFor([&] { return server.pulse.clientCaptures("microphone") == 0; }));
}

TEST(SharedCapture, AMicrophoneThatCannotBeOpenedFailsEveryReader)
{
    START_SOUND_SERVER(server);
    Reader a, b;
    auto first = a.capture("no_such_microphone");
    auto second = b.capture("no_such_microphone");
    EXPECT_FALSE(first->start());
    EXPECT_FALSE(first->error().empty());
    EXPECT_FALSE(second->start());
    EXPECT_FALSE(second->error().empty());
    EXPECT_EQ(a.blocks + b.blocks, 0);
    // The next reader of a real microphone is not held by the failures.
    Reader c;
    auto third = c.capture("tone");
    ASSERT_TRUE(third->start()) << third->error();
    EXPECT_TRUE(waitFor([&] { return c.loud > 5; }));
}

}  // namespace
