// test-labels: tsan
// The application's end of the player cores: it waits for the cores that
// end on their own, never for one held at the sound server (a device opened
// or closed while the server does not answer), and for one held elsewhere
// at most its bound; from the end on no core starts its threads or opens a
// sound device. The end is for good in a process, so each case runs in a
// process of its own (a death test that ends with the case's status).
#include "libs/avplayer/AudioRender.h"
#include "libs/avplayer/CorePool.h"
#include "libs/avplayer/IAudioFrameCallback.h"
#include "libs/avplayer/RtmpPlayer.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// Ends the death test's process: 0 when every check held, else 1 (said on stderr).
[[noreturn]] void endCase(bool held, const char* what)
{
    if (!held)
        std::fprintf(stderr, "FAILED: %s\n", what);
    std::fflush(stderr);
    std::_Exit(held ? 0 : 1);
}

void waitFor(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A core that ends on its own once the end has begun: some work after the
// end has asked (a release joining its threads).
void endingCore(std::atomic<bool>* done)
{
    avplayer::corePool()->start([done] {
        while (!avplayer::coresEnding())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done->store(true);
    });
}

// A core held until letGo, at the sound server or elsewhere.
void heldCore(bool atServer, std::atomic<bool>* holding, const std::atomic<bool>* letGo)
{
    avplayer::corePool()->start([atServer, holding, letGo] {
        if (atServer) {
            const avplayer::SoundServerCall call;
            holding->store(true);
            waitFor(*letGo);
        } else {
            holding->store(true);
            waitFor(*letGo);
        }
    });
}

int64_t msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class Output : public IAudioFrameCallback {
public:
    void onAudioFrame(const void*, int, int64_t) override {}
    void clear() override {}
    std::string name() override { return "kept"; }
};

AVFrame* silence()
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 48000;
    frame->nb_samples = 960;
    av_channel_layout_default(&frame->ch_layout, 1);
    if (av_frame_get_buffer(frame, 0) == 0)
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, 1, AV_SAMPLE_FMT_S16);
    return frame;
}

[[noreturn]] void waitsForTheCoresThatEndOnTheirOwnCase()
{
    std::atomic<bool> done[3] = {false, false, false};
    for (std::atomic<bool>& d : done)
        endingCore(&d);
    const bool ended = avplayer::endCores(60000);
    endCase(ended && done[0] && done[1] && done[2], "the end did not wait for the cores that end");
}

[[noreturn]] void doesNotWaitForACoreHeldAtTheSoundServerCase()
{
    std::atomic<bool> holding{false}, letGo{false}, done{false};
    heldCore(true, &holding, &letGo);
    waitFor(holding);
    endingCore(&done);
    const auto start = Clock::now();
    const bool ended = avplayer::endCores(60000);
    const int64_t ms = msSince(start);
    // The one ending on its own is waited for, the held one is not:
    // far less than the bound.
    const bool held = !ended && done && ms < 30000 && avplayer::soundServerCallsUnderWay() == 1;
    letGo = true;
    avplayer::corePool()->waitForDone();
    endCase(held, "the end waited for the sound server, or not for the core that ends");
}

[[noreturn]] void waitsForACoreHeldElsewhereUpToItsBoundCase()
{
    std::atomic<bool> holding{false}, letGo{false};
    heldCore(false, &holding, &letGo);
    waitFor(holding);
    const auto start = Clock::now();
    const bool ended = avplayer::endCores(300);
    const int64_t ms = msSince(start);
    letGo = true;
    avplayer::corePool()->waitForDone();
    endCase(!ended && ms >= 300, "a core held elsewhere than at the server was not waited for");
}

[[noreturn]] void nothingStartsOrOpensASoundDeviceAfterTheEndCase()
{
    // Before the end a render opens its output at the first frame;
    // after it, not.
    std::atomic<int> made{0};
    const auto maker = [&made](int, int) -> IAudioFrameCallback* {
        made.fetch_add(1);
        return new Output;
    };
    AVFrame* frame = silence();
    AudioRender before(maker);
    before.render(frame);
    const bool madeBefore = made == 1;
    const bool ended = avplayer::endCores(60000);
    AudioRender after(maker);
    after.render(frame);
    av_frame_free(&frame);
    // A player asked to play makes no thread: it stays without media.
    avplayer::RtmpPlayer player;
    player.play("rtmp://127.0.0.1:1/live/none", nullptr);
    const bool started = player.status() != avplayer::MediaStatus::NoMedia;
    endCase(ended && madeBefore && made == 1 && !started, "a device was opened or a player started after the end");
}

class CorePoolEnd : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(CorePoolEnd, WaitsForTheCoresThatEndOnTheirOwn)
{
    EXPECT_EXIT(waitsForTheCoresThatEndOnTheirOwnCase(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CorePoolEnd, DoesNotWaitForACoreHeldAtTheSoundServer)
{
    EXPECT_EXIT(doesNotWaitForACoreHeldAtTheSoundServerCase(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CorePoolEnd, WaitsForACoreHeldElsewhereUpToItsBound)
{
    EXPECT_EXIT(waitsForACoreHeldElsewhereUpToItsBoundCase(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CorePoolEnd, NothingStartsOrOpensASoundDeviceAfterTheEnd)
{
    EXPECT_EXIT(nothingStartsOrOpensASoundDeviceAfterTheEndCase(), ::testing::ExitedWithCode(0), "");
}
