// test-labels: e2e
// test-libs: broadcast mediacore
// test-sources: ../libs/broadcast/BroadcastTestSupport.cpp ../libs/rtmppush/StreamProbe.cpp
// A class's students as the recording hears them: the room's mixer
// (Room::OnAudioDataBC, fed in real time, 20 ms frames) hands its mix to the
// real broadcast engine, which records it. Every student is heard at their
// own pitch; eight students coming and going are each heard while they
// speak; a change of master leaves no gap and no lasting delay; a pulsed
// probe is heard once, at its place.
#include "app/BroadcastAudioLink.h"
#include "app/Room.h"

#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace broadcasttest;

namespace {

constexpr int kFrame = kRate / 50;  // 20 ms

// A student: when they speak (ms from the class's start) and what.
struct Student {
    QString id;
    int fromMs;
    int toMs;
    // Sample n of their sound (n counts from the class's start).
    std::function<int16_t(int64_t n)> sound;
};

std::function<int16_t(int64_t)> sine(int amplitude, int hz)
{
    return [amplitude, hz](int64_t n) {
        return int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(n) / kRate)));
    };
}

// Records the room's mix of the students, fed in real time; the recording's
// sound at 48 kHz, and where the class's start lies in it (samples; -1: not
// found), found by the first sound of the student who speaks first.
struct RecordedClass {
    std::vector<int16_t> sound;
    int64_t start = -1;
};

// How students' sound reaches the mixer: as the client library hands it (by
// when it comes), or as a student's stream is decoded (each block with its
// place on the stream's own time line); and the stretches (ms from the
// class's start, by student) in which a student's blocks are held up, to
// come all at once after (a busy machine's decode thread).
struct Delivery {
    bool streams = false;
    std::map<QString, std::vector<std::pair<int, int>>> pauses;
};

RecordedClass recordClass(const std::vector<Student>& students, int lengthMs, const Delivery& delivery = Delivery())
{
    testsupport::TempDir dir;
    RecordedClass out;
    std::string file;
    {
        Engine e(Broadcast::kSourceDesktop, nullptr, {Engine::kRemote});
        std::shared_ptr<IMulAudioSourceProperty> remote = IMulAudioSourceProperty::create(Engine::kRemote);
        BroadcastAudioLink::instance().SetMixAudio([remote](const QString& userId, const void* data, int bits, int rate,
                                                            int channels, int frames, int timestamp, int flags) {
            remote->PushAudioData(userId.toLongLong(), data, bits, rate, channels, frames, timestamp, flags);
        });
        e.engine->SetRecordPath(dir.path().c_str());
        e.engine->SetRecordFormat("mkv");
        EXPECT_TRUE(e.engine->StartRecording());
        EXPECT_TRUE(e.waitFor("recording"));
        file = e.engine->GetRecordPath();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the recording has its first picture
        std::vector<int16_t> frame(kFrame);
        // A stream's time line begins anywhere: 7 s before the class here.
        constexpr int64_t kStreamOriginUs = 7000000;
        std::map<QString, std::vector<std::pair<int64_t, std::vector<int16_t>>>> held;  // (at, frame) by student
        auto hand = [&](const QString& id, int64_t at, const std::vector<int16_t>& f) {
            if (delivery.streams)
                Room::instance()->OnAudioDataAt(id, f.data(), 16, kRate, 1, kFrame, kStreamOriginUs + at * 1000000 / kRate);
            else
                Room::instance()->OnAudioDataBC(id, f.data(), 16, kRate, 1, kFrame, 0, 0);
        };
        auto next = std::chrono::steady_clock::now();
        for (int64_t at = 0; at < int64_t(lengthMs) * kRate / 1000; at += kFrame) {
            const int ms = int(at * 1000 / kRate);
            for (const Student& s : students) {
                if (ms < s.fromMs || ms >= s.toMs)
                    continue;
                for (int i = 0; i < kFrame; ++i)
                    frame[size_t(i)] = s.sound(at + i);
                bool paused = false;
                auto p = delivery.pauses.find(s.id);
                if (p != delivery.pauses.end())
                    for (const auto& [from, to] : p->second)
                        paused = paused || (ms >= from && ms < to);
                std::vector<std::pair<int64_t, std::vector<int16_t>>>& waiting = held[s.id];
                if (paused) {
                    waiting.emplace_back(at, frame);
                    continue;
                }
                for (const auto& [heldAt, heldFrame] : waiting)
                    hand(s.id, heldAt, heldFrame);
                waiting.clear();
                hand(s.id, at, frame);
            }
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        e.engine->StopRecording();
        EXPECT_TRUE(e.waitFor("stopRecord:0"));
        BroadcastAudioLink::instance().SetMixAudio(nullptr);
    }
    Room::instance()->ExitRoom();  // the mixer starts afresh for the next class
    out.sound = soundOf(file);
    for (size_t i = 0; i < out.sound.size(); ++i)
        if (std::abs(int(out.sound[i])) > 500) {
            out.start = int64_t(i);
            break;
        }
    return out;
}

// The level (dB of full scale) of a pitch in sound[from, from + count),
// the mean of its power over 50 ms windows (a tone's phase may jump where
// the mix changes hands; that is no loss of its sound).
double levelAt(const std::vector<int16_t>& sound, int64_t from, int64_t count, int hz)
{
    constexpr int64_t kWindow = kRate / 20;
    from = std::max<int64_t>(from, 0);
    count = std::min<int64_t>(count, int64_t(sound.size()) - from);
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double total = 0;
    int windows = 0;
    for (int64_t w = from; w + kWindow <= from + count; w += kWindow, ++windows) {
        double a = 0, b = 0;
        for (int64_t i = w; i < w + kWindow; ++i) {
            const double n = sound[size_t(i)] + c * a - b;
            b = a;
            a = n;
        }
        total += (a * a + b * b - c * a * b) * 2.0 / double(kWindow) / double(kWindow);  // the pitch's mean square
    }
    return windows && total > 0 ? 10 * std::log10(total / windows / (32768.0 * 32768.0)) : -120;
}

double toneDb(int amplitude) { return 20 * std::log10(amplitude / 32768.0 / std::sqrt(2.0)); }

}  // namespace

