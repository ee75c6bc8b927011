// test-labels: e2e
// test-sources: StreamProbe.cpp
// The teacher's push is continuous whatever the microphone does: from a
// device whose clock runs slow, whose blocks vary from a few ms to most of
// a second and that hiccups (nothing for 1.5 s, then all of it at once),
// and through switches between two microphones while pushing. What the
// server receives is read back with the ffmpeg CLI and listened to band by
// band: the teacher's tone never drops out for more than 5 ms, every probe
// burst is there once and whole, in its place on the device's clock from the
// first second on, the sound's time stamps follow one another.
#include "libs/rtmppush/RTMPHoster.h"
#include "tests/libs/rtmppush/PushEvents.h"
#include "tests/libs/rtmppush/StreamProbe.h"

#include "NginxFixture.h"
#include "PipeVoice.h"
#include "PulseFixture.h"
#include "SoundContent.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sstream>
#include <thread>

using namespace mediatest;
using testsupport::PipeVoice;
using testsupport::VoicePace;

namespace {

constexpr int kRate = 8000;      // what the sound is listened to at
constexpr int kHopMs = 1;
constexpr int kAmplitude = 4096;  // the voices' tone and bursts: an eighth of full scale

// The level of one pitch, millisecond by millisecond: a plain window of
// `window` samples that holds whole periods of both pitches the test uses
// (1000 and 1500 Hz, or 1000 and 1250 Hz at 32 samples), so that the other
// pitch adds nothing.
std::vector<double> levelOf(const std::vector<int16_t>& s, int hz, int window)
{
    std::vector<double> out;
    const double w = 2 * M_PI * hz / kRate;
    const int hop = kRate * kHopMs / 1000;
    for (size_t at = 0; at + size_t(window) <= s.size(); at += size_t(hop)) {
        double re = 0, im = 0;
        for (int i = 0; i < window; ++i) {
            re += s[at + size_t(i)] * std::cos(w * i);
            im += s[at + size_t(i)] * std::sin(w * i);
        }
        out.push_back(2 * std::sqrt(re * re + im * im) / window / 32768.0);
    }
    return out;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Stretches (start ms, length ms) where level is below (or, above: at
// least) threshold.
std::vector<std::pair<int, int>> stretches(const std::vector<double>& level, double threshold, bool above)
{
    std::vector<std::pair<int, int>> out;
    int start = -1;
    for (size_t i = 0; i <= level.size(); ++i) {
        const bool in = i < level.size() && ((level[i] >= threshold) == above);
        if (in && start < 0)
            start = int(i);
        if (!in && start >= 0) {
            out.emplace_back(start * kHopMs, (int(i) - start) * kHopMs);
            start = -1;
        }
    }
    return out;
}

struct Heard {
    std::string error;
    double seconds = 0;
    std::vector<std::pair<int, int>> dropouts;  // of the teacher's tone, over 5 ms
    int bursts = 0;
    std::vector<std::string> brokenBursts;      // not whole (too short, split) or out of the pattern
    std::vector<std::string> stampSteps;        // audio packets that do not follow the one before
    // Each burst's place (s heard, ms): how much later it is heard than the
    // device's clock, turned to the system's, says. The push's time is the
    // system's: a sound laid right has one place for all of them.
    std::vector<std::pair<double, double>> places;
    double placeSpreadMs() const
    {
        double lo = 0, hi = 0;
        for (size_t i = 0; i < places.size(); ++i) {
            lo = i == 0 ? places[i].second : std::min(lo, places[i].second);
            hi = i == 0 ? places[i].second : std::max(hi, places[i].second);
        }
        return hi - lo;
    }
    std::vector<int> heardTones;                // the tones heard, in turn
    int64_t firstMs = -1, lastMs = -1;          // the sound's first and last stamps
    std::string text() const
    {
        std::ostringstream o;
        o << seconds << " s heard (stamps " << firstMs << " to " << lastMs << " ms), " << bursts << " bursts;";
        for (const auto& d : dropouts)
            o << " dropout " << d.second << " ms at " << d.first / 1000.0 << " s;";
        for (const auto& b : brokenBursts)
            o << " " << b << ";";
        if (!places.empty()) {
            o << " places (spread " << placeSpreadMs() << " ms):";
            for (const auto& p : places)
                o << " " << std::lround(p.second - places.front().second) << "@" << p.first;
            o << ";";
        }
        for (size_t i = 0; i < stampSteps.size() && i < 10; ++i)
            o << " " << stampSteps[i] << ";";
        o << " tones heard in turn:";
        for (int hz : heardTones)
            o << " " << hz;
        return o.str();
    }
};

// Listens to a recorded stream (its sound placed by its time stamps: a
// step in them is heard as silence) between skipSeconds and its end less
// tailSeconds.
Heard listen(const std::string& file, const std::vector<int>& tonesHz, const testsupport::PulseProbe& probe,
             double skipSeconds, double tailSeconds, bool bursts = true, double devicePpm = 0)
{
    Heard heard;
    const std::string stamps = runCapture({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                           "packet=pts", "-of", "csv=p=0", file});
    std::istringstream lines(stamps);
    int64_t last = -1, first = -1, packets = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        const int64_t pts = std::atoll(line.c_str());
        ++packets;
        if (first < 0)
            first = pts;
        // An AAC frame of 1024 samples at 48 kHz lasts 21.33 ms; FLV stamps are whole ms.
        if (last >= 0 && (pts - last < 20 || pts - last > 23))
            heard.stampSteps.push_back("stamp " + std::to_string(last) + " -> " + std::to_string(pts) + " ms");
        last = pts;
    }
    heard.firstMs = first;
    heard.lastMs = last;
    if (packets == 0) {
        heard.error = "no sound packets in " + file;
        return heard;
    }
    const std::string raw = runCapture({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-vn", "-af",
                                        "aresample=async=1:min_hard_comp=0.002:first_pts=0,aresample=8000", "-ac",
                                        "1", "-f", "s16le", "-"});
    std::vector<int16_t> all(raw.size() / 2);
    std::memcpy(all.data(), raw.data(), all.size() * 2);
    const size_t from = size_t(skipSeconds * kRate);
    const size_t tail = size_t(tailSeconds * kRate);
    if (all.size() <= from + tail + kRate) {
        heard.error = "too little sound: " + std::to_string(all.size() / double(kRate)) + " s";
        return heard;
    }
    const std::vector<int16_t> s(all.begin() + long(from), all.end() - long(tail));
    heard.seconds = double(s.size()) / kRate;

    // The teacher (whichever of the microphones is pushed): a 4 ms window
    // lies under a quarter of the tone's level for a silence's length less
    // 3 ms, so over 2 ms of it is a silence over 5 ms. (A coarsely coded
    // frame dips to a third of the level, and is no dropout.)
    std::vector<double> tone;
    std::vector<std::vector<double>> each;
    for (int hz : tonesHz) {
        each.push_back(levelOf(s, hz, 32));
        tone.resize(each.back().size());
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] += each.back()[i];
    }
    const double toneLevel = median(tone);
    // Which microphone is heard, quarter second by quarter second.
    for (size_t at = 0; at + 250 <= tone.size(); at += 250) {
        size_t loudest = 0;
        std::vector<double> sum(each.size());
        for (size_t t = 0; t < each.size(); ++t) {
            for (size_t i = at; i < at + 250; ++i)
                sum[t] += each[t][i];
            if (sum[t] > sum[loudest])
                loudest = t;
        }
        if (heard.heardTones.empty() || heard.heardTones.back() != tonesHz[loudest])
            heard.heardTones.push_back(tonesHz[loudest]);
    }
    for (const auto& q : stretches(tone, toneLevel / 4, false))
        if (q.second > 2)
            heard.dropouts.push_back({q.first + int(skipSeconds * 1000), q.second + 3});

    // The probe: an 8 ms window; each burst as long as it was spoken, the
    // distances between them those of the pattern.
    if (!bursts)
        return heard;
    const std::vector<double> level = levelOf(s, probe.hz, 64);
    std::vector<double> loud;
    for (double v : level)
        if (v > toneLevel / 4)
            loud.push_back(v);
    const double burstLevel = median(loud);
    const int burstMs = int(std::lround(probe.burst * 1000));
    const std::vector<std::pair<int, int>> found = stretches(level, burstLevel / 2, true);
    heard.bursts = int(found.size());
    std::vector<double> starts = probe.starts;
    const size_t count = starts.size();
    auto describe = [&](const std::pair<int, int>& b, const std::string& what) {
        return what + " burst at " + std::to_string((b.first + skipSeconds * 1000) / 1000.0) + " s (" +
               std::to_string(b.second) + " ms)";
    };
    int index = -1;  // the pattern's burst the last one heard is
    double spoken = 0;  // when the last one heard was spoken, in s of the device's clock after the first
    // A burst is timed by its end: the encoder smears a burst's onset a few
    // ms earlier now and then (its energy reaches into the frame before).
    // Now and then it is the end it smears a few ms later (a frame that
    // codes the end coarsely rings on: the same stream of packets, encoded
    // again from the sound handed to the encoder, rings alike): a burst
    // heard longer than it was spoken is timed by whichever of its edges lies
    // where the pattern puts it. Sound that is really cut or moved moves the
    // bursts after it too.
    std::vector<int> ends(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        ends[i] = found[i].first + found[i].second;
    auto place = [&](size_t i) {
        const double heardAt = (ends[i] - burstMs) / 1000.0 + skipSeconds;
        heard.places.emplace_back(heardAt, (heardAt - spoken / (1 + devicePpm * 1e-6)) * 1000);
    };
    for (size_t i = 0; i < found.size(); ++i) {
        const auto& b = found[i];
        const bool cutAtEdge = b.first == 0 || b.first + b.second >= int(level.size()) * kHopMs;
        // A cut of 10 ms or more shortens it; the encoder may smear its onset a little earlier.
        if (!cutAtEdge && (b.second < burstMs - 5 || b.second > burstMs + 8))
            heard.brokenBursts.push_back(describe(b, "not whole:"));
        // The first one may be cut by the window's start (its end tells its
        // time), the last one by its end (it does not).
        if (i == 0 || b.first + b.second >= int(level.size()) * kHopMs)
            continue;
        if (index >= 0 && b.second > burstMs) {
            const double want =
                ends[i - 1] +
                1000 * std::fmod(starts[(size_t(index) + 1) % count] - starts[size_t(index)] + probe.period, probe.period);
            const int byOnset = b.first + burstMs;
            if (std::abs(byOnset - want) < std::abs(ends[i] - want))
                ends[i] = byOnset;
        }
        const double gap = (ends[i] - ends[i - 1]) / 1000.0;
        // The drift's follower may stretch or squeeze the sound by up to 0.5 %.
        const double tolerance = 0.003 + 0.005 * gap;
        if (index < 0) {
            // The first distance tells where in the pattern the sound is.
            for (size_t k = 0; k < count; ++k) {
                const double d = std::fmod(starts[(k + 1) % count] - starts[k] + probe.period, probe.period);
                if (std::abs(d - gap) < tolerance)
                    index = int((k + 1) % count);
            }
            if (index < 0) {
                heard.brokenBursts.push_back(describe(b, "out of the pattern:"));
                continue;
            }
            // The one before is the first placed (spoken at 0).
            place(i - 1);
            const size_t k = size_t((index + int(count) - 1) % int(count));
            spoken = std::fmod(starts[size_t(index)] - starts[k] + probe.period, probe.period);
            if (!cutAtEdge)
                place(i);
            continue;
        }
        const size_t k = size_t(index);
        const double expected = std::fmod(starts[(k + 1) % count] - starts[k] + probe.period, probe.period);
        index = int((k + 1) % count);
        spoken += expected;
        if (std::abs(expected - gap) > tolerance)
            heard.brokenBursts.push_back(describe(b, "moved " + std::to_string(int(std::lround((gap - expected) * 1000))) +
                                                         " ms:"));
        else if (!cutAtEdge)
            place(i);
    }
    return heard;
}

// The one file the server recorded in dir.
std::string recordedFile(const std::string& dir)
{
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strstr(e->d_name, ".flv"))
                found = dir + "/" + e->d_name;
        closedir(d);
    }
    return found;
}

