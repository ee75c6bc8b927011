// test-labels: e2e
// test-sources: PlayerTestSupport.cpp StreamPublisher.cpp StampShiftPublisher.cpp
// The own live-stream player against a private nginx-rtmp fed by the ffmpeg CLI.
#include "libs/avplayer/CorePool.h"
#include "media/OwnRtmpLivePlayer.h"
#include "tests/media/PlayerTestSupport.h"
#include "libs/avplayer/RtmpPlayer.h"
#include "tests/media/StreamPublisher.h"
#include "tests/media/StampShiftPublisher.h"
#include "ChildProcess.h"
#include "TestPaths.h"
#include "media/VideoRenderWidget.h"

#include <QSignalSpy>

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

using namespace mediatest;

namespace {

// What a player reported through its callbacks.
struct Reports {
    std::mutex lock;
    std::vector<std::pair<bool, int>> opened;   // guarded by lock
    std::vector<std::pair<bool, int>> stopped;  // guarded by lock
    std::vector<int> readErrors;                // guarded by lock

    std::function<void(bool, int)> onOpened()
    {
        return [this](bool ok, int code) {
            std::lock_guard<std::mutex> l(lock);
            opened.emplace_back(ok, code);
        };
    }
    std::function<void(bool, int)> onStopped()
    {
        return [this](bool ok, int code) {
            std::lock_guard<std::mutex> l(lock);
            stopped.emplace_back(ok, code);
        };
    }
    std::function<void(int)> onReadError()
    {
        return [this](int error) {
            std::lock_guard<std::mutex> l(lock);
            readErrors.push_back(error);
        };
    }
    size_t openedCount()
    {
        std::lock_guard<std::mutex> l(lock);
        return opened.size();
    }
    size_t stoppedCount()
    {
        std::lock_guard<std::mutex> l(lock);
        return stopped.size();
    }
    size_t readErrorCount()
    {
        std::lock_guard<std::mutex> l(lock);
        return readErrors.size();
    }
};

class RtmpPlayerTest : public RtmpServerTest {
protected:
    // Starts live on address, its pictures shown in widget.
    static void startLive(OwnRtmpLivePlayer& live, QWidget* widget, const std::string& address)
    {
        RtmpPlayParam param = live.GetPlayParam();
        param.playUrl = QString::fromStdString(address);
        param.renderWidget = widget;
        live.SetPlayParam(param);
        ASSERT_TRUE(live.StartTask());
    }

    // The publisher starts in its own time, late on a busy machine: a player
    // meant to play from the start is started once the server has the
    // stream (a minute at most), so that its opening time-out is not spent
    // waiting for a publisher that has not begun.
    bool waitUntilPublished() const
    {
        const std::string probe = "ffprobe -v error -rw_timeout 5000000 -show_entries stream=codec_type -of csv=p=0 '" +
                                  url() + "' 2>/dev/null";
        return testsupport::waitFor([&] { return !testsupport::commandOutput(probe).empty(); });
    }

    // Starts a player with every callback wired to the sink and reports.
    std::shared_ptr<IRtmpPlayer> startPlayer(const std::string& address)
    {
        auto player = createRtmpPlayer();
        player->setVideoFrameCallback(m_frames.callback());
        player->setReadErrorCallback(m_reports.onReadError());
        player->play(address, m_reports.onOpened());
        return player;
    }

    FrameSink m_frames;
    Reports m_reports;
    StreamPublisher m_publisher;
};

avplayer::RtmpPlayer* asOwn(const std::shared_ptr<IRtmpPlayer>& p) { return dynamic_cast<avplayer::RtmpPlayer*>(p.get()); }

}  // namespace