TEST(RoomMixRecorded, EveryStudentIsHeardAtTheirOwnPitch)
{
    const std::vector<Student> students = {{"31", 0, 3000, sine(3000, 500)},
                                           {"32", 0, 3000, sine(3000, 700)},
                                           {"33", 0, 3000, sine(3000, 900)}};
    const RecordedClass c = recordClass(students, 3000);
    ASSERT_GE(c.start, 0) << "nothing recorded";
    for (int hz : {500, 700, 900}) {
        const double db = levelAt(c.sound, c.start + kRate / 2, kRate * 2, hz);
        EXPECT_NEAR(toneDb(3000), db, 3.0) << "the student at " << hz << " Hz";
    }
}

TEST(RoomMixRecorded, EightStudentsComingAndGoingAreEachHeardWhileTheySpeak)
{
    // One student speaks all along (the master); student k of eight others
    // speaks from k * 600 ms for 1.2 s, at a pitch of their own: nine user
    // ids over the class, never more than three at once.
    std::vector<Student> students = {{"40", 0, 8 * 600 + 600, sine(3000, 300)}};
    for (int k = 0; k < 8; ++k)
        students.push_back({QString::number(41 + k), k * 600, k * 600 + 1200, sine(3000, 400 + 100 * k)});
    const RecordedClass c = recordClass(students, 8 * 600 + 600);
    ASSERT_GE(c.start, 0) << "nothing recorded";
    for (int k = 0; k < 8; ++k) {
        // The middle of their turn, away from its edges.
        const int64_t from = c.start + int64_t(k * 600 + 300) * kRate / 1000;
        const double db = levelAt(c.sound, from, kRate * 6 / 10, 400 + 100 * k);
        EXPECT_NEAR(toneDb(3000), db, 3.0) << "student " << k + 1 << " of 8, at " << 400 + 100 * k << " Hz";
    }
    EXPECT_NEAR(toneDb(3000), levelAt(c.sound, c.start + kRate / 2, kRate * 4, 300), 3.0) << "the student all along";
}