class PushContinuity : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pulse.installed())
            GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(pulse.start()) << pulse.error();
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        // The server's workers write the recording under their own user.
        chmod(records.path().c_str(), 0777);
        testsupport::NginxFixture::Options options;
        options.http = false;
        options.rtmp = true;
        options.extraRtmpAppConf =
            "      recorder all {\n        record all;\n        record_path " + records.path() + ";\n      }\n";
        nginx = std::make_unique<testsupport::NginxFixture>(options);
        ASSERT_TRUE(nginx->start()) << nginx->error();
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }

    // A pipe microphone shown as description, spoken into by a voice.
    std::unique_ptr<PipeVoice> addVoice(const std::string& name, int toneHz, VoicePace pace)
    {
        const std::string fifo = records.path() + "/" + name + ".fifo";
        if (pulse.addPipeMicrophone(name, name, fifo).empty())
            return nullptr;
        auto voice = std::make_unique<PipeVoice>(fifo, toneHz, kAmplitude, pace, probe);
        return voice->ok() ? std::move(voice) : nullptr;
    }

    RTMPHoster* startPush(PushEvents& events, const std::string& microphone, const std::string& stream)
    {
        RTMPHoster* hoster = RTMPHoster::Create(events);
        if (!hoster)
            return nullptr;
        hoster->EnableVideo(false);
        hoster->SetAudioFormat(48000, 1, false);
        // As the program pushes: in 20 ms blocks, the broadcast engine owning the microphone.
        hoster->SetMicCapture(false);
        hoster->SetAudioDevice(microphone.c_str());
        if (hoster->StartRtmpStream(nginx->rtmpUrl(stream).c_str()) != RTMPHOSTER_OK) {
            RTMPHoster::Destory(hoster);
            return nullptr;
        }
        return hoster;
    }

    testsupport::PulseFixture pulse;
    testsupport::TempDir records;
    std::unique_ptr<testsupport::NginxFixture> nginx;
    testsupport::PulseProbe probe;
};

}  // namespace