TEST_F(RtmpPlayerTest, PlaysPictureAndSoundThenStopsCleanly)
{
    ASSERT_TRUE(m_publisher.start(url()));
    ASSERT_TRUE(waitUntilPublished()) << "the publisher never reached the server";
    auto player = startPlayer(url());
    ASSERT_TRUE(waitFor([&] { return m_frames.count() >= 10; }, 60000)) << "no pictures";
    {
        std::lock_guard<std::mutex> l(m_reports.lock);
        ASSERT_EQ(m_reports.opened.size(), 1u);
        EXPECT_EQ(m_reports.opened[0], std::make_pair(true, 0));
    }
    EXPECT_EQ(asOwn(player)->masterType(), 0);
    EXPECT_TRUE(waitFor([&] { return asOwn(player)->audioFramesRendered() > 10; }, 5000));

    const QImage picture = m_frames.last();
    ASSERT_EQ(picture.size(), QSize(320, 240));
    EXPECT_TRUE(looksLike(barColour(picture, 0), 191, 191, 191)) << std::hex << barColour(picture, 0);
    EXPECT_TRUE(looksLike(barColour(picture, 1), 191, 191, 0)) << std::hex << barColour(picture, 1);
    EXPECT_TRUE(looksLike(barColour(picture, 2), 0, 191, 191)) << std::hex << barColour(picture, 2);
    EXPECT_TRUE(looksLike(barColour(picture, 6), 0, 0, 191)) << std::hex << barColour(picture, 6);

    player->stop(m_reports.onStopped());
    ASSERT_TRUE(waitFor([&] { return m_reports.stoppedCount() == 1; }, 5000));
    {
        std::lock_guard<std::mutex> l(m_reports.lock);
        EXPECT_EQ(m_reports.stopped[0], std::make_pair(true, 0));
        EXPECT_TRUE(m_reports.readErrors.empty());
    }
    const int after = m_frames.count();
    player.reset();
    avplayer::corePool()->waitForDone();
    EXPECT_EQ(m_frames.count(), after);
    EXPECT_EQ(m_reports.openedCount(), 1u);
}

TEST_F(RtmpPlayerTest, OpeningFailuresReportOnceWithMinusOne)
{
    // An empty address, a closed port, and a stream nobody publishes (the
    // interrupt time-out ends the wait for its first packets).
    const std::string closedPort = "rtmp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/live/x";
    for (const std::string& address : {std::string(), closedPort, url()}) {
        SCOPED_TRACE(address);
        Reports reports;
        auto player = createRtmpPlayer();
        asOwn(player)->setInterruptTimeout(1500000);
        player->play(address, reports.onOpened());
        ASSERT_TRUE(waitFor([&] { return reports.openedCount() == 1; }, 8000));
        std::lock_guard<std::mutex> l(reports.lock);
        EXPECT_EQ(reports.opened[0], std::make_pair(false, -1));
    }
}

TEST_F(RtmpPlayerTest, HealthyStreamOutlivesTheInterruptTimeout)
{
    ASSERT_TRUE(m_publisher.start(url()));
    ASSERT_TRUE(waitUntilPublished()) << "the publisher never reached the server";
    auto player = startPlayer(url());
    ASSERT_TRUE(waitFor([&] { return m_frames.count() > 0; }, 60000));
    // Every read renews the mark: three time-out periods later the stream
    // still plays.
    asOwn(player)->setInterruptTimeout(1000000);
    const int first = m_frames.count();
    waitFor([] { return false; }, 3000);
    EXPECT_EQ(m_reports.readErrorCount(), 0u);
    EXPECT_TRUE(waitFor([&] { return m_frames.count() > first + 40; }, 30000)) << m_frames.count() - first;
    EXPECT_EQ(m_reports.readErrorCount(), 0u);
}

