// test-labels: e2e
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// The publish and the recording read one mix at two positions: a remote
// user's sound that comes late once holds up the publish only while it is
// late, and the recording, which waits for it and keeps the room a late
// source needed (or said it may need), has all of that user's sound. Sound is pushed
// as the room's mixer pushes it: stamped, with how late it may come; the
// publish goes to a local nginx. The room's mixer that once waited long for
// a student says so for the rest of the class while its sound comes on
// time: the publish follows how late it comes, not what it says.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "NginxFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

using namespace broadcasttest;

namespace {

constexpr int kHz = 1000;
constexpr int kLaterMs = 1500;   // how much later the user's sound comes for a while
constexpr int kStretchMs = 2000; // for how long (of its capture time)

// A remote user's tone, 10 ms blocks stamped with their capture time and
// pushed lateMs after it, saying they may come toldMs late, except for
// stretches of kStretchMs from each of lateAtMs, which come kLaterMs later
// still; what follows a stretch comes with its last block, then all is on
// time again.
class LateUser {
public:
    LateUser(int toldMs, int lateMs, std::vector<int> lateAtMs)
        : m_toldMs(toldMs), m_lateMs(lateMs), m_lateAtMs(std::move(lateAtMs))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~LateUser()
    {
        m_stop = true;
        m_thread.join();
    }
    // Monotonic ms when the user was on time again after stretch i (0: not yet).
    int64_t onTimeAgainMs(size_t i) const { return m_onTimeAgain[i]; }
    // The last moment before `beforeMs` at which a push of this thread came
    // more than kSlipMs after it was due, as a busy machine's scheduler may
    // make it: to the engine that block came late too (0: none did).
    int64_t lastSlipBefore(int64_t beforeMs) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        int64_t last = 0;
        for (int64_t at : m_slips)
            if (at < beforeMs)
                last = std::max(last, at);
        return last;
    }
    static constexpr int kSlipMs = 100;

private:
    void run()
    {
        auto remote = IMulAudioSourceProperty::create(Engine::kRemote);
        const int flags =
            IMulAudioSourceProperty::kCaptureStamped | (m_toldMs << IMulAudioSourceProperty::kLatenessShift);
        const int64_t begin = mediacore::monotonicMs() - m_lateMs;  // the first block's capture
        size_t stretch = 0;
        int64_t lastDue = 0;
        for (int64_t k = 0; !m_stop; ++k) {
            const int64_t captured = begin + k * 10;
            const int64_t onTime = captured + 10 + m_lateMs;
            if (stretch < m_lateAtMs.size() && onTime - begin >= m_lateAtMs[stretch] + kStretchMs &&
                onTime >= lastDue) {
                // What came late is all out: the user is on time again.
                m_onTimeAgain[stretch] = mediacore::monotonicMs();
                ++stretch;
            }
            const bool late = stretch < m_lateAtMs.size() && onTime - begin >= m_lateAtMs[stretch] &&
                              onTime - begin < m_lateAtMs[stretch] + kStretchMs;
            const int64_t due = std::max(late ? onTime + kLaterMs : onTime, lastDue);
            lastDue = due;
            while (!m_stop && mediacore::monotonicMs() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::vector<int16_t> block = tone(8000, k * 480, 480, kHz);
            remote->PushAudioData(9001, block.data(), 16, kRate, 1, int(block.size()), int(uint32_t(uint64_t(captured))),
                                  flags);
            const int64_t pushed = mediacore::monotonicMs();
            if (pushed - due > kSlipMs) {
                std::lock_guard<std::mutex> hold(m_lock);
                m_slips.push_back(pushed);
            }
        }
    }

    const int m_toldMs, m_lateMs;       // set before the thread starts
    const std::vector<int> m_lateAtMs;  // set before the thread starts
    std::atomic<bool> m_stop{false};    // set by the owner
    std::atomic<int64_t> m_onTimeAgain[2] = {{0}, {0}};  // written by the pushing thread
    mutable std::mutex m_lock;
    std::vector<int64_t> m_slips;  // guarded by m_lock: when pushes came late against their due time
    std::thread m_thread;
};

struct LateCase {
    const char* name;
    int toldMs;              // how late the user says its sound may come
    int lateMs;              // how late it comes when on time
    std::vector<int> lateAt; // where its late stretches begin (ms of its capture time)
    int dropouts;            // how often its tone drops out of the recording
};

// Told as late as it comes (620 ms, as the room's mixer waits for a student
// at first): two late stretches, the second within the time the recording
// keeps the room the first needed; the recording waits for the first
// stretch (it still had sound to deliver) and loses nothing of either (it
// lost the first stretch's start, which came later than its room then, while
// it waited for a user only as long as its latency). Told 2000 ms, as the room's mixer says for the rest of a class
// once a student came late, while its sound comes on time but for one late
// stretch: the publish is as far behind as that sound needs, and the
// recording, keeping the room it was told, loses nothing.
const LateCase kLateCases[] = {
    {"ToldAsLateAsItComes", 620, 620, {2500, 8000}, 0},
    {"ToldFarLaterThanItComes", 2000, 20, {2500}, 0},
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class EnginePublishDelay : public ::testing::TestWithParam<LateCase> {};

}  // namespace

TEST_P(EnginePublishDelay, ALateUserHoldsUpThePublishOnlyWhileLateAndTheRecordingKeepsTheRoomItNeeded)
{
    const LateCase& c = GetParam();
    testsupport::NginxFixture nginx(testsupport::NginxFixture::Options::rtmpOnly());
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string url = nginx.rtmpAppUrl();
    testsupport::TempDir dir;
    SmallEngine e;
    auto* engine = static_cast<broadcast::BroadcastEngine*>(e.engine);
    ASSERT_TRUE(e.engine->StartStreaming(url.c_str(), "late"));
    ASSERT_TRUE(e.waitFor("published")) << e.observer.log.text();
    e.engine->SetRecordPath(dir.path().c_str());
    e.engine->SetRecordFormat("mkv");
    ASSERT_TRUE(e.engine->StartRecording());
    ASSERT_TRUE(e.waitFor("recording")) << e.observer.log.text();
    const std::string file = e.engine->GetRecordPath();

    // The publish waits for what the user's blocks need (as late as they
    // come, a block's length and the mix's margin), never less than the
    // mix's least latency.
    const int floorMs = std::max(broadcast::BroadcastEngine::kMinMixLatencyMs, c.lateMs + 10 + 70);
    const std::vector<int>& lateAt = c.lateAt;
    int before = 0, highest = 0, backAfterMs = -1, recordingThen = 0;
    {
        LateUser user(c.toldMs, c.lateMs, lateAt);
        // The publish's delay on time, then while the user comes late.
        ASSERT_TRUE(testsupport::waitUntil([&] { return engine->publishDelayMs() > 0; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(lateAt[0] - 500));
        before = engine->publishDelayMs();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                highest = std::max(highest, engine->publishDelayMs());
                return user.onTimeAgainMs(0) != 0;
            },
            lateAt[0] + kStretchMs + kLaterMs + 5000));
        const int64_t onTime = user.onTimeAgainMs(0);
        // Back to within 150 ms of it within about a second of the user being
        // on time again (the publish waits for what its sources needed over
        // the last second).
        // A push of the user's own thread that the machine held up after
        // that is late sound too: the second is counted from the last one.
        testsupport::waitUntil(
            [&] {
                if (engine->publishDelayMs() > before + 150)
                    return false;
                const int64_t backAt = mediacore::monotonicMs();
                const int64_t slip = user.lastSlipBefore(backAt);
                backAfterMs = int(backAt - std::max(onTime, slip));
                if (slip > onTime)
                    std::printf("the user's own pushes came late again %d ms after it was on time\n",
                                int(slip - onTime));
                recordingThen = engine->mixDelayMs();
                return true;
            },
            5000);
        const size_t lastStretch = lateAt.size() - 1;
        ASSERT_TRUE(testsupport::waitUntil([&] { return user.onTimeAgainMs(lastStretch) != 0; },
                                           lateAt[lastStretch] + kStretchMs + kLaterMs + 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    e.engine->StopRecording();
    ASSERT_TRUE(e.waitFor("stopRecord:0")) << e.observer.log.text();
    e.engine->StopStreaming(0);
    std::printf("the publish's delay: %d ms on time, %d ms at most, back %d ms after the user was on time again"
                " (the recording's then %d ms)\n",
                before, highest, backAfterMs, recordingThen);
    EXPECT_LE(before, floorMs + 150) << "the publish keeps room for more than the user's sound needs";
    EXPECT_GT(highest, before + 1000) << "the publish waited for the late user";
    EXPECT_GE(backAfterMs, 0) << "the publish's delay did not come back";
    EXPECT_LE(backAfterMs, 1500) << "the publish's delay came back late";
    EXPECT_GT(recordingThen, before + 1000) << "the recording keeps the room the late user needed";

    // The recording lost nothing the user delivered.
    const std::vector<double> levels = pitchLevels(soundOf(file), kHz);
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_FALSE(sorted.empty()) << "no sound recorded";
    const double loud = sorted[sorted.size() * 3 / 4];
    size_t first = 0, last = levels.size();
    while (first < last && levels[first] < loud - 12)
        ++first;
    while (last > first && levels[last - 1] < loud - 12)
        --last;
    std::string dropouts;
    int count = 0;
    for (size_t i = first + 50; i + 50 < last;) {
        size_t j = i;
        while (j + 50 < last && levels[j] < loud - 12)
            ++j;
        if (j > i) {
            ++count;
            dropouts += " " + std::to_string(double(i) / 1000) + "s:" + std::to_string(j - i) + "ms";
        }
        i = j + 1;
    }
    EXPECT_EQ(count, c.dropouts) << "the late user's tone in the recording drops out at (s:ms):" << dropouts;
}

INSTANTIATE_TEST_SUITE_P(Told, EnginePublishDelay, ::testing::ValuesIn(kLateCases),
                         [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });
