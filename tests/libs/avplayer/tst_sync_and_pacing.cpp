// test-labels: tsan
// The sync clock, frame timing and pacing of the decoders, and the SDL
// output's queue cap.
#include "libs/avplayer/AACDecoder.h"
#include "libs/avplayer/AudioRender.h"
#include "libs/avplayer/DecoderBase.h"
#include "libs/avplayer/H264Decoder.h"
#include "libs/avplayer/IAudioFrameCallback.h"
#include "libs/avplayer/SDLRenderAudio.h"
#include "libs/avplayer/SyncClock.h"
#include "ThreadClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/time.h>
}

using avplayer::DecodedFrame;
using avplayer::DecoderBase;
using avplayer::SyncClock;

namespace {

// A decoder whose render thread never runs: the pacing is driven by hand.
class ProbeDecoder : public DecoderBase {
public:
    explicit ProbeDecoder(int type) : m_type(type) {}
    int syncType() override { return m_type; }
    void onDecodeFrame(DecodedFrame*) override {}

private:
    int m_type;
};

}  // namespace

TEST(SyncClock, OthersWaitForTheMasterAndAbortEndsTheWait)
{
    {
        SyncClock clock;
        auto video = std::async(std::launch::async, [&] { return clock.start(SyncClock::Video); });
        EXPECT_EQ(video.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        EXPECT_TRUE(clock.start(SyncClock::Audio));
        EXPECT_TRUE(video.get());
        EXPECT_GT(clock.startTime(), 0);
    }
    {
        // No audio ever comes: closing ends the wait instead of hanging.
        SyncClock clock;
        auto video = std::async(std::launch::async, [&] { return clock.start(SyncClock::Video); });
        clock.abort();
        EXPECT_FALSE(video.get());
    }
    {
        // A stream without audio: the video is the master and starts at once.
        SyncClock clock;
        clock.setMasterType(SyncClock::Video);
        EXPECT_TRUE(clock.start(SyncClock::Video));
        EXPECT_EQ(clock.masterClock(), 0.0);
    }
}

TEST(DecoderPacing, VideoFollowsTheMasterClock)
{
    struct Case {
        double masterOffset;  // master clock minus the frame's time
        double wait;
    };
    // 0.5 s late: show at once; 0.5 s early: wait twice the frame delay;
    // 10 s or more apart: no correction.
    const Case cases[] = {{0.0, 0.04}, {0.5, 0.0}, {-0.5, 0.08}, {20.0, 0.04}, {-20.0, 0.04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masterOffset);
        auto clock = std::make_shared<SyncClock>();
        double master = 0;
        clock->setMasterClock([&master] { return master; });
        ProbeDecoder video(SyncClock::Video);
        video.setSyncClock(clock);
        const double now = 1000.0;
        master = 10.0;
        video.frameWait(10.0, now);  // first frame: the timer starts here
        master = 10.04 + c.masterOffset;
        EXPECT_NEAR(video.frameWait(10.04, now), c.wait, 1e-9);
    }
}

TEST(DecoderPacing, FirstFrameJumpAndShortWaits)
{
    ProbeDecoder audio(SyncClock::Audio);
    // A first frame 5 s into the stream counts as a jump: the initial 0.04 s.
    EXPECT_NEAR(audio.frameWait(5.0, 1000.0), 0.01, 1e-9);  // timer reset: min(delay, 10 ms)
    EXPECT_NEAR(audio.frameWait(5.04, 1000.0), 0.04, 1e-9);
    // A frame whose time goes backwards keeps the last delay.
    EXPECT_NEAR(audio.frameWait(5.0, 1000.0), 0.04, 1e-9);
    // Falling behind the timer resets it: at most 10 ms.
    EXPECT_NEAR(audio.frameWait(5.08, 2000.0), 0.01, 1e-9);
}

TEST(DecoderPacing, AGapBetweenTwoPicturesIsPacedAsOneUsualStep)
{
    // Pictures at 25 a second, then one 4.7 s further on (the pictures
    // paused, or a burst after a stalled server lost some): it waits no
    // more than a usual step, and none when it is late against the master.
    struct Case {
        const char* what;
        bool master;          // a running master (else the pictures pace themselves)
        double masterOffset;  // the master's clock minus the picture's time, at the picture after the gap
        double wait;
    };
    const Case cases[] = {
        {"no master", false, 0.0, 0.04},
        {"2 s behind the master", true, 2.0, 0.0},
        {"at the master's time", true, 0.0, 0.04},
        {"a little ahead of the master", true, -0.06, 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clock = std::make_shared<SyncClock>();
        double master = 10.0;
        clock->setMasterClock([&master] { return master; });
        ProbeDecoder video(SyncClock::Video);
        if (c.master)
            video.setSyncClock(clock);
        const double now = 1000.0;
        video.frameWait(10.0, now);
        master = 10.04;
        EXPECT_NEAR(video.frameWait(10.04, now), 0.04, 1e-9);
        master = 14.74 + c.masterOffset;
        EXPECT_NEAR(video.frameWait(14.74, now), c.wait, 1e-9);
        // The pace after it is the usual one again.
        master = 14.78;
        EXPECT_NEAR(video.frameWait(14.78, now), 0.04, 1e-9);
    }
}

TEST(DecoderTiming, FrameTimesFromTheStreamTimeBase)
{
    AVFormatContext* format = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(format, nullptr);
    stream->time_base = AVRational{1, 1000};
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = 44100;
    stream->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&stream->codecpar->ch_layout, 1);
    {
        ProbeDecoder decoder(SyncClock::Audio);
        ASSERT_EQ(decoder.openAVCodecContext(stream), 0);
        AVFrame* frame = av_frame_alloc();
        frame->best_effort_timestamp = 1500;
        frame->pkt_duration = 40;
        EXPECT_DOUBLE_EQ(decoder.framePts(frame), 1.5);
        frame->best_effort_timestamp = AV_NOPTS_VALUE;  // takes the predicted time
        EXPECT_DOUBLE_EQ(decoder.framePts(frame), 1.54);
        EXPECT_DOUBLE_EQ(decoder.framePts(frame), 1.58);
        av_frame_free(&frame);
    }
    {
        ProbeDecoder decoder(SyncClock::Audio);
        EXPECT_EQ(decoder.openAVCodecContext(nullptr), -1);
        stream->codecpar->codec_id = AV_CODEC_ID_FFMETADATA;  // a known id with no decoder
        EXPECT_EQ(decoder.openAVCodecContext(stream), -2);
        EXPECT_EQ(decoder.decode(nullptr), -1);
    }
    avformat_free_context(format);
}

TEST(SDLRenderAudio, QueueHoldsAtMostAboutOneSecond)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDLRenderAudio audio(44100, 1);
    if (!audio.isOpen())
        GTEST_SKIP() << "no SDL audio driver";
    std::vector<int16_t> block(4410, 1000);
    for (int i = 0; i < 50; ++i)  // five seconds at once
        audio.onAudioFrame(block.data(), int(block.size()), 0);
    EXPECT_LE(audio.queuedBytes(), audio.maxQueuedBytes());
    EXPECT_EQ(audio.maxQueuedBytes(), 88200u);
    const double pending = audio.pendingSeconds();
    EXPECT_GT(pending, 0.5);
    EXPECT_LT(pending, 1.2);
    audio.clear();
    EXPECT_EQ(audio.queuedBytes(), 0u);
}