TEST(RoomMixRecorded, AChangeOfMasterLeavesNoGapAndNoLastingDelay)
{
    // The master speaks for 2 s and leaves; the second student speaks on,
    // a steady tone with a loud 5 ms click every 500 ms, and becomes the
    // master.
    auto clicked = [](int64_t n) {
        const bool click = n % (kRate / 2) < kRate / 200;
        return int16_t(std::lround((click ? 20000 : 3000) * std::sin(2 * M_PI * 1000 * double(n) / kRate)));
    };
    const std::vector<Student> students = {{"51", 0, 2000, sine(3000, 440)}, {"52", 0, 4000, clicked}};
    const RecordedClass c = recordClass(students, 4000);
    ASSERT_GE(c.start, 0) << "nothing recorded";
    // Clicks: where the sound first goes above 12000 after a quiet stretch.
    std::vector<int64_t> clicks;
    for (size_t i = size_t(c.start); i < c.sound.size(); ++i)
        if (std::abs(int(c.sound[i])) > 12000 && (clicks.empty() || int64_t(i) - clicks.back() > kRate / 10))
            clicks.push_back(int64_t(i));
    ASSERT_GE(clicks.size(), 7u) << "clicks heard";
    // No silence of more than 20 ms from the first click to the last.
    int longest = 0, run = 0;
    for (int64_t w = clicks.front(); w + kRate / 1000 <= clicks.back(); w += kRate / 1000) {
        int peak = 0;
        for (int64_t i = w; i < w + kRate / 1000; ++i)
            peak = std::max(peak, std::abs(int(c.sound[size_t(i)])));
        run = peak < 500 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 20) << "ms of silence at the change of master";
    // Every click 500 ms after the one before: the change adds no delay.
    int worst = 0;
    for (size_t i = 1; i < clicks.size(); ++i)
        worst = std::max(worst, int(std::abs(clicks[i] - clicks[i - 1] - kRate / 2) * 1000 / kRate));
    // A speaker who is not the master waits for the master's next frame (up
    // to one frame, 20 ms) and no longer once they are the master.
    EXPECT_LE(worst, 25) << "ms a click moved (" << clicks.size() << " clicks)";
    std::printf("change of master: longest silence %d ms, clicks moved at most %d ms\n", longest, worst);
}

// Bursts of 2 kHz, 10 ms each, at irregular spacings from 500 ms on (sample
// n from the class's start).
struct Probe {
    std::vector<int64_t> bursts;
    int64_t end = 0;
    Probe()
    {
        const int spacingsMs[] = {170, 320, 230, 410, 190, 280, 350, 210, 260};
        int64_t at = int64_t(kRate) / 2;
        for (int s : spacingsMs) {
            bursts.push_back(at);
            at += int64_t(s) * kRate / 1000;
        }
        end = at;
    }
    int16_t operator()(int64_t n) const
    {
        for (int64_t b : bursts)
            if (n >= b && n < b + kRate / 100)
                return int16_t(std::lround(8000 * std::sin(2 * M_PI * 2000 * double(n - b) / kRate)));
        return 0;
    }
};

// Where the probe is heard (ms after the class's start; -1: the recording
// is too short), by cross-correlation, and the strongest other copy against
// it (more than 20 ms away).
struct ProbeFound {
    int ms = -1;
    double second = 0;
};
ProbeFound findProbe(const RecordedClass& c, const Probe& probe)
{
    // The probe as sent, from its first burst.
    std::vector<float> sent(size_t(probe.end - probe.bursts.front()));
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = probe(probe.bursts.front() + int64_t(i));
    // Correlation at each lag from the class's start (the master's first sound).
    const int64_t lagMax = std::min<int64_t>(int64_t(c.sound.size()) - int64_t(sent.size()) - c.start, kRate * 2);
    if (lagMax <= 0)
        return {};
    std::vector<double> corr(size_t(lagMax), 0);
    for (int64_t lag = 0; lag < lagMax; ++lag) {
        double sum = 0;
        for (int64_t b : probe.bursts)  // only the bursts' samples count
            for (int64_t i = b - probe.bursts.front(); i < b - probe.bursts.front() + kRate / 100; ++i)
                sum += double(sent[size_t(i)]) * c.sound[size_t(c.start + lag + i)];
        corr[size_t(lag)] = sum;
    }
    const size_t best = size_t(std::max_element(corr.begin(), corr.end()) - corr.begin());
    double second = 0;
    for (size_t lag = 0; lag < corr.size(); ++lag)
        if (std::abs(int64_t(lag) - int64_t(best)) > kRate / 50)
            second = std::max(second, corr[lag]);
    return {int(int64_t(best) * 1000 / kRate), corr[best] > 0 ? second / corr[best] : 1.0};
}