TEST_F(RtmpPlayerTest, ReleaseRightAfterPlayOrStopNeverBlocksOrCrashes)
{
    ASSERT_TRUE(m_publisher.start(url()));
    // Dropped while the input is still opening.
    {
        Reports reports;
        auto player = createRtmpPlayer();
        player->play(url(), reports.onOpened());
        player.reset();
        ASSERT_TRUE(waitFor([] { return avplayer::corePool()->activeThreadCount() == 0; }, 5000));
    }
    // stop() and the release racing: the stop thread ends before the player.
    for (int i = 0; i < 3; ++i) {
        Reports reports;
        auto player = createRtmpPlayer();
        player->play(url(), reports.onOpened());
        player->stop(reports.onStopped());
        player.reset();
        ASSERT_TRUE(waitFor([] { return avplayer::corePool()->activeThreadCount() == 0; }, 5000));
        EXPECT_LE(reports.stoppedCount(), 1u);
    }
    // A stop while a read waits for a stream that never comes: the blocked
    // read is abandoned at once, and close is idempotent.
    {
        Reports reports;
        auto player = createRtmpPlayer();
        asOwn(player)->setInterruptTimeout(-1);
        player->play(s_server->url("nobody"), reports.onOpened());
        waitFor([] { return false; }, 300);
        const auto start = std::chrono::steady_clock::now();
        player->stop(reports.onStopped());
        ASSERT_TRUE(waitFor([&] { return reports.stoppedCount() == 1; }, 3000));
        asOwn(player)->close();
        player.reset();
        avplayer::corePool()->waitForDone();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(reports.openedCount(), 0u);
        std::lock_guard<std::mutex> l(reports.lock);
        EXPECT_EQ(reports.stopped[0], std::make_pair(true, 0));
    }
}

TEST_F(RtmpPlayerTest, VideoOnlyStreamRunsOnTheVideoClock)
{
    PublishOptions options;
    options.audio = false;
    ASSERT_TRUE(m_publisher.start(url(), options));
    ASSERT_TRUE(waitUntilPublished()) << "the publisher never reached the server";
    auto player = startPlayer(url());
    ASSERT_TRUE(waitFor([&] { return m_frames.count() > 0; }, 60000));
    const int first = m_frames.count();
    // Pictures keep coming on the video clock (about 25 a second; the wait
    // is generous for a busy or instrumented build).
    EXPECT_TRUE(waitFor([&] { return m_frames.count() > first + 10; }, 30000)) << m_frames.count() - first;
    EXPECT_EQ(asOwn(player)->masterType(), 1);
    EXPECT_FALSE(asOwn(player)->hasAudio());
    EXPECT_EQ(asOwn(player)->audioFramesRendered(), 0);
    std::lock_guard<std::mutex> l(m_reports.lock);
    EXPECT_EQ(m_reports.opened, (std::vector<std::pair<bool, int>>{{true, 0}}));
}

