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

#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "SoundContent.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

// Records what the room hands the real broadcast engine while feed runs
// (it feeds the room in real time, and may watch the engine); the
// recording's sound at 48 kHz, and where the class's start lies in it
// (samples; -1: not found), found by the first sound of the student who
// speaks first.
RecordedClass recordFeeding(const std::function<void(const broadcast::BroadcastEngine&)>& feed)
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
        feed(*static_cast<broadcast::BroadcastEngine*>(e.engine));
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

RecordedClass recordClass(const std::vector<Student>& students, int lengthMs, const Delivery& delivery = Delivery())
{
    return recordFeeding([&](const broadcast::BroadcastEngine&) {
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
    });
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

constexpr int kProbeHz = 2000;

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
                return int16_t(std::lround(8000 * std::sin(2 * M_PI * kProbeHz * double(n - b) / kRate)));
        return 0;
    }
};

// The probe's pitch in each 2 ms of sound from sample `from` on (count
// windows), as an amplitude (Goertzel, bins 500 Hz wide): the bursts stand
// out, the voices' own tones hardly do, and a drift of a fraction of the
// pitch's period (the time line follows a student's clock by resampling it,
// up to 0.5 %) changes nothing, as it does a correlation of the waveforms
// across seconds.
constexpr int kEnvelopeMs = 2;
std::vector<double> probeEnvelope(const std::vector<int16_t>& sound, int64_t from, int64_t count)
{
    constexpr int64_t kWindow = kRate / 1000 * kEnvelopeMs;
    std::vector<double> out;
    for (int64_t k = 0; k < count; ++k) {
        const int64_t at = from + k * kWindow;
        if (at < 0 || at + kWindow > int64_t(sound.size()))
            break;
        out.push_back(std::sqrt(testsupport::pitchEnergy(sound.data() + at, size_t(kWindow), kRate, kProbeHz)));
    }
    return out;
}

// Where the probe is heard (ms after the class's start; -1: the recording
// is too short), by cross-correlating its bursts' envelope with the
// recording's, and the strongest other copy against it (more than 20 ms
// away): a probe laid twice, or moved in part, shows as a second copy.
struct ProbeFound {
    int ms = -1;
    double second = 0;
};
ProbeFound findProbe(const RecordedClass& c, const Probe& probe)
{
    constexpr int64_t kWindow = kRate / 1000 * kEnvelopeMs;
    // The probe as sent, from its first burst.
    std::vector<int16_t> sent(size_t(probe.end - probe.bursts.front()));
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = probe(probe.bursts.front() + int64_t(i));
    const std::vector<double> bursts = probeEnvelope(sent, 0, int64_t(sent.size()) / kWindow);
    // At each lag (in windows) from the class's start (the master's first sound), up to 2 s.
    const int64_t lagMax = std::min<int64_t>((int64_t(c.sound.size()) - c.start) / kWindow - int64_t(bursts.size()),
                                             2000 / kEnvelopeMs);
    if (lagMax <= 0)
        return {};
    const std::vector<double> heard = probeEnvelope(c.sound, c.start, lagMax + int64_t(bursts.size()));
    if (int64_t(heard.size()) < lagMax + int64_t(bursts.size()))
        return {};
    std::vector<double> corr(size_t(lagMax), 0);
    for (int64_t lag = 0; lag < lagMax; ++lag)
        for (size_t k = 0; k < bursts.size(); ++k)
            corr[size_t(lag)] += bursts[k] * heard[size_t(lag) + k];
    const size_t best = size_t(std::max_element(corr.begin(), corr.end()) - corr.begin());
    double second = 0;
    for (size_t lag = 0; lag < corr.size(); ++lag)
        if (std::abs(int64_t(lag) - int64_t(best)) * kEnvelopeMs > 20)
            second = std::max(second, corr[lag]);
    return {int(best) * kEnvelopeMs, corr[best] > 0 ? second / corr[best] : 1.0};
}