namespace {

// An output that says how much is still waiting to be heard.
class PendingOutput : public IAudioFrameCallback {
public:
    void onAudioFrame(const void*, int, int64_t) override {}
    void clear() override {}
    std::string name() override { return "pending"; }
    double pendingSeconds() override { return pending.load(); }
    std::atomic<double> pending{0.0};
};

DecodedFrame* silentFrame(double pts, int samples)
{
    DecodedFrame* decoded = avplayer::makeDecodedFrame(av_frame_alloc(), pts);
    decoded->frame->format = AV_SAMPLE_FMT_S16;
    decoded->frame->sample_rate = 44100;
    decoded->frame->nb_samples = samples;
    av_channel_layout_default(&decoded->frame->ch_layout, 1);
    av_frame_get_buffer(decoded->frame, 0);
    memset(decoded->frame->data[0], 0, size_t(samples) * 2);
    return decoded;
}

}  // namespace

TEST(AudioClock, FollowsWhatIsBeingHeard)
{
    auto* output = new PendingOutput;
    auto render = std::make_shared<AudioRender>(44100, 1, output);
    avplayer::AACDecoder decoder(render);
    auto clock = std::make_shared<SyncClock>();
    decoder.setSyncClock(clock);
    decoder.pushFrame(silentFrame(7.0, 4410));  // 7.0 s to 7.1 s
    for (int i = 0; i < 500 && decoder.renderedFrames() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(decoder.renderedFrames(), 1);
    output->pending = 0.3;  // 0.3 s of it still queued: 6.8 s is playing
    EXPECT_NEAR(decoder.currentClock(), 6.8, 1e-6);
    output->pending = 0.0;
    EXPECT_NEAR(decoder.currentClock(), 7.1, 1e-6);
    // An output that plays nothing: the time of the frame plus the wall time.
    output->pending = -1.0;
    EXPECT_GE(decoder.currentClock(), 7.0);
    EXPECT_LT(decoder.currentClock(), 8.0);
}

namespace {

// An output that keeps what it was given, all of it played at once.
class KeepingOutput : public IAudioFrameCallback {
public:
    void onAudioFrame(const void* data, int count, int64_t) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto* samples = static_cast<const int16_t*>(data);
        m_samples.insert(m_samples.end(), samples, samples + count);
    }
    void clear() override {}
    std::string name() override { return "keeping"; }
    double pendingSeconds() override { return 0.0; }
    std::vector<int16_t> samples()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_samples;
    }

private:
    std::mutex m_lock;
    std::vector<int16_t> m_samples;  // guarded by m_lock
};

}  // namespace

