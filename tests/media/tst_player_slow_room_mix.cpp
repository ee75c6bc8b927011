// test-labels: e2e tsan
// test-sources: PlayerTestSupport.cpp StreamPublisher.cpp
// A student's live play whose sound goes to a room's mix that is now and
// then slow to take a block (a busy machine; a mix behind another thread's
// lock while the sound server stands still): the player's sound thread is
// held in the tap, the window is not. The pictures the play posts are taken
// on the GUI thread without waiting for the tap under way, and a stop still
// waits for it, so no block of the play reaches the mix after the stop.
#include "GuiStall.h"
#include "QtWait.h"
#include "media/AvPlayer.h"
#include "tests/media/PlayerTestSupport.h"
#include "tests/media/StreamPublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace mediatest;

namespace {

constexpr int kSlowTapMs = 150;
// One block in this many is taken slowly (a block is about 21 ms of sound).
constexpr int kSlowEvery = 1;

class PlayerSlowRoomMix : public RtmpServerTest {
protected:
    StreamPublisher m_publisher;
};

}  // namespace

TEST_F(PlayerSlowRoomMix, ThePicturesAreTakenWhileTheSoundsTapIsHeld)
{
    ASSERT_TRUE(m_publisher.start(url()));
    AvPlayer player;
    std::atomic<int> slow{0};      // atomic: blocks taken slowly so far
    std::atomic<bool> inTap{false};  // atomic: a tap call is under way
    std::atomic<bool> afterStop{false};  // atomic: a tap call came after the stop
    std::atomic<bool> stopped{false};    // atomic
    std::atomic<int> blocks{0};          // atomic
    player.setAudioTap([&](const int16_t*, int, int64_t) {
        if (stopped)
            afterStop = true;
        inTap = true;
        if (++blocks % kSlowEvery == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSlowTapMs));
            ++slow;
        }
        inTap = false;
    });
    // The publish may not have reached the server yet: played again until
    // it shows.
    const auto playing = [&] { return player.picturesShown() > 0 && slow > 0; };
    for (int attempt = 0; attempt < 6 && !playing(); ++attempt) {
        player.play(QString::fromStdString(url()));
        testsupport::waitUntil(playing, 8000);
    }
    ASSERT_TRUE(playing())
        << "no picture or no sound: " << player.picturesShown() << " pictures, " << slow << " slow blocks of "
        << blocks;

    const qint64 shown = player.picturesShown();
    const int slowBefore = slow;
    const testsupport::Stall stall = testsupport::measureStall(
        [] {}, [&] { return slow >= slowBefore + 20 && player.picturesShown() > shown + 5; }, 40000, true);
    std::printf("the window held %.1f ms, stood still %.1f ms; %d slow blocks, %lld pictures\n",
                stall.longestHeldMs(), stall.longestOwnMs(), slow - slowBefore,
                static_cast<long long>(player.picturesShown() - shown));
    ASSERT_TRUE(stall.done) << "the play did not go on while its sound was taken slowly";
    EXPECT_LT(stall.longestHeldMs(), 50.0) << "the window waited for the sound's tap:" << stall.describeGaps();

    // A stop made while a block is being taken waits for it: none comes
    // after the stop.
    ASSERT_TRUE(testsupport::waitUntil([&] { return inTap.load(); }, 10000));
    player.stop();
    stopped = true;
    EXPECT_FALSE(inTap) << "the stop did not wait for the tap under way";
    testsupport::waitUntil([&] { return AvPlayer::PlayerLinksAlive() == 0; }, 10000);
    EXPECT_FALSE(afterStop) << "a block reached the mix after the stop";
}