TEST(RoomMixRecorded, TheProbesMeasureTellsAProbeMovedOrLaidTwiceAndNotAResampledOne)
{
    // Recordings made up here: the master's tone from the start and the
    // probe at 500 ms, in place, resampled 0.3 % fast (as the time line
    // follows a clock), moved by 150 ms from its fifth burst on, or laid
    // twice, 300 ms apart.
    const Probe probe;
    const auto master = sine(2000, 300);
    struct Case {
        const char* name;
        double rate;       // the probe's samples per sample of the recording
        int64_t movedMs;   // from the fifth burst on
        int64_t againMs;   // a second copy this much later (0: none)
        bool fault;        // the probe is not once at its place
    };
    for (const Case& k : {Case{"in place", 1.0, 0, 0, false}, Case{"resampled 0.3 % fast", 1.003, 0, 0, false},
                          Case{"moved from its fifth burst", 1.0, 150, 0, true},
                          Case{"laid twice", 1.0, 0, 300, true}}) {
        SCOPED_TRACE(k.name);
        RecordedClass c;
        c.start = 0;
        c.sound.resize(size_t(kRate) * 4);
        const int64_t fifth = probe.bursts[4];
        for (size_t i = 0; i < c.sound.size(); ++i) {
            const int64_t n = int64_t(i);
            const int64_t at = int64_t(std::llround(double(n) * k.rate));
            int v = master(n) + (at < fifth ? probe(at) : probe(at - k.movedMs * kRate / 1000));
            if (k.againMs > 0)
                v += probe(n - k.againMs * kRate / 1000);
            c.sound[i] = int16_t(std::clamp(v, -32768, 32767));
        }
        // What the recorded tests check: the probe at 500 ms, no second copy.
        const ProbeFound found = findProbe(c, probe);
        const bool passes = std::abs(found.ms - 500) <= 25 && found.second < 0.3;
        EXPECT_EQ(!k.fault, passes) << "found at " << found.ms << " ms, a second copy " << 100 * found.second << " %";
    }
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

// A student's stream that stalls from 1 s on for stallMs and then catches
// up, its clock ppm fast against the machine's; for its first lateForMs the
// thread that feeds the room (the teacher's sound and the student's) hands
// every block over lateMs late, and a few ms later still by turns (a busy
// machine's thread held up from the start), then on time; and the student's
// blocks of the first kFirstLateForMs come firstLateMs later still (handed
// over after the teacher's, whose first take into the engine is slow).
struct StallCase {
    int stallMs;
    int ppm;
    int lateForMs = 0;
    int lateMs = 0;
    int firstLateMs = 0;
};
constexpr int kFirstLateForMs = 120;

class RoomMixStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(RoomMixStall, AStudentWhoStallsAndCatchesUpIsRecordedWholeWithTheProbeInPlace)
{
    // The teacher's microphone (a 300 Hz tone, as the pusher hands it, by
    // when it comes) and a student's stream (a 1 kHz tone with the pulsed
    // probe, on its own time line), fed in real time. The student's stream
    // stalls and then catches up all at once. In the recording the
    // student's tone never drops out, and every probe burst is heard once,
    // where it was sent.
    const StallCase c = GetParam();
    const Probe probe;
    const auto voice = [probe, tone = sine(3000, 1000)](int64_t n) { return int16_t(tone(n) + probe(n)); };
    const auto teacher = sine(3000, 300);
    {
        const int lengthMs = 1000 + c.stallMs + 2500;
        const double blockMs = 20.0 / (1.0 + c.ppm * 1e-6);  // a student's block on the machine's clock
        const RecordedClass rec = recordFeeding([&](const broadcast::BroadcastEngine&) {
            std::vector<int16_t> frame(kFrame);
            int teacherSent = 0, studentSent = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int ms = 0; ms <= lengthMs; ++ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
                // What is due by now, as the feeding thread gets to it.
                const int due = ms < c.lateForMs ? ms - c.lateMs - (ms / 20 % 3) * 4 : ms;
                while ((teacherSent + 1) * 20 <= due) {
                    for (int i = 0; i < kFrame; ++i)
                        frame[size_t(i)] = teacher(int64_t(teacherSent) * kFrame + i);
                    Room::instance()->OnAudioDataBC("81", frame.data(), 16, kRate, 1, kFrame, 0, 0);
                    ++teacherSent;
                }
                // The student's blocks as their sound ends; those that end
                // in the stall come when it is over.
                const int studentDue = ms < kFirstLateForMs ? due - c.firstLateMs : due;
                while ((studentSent + 1) * blockMs <= studentDue) {
                    const double endMs = (studentSent + 1) * blockMs;
                    if (endMs >= 1000 && endMs < 1000 + c.stallMs && ms < 1000 + c.stallMs)
                        break;
                    for (int i = 0; i < kFrame; ++i)
                        frame[size_t(i)] = voice(int64_t(studentSent) * kFrame + i);
                    Room::instance()->OnAudioDataAt("82", frame.data(), 16, kRate, 1, kFrame,
                                                    3000000 + int64_t(studentSent) * 20000);
                    ++studentSent;
                }
            }
        });
        ASSERT_GE(rec.start, 0) << "nothing recorded";
        // The student's tone from 100 ms in to 100 ms before the end: a
        // stretch of 5 ms windows 12 dB below it is a dropout of more than
        // 5 ms (a gap dims 5 ms of windows less).
        const std::vector<double> levels = pitchLevels(rec.sound, 1000);
        const size_t from = size_t(rec.start / 48) + 100, to = size_t(rec.start / 48) + size_t(lengthMs) - 100;
        ASSERT_GT(levels.size(), to) << "the recording is too short";
        std::vector<double> sorted(levels.begin() + long(from), levels.begin() + long(to));
        std::sort(sorted.begin(), sorted.end());
        const double loud = sorted[sorted.size() * 3 / 4];  // the tone's level where it sounds
        EXPECT_NEAR(toneDb(3000) + 3, loud, 3) << "the student's tone is not heard at its level";
        int dropouts = 0, longest = 0, firstAt = -1;
        for (size_t i = from; i < to;) {
            size_t j = i;
            while (j < to && levels[j] < loud - 12)
                ++j;
            if (j > i) {
                ++dropouts;
                longest = std::max(longest, int(j - i) + 5);
                if (firstAt < 0)
                    firstAt = int(i - size_t(rec.start / 48));
                i = j;
            } else {
                ++i;
            }
        }
        EXPECT_EQ(0, dropouts) << "dropouts of the student's tone, the longest " << longest << " ms, the first at "
                               << firstAt << " ms";
        // Each probe burst where it was sent (its place on the student's
        // clock), once: the strongest 2 kHz window within 100 ms of its
        // place lies within 10 ms of it, and no other burst rises there.
        const std::vector<double> bursts = pitchLevels(rec.sound, 2000);
        const double burstLoud = loud + 20 * std::log10(8000.0 / 3000.0) - 6;
        int farthest = 0;  // the burst heard farthest off its place (ms)
        for (int64_t b : probe.bursts) {
            const int sentMs = int(std::lround(double(b) * 1000 / kRate / (1.0 + c.ppm * 1e-6)));
            // The window centred on the burst's middle begins 2.5 ms before it.
            const size_t at = size_t(rec.start / 48) + size_t(sentMs) + 3;
            size_t best = at;
            int copies = 0;
            for (size_t i = at - 100; i < at + 100 && i < bursts.size(); ++i) {
                if (bursts[i] > bursts[best])
                    best = i;
                if (bursts[i] >= burstLoud && bursts[i - 1] < burstLoud && std::abs(int(i) - int(at)) > 20)
                    ++copies;
            }
            if (std::abs(int(best) - int(at)) > std::abs(farthest))
                farthest = int(best) - int(at);
            EXPECT_GE(bursts[best], burstLoud) << "the burst sent at " << sentMs << " ms is not heard";
            EXPECT_LE(std::abs(int(best) - int(at)), 10) << "the burst sent at " << sentMs << " ms is heard "
                                                          << int(best) - int(at) << " ms off its place";
            EXPECT_EQ(0, copies) << "copies of the burst sent at " << sentMs << " ms";
        }
        std::printf("stalled %d ms at %+d ppm, %d ms late for the first %d ms (the student's first blocks %d ms"
                    " later): %d dropouts of the student (the longest %d ms), probe bursts at most %+d ms off their"
                    " place\n",
                    c.stallMs, c.ppm, c.lateMs, c.lateForMs, c.firstLateMs, dropouts, longest, farthest);
    }
}