// While the sound plays faster its tempo filter holds some of it back: the
// clock is where the sound given out ends on the stream, not where the
// frames handed in end (pictures that follow it would show early by the
// filter's delay). Where it ends is found by a click: its place in the
// stream and in what was given out tell how the two line up.
TEST(AudioClock, WhileSpedUpFollowsWhatTheTempoFilterGaveOut)
{
    auto* output = new KeepingOutput;
    auto render = std::make_shared<AudioRender>(44100, 1, output);
    avplayer::AACDecoder decoder(render);
    decoder.setSyncClock(std::make_shared<SyncClock>());
    constexpr double kSpeed = 1.5;
    decoder.setSpeed(kSpeed);
    constexpr int kFrames = 40;
    constexpr int kClickAt = 20000;  // a click of 10 ms there in the stream
    for (int i = 0; i < kFrames; ++i) {
        DecodedFrame* frame = silentFrame(i * 1024.0 / 44100, 1024);
        auto* samples = reinterpret_cast<int16_t*>(frame->frame->data[0]);
        for (int k = 0; k < 1024; ++k) {
            const int at = i * 1024 + k;
            if (at >= kClickAt && at < kClickAt + 441)
                samples[k] = (at / 20) % 2 ? 20000 : -20000;
        }
        // Fed as a decode thread would: the queue kept short of full.
        for (int wait = 0; wait < 2000 && decoder.queuedFrames() >= 16; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        decoder.pushFrame(frame);
    }
    for (int i = 0; i < 2000 && decoder.renderedFrames() < kFrames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(decoder.renderedFrames(), kFrames);
    const std::vector<int16_t> out = output->samples();
    // The click's middle (its energy's centre) in what was given out.
    double energy = 0, moment = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        const double e = double(out[n]) * double(out[n]);
        energy += e;
        moment += e * double(n);
    }
    ASSERT_GT(energy, 0.0) << "the click was not given out";
    // Sample n given out is the stream's sound from n * speed + shift.
    const double shift = (kClickAt + 220.0) - moment / energy * kSpeed;
    const double givenOutEnds = (double(out.size()) * kSpeed + shift) / 44100;
    const double handedIn = kFrames * 1024.0 / 44100;
    ASSERT_LT(givenOutEnds, handedIn - 0.01) << "the filter held nothing back";
    // Within a quarter of the filter's window (2048 samples here): it lines
    // each piece up with the one before by their likeness, which moves a
    // sound by up to that much either way.
    EXPECT_NEAR(decoder.currentClock(), givenOutEnds, 512.0 / 44100)
        << "the sound given out ends at " << givenOutEnds << " s of the stream (shift " << shift
        << " samples), the frames at " << handedIn << " s";
}

// A player whose sound output could not open a device (SDL's dummy driver
// lends its one device to the first player only; no sound server) plays
// its sound out at the device's pace all the same, and faster when sped up:
// a tile without a device that falls behind catches up like the others.
// Each of this process's threads' nanoseconds on a run queue, by thread id
// (empty where the kernel keeps no per-thread figures).
static std::map<int, int64_t> queuedNsByThread()
{
    std::map<int, int64_t> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        const std::string path = "/proc/self/task/" + std::string(e->d_name) + "/schedstat";
        const int fd = open(path.c_str(), O_RDONLY);
        int64_t ran = 0, queued = 0;
        if (fd >= 0 && testsupport::readSchedstat(fd, ran, queued))
            out[tid] = queued;
        if (fd >= 0)
            close(fd);
    }
    closedir(dir);
    return out;
}