TEST_F(RtmpPlayerTest, AudioOnlyStreamPlaysSound)
{
    PublishOptions options;
    options.video = false;
    options.audioChannels = 2;
    ASSERT_TRUE(m_publisher.start(url(), options));
    ASSERT_TRUE(waitUntilPublished()) << "the publisher never reached the server";
    auto player = startPlayer(url());
    ASSERT_TRUE(waitFor([&] { return asOwn(player)->audioFramesRendered() > 40; }, 60000));
    EXPECT_EQ(m_frames.count(), 0);
    EXPECT_FALSE(asOwn(player)->hasVideo());
    EXPECT_EQ(asOwn(player)->masterType(), 0);
    player.reset();
    avplayer::corePool()->waitForDone();
    // SDL's disk driver wrote what was played: the tone, not silence.
    std::ifstream in(s_server->audioFile(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44100u);  // at least half a second of 16-bit mono
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
    int loud = 0;
    for (size_t i = 0; i < bytes.size() / 2; ++i)
        loud += std::abs(samples[i]) > 1000;
    EXPECT_GT(loud, 2000);
}

TEST_F(RtmpPlayerTest, PictureSizeChangeMidStreamIsReportedAtItsRealSize)
{
    // Two encodings of different sizes, back to back in one H.264 stream.
    testsupport::TempDir dir;
    const std::string small = dir.file("a.h264"), large = dir.file("b.h264"), both = dir.file("ab.h264");
    for (auto [file, size] : {std::make_pair(small, "320x240"), std::make_pair(large, "480x360")})
        ASSERT_TRUE(runFfmpeg({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               std::string("smptebars=size=") + size + ":rate=25", "-t", "1.2", "-c:v", "libx264",
                               "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-bsf:v",
                               "h264_mp4toannexb", "-f", "h264", file}));
    {
        std::ofstream out(both, std::ios::binary);
        for (const std::string& f : {small, large, small, large}) {
            std::ifstream in(f, std::ios::binary);
            out << in.rdbuf();
        }
    }
    PublishOptions options;
    options.inputFile = both;
    options.inputFormat = "h264";
    ASSERT_TRUE(m_publisher.start(url(), options));
    auto player = startPlayer(url());
    ASSERT_TRUE(waitFor([&] { return m_frames.sizes().size() >= 2; }, 60000));
    const auto sizes = m_frames.sizes();
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_NE(sizes[i], sizes[i - 1]);
    EXPECT_TRUE(std::find(sizes.begin(), sizes.end(), std::make_pair(480, 360)) != sizes.end());
    ASSERT_TRUE(waitFor([&] { return m_frames.last().size() == QSize(480, 360); }, 5000));
    const QImage picture = m_frames.last();
    EXPECT_TRUE(looksLike(barColour(picture, 1), 191, 191, 0)) << std::hex << barColour(picture, 1);
    EXPECT_TRUE(looksLike(barColour(picture, 6), 0, 0, 191)) << std::hex << barColour(picture, 6);
}

TEST_F(RtmpPlayerTest, LivePlayerRecoversWhenAStalledStreamFlowsAgain)
{
    ASSERT_TRUE(m_publisher.start(url()));
    VideoRenderWidget widget;
    widget.resize(320, 240);
    widget.show();
    OwnRtmpLivePlayer live;
    live.setStallTimeout(2000000);
    QSignalSpy failures(&live, &RtmpLivePlayer::sgRtmpPlayFailed);
    QSignalSpy ended(&live, &OwnRtmpLivePlayer::sgPlayEnded);
    startLive(live, &widget, url());
    ASSERT_TRUE(waitFor([&] { return live.picturesShown() > 5; }, 60000));
    EXPECT_TRUE(looksLike(barColour(widget.picture(), 2), 0, 191, 191));

    // The publisher stalls (its connection stays): the break is reported
    // and replayed until the stream flows again.
    const int early = failures.count();  // a slow first open may already have counted
    m_publisher.hold();
    ASSERT_TRUE(waitFor([&] { return failures.count() > early + 1; }, 20000)) << "replayed while it stalls";
    m_publisher.resume();
    const int before = live.picturesShown();
    ASSERT_TRUE(waitFor([&] { return live.picturesShown() > before + 5; }, 20000))
        << "no pictures after the stall; the publisher: " << m_publisher.describe()
        << "; the server's log:\n" << s_server->log();
    for (int i = 0; i < failures.count(); ++i)
        EXPECT_EQ(failures.at(i).at(0).toInt(), i + 1);  // counted in order
    EXPECT_EQ(live.failTimes(), failures.count());
    EXPECT_TRUE(live.IsPlaying());
    EXPECT_EQ(0, ended.count()) << "a stall is not the end of the stream";

    live.StopTask();
    const int reported = failures.count();
    m_publisher.kill();
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(failures.count(), reported);  // a stopped player reports nothing
    EXPECT_EQ(0, ended.count());
    EXPECT_FALSE(live.IsPlaying());
}

TEST_F(RtmpPlayerTest, AStreamTheServerEndsIsReportedAtOnceAndItsNextPublishPlays)
{
    // How the server tells its players, and how the publisher goes.
    struct Case {
        const char* what;
        bool statusNotices;      // stop and unpublish statuses besides the stream-EOF signal
        const char* appConf;     // more of the rtmp application's configuration
        bool killed;             // else the publisher ends its stream itself
        bool connectionStays;    // the server keeps its players on the stream
    };
    const Case cases[] = {
        {"the stream-EOF signal only (nginx's default); the publisher dies", false, "", true, true},
        {"the stop and unpublish statuses too; the publisher ends its stream", true, "", false, true},
        {"the server drops its players with the stream; the publisher dies", false, "idle_streams off;", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::NginxFixture::Options options;
        options.rtmp = true;
        options.rtmpStatusNotices = c.statusNotices;
        options.extraRtmpAppConf = c.appConf;
        testsupport::NginxFixture server(options);
        ASSERT_TRUE(server.start()) << server.error();
        const std::string address = server.rtmpUrl(m_stream);
        StreamPublisher publisher;
        ASSERT_TRUE(publisher.start(address));
        VideoRenderWidget widget;
        widget.resize(320, 240);
        widget.show();
        OwnRtmpLivePlayer live;
        // A stall time-out shorter than the outage: waiting for the next
        // publish, and for its first tags once the server announced it, is
        // no stall.
        live.setStallTimeout(1500000);
        QSignalSpy failures(&live, &RtmpLivePlayer::sgRtmpPlayFailed);
        QSignalSpy ended(&live, &OwnRtmpLivePlayer::sgPlayEnded);
        startLive(live, &widget, address);
        ASSERT_TRUE(waitFor([&] { return live.picturesShown() > 5; }, 15000));
        const int early = failures.count();  // a slow first open may already have counted

        // The end comes with the last tag or right after it, before a
        // stalled read would give up.
        const auto gone = std::chrono::steady_clock::now();
        if (c.killed)
            publisher.kill();
        else
            publisher.finish();
        ASSERT_TRUE(waitFor([&] { return ended.count() > 0; }, 3000))
            << "the end is not reported; failures: " << failures.count() - early;
        EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(3));
        EXPECT_TRUE(waitFor([&] { return widget.picture().isNull(); }, 1000)) << "the last picture stays frozen";
        EXPECT_FALSE(widget.isPlaying());
        EXPECT_TRUE(live.IsPlaying()) << "the player waits for the next publish";
        widget.grab().save(QString::fromStdString(testsupport::screenshotPath("own_player_stream_ended.png")));

        // Published again: it plays without being started again.
        const int shown = live.picturesShown();
        ASSERT_TRUE(publisher.start(address));
        ASSERT_TRUE(waitFor([&] { return live.picturesShown() > shown + 5; }, 15000))
            << "the next publish does not play; the server's log:\n" << server.errorLog();
        EXPECT_TRUE(waitFor([&] { return !widget.picture().isNull(); }, 1000));
        EXPECT_TRUE(looksLike(barColour(widget.picture(), 2), 0, 191, 191));
        EXPECT_EQ(1, ended.count());
        if (c.connectionStays) {
            EXPECT_EQ(early, failures.count()) << "an end is not a failure";
        }
        widget.grab().save(QString::fromStdString(testsupport::screenshotPath("own_player_published_again.png")));
        live.StopTask();
    }
}

TEST_F(RtmpPlayerTest, PicturesKeepTheirRateAcrossATimeStampJump)
{
    mediatest::PublishOptions options;
    options.timeJumpAt = 1;  // arrives while the player starts
    options.timeJump = 30;
    ASSERT_TRUE(m_publisher.start(url(), options));
    VideoRenderWidget widget;
    widget.resize(320, 240);
    OwnRtmpLivePlayer live;
    startLive(live, &widget, url());
    ASSERT_TRUE(waitFor([&] { return live.picturesShown() > 5; }, 60000));
    // Past the jump pictures keep coming: three seconds' worth at half the
    // stream's 25 a second arrive long before the 30 s a player stuck on
    // the jump would wait (the deadline leaves room for a busy machine).
    waitFor([] { return false; }, 3000);
    const int before = live.picturesShown();
    EXPECT_TRUE(waitFor([&] { return live.picturesShown() - before > 3 * 12; }, 10000))
        << "pictures collapse after the jump: " << live.picturesShown() - before;
    live.StopTask();
}

TEST_F(RtmpPlayerTest, PicturesAndSoundKeepGoingAfterStampsJumpForwardAndBack)
{
    // The stamps jump 30 s ahead at 4 s, then 33 s back at 10 s (to 7 s).
    StampShiftPublisher publisher;
    ASSERT_TRUE(publisher.start(url(), PublishOptions(), {{4000, 30000}, {10000, -3000}}));
    auto player = startPlayer(url());
    ASSERT_TRUE(waitFor([&] { return m_frames.count() > 5; }, 60000)) << "no picture";
    for (const int64_t jumpMs : {4000, 10000}) {
        // From a second after the jump (as sent), three seconds' worth of
        // the stream's 25 pictures and about 47 sound frames a second (at
        // half the rate) come well before the 30 s a player stuck on the
        // jump would wait; the deadline leaves room for a busy machine.
        ASSERT_TRUE(waitFor([&] { return publisher.lastOriginalMs() > jumpMs + 1000; }, 30000));
        const int pictures = m_frames.count();
        const int64_t sound = asOwn(player)->audioFramesRendered();
        EXPECT_TRUE(waitFor(
            [&] {
                return m_frames.count() - pictures > 3 * 12 &&
                       asOwn(player)->audioFramesRendered() - sound > 3 * 20;
            },
            10000))
            << "after the jump at " << jumpMs << " ms: " << m_frames.count() - pictures << " pictures, "
            << asOwn(player)->audioFramesRendered() - sound << " sound frames";
    }
    EXPECT_EQ(m_reports.readErrorCount(), 0u);
}

TEST_F(RtmpPlayerTest, PicturesThatStartAfterTheSoundArePlayedToo)
{
    // The player decides on the streams after 1 s; the pictures come later.
    PublishOptions options;
    options.videoDelay = 2.5;
    ASSERT_TRUE(m_publisher.start(url(), options));
    auto player = startPlayer(url());
    ASSERT_TRUE(waitFor([&] { return m_frames.count() >= 10; }, 60000));
    EXPECT_TRUE(asOwn(player)->hasAudio());
    EXPECT_TRUE(asOwn(player)->hasVideo());
    EXPECT_GT(asOwn(player)->audioFramesRendered(), 0);
    EXPECT_TRUE(looksLike(barColour(m_frames.last(), 1), 191, 191, 0));
}

namespace {

// When each picture came, in order, with whether it was mostly red or showed
// the bars, and when the player reported the stream's end and a new publish.
class Timeline {
public:
    struct Event {
        std::chrono::steady_clock::time_point at;
        char what;  // 'p' picture, 'E' end reported, 'R' a new publish reported
        bool red;
        bool bars;
    };
    std::function<void(void*, int, int)> pictures()
    {
        return [this](void* pixels, int width, int height) {
            const QImage image(static_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_ARGB32);
            add({std::chrono::steady_clock::now(), 'p', looksLike(image.pixel(width / 2, height / 2), 255, 0, 0, 60),
                 looksLike(barColour(image, 2), 0, 191, 191)});
        };
    }
    std::function<void(bool)> ends()
    {
        return [this](bool ended) { add({std::chrono::steady_clock::now(), ended ? 'E' : 'R', false, false}); };
    }
    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_events;
    }
    int count(char what) const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return int(std::count_if(m_events.begin(), m_events.end(), [what](const Event& e) { return e.what == what; }));
    }
    // The longest time without a picture from the first picture to now.
    double longestGapSeconds() const
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> l(m_lock);
        double longest = 0;
        std::chrono::steady_clock::time_point last{};
        for (const Event& e : m_events) {
            if (e.what != 'p')
                continue;
            if (last != std::chrono::steady_clock::time_point{})
                longest = std::max(longest, std::chrono::duration<double>(e.at - last).count());
            last = e.at;
        }
        if (last != std::chrono::steady_clock::time_point{})
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        return longest;
    }

