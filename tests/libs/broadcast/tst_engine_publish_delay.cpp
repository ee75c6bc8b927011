// test-labels: e2e
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// The publish and the recording read one mix at two positions: a remote
// user's sound that comes late once holds up the publish only while it is
// late, and the recording, which keeps the room a late source needed, has
// that user's next late sound whole. Sound is pushed as the room's mixer
// pushes it: stamped, 620 ms late; the publish goes to a local nginx.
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
#include <thread>

using namespace broadcasttest;

namespace {

constexpr int kHz = 1000;
constexpr int kLateMs = 620;   // how late the room's mixer hands its sound
constexpr int kLaterMs = 1500;   // how much later the user's sound comes for a while
constexpr int kStretchMs = 2000; // for how long (of its capture time)

// A remote user's tone, 10 ms blocks stamped with their capture time and
// pushed kLateMs after it, except for stretches of kStretchMs from each of
// lateAtMs, which come kLaterMs later still; what follows a stretch comes
// with its last block, then all is on time again.
class LateUser {
public:
    explicit LateUser(std::vector<int> lateAtMs) : m_lateAtMs(std::move(lateAtMs))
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

private:
    void run()
    {
        auto remote = IMulAudioSourceProperty::create(Engine::kRemote);
        const int flags =
            IMulAudioSourceProperty::kCaptureStamped | (kLateMs << IMulAudioSourceProperty::kLatenessShift);
        const int64_t begin = mediacore::monotonicMs() - kLateMs;  // the first block's capture
        size_t stretch = 0;
        int64_t lastDue = 0;
        for (int64_t k = 0; !m_stop; ++k) {
            const int64_t captured = begin + k * 10;
            const int64_t onTime = captured + 10 + kLateMs;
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
        }
    }

    const std::vector<int> m_lateAtMs;  // set before the thread starts
    std::atomic<bool> m_stop{false};    // set by the owner
    std::atomic<int64_t> m_onTimeAgain[2] = {{0}, {0}};  // written by the pushing thread
    std::thread m_thread;
};

}  // namespace

TEST(EnginePublishDelay, ALateUserHoldsUpThePublishOnlyWhileLateAndTheRecordingKeepsTheRoomItNeeded)
{
    testsupport::NginxFixture::Options options;
    options.http = false;
    options.rtmp = true;
    testsupport::NginxFixture nginx(options);
    ASSERT_TRUE(nginx.start()) << nginx.error();
    std::string url = nginx.rtmpUrl("");
    url.pop_back();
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

    // Two late stretches, the second within the time the recording keeps
    // the room the first needed.
    const std::vector<int> lateAt{2500, 8000};
    int before = 0, highest = 0, backAfterMs = -1, recordingThen = 0;
    {
        LateUser user(lateAt);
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
        testsupport::waitUntil(
            [&] {
                if (engine->publishDelayMs() > before + 150)
                    return false;
                backAfterMs = int(mediacore::monotonicMs() - onTime);
                recordingThen = engine->mixDelayMs();
                return true;
            },
            5000);
        ASSERT_TRUE(testsupport::waitUntil([&] { return user.onTimeAgainMs(1) != 0; },
                                           lateAt[1] + kStretchMs + kLaterMs + 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    e.engine->StopRecording();
    ASSERT_TRUE(e.waitFor("stopRecord:0")) << e.observer.log.text();
    e.engine->StopStreaming(0);
    std::printf("the publish's delay: %d ms on time, %d ms at most, back %d ms after the user was on time again"
                " (the recording's then %d ms)\n",
                before, highest, backAfterMs, recordingThen);
    EXPECT_GT(highest, before + 1000) << "the publish waited for the late user";
    EXPECT_GE(backAfterMs, 0) << "the publish's delay did not come back";
    EXPECT_LE(backAfterMs, 1500) << "the publish's delay came back late";
    EXPECT_GT(recordingThen, before + 1000) << "the recording keeps the room the late user needed";

    // The recording lost the first stretch's start (it came later than the
    // recording's room then), and nothing of the second: the tone drops out
    // once.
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
    EXPECT_EQ(count, 1) << "the late user's tone in the recording drops out at (s:ms):" << dropouts;
}