TEST_F(PushContinuity, AMicrophoneThatVariesAndHiccupsIsPushedWithoutACut)
{
    constexpr int kToneHz = 1000;
    // A longer run on demand (seconds), to look for rarer faults.
    const char* longer = std::getenv("VELTORA_PUSH_SECONDS");
    const int kPushMs = longer && std::atoi(longer) > 18 ? std::atoi(longer) * 1000 : 18000;
    struct Case {
        const char* name;
        VoicePace pace;
    };
    // Slow by 300 ppm; blocks from 5 to 700 ms, or 20 ms; 1.5 s held back every 8 s.
    VoicePace varying;
    varying.ppm = -300;
    varying.blocksMs = {5};
    varying.randomUpToMs = 700;
    varying.seed = 7;
    varying.hiccupEveryMs = 8000;
    varying.hiccupMs = 1500;
    VoicePace steady = varying;
    steady.blocksMs = {20};
    steady.randomUpToMs = 0;
    steady.seed = 1;
    for (const Case& c : {Case{"varying blocks", varying}, Case{"20 ms blocks", steady}}) {
        SCOPED_TRACE(c.name);
        const std::string name = c.pace.randomUpToMs > 0 ? "varying" : "steady";
        std::unique_ptr<PipeVoice> voice = addVoice(name, kToneHz, c.pace);
        ASSERT_TRUE(voice) << "the pipe microphone cannot be made";
        PushEvents events;
        RTMPHoster* hoster = startPush(events, name, "teacher_" + name);
        ASSERT_NE(nullptr, hoster) << events.log.text();
        ASSERT_TRUE(waitFor([&] { return events.log.count("ok") >= 1; })) << events.log.text();
        const auto begin = std::chrono::steady_clock::now();
        waitFor([&] { return std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(kPushMs); },
                kPushMs + 1000);
        const int hiccups = voice->hiccups();
        hoster->StopRtmpStream();
        RTMPHoster::Destory(hoster);
        voice.reset();
        EXPECT_GE(hiccups, 2) << "the microphone did not hiccup";
        EXPECT_EQ(1, events.log.count("ok")) << "the push connected again: " << events.log.text();

        std::string file;
        ASSERT_TRUE(waitFor([&] { return !(file = recordedFile(records.path())).empty(); })) << "nothing recorded";
        // Listened to from its start (its first sound packet lies a frame in).
        const Heard heard = listen(file, {kToneHz}, probe, 0.1, 1.0, true, c.pace.ppm);
        ASSERT_TRUE(heard.error.empty()) << heard.error;
        std::printf("%s: %s\n", c.name, heard.text().c_str());
        RecordProperty("place_spread_ms_" + name, std::to_string(heard.placeSpreadMs()));
        EXPECT_GT(heard.seconds, kPushMs / 1000.0 - 6) << heard.text();
        EXPECT_TRUE(heard.dropouts.empty()) << heard.text();
        EXPECT_TRUE(heard.brokenBursts.empty()) << heard.text();
        EXPECT_TRUE(heard.stampSteps.empty()) << heard.text();
        // Laid on the device's clock from the first burst on: every one
        // within 10 ms of the others' place (a start laid 20-40 ms off, then
        // eased to its place, spreads them), whatever blocks the device
        // delivers: no block is stamped before it was captured, also on a
        // busy machine, so no stamp lays the start early. (The push holds
        // them within 5 ms, beside a busy machine's load too.)
        EXPECT_GE(heard.places.size() * 3, size_t(heard.bursts) * 2) << heard.text();
        EXPECT_LE(heard.placeSpreadMs(), 10.0) << heard.text();
        // Each of the pattern's bursts: 5 every 2 s.
        EXPECT_NEAR(heard.seconds * 2.5, heard.bursts, 3) << heard.text();
        std::remove(file.c_str());
    }
}