// The longest any one thread of this process waited for a processor between
// two readings: on a busy machine the sound's threads can stand in a run
// queue, which is the machine's share, not the player's pace.
static double mostQueuedSeconds(const std::map<int, int64_t>& before, const std::map<int, int64_t>& after)
{
    int64_t most = 0;
    for (const auto& [tid, queued] : after) {
        const auto it = before.find(tid);
        most = std::max(most, queued - (it == before.end() ? 0 : it->second));
    }
    return double(most) / 1e9;
}

TEST(AudioClock, WithoutADeviceTheSoundKeepsItsPaceAndItsSpeed)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDLRenderAudio first(44100, 1);  // holds the driver's only device, when there is one
    for (const double speed : {1.0, 1.5}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        auto render = std::make_shared<AudioRender>();  // opens its output at the first frame
        avplayer::AACDecoder decoder(render);
        decoder.setSyncClock(std::make_shared<SyncClock>());
        decoder.setSpeed(speed);
        // Fed as a decode thread would: the queue kept short of full.
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            double pts = 0;
            while (!stop.load()) {
                if (decoder.queuedFrames() < 16) {
                    decoder.pushFrame(silentFrame(pts, 1024));
                    pts += 1024.0 / 44100;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
        struct Join {
            std::atomic<bool>& stop;
            std::thread& thread;
            ~Join()
            {
                stop = true;
                thread.join();
            }
        } join{stop, feeder};
        auto waitFor = [](const std::function<bool()>& cond) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!cond() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return cond();
        };
        ASSERT_TRUE(waitFor([&] { return decoder.renderedFrames() > 2; })) << "the sound does not play";
        auto* output = dynamic_cast<SDLRenderAudio*>(render->output());
        ASSERT_NE(output, nullptr);
        if (output->isOpen())
            GTEST_SKIP() << "the driver opened a second device";
        // Three seconds of the stream, from where it plays now.
        const double from = decoder.currentClock();
        const auto queuedBefore = queuedNsByThread();
        const auto start = std::chrono::steady_clock::now();
        const bool played = waitFor([&] { return decoder.currentClock() >= from + 3.0; });
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double queued = mostQueuedSeconds(queuedBefore, queuedNsByThread());
        ASSERT_TRUE(played) << "the sound stood still";
        RecordProperty(speed > 1 ? "seconds_for_3_s_sped_up" : "seconds_for_3_s", int(wall * 1000));
        // Not swallowed faster than it plays, and sped up as asked (a
        // player paced by the stream's own time stamps takes 3 s at any
        // speed).
        EXPECT_GE(wall, 3.0 / speed * 0.9) << "seconds to play 3 s of the stream";
        EXPECT_LE(wall - queued, 3.0 / speed * 1.2)
            << "seconds to play 3 s of the stream (" << wall << " s, of which a thread waited " << queued
            << " s for a processor)";
    }
}

TEST(DecoderQueue, StaysBoundedWhileRenderingStalls)
{
    ProbeDecoder decoder(SyncClock::Video);  // no render thread: nothing is taken
    for (size_t i = 0; i < DecoderBase::kMaxQueuedFrames + 50; ++i)
        decoder.pushFrame(silentFrame(double(i), 1));
    EXPECT_EQ(decoder.queuedFrames(), DecoderBase::kMaxQueuedFrames);
    DecodedFrame* oldest = decoder.popFrame();
    EXPECT_EQ(oldest->pts, 50.0);
    avplayer::freeDecodedFrame(oldest);
    // Nothing renders: a full queue never holds the decode thread.
    decoder.pushFrame(silentFrame(0.0, 1));
    decoder.waitForRoom();
    decoder.releaseWaiters();
}