private:
    void add(const Event& e)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_events.push_back(e);
    }
    mutable std::mutex m_lock;
    std::vector<Event> m_events;  // guarded by m_lock
};

// Waits, when it goes, until the pool threads have released every player:
// declared after what a player's callbacks use, it keeps that alive until
// the player's threads have ended.
struct PoolDrained {
    PoolDrained() = default;
    ~PoolDrained() { avplayer::corePool()->waitForDone(); }
};

}  // namespace

TEST_F(RtmpPlayerTest, ALargeMetadataTagMidStreamKeepsThePicturesComing)
{
    // The server passes the publisher's own metadata on, 48 KB of it every
    // 3 s: the demuxer reads such a tag whole and steps back to its start.
    testsupport::NginxFixture::Options options;
    options.rtmp = true;
    options.extraRtmpAppConf = "meta copy;";
    testsupport::NginxFixture server(options);
    ASSERT_TRUE(server.start()) << server.error();
    StampShiftPublisher publisher;
    publisher.setMetadata(3000, 48000);
    ASSERT_TRUE(publisher.start(server.rtmpUrl(m_stream), PublishOptions(), {}));
    Timeline timeline;
    const PoolDrained drained;  // the player, released on a pool thread, goes before the timeline
    auto player = createRtmpPlayer();
    player->setVideoFrameCallback(timeline.pictures());
    player->setReadErrorCallback(m_reports.onReadError());
    player->play(server.rtmpUrl(m_stream), m_reports.onOpened());
    ASSERT_TRUE(waitFor([&] { return timeline.count('p') > 5; }, 60000)) << "no picture";
    const int64_t sent = publisher.metadataSent();
    // Three more of them pass while the pictures keep their pace.
    ASSERT_TRUE(waitFor([&] { return publisher.metadataSent() >= sent + 3; }, 30000));
    waitFor([] { return false; }, 1000);
    EXPECT_LT(timeline.longestGapSeconds(), 2.0) << "the picture froze at a metadata tag";
    EXPECT_EQ(m_reports.readErrorCount(), 0u) << "reading broke off at a metadata tag";
    player.reset();
}

