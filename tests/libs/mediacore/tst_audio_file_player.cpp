// test-labels: tsan
// The speaker test's file player on a private sound server: its stop
// returns at once and takes the sound off the sink, also while the server
// stands still, and the player goes without waiting for the server.
#include "libs/mediacore/AudioFilePlayer.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace mediacore;
using testsupport::waitFor;
using Clock = std::chrono::steady_clock;

namespace {

// The longest a stop may hold its caller (a window's GUI thread).
constexpr auto kStopBar = std::chrono::milliseconds(50);

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A mono 16-bit WAV of a 440 Hz tone, seconds long.
void writeTone(const std::string& path, double seconds)
{
    const int rate = 48000;
    const uint32_t samples = uint32_t(rate * seconds);
    auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    u32(o, 36 + samples * 2);
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 1);
    u16(o, 1);
    u32(o, rate);
    u32(o, rate * 2);
    u16(o, 2);
    u16(o, 16);
    o.write("data", 4);
    u32(o, samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        u16(o, uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
}

// The playback streams on the server (-1 when it cannot be asked); only
// while it answers.
int playbacks(const testsupport::PulseFixture& pulse)
{
    const std::string out =
        testsupport::programOutput({"pactl", "--server=" + pulse.server(), "list", "short", "sink-inputs"}, 5000);
    std::istringstream lines(out);
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        n += !line.empty();
    return n;
}

struct Logged {
    std::mutex lock;
    std::vector<std::string> lines;  // guarded by lock
    LogSink sink()
    {
        return [this](const std::string& l) {
            std::lock_guard<std::mutex> lk(lock);
            lines.push_back(l);
        };
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> lk(lock);
        return lines;
    }
};

}  // namespace

TEST(AudioFilePlayer, StopTakesTheSoundOffTheSinkAtOnce)
{
    START_PULSE(pulse);
    testsupport::TempDir dir;
    const std::string longTone = dir.path() + "/long.wav", shortTone = dir.path() + "/short.wav";
    writeTone(longTone, 20);
    writeTone(shortTone, 0.3);
    Logged log;
    AudioFilePlayer player(log.sink());

    // Played to its end, the file leaves the sink by itself.
    ASSERT_TRUE(player.play(shortTone, testsupport::PulseFixture::kSink));
    ASSERT_TRUE(waitFor([&] { return !player.playing(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitFor([&] { return playbacks(pulse) == 0; }, std::chrono::seconds(10)));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(player.play(longTone, round == 1 ? std::string() : testsupport::PulseFixture::kSink));
        ASSERT_TRUE(waitFor([&] { return playbacks(pulse) == 1; }, std::chrono::seconds(10)));
        EXPECT_TRUE(player.playing());
        const auto before = Clock::now();
        player.stop();
        const double took = msSince(before);
        EXPECT_LT(took, double(kStopBar.count())) << "the stop held its caller";
        EXPECT_FALSE(player.playing());
        EXPECT_TRUE(waitFor([&] { return playbacks(pulse) == 0; }, std::chrono::seconds(10)))
            << "the sound plays on after the stop";
    }
    EXPECT_TRUE(log.taken().empty()) << log.taken().front();
}

TEST(AudioFilePlayer, AStopAndTheEndWaitForNothingWhileTheServerStandsStill)
{
    START_PULSE(pulse);
    testsupport::TempDir dir;
    const std::string tone = dir.path() + "/long.wav";
    writeTone(tone, 20);
    Logged log;
    auto player = std::make_unique<AudioFilePlayer>(log.sink());
    ASSERT_TRUE(player->play(tone, testsupport::PulseFixture::kSink));
    ASSERT_TRUE(waitFor([&] { return playbacks(pulse) == 1; }, std::chrono::seconds(10)));

    {
        testsupport::ServerFreeze freeze(pulse.pid(), 3000);
        ASSERT_TRUE(freeze.stopped());
        auto before = Clock::now();
        player->stop();
        EXPECT_LT(msSince(before), double(kStopBar.count())) << "the stop waited for the frozen server";
        EXPECT_FALSE(player->playing());
        // A play and a stop again, and the player's end: none waits for the
        // server, nor for the threads it left to it.
        before = Clock::now();
        ASSERT_TRUE(player->play(tone, testsupport::PulseFixture::kSink));
        player->stop();
        EXPECT_LT(msSince(before), 1000.0) << "a play while the server stands still";
        before = Clock::now();
        player.reset();
        EXPECT_LT(msSince(before), 1000.0) << "the player's end waited for the frozen server";
        EXPECT_FALSE(freeze.thawed()) << "the freeze was too short to tell";
    }
    // Back, the server has no stream of the player left.
    EXPECT_TRUE(waitFor([&] { return playbacks(pulse) == 0; }, std::chrono::seconds(10)))
        << "the sound plays on after the thaw";
    EXPECT_TRUE(log.taken().empty()) << log.taken().front();
}