// The feeding thread late from the start: the student's stream (and the
// teacher's sound beside it) lies where its on-time blocks say, not where
// its first, late ones put it.
INSTANTIATE_TEST_SUITE_P(LateFromTheStart, RoomMixStall,
                         ::testing::Values(StallCase{0, 500, 1000, 40, 30}, StallCase{0, -500, 2000, 40, 30},
                                           StallCase{2500, 500, 2000, 40, 30}, StallCase{8000, -500, 0, 0, 30}),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                             return std::to_string(info.param.lateMs) + "msLateFor" +
                                    std::to_string(info.param.lateForMs) + "msFirst" +
                                    std::to_string(info.param.firstLateMs) + "msLater" +
                                    (info.param.stallMs ? "Stalled" + std::to_string(info.param.stallMs) + "ms" : "") +
                                    (info.param.ppm < 0 ? "Minus" : "Plus") + std::to_string(std::abs(info.param.ppm)) +
                                    "ppm";
                         });

INSTANTIATE_TEST_SUITE_P(StudentStalls, RoomMixStall,
                         ::testing::Values(StallCase{500, 500}, StallCase{500, -500}, StallCase{2500, -500},
                                           StallCase{5000, 500}, StallCase{8000, -500}),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                             return std::to_string(info.param.stallMs) + "ms" +
                                    (info.param.ppm < 0 ? "Minus" : "Plus") +
                                    std::to_string(std::abs(info.param.ppm)) + "ppm";
                         });