TEST_F(RtmpPlayerTest, PicturesComeBackWholeAfterAStretchOfSoundAlone)
{
    // Sound all along; pictures from 1 s to 3 s, then (after 6 s of sound
    // alone) from 9 s to the end at 20 s.
    testsupport::TempDir dir;
    const std::string clip = dir.file("stretch.flv");
    ASSERT_TRUE(runFfmpeg({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "smptebars=size=320x240:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=1000:sample_rate=48000", "-vf",
                           "select='between(t\\,1\\,3)+gte(t\\,9)'", "-vsync", "vfr", "-t", "20", "-c:v",
                           "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac",
                           "1", "-max_interleave_delta", "100000", clip}));
    PublishOptions options;
    options.inputFile = clip;
    ASSERT_TRUE(m_publisher.start(url(), options));
    VideoRenderWidget widget;
    widget.resize(320, 240);
    widget.show();
    OwnRtmpLivePlayer live;
    startLive(live, &widget, url());
    ASSERT_TRUE(waitFor([&] { return live.picturesShown() > 10; }, 60000)) << "no picture";
    // The first stretch of pictures ends (none for 2 s); the next one
    // begins after the sound alone.
    int seen = 0;
    auto changed = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(
        [&] {
            if (live.picturesShown() != seen) {
                seen = live.picturesShown();
                changed = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - changed > std::chrono::seconds(2);
        },
        30000));
    const int first = live.picturesShown();
    ASSERT_TRUE(waitFor([&] { return live.picturesShown() > first; }, 30000)) << "no pictures after the sound alone";
    const int resumed = live.picturesShown();
    const auto resumedAt = std::chrono::steady_clock::now();
    // Its pictures: 25 a second, not one. A busy machine may hold some back
    // for a while; 36 of them well within the 11 s stretch is plenty.
    EXPECT_TRUE(waitFor([&] { return live.picturesShown() - resumed > 35; }, 6000))
        << "pictures in the 6 s after the sound alone: " << live.picturesShown() - resumed;
    RecordProperty("ms_to_36_pictures_after_the_sound_alone",
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - resumedAt)
                           .count()));
    live.StopTask();
}