TEST_F(PushContinuity, SwitchingTheMicrophoneWhilePushingKeepsTheStreamAndItsTime)
{
    // Two microphones, each a steady tone of its own.
    constexpr int kFirstHz = 1000, kSecondHz = 1250;
    constexpr int kSwitches = 4;
    constexpr int kEveryMs = 4000;
    // Each device delivers 10 ms blocks; what it says while not recorded is lost.
    VoicePace pace;
    pace.blocksMs = {10};
    pace.pipeBytes = 4096;
    pace.lossy = true;
    std::unique_ptr<PipeVoice> first = addVoice("Headset", kFirstHz, pace);
    std::unique_ptr<PipeVoice> second = addVoice("BuiltIn", kSecondHz, pace);
    ASSERT_TRUE(first && second) << "the pipe microphones cannot be made";
    PushEvents events;
    RTMPHoster* hoster = startPush(events, "Headset", "teacher_switch");
    ASSERT_NE(nullptr, hoster) << events.log.text();
    ASSERT_TRUE(waitFor([&] { return events.log.count("ok") >= 1; })) << events.log.text();
    double slowestMs = 0;
    for (int i = 0; i <= kSwitches; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        waitFor([&] { return std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(kEveryMs); },
                kEveryMs + 1000);
        if (i == kSwitches)
            break;
        // As the program's GUI thread calls it.
        const auto called = std::chrono::steady_clock::now();
        hoster->SetAudioDevice(i % 2 == 0 ? "BuiltIn" : "Headset");
        slowestMs = std::max(
            slowestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called).count());
    }
    hoster->StopRtmpStream();
    RTMPHoster::Destory(hoster);
    first.reset();
    second.reset();
    RecordProperty("slowest_switch_call_ms", std::to_string(slowestMs));
    std::printf("the slowest switch call took %.2f ms\n", slowestMs);
    EXPECT_EQ(1, events.log.count("ok")) << "the push connected again: " << events.log.text();
    EXPECT_EQ(0, events.log.count("reconnecting")) << events.log.text();

    std::string file;
    ASSERT_TRUE(waitFor([&] { return !(file = recordedFile(records.path())).empty(); })) << "nothing recorded";
    const Heard heard = listen(file, {kFirstHz, kSecondHz}, probe, 1.0, 0.5, false);
    ASSERT_TRUE(heard.error.empty()) << heard.error;
    // The sound's time is the push's: each microphone's own, not more.
    EXPECT_NEAR((kSwitches + 1) * kEveryMs, heard.lastMs - heard.firstMs, 1500) << heard.text();
    std::printf("switches: %s\n", heard.text().c_str());
    EXPECT_TRUE(heard.dropouts.empty()) << heard.text();
    EXPECT_TRUE(heard.stampSteps.empty()) << heard.text();
    const std::vector<int> inTurn{kFirstHz, kSecondHz, kFirstHz, kSecondHz, kFirstHz};
    EXPECT_EQ(inTurn, heard.heardTones) << heard.text();
}