// Stretches (ms from the class's start, in 5 ms windows of pitchLevels) in
// which a tone is more than 12 dB below where it sounds: "" when none.
static std::string dropoutsOf(const std::vector<double>& levels, size_t start, int fromMs, int toMs, int* count)
{
    std::vector<double> sorted(levels.begin() + long(start) + fromMs, levels.begin() + long(start) + toMs);
    std::sort(sorted.begin(), sorted.end());
    const double loud = sorted[sorted.size() * 3 / 4];
    std::string where;
    *count = 0;
    for (size_t i = start + size_t(fromMs); i < start + size_t(toMs);) {
        size_t j = i;
        while (j < start + size_t(toMs) && levels[j] < loud - 12)
            ++j;
        if (j > i) {
            ++*count;
            where += " " + std::to_string(i - start) + "ms:" + std::to_string(j - i + 5) + "ms";
            i = j;
        } else {
            ++i;
        }
    }
    return where;
}

// How a student's sound ends in the room: their stream closes (the student
// leaves; their player stops and tells the room), or they go quiet and a
// seventh speaker takes their slot.
struct EndCase {
    const char* name;
    bool leaves;
};

class RoomMixEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RoomMixEnd, AStudentWhoseSoundEndsDoesNotHoldUpTheRecording)
{
    // The teacher's microphone (300 Hz, as the pusher hands it) and six
    // students' streams fill the room's six slots: student 82 speaks at
    // 1 kHz, four others send silence. At 1.5 s student 82's sound ends:
    // their stream closes, or it stops and a seventh student (2 kHz) comes
    // at 2 s and takes their slot. A live stream is waited for as long as
    // the recording waits for any sound; one whose sound ended is not: the
    // recording stays close behind the clock, its latency low, and the
    // others' sound after the end is in it without a gap.
    const EndCase c = GetParam();
    constexpr int kEndMs = 1500, kSeventhMs = 2000, kLengthMs = 7000;
    const auto teacher = sine(3000, 300), student = sine(3000, 1000), seventh = sine(3000, 2000);
    const std::vector<QString> silent = {"83", "84", "85", "86"};
    int mostBehindMs = 0, latencyMs = 0;
    const RecordedClass rec = recordFeeding([&](const broadcast::BroadcastEngine& engine) {
        std::vector<int16_t> frame(kFrame);
        int sent = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int ms = 0; ms <= kLengthMs; ++ms) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            while ((sent + 1) * 20 <= ms) {
                const int64_t at = int64_t(sent) * kFrame;
                const int64_t streamUs = 5000000 + int64_t(sent) * 20000;
                for (int i = 0; i < kFrame; ++i)
                    frame[size_t(i)] = teacher(at + i);
                Room::instance()->OnAudioDataBC("81", frame.data(), 16, kRate, 1, kFrame, 0, 0);
                if (sent * 20 < kEndMs) {
                    for (int i = 0; i < kFrame; ++i)
                        frame[size_t(i)] = student(at + i);
                    Room::instance()->OnAudioDataAt("82", frame.data(), 16, kRate, 1, kFrame, streamUs);
                } else if (sent * 20 == kEndMs && c.leaves) {
                    Room::instance()->EndUserSound("82");
                }
                std::fill(frame.begin(), frame.end(), int16_t(0));
                for (const QString& id : silent)
                    Room::instance()->OnAudioDataAt(id, frame.data(), 16, kRate, 1, kFrame, streamUs);
                if (!c.leaves && sent * 20 >= kSeventhMs) {
                    for (int i = 0; i < kFrame; ++i)
                        frame[size_t(i)] = seventh(at + i);
                    Room::instance()->OnAudioDataAt("87", frame.data(), 16, kRate, 1, kFrame, streamUs);
                }
                ++sent;
            }
            // From a second after the end on: how far behind the clock the
            // recording's mix is.
            if (ms >= kSeventhMs + 500)
                mostBehindMs = std::max(mostBehindMs, engine.mixDelayMs());
        }
        latencyMs = engine.mixLatencyMs();
    });
    ASSERT_GE(rec.start, 0) << "nothing recorded";
    std::printf("%s: the recording at most %d ms behind the clock after the end, its latency %d ms\n", c.name,
                mostBehindMs, latencyMs);
    EXPECT_LT(mostBehindMs, 3000) << "the recording waited for a student whose sound ended";
    EXPECT_LT(latencyMs, 3000) << "the recording's latency";
    const size_t start = size_t(rec.start / 48);
    const std::vector<double> teacherLevels = pitchLevels(rec.sound, 300);
    ASSERT_GT(teacherLevels.size(), start + kLengthMs - 100) << "the recording is too short";
    int count = 0;
    std::string where = dropoutsOf(teacherLevels, start, 100, kLengthMs - 100, &count);
    EXPECT_EQ(0, count) << "dropouts of the teacher's tone at (ms:ms):" << where;
    where = dropoutsOf(pitchLevels(rec.sound, 1000), start, 100, kEndMs - 100, &count);
    EXPECT_EQ(0, count) << "dropouts of the student's tone before their sound ended at (ms:ms):" << where;
    if (!c.leaves) {
        where = dropoutsOf(pitchLevels(rec.sound, 2000), start, kSeventhMs + 100, kLengthMs - 100, &count);
        EXPECT_EQ(0, count) << "dropouts of the seventh student's tone at (ms:ms):" << where;
    }
}

INSTANTIATE_TEST_SUITE_P(SoundEnds, RoomMixEnd,
                         ::testing::Values(EndCase{"StreamCloses", true}, EndCase{"SlotTakenByASeventh", false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