TEST_F(RtmpPlayerTest, NothingOfAnEndedStreamShowsAfterItsEndAndTheNextPublishShowsFromItsStart)
{
    // The bars, then (the publisher dies, another comes) red.
    ASSERT_TRUE(m_publisher.start(url()));
    Timeline timeline;
    const PoolDrained drained;  // the player, released on a pool thread, goes before the timeline
    auto player = createRtmpPlayer();
    player->setVideoFrameCallback(timeline.pictures());
    asOwn(player)->setStreamEndCallback(timeline.ends());
    player->play(url(), m_reports.onOpened());
    ASSERT_TRUE(waitFor([&] { return timeline.count('p') > 25; }, 60000)) << "no picture";
    m_publisher.kill();
    ASSERT_TRUE(waitFor([&] { return timeline.count('E') == 1; }, 5000)) << "the end is not reported";
    PublishOptions red;
    red.picture = "color=c=red";
    ASSERT_TRUE(m_publisher.start(url(), red));
    ASSERT_TRUE(waitFor([&] { return timeline.count('R') == 1 && timeline.count('p') > 0 && timeline.events().back().red; },
                        20000))
        << "the next publish does not show";
    bool ended = false;
    int barsAfterEnd = 0;
    int redBeforeEnd = 0;
    for (const Timeline::Event& e : timeline.events()) {
        if (e.what == 'E')
            ended = true;
        else if (e.what == 'p' && ended && !e.red)
            ++barsAfterEnd;
        else if (e.what == 'p' && !ended && e.red)
            ++redBeforeEnd;
    }
    EXPECT_EQ(0, barsAfterEnd) << "pictures of the ended stream came after its end";
    EXPECT_EQ(0, redBeforeEnd);
    EXPECT_EQ(m_reports.readErrorCount(), 0u);
}