TEST_F(PushContinuity, ASwitchReturnsAtOnceWhileTheSoundServerDoesNotAnswer)
{
    VoicePace pace;
    pace.blocksMs = {10};
    std::unique_ptr<PipeVoice> first = addVoice("Headset", 1000, pace);
    std::unique_ptr<PipeVoice> second = addVoice("BuiltIn", 1250, pace);
    ASSERT_TRUE(first && second) << "the pipe microphones cannot be made";
    PushEvents events;
    RTMPHoster* hoster = startPush(events, "Headset", "teacher_stalled");
    ASSERT_NE(nullptr, hoster) << events.log.text();
    ASSERT_TRUE(waitFor([&] { return events.log.count("ok") >= 1; })) << events.log.text();
    // Listing and opening a device waits for the server: not on the caller's thread.
    ASSERT_EQ(0, kill(pulse.pid(), SIGSTOP));
    // The server answers again after a while, whatever the call does.
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pulse.pid(), SIGCONT);
    });
    const auto called = std::chrono::steady_clock::now();
    hoster->SetAudioDevice("BuiltIn");
    const double tookMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called).count();
    resume.join();
    RecordProperty("switch_call_ms", std::to_string(tookMs));
    EXPECT_LT(tookMs, 100.0) << "the caller waited for the sound server";
    EXPECT_TRUE(waitFor([&] { return !events.log.all().empty() && events.log.text().find("microphone BuiltIn") !=
                                                                       std::string::npos; }))
        << events.log.text();
    hoster->StopRtmpStream();
    RTMPHoster::Destory(hoster);
    EXPECT_EQ(1, events.log.count("ok")) << events.log.text();
}