// Renders slowly on its own render thread, noting the queue length it sees.
class SlowRenderDecoder : public DecoderBase {
public:
    explicit SlowRenderDecoder(size_t limit)
    {
        setQueueLimit(limit);
        startRenderThread();
    }
    ~SlowRenderDecoder() override { stopRenderThread(); }
    int syncType() override { return SyncClock::Video; }
    void onDecodeFrame(DecodedFrame*) override
    {
        ++rendered;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::atomic<int> rendered{0};
};

TEST(DecoderQueue, FullQueueHoldsTheDecoderBackWhileFramesRender)
{
    auto clock = std::make_shared<SyncClock>();
    clock->setMasterType(SyncClock::Video);
    SlowRenderDecoder decoder(4);
    decoder.setSyncClock(clock);
    const int frames = 40;
    size_t longest = 0;
    for (int i = 0; i < frames; ++i) {
        decoder.waitForRoom();
        decoder.pushFrame(silentFrame(i * 0.001, 1));
        longest = std::max(longest, decoder.queuedFrames());
    }
    EXPECT_LE(longest, decoder.queueLimit());
    // Waiting instead of dropping: every frame is rendered.
    for (int i = 0; i < 5000 && decoder.rendered.load() < frames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(decoder.rendered.load(), frames);
}

TEST(DecoderInput, CorruptPacketsDecodeToNothing)
{
    AVFormatContext* format = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(format, nullptr);
    stream->time_base = AVRational{1, 1000};
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_H264;
    {
        ProbeDecoder decoder(SyncClock::Video);
        ASSERT_EQ(decoder.openAVCodecContext(stream), 0);
        std::mt19937 rng(3);
        for (int i = 0; i < 50; ++i) {
            AVPacket* packet = av_packet_alloc();
            av_new_packet(packet, 2000);
            for (int b = 0; b < 2000; ++b)
                packet->data[b] = uint8_t(rng());
            packet->pts = packet->dts = i * 40;
            EXPECT_LE(decoder.decode(packet), 1);
            av_packet_free(&packet);
        }
    }
    avformat_free_context(format);
}

TEST(SyncClock, MasterSkipsOnceToTheFollowersFirstFrame)
{
    struct Step {
        double pts;
        bool skipped;
    };
    struct Case {
        const char* what;
        double followerStart;  // < 0: no follower has shown a frame
        std::vector<Step> steps;  // frames of 0.1 s in turn
        // How long the master was heard before the follower began: 0 not
        // at all, 1 a moment, 2 longer than it would skip.
        int heard = 0;
    };
    const Case cases[] = {
        {"no follower yet", -1, {{4.0, false}, {4.1, false}}},
        {"behind: skipped until the start, then never again",
         5.0,
         {{4.5, true}, {4.8, true}, {4.95, false}, {4.0, false}}},
        {"a frame lasting past the start is kept", 5.0, {{4.95, false}}},
        {"too far behind: a discontinuity, kept", 9.0, {{4.0, false}, {8.5, false}}},
        {"already ahead", 5.0, {{6.0, false}, {4.0, false}}},
        {"a follower that begins while the master has long been heard: nothing heard is cut",
         5.0,
         {{4.5, false}, {4.8, false}},
         2},
        {"the master just began: skipped as at the start", 5.0, {{4.5, true}, {4.95, false}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncClock clock;
        if (c.heard > 0) {
            ASSERT_TRUE(clock.start(SyncClock::Audio));
        }
        const int64_t since = clock.startTime();
        while (c.heard == 2 && av_gettime() - since <= int64_t(SyncClock::kMaxCatchUp * 1000000) + 50000)
            av_usleep(10000);
        if (c.followerStart >= 0) {
            // Only a follower that begins after the master has long been
            // heard joins it (its first frame waits for the master).
            EXPECT_EQ(clock.setFollowerStart(c.followerStart), c.heard == 2);
            EXPECT_FALSE(clock.setFollowerStart(c.followerStart + 100));  // only the first counts
        }
        for (const Step& s : c.steps)
            EXPECT_EQ(clock.skipToFollower(s.pts, 0.1), s.skipped) << s.pts;
    }
}

namespace {

// Notes the master's time at which each frame is rendered.
class ClockedDecoder : public DecoderBase {
public:
    ClockedDecoder(std::shared_ptr<SyncClock> clock, int type, size_t queueLimit = kMaxQueuedFrames) : m_type(type)
    {
        setQueueLimit(queueLimit);
        m_clock = clock;
        setSyncClock(std::move(clock));
        startRenderThread();
    }
    ~ClockedDecoder() override { stopRenderThread(); }
    int syncType() override { return m_type; }
    void onDecodeFrame(DecodedFrame* frame) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shown.emplace_back(frame->pts, m_clock->masterClock());
    }
    std::vector<std::pair<double, double>> shown()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown;
    }

private:
    int m_type;
    std::shared_ptr<SyncClock> m_clock;
    std::mutex m_lock;
    std::vector<std::pair<double, double>> m_shown;  // guarded by m_lock: (pts, master clock then)
};

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST(DecoderPacing, PicturesShowWhenTheMastersClockReachesThem)
{
    // The master's clock runs with the wall clock from 10.0 s; the pictures
    // start 0.3 s ahead of it (as when the sound is buffered deeper), then
    // one comes 30 s further on (a jump the clock has not made).
    auto clock = std::make_shared<SyncClock>();
    const double t0 = steadySeconds();
    clock->setMasterClock([t0] { return 10.0 + (steadySeconds() - t0); });
    ASSERT_TRUE(clock->start(SyncClock::Audio));
    ClockedDecoder video(clock, SyncClock::Video);
    std::vector<double> times;
    for (int i = 0; i < 10; ++i)
        times.push_back(10.3 + 0.04 * i);
    times.push_back(40.7);
    for (double pts : times) {
        video.waitForRoom();
        video.pushFrame(silentFrame(pts, 1));
    }
    for (int i = 0; i < 5000 && video.shown().size() < times.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto shown = video.shown();
    ASSERT_EQ(shown.size(), times.size());
    // The first picture shows at once; every later one not before its time
    // (and not at half pace: none waits for more than the clock).
    EXPECT_LT(shown[0].second, 10.3);
    for (size_t i = 1; i + 1 < shown.size(); ++i)
        EXPECT_GE(shown[i].second, shown[i].first - 0.001) << i;
    // The jump is not waited for: it shows long before the clock gets there.
    EXPECT_LT(shown.back().second, 20.0);
}

TEST(DecoderPacing, AShortQueueWaitsForAMovingMasterInsteadOfDropping)
{
    // The pictures are 0.8 s ahead of the sound (its output buffered deep)
    // and only three may wait decoded: the decode thread waits with them as
    // long as the master's clock moves, and no picture is dropped.
    auto clock = std::make_shared<SyncClock>();
    const double t0 = steadySeconds();
    clock->setMasterClock([t0] { return 10.0 + (steadySeconds() - t0); });
    ASSERT_TRUE(clock->start(SyncClock::Audio));
    ClockedDecoder video(clock, SyncClock::Video, 3);
    const int frames = 25;
    for (int i = 0; i < frames; ++i) {
        video.waitForRoom();
        video.pushFrame(silentFrame(10.8 + 0.04 * i, 1));
    }
    for (int i = 0; i < 5000 && video.shown().size() < size_t(frames); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto shown = video.shown();
    ASSERT_EQ(shown.size(), size_t(frames));
    for (int i = 0; i < frames; ++i)
        EXPECT_NEAR(shown[size_t(i)].first, 10.8 + 0.04 * i, 1e-9) << "picture " << i << " was dropped";
}

TEST(DecoderPacing, PicturesGoOnWhenTheMastersClockStandsStill)
{
    // The sound stopped at 10.0 s (its output ran dry): pictures due after
    // it still come, at their own pace, instead of waiting for ever.
    auto clock = std::make_shared<SyncClock>();
    clock->setMasterClock([] { return 10.0; });
    ASSERT_TRUE(clock->start(SyncClock::Audio));
    ClockedDecoder video(clock, SyncClock::Video);
    const int frames = 12;
    for (int i = 0; i < frames; ++i) {
        video.waitForRoom();
        video.pushFrame(silentFrame(9.96 + 0.04 * i, 1));
    }
    for (int i = 0; i < 10000 && video.shown().size() < size_t(frames); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(video.shown().size(), size_t(frames));
}

namespace {

// A small grey picture as the video decoder renders it.
DecodedFrame* greyPicture(double pts)
{
    DecodedFrame* decoded = avplayer::makeDecodedFrame(av_frame_alloc(), pts);
    decoded->frame->format = AV_PIX_FMT_YUV420P;
    decoded->frame->width = 16;
    decoded->frame->height = 16;
    av_frame_get_buffer(decoded->frame, 0);
    for (int plane = 0; plane < 3; ++plane)
        memset(decoded->frame->data[plane], 128, size_t(decoded->frame->linesize[plane]) * (plane ? 8 : 16));
    return decoded;
}

}  // namespace

TEST(DecoderPacing, PicturesShowWhenTheirSoundIsHeardNotAFixedTimeLater)
{
    // A sound clock that runs at a twentieth of the wall clock's pace: a
    // picture rendered a few milliseconds late is many milliseconds of the
    // wall clock late, whatever the load. The clock says what is heard (the
    // output counts what it still holds), so a picture is due exactly when
    // the clock reaches it.
    const auto t0 = std::chrono::steady_clock::now();
    auto master = [t0] {
        return 4.95 + 0.05 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto clock = std::make_shared<SyncClock>();
    clock->setMasterClock(master);
    std::mutex lock;
    std::vector<double> heardAtRender;  // guarded by lock
    avplayer::H264Decoder video([&](void*, int, int) {
        std::lock_guard<std::mutex> l(lock);
        heardAtRender.push_back(master());
    });
    video.setSyncClock(clock);
    ASSERT_TRUE(clock->start(SyncClock::Audio));
    video.pushFrame(greyPicture(4.96));  // the first picture shows at once
    video.pushFrame(greyPicture(5.0));   // this one follows the sound
    for (int i = 0; i < 10000 && video.renderedFrames() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(video.renderedFrames(), 2);
    std::lock_guard<std::mutex> l(lock);
    ASSERT_EQ(heardAtRender.size(), 2u);
    EXPECT_GE(heardAtRender[1], 5.0 - 0.0006);
    EXPECT_LT(heardAtRender[1], 5.0 + 0.008);
}

TEST(DecoderPacing, PicturesLateForARunningMasterAfterAGapComeAtTheirPace)
{
    // After a stalled server, the sound went on at once (its master clock
    // runs from 20 s with the wall clock) while the pictures come back 2 s
    // behind it, 4.7 s on from the last one shown before the stall, 25 a
    // second, into a queue of three as the video decoder has. Each is
    // shown as it comes: none waits for the gap, which would let the queue
    // drop the ones behind it and make every next step as long again.
    auto clock = std::make_shared<SyncClock>();
    const double t0 = steadySeconds();
    clock->setMasterClock([t0] { return 20.0 + (steadySeconds() - t0); });
    ASSERT_TRUE(clock->start(SyncClock::Audio));
    ClockedDecoder video(clock, SyncClock::Video, avplayer::H264Decoder::kQueuedPictures);
    video.pushFrame(silentFrame(13.3, 1));  // the last before the stall: shown at once
    const int frames = 50;                   // two seconds' worth
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
        video.waitForRoom();
        video.pushFrame(silentFrame(18.0 + 0.04 * i, 1));
    }
    for (int i = 0; i < 2000 && video.shown().size() < size_t(frames + 1); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // At least 80 % of them (a busy machine may render some late enough to
    // be dropped).
    EXPECT_GE(video.shown().size(), size_t(1 + frames * 8 / 10));
}

TEST(DecoderQueue, AnEndMarkerComesAfterEveryFrameBeforeItAndIsNeverDropped)
{
    // A render thread that takes frames while the queue overflows: the
    // oldest frames go, the marker stays, and it is reached only once the
    // frames queued before it have been taken (rendered or dropped).
    auto clock = std::make_shared<SyncClock>();
    clock->setMasterType(SyncClock::Video);
    SlowRenderDecoder decoder(4);
    std::mutex lock;
    std::vector<int> seen;  // guarded by lock: frames rendered when each marker came
    decoder.setMarkerCallback([&](int marker) {
        std::lock_guard<std::mutex> l(lock);
        seen.push_back(decoder.rendered.load() * 10 + marker);
    });
    decoder.setPaused(true);  // nothing is taken while paused: the queue overflows
    decoder.setSyncClock(clock);
    for (int i = 0; i < 3; ++i)
        decoder.pushFrame(silentFrame(i * 0.04, 1));
    decoder.pushMarker(DecoderBase::kEndMarker);
    for (int i = 3; i < 10; ++i)
        decoder.pushFrame(silentFrame(i * 0.04, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(0, decoder.rendered.load()) << "rendered while paused";
    EXPECT_EQ(4u, decoder.queuedFrames());  // the marker and the three newest frames
    decoder.setPaused(false);
    for (int i = 0; i < 5000 && decoder.rendered.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(3, decoder.rendered.load());
    std::lock_guard<std::mutex> l(lock);
    // The frames before the marker were all dropped: it comes first, once.
    EXPECT_EQ(std::vector<int>{DecoderBase::kEndMarker}, seen);
}

namespace {

// A sound device that plays what it is given at the wall clock's pace,
// except while it is held (its thread got no processor on a busy machine):
// then nothing of it is heard, and it goes on from there afterwards.
class HeldDevice : public IAudioFrameCallback {
public:
    explicit HeldDevice(int rate) : m_rate(rate) {}
    void onAudioFrame(const void*, int count, int64_t) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        playWithLock();
        m_queued += double(count) / m_rate;
    }
    void clear() override {}
    std::string name() override { return "held"; }
    double pendingSeconds() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        playWithLock();
        return m_queued - m_played;
    }
    void hold(bool held)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        playWithLock();
        m_held = held;
    }

private:
    void playWithLock()
    {
        const double now = steadySeconds();
        if (!m_held && m_last > 0)
            m_played = std::min(m_queued, m_played + (now - m_last));
        m_last = now;
    }
    const int m_rate;
    std::mutex m_lock;
    double m_queued = 0, m_played = 0, m_last = 0;  // guarded by m_lock (seconds)
    bool m_held = false;                            // guarded by m_lock
};

// Notes the wall clock and the master's time at which each picture shows.
class WallClockedDecoder : public DecoderBase {
public:
    struct Shown {
        double pts, wall, master;
    };
    explicit WallClockedDecoder(std::shared_ptr<SyncClock> clock) : m_clock(clock)
    {
        setQueueLimit(avplayer::H264Decoder::kQueuedPictures);
        setSyncClock(std::move(clock));
        startRenderThread();
    }
    ~WallClockedDecoder() override { stopRenderThread(); }
    int syncType() override { return SyncClock::Video; }
    void onDecodeFrame(DecodedFrame* frame) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shown.push_back({frame->pts, steadySeconds(), m_clock->masterClock()});
    }
    std::vector<Shown> shown()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown;
    }

private:
    std::shared_ptr<SyncClock> m_clock;
    std::mutex m_lock;
    std::vector<Shown> m_shown;  // guarded by m_lock
};

}  // namespace

TEST(DecoderPacing, PicturesGoOnAndTheSoundComesBackToThemWhenItsDeviceIsHeldUp)
{
    // A live stream's sound (the master, 20 ms frames) and pictures (25 a
    // second) come at their pace; the sound device is held up for 0.9 s,
    // then plays on from where it stood. The pictures go on meanwhile, and
    // on after it: the sound drops what came too late to be heard with its
    // pictures rather than have them wait for it.
    constexpr int kRate = 44100;
    auto* device = new HeldDevice(kRate);
    avplayer::AACDecoder audio(std::make_shared<AudioRender>(kRate, 1, device));
    auto clock = std::make_shared<SyncClock>();
    clock->setLive(true);
    clock->setMasterClock([&audio] { return audio.currentClock(); });
    audio.setSyncClock(clock);
    WallClockedDecoder video(clock);
    const double t0 = steadySeconds();
    const auto begin = std::chrono::steady_clock::now();
    constexpr double kHeldFrom = 2.0, kHeldUntil = 2.9, kEnd = 6.0;
    std::atomic<bool> stop{false};
    std::thread sound([&] {
        for (int i = 0; !stop && i * 0.02 < kEnd; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(20 * i));
            audio.waitForRoom();  // what cannot wait decoded waits as packets
            audio.pushFrame(silentFrame(10.0 + 0.02 * i, kRate / 50));
        }
    });
    std::thread pictures([&] {
        for (int i = 0; !stop && i * 0.04 < kEnd; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(40 * i));
            video.waitForRoom();
            video.pushFrame(silentFrame(10.0 + 0.04 * i, 1));
        }
    });
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(int(kHeldFrom * 1000)));
    device->hold(true);
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(int(kHeldUntil * 1000)));
    device->hold(false);
    sound.join();
    pictures.join();
    while (steadySeconds() - t0 < kEnd + 0.3)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    const auto shown = video.shown();
    ASSERT_GT(shown.size(), 50u) << "the pictures did not show";
    double longest = 0, longestAt = 0;
    for (size_t i = 1; i < shown.size(); ++i)
        if (shown[i].wall - shown[i - 1].wall > longest) {
            longest = shown[i].wall - shown[i - 1].wall;
            longestAt = shown[i - 1].wall - t0;
        }
    EXPECT_LT(longest, 0.5) << "the picture froze at " << longestAt << " s";
    // A second after the device goes on, the pictures show with their sound
    // again.
    int counted = 0;
    for (const auto& s : shown)
        if (s.wall - t0 > kHeldUntil + 1.0) {
            ++counted;
            EXPECT_NEAR(s.master, s.pts, 0.15) << "the picture of " << s.pts << " s showed while "
                                                << s.master << " s of the sound was heard";
        }
    EXPECT_GT(counted, 25);
}