TEST_F(RtmpPlayerTest, WhatCameBeforeTheEndIsShownBeforeTheEndIsReported)
{
    // A stream of 3 s of bars and 10 red pictures to close, then its end.
    testsupport::TempDir dir;
    const std::string clip = dir.file("clip.flv");
    ASSERT_TRUE(runFfmpeg({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "smptebars=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                           "color=c=red:size=320x240:rate=25:duration=0.4", "-f", "lavfi", "-i",
                           "sine=frequency=1000:sample_rate=48000:duration=3.4", "-filter_complex",
                           "[0:v][1:v]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-map", "2:a", "-c:v", "libx264",
                           "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "1",
                           clip}));
    PublishOptions options;
    options.inputFile = clip;
    Timeline timeline;
    const PoolDrained drained;  // the player, released on a pool thread, goes before the timeline
    auto player = createRtmpPlayer();
    player->setVideoFrameCallback(timeline.pictures());
    asOwn(player)->setStreamEndCallback(timeline.ends());
    ASSERT_TRUE(m_publisher.start(url(), options));
    player->play(url(), m_reports.onOpened());
    ASSERT_TRUE(waitFor([&] { return timeline.count('E') == 1; }, 60000)) << "the end is not reported";
    waitFor([] { return false; }, 500);
    int redBefore = 0;
    int redAfter = 0;
    bool ended = false;
    for (const Timeline::Event& e : timeline.events()) {
        ended = ended || e.what == 'E';
        if (e.what == 'p' && e.red)
            ++(ended ? redAfter : redBefore);
    }
    EXPECT_GE(redBefore, 9) << "the stream's last pictures were not shown before its end";
    EXPECT_EQ(0, redAfter);
}