TEST(RoomMixRecorded, APulsedProbeIsHeardOnceAtItsPlace)
{
    // The master speaks a low tone from the start; a second student sends
    // bursts of 2 kHz at irregular spacings from 500 ms on. Cross-correlated
    // with the recording, the bursts are found once, 500 ms after the
    // master's start: neither doubled nor moved.
    const Probe probe;
    const std::vector<Student> students = {{"61", 0, 3600, sine(2000, 300)}, {"62", 0, 3600, probe}};
    const RecordedClass c = recordClass(students, 3600);
    ASSERT_GE(c.start, 0) << "nothing recorded";
    const ProbeFound found = findProbe(c, probe);
    ASSERT_GE(found.ms, 0) << "the recording is too short";
    EXPECT_NEAR(500, found.ms, 25) << "the probe is heard this long after the master's start";
    EXPECT_LT(found.second, 0.3) << "a second copy of the probe";
    std::printf("probe: found at %d ms (sent at 500 ms), next copy %.0f %% of it\n", found.ms, 100 * found.second);
}

TEST(RoomMixRecorded, AStudentWhoseStreamComesInBurstsIsHeardAllAlongAndTheProbeOnceAtItsPlace)
{
    // Two students' streams, as the tiles decode them: the first (the
    // master) comes steadily; the second's blocks are held up now and then
    // for 100 to 300 ms and then come all at once, as a busy machine's decode
    // thread delivers them. Its voice (a 660 Hz tone with the pulsed probe)
    // is heard in every 50 ms of the recording, and the probe once, at its
    // place: late sound is waited for and laid where it belongs.
    const Probe probe;
    auto voice = [probe, tone = sine(3000, 660)](int64_t n) { return int16_t(tone(n) + probe(n)); };
    const std::vector<Student> students = {{"71", 0, 4000, sine(3000, 440)}, {"72", 0, 4000, voice}};
    Delivery delivery;
    delivery.streams = true;
    delivery.pauses["72"] = {{600, 700}, {1150, 1350}, {1900, 2200}, {2700, 2850}, {3300, 3550}};
    const RecordedClass c = recordClass(students, 4000, delivery);
    ASSERT_GE(c.start, 0) << "nothing recorded";
    // Every 50 ms of both voices, away from the class's edges, at most 6 dB
    // below their tone (a gap of 35 ms in a window is more).
    for (int hz : {440, 660}) {
        int quiet = 0, firstQuietMs = -1;
        double lowest = 0;
        for (int64_t ms = 250; ms + 50 <= 3750; ms += 50) {
            const double db = levelAt(c.sound, c.start + ms * kRate / 1000, kRate / 20, hz);
            lowest = std::min(lowest, db - toneDb(3000));
            if (db < toneDb(3000) - 6) {
                ++quiet;
                if (firstQuietMs < 0)
                    firstQuietMs = int(ms);
            }
        }
        EXPECT_EQ(0, quiet) << "50 ms windows without the voice at " << hz << " Hz, the first at " << firstQuietMs
                            << " ms";
        std::printf("voice at %d Hz: %d of 70 windows quiet, lowest %.1f dB against its tone\n", hz, quiet, lowest);
    }
    const ProbeFound found = findProbe(c, probe);
    ASSERT_GE(found.ms, 0) << "the recording is too short";
    EXPECT_NEAR(500, found.ms, 25) << "the probe is heard this long after the master's start";
    EXPECT_LT(found.second, 0.3) << "a second copy of the probe";
    std::printf("bursty stream's probe: found at %d ms (sent at 500 ms), next copy %.0f %% of it\n", found.ms,
                100 * found.second);
}
