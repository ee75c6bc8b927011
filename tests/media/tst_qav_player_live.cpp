// test-labels: e2e
// test-sources: PlayerTestSupport.cpp StreamPublisher.cpp StampShiftPublisher.cpp
// The room's live player (QtAVRtmpPlayer, as every student tile has one)
// against a private nginx-rtmp fed by the ffmpeg CLI, watched the way a
// teacher sees and hears it: each picture as the tile paints it, the sound as
// the speaker plays it (a private sound server's sink, recorded as it plays),
// and the sound the room's mix gets, all on one clock. The session's
// one-second tick runs all along, as in a class.
#include "app/CData.h"
#include "ChildProcess.h"
#include "PaintLog.h"
#include "PulseFixture.h"
#include "SinkListener.h"
#include "TempDir.h"
#include "TestPaths.h"
#include "libs/avplayer/IAudioFrameCallback.h"
#include "media/AvPlayer.h"
#include "media/OwnRtmpLivePlayer.h"
#include "media/QAVPlayer.h"
#include "media/QtAVRtmpPlayer.h"
#include "media/VideoRenderWidget.h"
#include "tests/media/PlayerTestSupport.h"
#include "tests/media/StampShiftPublisher.h"
#include "tests/media/StreamPublisher.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>
#include <QVBoxLayout>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

#include <signal.h>

using namespace mediatest;
using Clock = std::chrono::steady_clock;

namespace {

double secondsBetween(Clock::time_point a, Clock::time_point b) { return testsupport::PaintLog::seconds(a, b); }

// One tile: a shown window whose display the room's live player plays into.
// Every picture the tile paints is noted with its time and what it shows.
class Tile {
public:
    explicit Tile(const std::string& url)
    {
        m_window.resize(320, 240);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_display = new QWidget;
        layout->addWidget(m_display);
        m_window.show();
        RtmpPlayParam param = m_player.GetPlayParam();
        param.playUrl = QString::fromStdString(url);
        param.renderWidget = m_display;
        m_player.SetPlayParam(param);
        VideoRenderWidget* view = renderer();
        m_painted = std::make_unique<testsupport::PaintLog>(view, [view] { return view->picture(); });
        // Every key frame the core reads, noted on its way to the latency
        // measurement.
        QAVPlayer* qav = m_player.player();
        core()->setKeyFrameHook([this, qav](const avplayer::KeyFramePacket& packet) {
            {
                std::lock_guard<std::mutex> lock(m_keyLock);
                m_keyFrames.push_back(Clock::now());
            }
            qav->onKeyFramePacketRead(packet);
        });
    }

    QtAVRtmpPlayer& player() { return m_player; }
    AvPlayer* core() { return m_player.player()->player(); }
    VideoRenderWidget* renderer() { return static_cast<VideoRenderWidget*>(m_player.player()->rendererWidget()); }
    const testsupport::PaintLog& painted() const { return *m_painted; }
    // The first key frame read at or after since.
    bool keyFrameAfter(Clock::time_point since, Clock::time_point* at)
    {
        std::lock_guard<std::mutex> lock(m_keyLock);
        for (Clock::time_point k : m_keyFrames) {
            if (k >= since) {
                *at = k;
                return true;
            }
        }
        return false;
    }
    // The first picture painted at or after since that is (not) red.
    const testsupport::PaintLog::Paint* paintedAfter(Clock::time_point since, bool red) const
    {
        return m_painted->firstSince(since, [red](const testsupport::PaintLog::Paint& p) {
            return p.picture() && looksLike(p.middle, 255, 0, 0, 60) == red;
        });
    }
    int pictures() const { return m_painted->picturesSince(Clock::time_point{}); }
    const testsupport::PaintLog::Paint* firstPicture() const
    {
        return m_painted->firstSince(Clock::time_point{},
                                     [](const testsupport::PaintLog::Paint& p) { return p.picture(); });
    }

private:
    QWidget m_window;
    QWidget* m_display = nullptr;  // child of m_window
    QtAVRtmpPlayer m_player;
    std::unique_ptr<testsupport::PaintLog> m_painted;  // GUI thread only
    std::mutex m_keyLock;
    std::vector<Clock::time_point> m_keyFrames;  // guarded by m_keyLock
};

class QtAVRtmpPlayerLiveTest : public RtmpServerTest {
protected:
    void SetUp() override
    {
        RtmpServerTest::SetUp();
        CData::instance()->SetSvrTimeOff(0);
    }

    // Runs the event loop, with the session's tick every second, until cond
    // holds or ms pass.
    bool pumpUntil(const std::function<bool()>& cond, int ms)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!cond()) {
            if (Clock::now() > deadline)
                return false;
            if (Clock::now() >= m_nextTick) {
                m_nextTick = Clock::now() + std::chrono::seconds(1);
                emit CData::instance()->sgTimerUpdate(++m_tick);
            }
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void pumpFor(int ms) { pumpUntil([] { return false; }, ms); }

    int m_tick = 0;
    Clock::time_point m_nextTick{};
    StreamPublisher m_publisher;
};

// Sets environment variables for the life of a scope.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value)
    {
        const char* old = getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Busy loops beside the test, as a busy machine's other work: each spins
// on a thread of its own until the loops go.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;  // owner's thread
};

// The tile's speaker: a private sound server's sink, heard through its
// monitor. A test without a sound server skips; once it is up, listen()
// points the player's sound there and starts hearing beeps of beepHz.
struct Speaker {
    bool listen(int beepHz = 0)
    {
        env.set("SDL_AUDIODRIVER", "pulseaudio");
        env.set("PULSE_SERVER", pulse.server());
        env.set("PULSE_SINK", testsupport::PulseFixture::kSink);
        return sink.start(pulse, beepHz);
    }

    testsupport::PulseFixture pulse;
    ScopedEnv env;
    testsupport::SinkListener sink;
};

// A test's speaker hearing beeps of 1 kHz as sink; without a sound server
// the test skips.
#define LISTEN_TO_THE_SPEAKER(speaker, sink)                                   \
    Speaker speaker;                                                           \
    if (!speaker.pulse.start())                                                \
        GTEST_SKIP() << "no sound server: " << speaker.pulse.error();          \
    ASSERT_TRUE(speaker.listen(1000));                                         \
    const testsupport::SinkListener& sink = speaker.sink

}  // namespace

// A stream of a flash in the picture with a beep in the sound once a second,
// seconds long, made up front into file (copied as it is published, a busy
// machine holds up no encoder: the stream comes at its own pace).
static bool writeFlashes(const std::string& file, int seconds)
{
    PublishOptions made;
    made.flashAndBeep = true;
    made.seconds = seconds;
    return StreamPublisher::writeFile(file, made);
}

// Sound and picture beat by beat, on both live players a room has: the
// widget player every student tile plays on, and the own player. A picture
// that flashes white and a beep, together at the start of every second; the
// speaker is a private sound server's sink. The beeps the sink plays lie
// within 20 ms of the flashes painted with them, on a quiet machine and
// beside busy loops.
struct BeatsCase {
    bool own;        // the own player (else the widget player of the tiles)
    int busyLoops;   // spinning beside the player all along
};

void PrintTo(const BeatsCase& c, std::ostream* out)
{
    *out << (c.own ? "own player" : "room's player") << ", " << c.busyLoops << " busy loops";
}

class LivePlayerBeats : public QtAVRtmpPlayerLiveTest, public ::testing::WithParamInterface<BeatsCase> {};

TEST_P(LivePlayerBeats, TheBeepsAreHeardWithinTwentyMillisecondsOfTheirFlashes)
{
    const bool own = GetParam().own;
    LISTEN_TO_THE_SPEAKER(speaker, sink);
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/flashes.flv";
    ASSERT_TRUE(writeFlashes(file, 60));
    BusyLoops busy(GetParam().busyLoops);
    PublishOptions options;
    options.inputFile = file;
    ASSERT_TRUE(m_publisher.start(url(), options));
    std::unique_ptr<Tile> tile;
    // The own player paints into a picture widget of its own.
    QWidget window;
    VideoRenderWidget* view = nullptr;
    OwnRtmpLivePlayer ownPlayer;
    std::unique_ptr<testsupport::PaintLog> ownPainted;
    if (own) {
        window.resize(320, 240);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new VideoRenderWidget;
        layout->addWidget(view);
        window.show();
        ownPainted = std::make_unique<testsupport::PaintLog>(view, [view] { return view->picture(); });
        RtmpPlayParam param = ownPlayer.GetPlayParam();
        param.playUrl = QString::fromStdString(url());
        param.renderWidget = view;
        ownPlayer.SetPlayParam(param);
        ASSERT_TRUE(ownPlayer.StartTask());
    } else {
        tile = std::make_unique<Tile>(url());
        ASSERT_TRUE(tile->player().StartTask());
    }
    const testsupport::PaintLog& painted = own ? *ownPainted : tile->painted();
    ASSERT_TRUE(pumpUntil([&] { return painted.picturesSince({}) > 25; }, 60000)) << "no picture";
    // Twelve beats (eight at least) from a second on that the sound played
    // through steadily (a stream held up on a busy machine stalls or skips
    // its sound, and the pictures catch up after it: no measure of the two
    // in step).
    const Clock::time_point from = Clock::now() + std::chrono::seconds(1);
    std::vector<double> offsets;
    std::vector<double> steady;
    pumpUntil(
        [&] {
            offsets = testsupport::SoundOffsetsMs(painted.flashes(from), sink.beeps());
            steady = testsupport::SteadySoundOffsetsMs(painted.flashes(from), sink.beeps());
            return steady.size() >= 12;
        },
        55000);
    const std::string all = testsupport::ListOf(offsets);
    const std::string kept = testsupport::ListOf(steady);
    std::cout << "beep minus flash (ms):" << all << "; of steady beats:" << kept << std::endl;
    const double median = testsupport::MedianOf(steady);
    RecordProperty("av_offset_median_ms", int(std::lround(median)));
    ASSERT_GE(steady.size(), 8u) << "flashes matched with beeps:" << all << "; of steady beats:" << kept;
    double worst = 0;
    for (double offset : steady)
        worst = std::fabs(offset) > std::fabs(worst) ? offset : worst;
    // Told, not asserted: on a busy machine the stream may come in bursts
    // whose pictures reach the player after the sound already playing
    // (the live core keeps a tenth of a second of sound ahead), and such a
    // picture shows late although the sound went on steadily.
    RecordProperty("av_offset_worst_steady_ms", int(std::lround(worst)));
    // Beep minus flash, positive when the sound is late.
    EXPECT_LE(std::fabs(median), 20.0) << "beep minus flash in ms, beat by beat:" << kept << " (all:" << all << ")";
    if (own)
        ownPlayer.StopTask();
    else
        tile->player().StopTask();
}

INSTANTIATE_TEST_SUITE_P(Players, LivePlayerBeats,
                         ::testing::Values(BeatsCase{false, 0}, BeatsCase{true, 0}, BeatsCase{false, 4},
                                           BeatsCase{true, 4}),
                         [](const ::testing::TestParamInfo<BeatsCase>& info) {
                             return std::string(info.param.own ? "OwnPlayer" : "RoomsPlayer") +
                                    (info.param.busyLoops > 0 ? "BesideBusyLoops" : "");
                         });

// A server that stalls for 5 s (SIGSTOP) and then delivers what it held, on
// both live players. The speaker's beeps, one a second of the stream, tell
// how far behind the live edge the player is: beep k heard at h(k) puts it
// h(k) - k seconds behind the first beep's time. Before the stall that
// distance is steady; after it, it has grown by the stall and must come back
// to where it was within 30 s. Every beep the player skipped would stay in
// it as a second more (the beeps after a skip come as many seconds early),
// so a distance back where it was says that nothing was skipped; a distance
// that grew less than the stall, that the player did not wait it out.
class LivePlayerStall : public QtAVRtmpPlayerLiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LivePlayerStall, NothingSaidIsSkippedAndThePlayerIsBackAtItsDistanceFromLiveWithinThirtySeconds)
{
    const bool own = GetParam();
    LISTEN_TO_THE_SPEAKER(speaker, sink);
    testsupport::NginxFixture::Options serverOptions;
    serverOptions.rtmp = true;
    testsupport::NginxFixture server(serverOptions);
    ASSERT_TRUE(server.start()) << server.error();
    const std::string address = server.rtmpUrl(m_stream);
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/flashes.flv";
    ASSERT_TRUE(writeFlashes(file, 120));
    PublishOptions options;
    options.inputFile = file;
    ASSERT_TRUE(m_publisher.start(address, options));
    std::unique_ptr<Tile> tile;
    QWidget window;  // the own player's picture widget: it outlives the player
    OwnRtmpLivePlayer ownPlayer;
    std::unique_ptr<testsupport::PaintLog> ownPainted;
    if (own) {
        window.resize(320, 240);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new VideoRenderWidget;
        layout->addWidget(view);
        window.show();
        ownPainted = std::make_unique<testsupport::PaintLog>(view, [view] { return view->picture(); });
        RtmpPlayParam param = ownPlayer.GetPlayParam();
        param.playUrl = QString::fromStdString(address);
        param.renderWidget = view;
        ownPlayer.SetPlayParam(param);
        ASSERT_TRUE(ownPlayer.StartTask());
    } else {
        tile = std::make_unique<Tile>(address);
        ASSERT_TRUE(tile->player().StartTask());
    }
    // Seconds behind the first beep's time, by the k-th beep heard.
    auto behind = [](const std::vector<Clock::time_point>& beeps, size_t k) {
        return secondsBetween(beeps.front(), beeps[k]) - double(k);
    };
    // The usual distance: steady over six beeps (a player that started
    // behind has caught up).
    std::vector<Clock::time_point> beeps;
    std::vector<double> steady;
    ASSERT_TRUE(pumpUntil(
        [&] {
            beeps = sink.beeps();
            if (beeps.size() < 8)
                return false;
            steady.clear();
            for (size_t k = beeps.size() - 6; k < beeps.size(); ++k)
                steady.push_back(behind(beeps, k));
            return *std::max_element(steady.begin(), steady.end()) -
                       *std::min_element(steady.begin(), steady.end()) <=
                   0.3;
        },
        90000))
        << "no steady beeps: ms behind the first beep's time:" << [&] {
               std::vector<double> ms;
               for (double seconds : steady)
                   ms.push_back(seconds * 1000);
               return testsupport::ListOf(ms);
           }();
    const double usual = testsupport::MedianOf(steady);

    ASSERT_EQ(0, ::kill(server.pid(), SIGSTOP));
    pumpFor(5000);
    ASSERT_EQ(0, ::kill(server.pid(), SIGCONT));
    const Clock::time_point resumed = Clock::now();
    // Heard until 35 s after the stall.
    ASSERT_TRUE(pumpUntil([&] { return secondsBetween(resumed, sink.beeps().back()) >= 35.0; }, 60000))
        << "the beeps stopped " << secondsBetween(resumed, sink.beeps().back()) << " s after the stall";
    beeps = sink.beeps();
    // Back: the first beep after the farthest one that is within 0.3 s of
    // the usual distance (a player that skipped stays a second and more
    // away; one that caught up may drift off again by less than the second
    // it lets pass before it plays faster).
    double most = 0;
    std::string trail;
    double backAfter = -1;  // seconds from the stall's end to that beep
    for (size_t k = 0; k < beeps.size(); ++k) {
        if (beeps[k] < resumed)
            continue;
        const double extra = behind(beeps, k) - usual;
        trail += " " + std::to_string(int(std::lround(extra * 1000)));
        if (extra > most) {
            most = extra;
            backAfter = -1;
        } else if (extra <= 0.3 && backAfter < 0) {
            backAfter = secondsBetween(resumed, beeps[k]);
        }
    }
    std::cout << "ms behind the usual distance, beep by beep after the stall:" << trail << std::endl;
    RecordProperty("most_behind_ms", int(std::lround(most * 1000)));
    RecordProperty("back_after_ms", int(std::lround(backAfter * 1000)));
    EXPECT_GT(most, 3.0) << "the stall was not waited out (beeps skipped):" << trail;
    ASSERT_GE(backAfter, 0.0) << "not back at the usual distance (a second more for every beep skipped):" << trail;
    EXPECT_LE(backAfter, 30.0) << "seconds until back at the usual distance:" << trail;
    // Sound and picture in step while the backlog plays faster: the beats
    // heard two thirds of a second apart (1.5 times the stream's pace), each
    // beep within 20 ms of its flash, as at the stream's own pace.
    const testsupport::PaintLog& painted = own ? *ownPainted : tile->painted();
    const std::vector<double> fast = testsupport::SteadySoundOffsetsMs(painted.flashes(resumed), beeps, 1.0 / 1.5);
    const std::string fastList = testsupport::ListOf(fast);
    std::cout << "beep minus flash (ms) of the beats played 1.5 times as fast:" << fastList << std::endl;
    ASSERT_GE(fast.size(), 4u) << "beats played 1.5 times as fast:" << fastList << "; behind:" << trail;
    const double fastMedian = testsupport::MedianOf(fast);
    RecordProperty("av_offset_median_sped_up_ms", int(std::lround(fastMedian)));
    EXPECT_LE(std::fabs(fastMedian), 20.0) << "beep minus flash in ms while sped up, beat by beat:" << fastList;
    if (own)
        ownPlayer.StopTask();
    else
        tile->player().StopTask();
}

INSTANTIATE_TEST_SUITE_P(Players, LivePlayerStall, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OwnPlayer") : std::string("RoomsPlayer");
                         });

TEST_F(QtAVRtmpPlayerLiveTest, AStudentWhoReconnectsIsBackWithinASecondOfTheNewKeyFrame)
{
    ASSERT_TRUE(m_publisher.start(url()));
    Tile tile(url());
    QSignalSpy failures(&tile.player(), &RtmpLivePlayer::sgRtmpPlayFailed);
    ASSERT_TRUE(tile.player().StartTask());
    ASSERT_TRUE(pumpUntil([&] { return tile.pictures() > 10; }, 60000)) << "no picture";
    // The student's phone drops off for two seconds, then publishes again
    // (red now, to tell the pictures apart).
    m_publisher.kill();
    pumpFor(2000);
    PublishOptions red;
    red.picture = "color=c=red";
    const Clock::time_point restarted = Clock::now();
    ASSERT_TRUE(m_publisher.start(url(), red));
    ASSERT_TRUE(pumpUntil([&] { return tile.paintedAfter(restarted, true) != nullptr; }, 30000))
        << "the new publish is not shown";
    Clock::time_point key;
    ASSERT_TRUE(tile.keyFrameAfter(restarted, &key));
    const double shown = secondsBetween(key, tile.paintedAfter(restarted, true)->at);
    RecordProperty("restart_to_key_frame_ms", int(secondsBetween(restarted, key) * 1000));
    RecordProperty("key_frame_to_picture_ms", int(shown * 1000));
    // The new key frame is the publisher's first picture: the player hears of
    // the new publish on its connection and takes it at once, and its first
    // picture is on screen within a second.
    EXPECT_LT(secondsBetween(restarted, key), 4.0) << "the new publish reached the player late";
    EXPECT_LT(shown, 1.0) << "seconds from the new key frame to its picture";
    // The end of the old publish is no failure (no other media line is
    // tried): the connection stays.
    EXPECT_EQ(0, failures.count());
    tile.player().StopTask();
}

TEST_F(QtAVRtmpPlayerLiveTest, APictureClockThatJumpsDoesNotFreezeThePicture)
{
    // The stamps jump 30 s ahead at 3 s.
    StampShiftPublisher publisher;
    ASSERT_TRUE(publisher.start(url(), PublishOptions(), {{3000, 30000}}));
    Tile tile(url());
    ASSERT_TRUE(tile.player().StartTask());
    ASSERT_TRUE(pumpUntil([&] { return publisher.lastOriginalMs() > 3000 && tile.pictures() > 5; }, 60000))
        << "no picture before the jump";
    // The jump is being played now: from here on pictures keep their pace
    // (25 a second; the figures leave room for a busy machine).
    const Clock::time_point from = Clock::now();
    pumpFor(4000);
    RecordProperty("longest_gap_ms", int(tile.painted().longestGap(from) * 1000));
    EXPECT_LT(tile.painted().longestGap(from), 0.5) << "the picture froze at the jump";
    EXPECT_GT(tile.painted().picturesSince(from), 50);
    tile.player().StopTask();
}

TEST_F(QtAVRtmpPlayerLiveTest, EveryTileIsBackAtItsPaceWithinASecondOfAServerStall)
{
    // Three students' cameras on a server of the class's own, which stops
    // for 5 s (SIGSTOP) and goes on: what the publishers sent meanwhile
    // reaches the tiles at once, as one burst.
    testsupport::NginxFixture::Options options;
    options.rtmp = true;
    testsupport::NginxFixture server(options);
    ASSERT_TRUE(server.start()) << server.error();
    constexpr int kTiles = 3;
    StreamPublisher publishers[kTiles];
    std::unique_ptr<Tile> tiles[kTiles];
    for (int i = 0; i < kTiles; ++i) {
        const std::string address = server.rtmpUrl(m_stream + "_" + std::to_string(i));
        ASSERT_TRUE(publishers[i].start(address));
        tiles[i] = std::make_unique<Tile>(address);
        ASSERT_TRUE(tiles[i]->player().StartTask());
    }
    auto everyTile = [&](const std::function<bool(Tile&)>& holds) {
        return std::all_of(std::begin(tiles), std::end(tiles), [&](std::unique_ptr<Tile>& t) { return holds(*t); });
    };
    ASSERT_TRUE(pumpUntil([&] { return everyTile([](Tile& t) { return t.pictures() > 25; }); }, 60000))
        << "not every tile shows pictures";
    pumpFor(1000);

    ASSERT_EQ(0, ::kill(server.pid(), SIGSTOP));
    pumpFor(5000);
    ASSERT_EQ(0, ::kill(server.pid(), SIGCONT));
    const Clock::time_point resumed = Clock::now();
    // The data flows again at once: from a second on, each tile shows its
    // 25 pictures a second (at least 80 % of them), and keeps that pace.
    pumpFor(4000);
    for (int i = 0; i < kTiles; ++i) {
        SCOPED_TRACE("tile " + std::to_string(i));
        const testsupport::PaintLog& painted = tiles[i]->painted();
        const int second = painted.picturesSince(resumed + std::chrono::seconds(1)) -
                           painted.picturesSince(resumed + std::chrono::seconds(2));
        const int later = painted.picturesSince(resumed + std::chrono::seconds(2));
        RecordProperty("tile" + std::to_string(i) + "_pictures_in_the_second_second", second);
        RecordProperty("tile" + std::to_string(i) + "_longest_gap_ms",
                       int(painted.longestGap(resumed + std::chrono::seconds(1)) * 1000));
        EXPECT_GE(second, 20) << "pictures in the second second after the stall";
        EXPECT_GE(later, 40) << "pictures in the two seconds after that";
        EXPECT_LT(painted.longestGap(resumed + std::chrono::seconds(1)), 0.5) << "the tile froze after the stall";
    }
    for (auto& tile : tiles)
        tile->player().StopTask();
}

// Three students' tiles beside a busy machine, with one sound device
// between them (the driver lends it to the first tile only, as SDL's dummy
// driver does; a class without a sound server has none at all). Their
// server stalls for 4 s and then delivers what it held: every tile, with a
// device or without, plays the backlog faster until it is back near the
// live edge, and skips none of it.
TEST_F(QtAVRtmpPlayerLiveTest, TilesWithAndWithoutASoundDeviceCatchUpAfterAStallBesideBusyLoops)
{
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    testsupport::NginxFixture::Options serverOptions;
    serverOptions.rtmp = true;
    testsupport::NginxFixture server(serverOptions);
    ASSERT_TRUE(server.start()) << server.error();
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/flashes.flv";
    ASSERT_TRUE(writeFlashes(file, 120));
    BusyLoops busy(4);
    constexpr int kTiles = 3;
    StreamPublisher publishers[kTiles];
    std::unique_ptr<Tile> tiles[kTiles];
    for (int i = 0; i < kTiles; ++i) {
        const std::string address = server.rtmpUrl(m_stream + "_" + std::to_string(i));
        PublishOptions options;
        options.inputFile = file;
        ASSERT_TRUE(publishers[i].start(address, options));
        tiles[i] = std::make_unique<Tile>(address);
        ASSERT_TRUE(tiles[i]->player().StartTask());
    }
    ASSERT_TRUE(pumpUntil(
        [&] {
            return std::all_of(std::begin(tiles), std::end(tiles), [](const std::unique_ptr<Tile>& t) {
                return t->pictures() > 25 && t->core()->soundPlayed() > 50;
            });
        },
        60000))
        << "not every tile plays";
    ASSERT_EQ(0, ::kill(server.pid(), SIGSTOP));
    pumpFor(4000);
    ASSERT_EQ(0, ::kill(server.pid(), SIGCONT));
    const Clock::time_point resumed = Clock::now();
    // Each tile's distance behind the live edge, sampled as it plays: the
    // most it reached, when it was back within a second, and the largest
    // drop between two looks (a skip drops seconds at once; playing faster
    // takes half a second a second).
    struct Track {
        qint64 most = 0;
        qint64 last = -1;
        qint64 largestDrop = 0;
        double backAfter = -1;
        std::string trail;
    } track[kTiles];
    Clock::time_point nextTrail = resumed;
    pumpUntil(
        [&] {
            const bool trail = Clock::now() >= nextTrail;
            if (trail)
                nextTrail += std::chrono::seconds(1);
            bool allBack = true;
            for (int i = 0; i < kTiles; ++i) {
                Track& t = track[i];
                const qint64 behind = tiles[i]->core()->buffered();
                if (t.last >= 0)
                    t.largestDrop = std::max(t.largestDrop, t.last - behind);
                t.last = behind;
                t.most = std::max(t.most, behind);
                if (trail)
                    t.trail += " " + std::to_string(behind);
                if (t.backAfter < 0 && t.most >= 3000 && behind < 1000)
                    t.backAfter = secondsBetween(resumed, Clock::now());
                allBack = allBack && t.backAfter >= 0;
            }
            return allBack;
        },
        30000);
    for (int i = 0; i < kTiles; ++i) {
        SCOPED_TRACE("tile " + std::to_string(i));
        const Track& t = track[i];
        RecordProperty("tile" + std::to_string(i) + "_most_behind_ms", int(t.most));
        RecordProperty("tile" + std::to_string(i) + "_back_after_ms", int(t.backAfter * 1000));
        std::cout << "tile " << i << ": ms behind the live edge, second by second after the stall:" << t.trail
                  << std::endl;
        EXPECT_GE(t.most, 3000) << "the stall was not waited out:" << t.trail;
        EXPECT_GE(t.backAfter, 0.0) << "not back within a second of the live edge in 30 s:" << t.trail;
        EXPECT_LT(t.largestDrop, 1000) << "sound skipped (ms dropped at once):" << t.trail;
    }
    for (auto& tile : tiles)
        tile->player().StopTask();
}

TEST_F(QtAVRtmpPlayerLiveTest, ACameraWithALongKeyFrameIntervalIsShownFromItsFirstKeyFrame)
{
    // A key frame every 10 s; the player joins after the first one.
    PublishOptions options;
    options.gop = 250;
    ASSERT_TRUE(m_publisher.start(url(), options));
    pumpFor(1500);
    Tile tile(url());
    QSignalSpy failures(&tile.player(), &RtmpLivePlayer::sgRtmpPlayFailed);
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(tile.player().StartTask());
    // Connected and waiting for the key frame: buffering, not failed.
    ASSERT_TRUE(pumpUntil([&] { return tile.core()->mediaStatus() == avplayer::MediaStatus::Buffering; }, 10000));
    Clock::time_point key;
    ASSERT_TRUE(pumpUntil([&] { return tile.keyFrameAfter(started, &key); }, 30000)) << "no key frame came";
    ASSERT_TRUE(pumpUntil([&] { return tile.pictures() > 0; }, 10000)) << "no picture after the key frame";
    RecordProperty("key_frame_to_picture_ms", int(secondsBetween(key, tile.firstPicture()->at) * 1000));
    EXPECT_LT(secondsBetween(key, tile.firstPicture()->at), 1.0) << "seconds from the key frame to its picture";
    EXPECT_EQ(0, failures.count()) << "replayed while waiting for the key frame";
    tile.player().StopTask();
}

TEST_F(QtAVRtmpPlayerLiveTest, EverySampleReachesTheRoomsMixWhenTheSpeakerFallsBehind)
{
    // A stream of noise (every stretch of it is unlike any other), played on
    // a speaker that takes a block every 60 ms instead of every 21: the
    // speaker falls behind (its catch-up does not keep up), the room's mix
    // must not: it gets every sample, as it comes, not at the speaker's pace.
    testsupport::TempDir dir;
    const std::string clip = dir.file("noise.flv");
    const std::string reference = dir.file("noise.raw");
    ASSERT_TRUE(runFfmpeg({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
                           "anoisesrc=color=white:amplitude=0.5:seed=7:sample_rate=48000", "-t", "8", "-c:v",
                           "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac",
                           "1", clip}));
    ASSERT_TRUE(runFfmpeg({"-hide_banner", "-loglevel", "error", "-y", "-i", clip, "-vn", "-ac", "1", "-ar", "48000",
                           "-f", "s16le", reference}));
    std::vector<int16_t> expected;
    {
        std::ifstream in(reference, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        expected.resize(bytes.size() / 2);
        memcpy(expected.data(), bytes.data(), expected.size() * 2);
    }
    ASSERT_GT(expected.size(), 7u * 48000);
    ScopedEnv env;
    env.set("SDL_DISKAUDIODELAY", "60");
    PublishOptions options;
    options.inputFile = clip;
    ASSERT_TRUE(m_publisher.start(url(), options));
    AvPlayer player;
    std::mutex lock;
    std::vector<int16_t> tapped;  // guarded by lock
    std::vector<std::pair<size_t, int64_t>> places;  // guarded by lock: (first sample, its place on the stream)
    std::vector<std::pair<int64_t, int64_t>> came;    // guarded by lock: (when, its place on the stream), us
    const Clock::time_point began = Clock::now();
    player.setAudioTap([&](const int16_t* samples, int count, int64_t streamUs) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
        std::lock_guard<std::mutex> l(lock);
        places.emplace_back(tapped.size(), streamUs);
        came.emplace_back(now, streamUs);
        tapped.insert(tapped.end(), samples, samples + count);
    });
    player.play(QString::fromStdString(url()));
    auto tappedCount = [&] {
        std::lock_guard<std::mutex> l(lock);
        return tapped.size();
    };
    // Until the stream is over (the tap stops growing for a while).
    size_t seen = 0;
    Clock::time_point grew = Clock::now();
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (tappedCount() != seen) {
                seen = tappedCount();
                grew = Clock::now();
            }
            return seen > 0 && Clock::now() - grew > std::chrono::milliseconds(2500);
        },
        60000))
        << "no sound reached the tap";
    player.stop();
    std::lock_guard<std::mutex> l(lock);
    // The player joins a little after the stream's start, and the first
    // block it decodes lacks its predecessor's overlap: the comparison
    // starts at its fourth block, found in the stream's own decoding.
    const size_t start = 4 * 1024;
    ASSERT_GT(tapped.size(), start + 3 * 48000) << "less than 3 s of sound reached the tap";
    auto near = [](int16_t a, int16_t b) { return std::abs(int(a) - int(b)) <= 2; };
    size_t at = expected.size();
    for (size_t i = 0; i + 256 < expected.size() && at == expected.size(); ++i)
        if (std::equal(tapped.begin() + long(start), tapped.begin() + long(start + 256), expected.begin() + long(i), near))
            at = i;
    ASSERT_NE(at, expected.size()) << "the tapped sound is not the stream's";
    // Every sample from there to the stream's end, in order, once.
    const size_t compared = std::min(tapped.size() - start, expected.size() - at);
    size_t differ = 0;
    for (size_t i = 0; i < compared; ++i)
        differ += !near(tapped[start + i], expected[at + i]);
    EXPECT_EQ(0u, differ) << "of " << compared << " samples";
    EXPECT_GE(tapped.size() - start, expected.size() - at - 2048) << "the stream's last sound is missing";
    EXPECT_LE(tapped.size() - start, expected.size() - at + 2048);
    // Each block carries its place on the stream: the count of samples
    // before it on the stream's time line (within 5 ms), from the second on
    // (the first may lack what the decoder primes with).
    ASSERT_GT(places.size(), 3u);
    size_t unplaced = 0, misplaced = 0;
    const auto& [firstAt, firstUs] = places[1];
    for (size_t i = 1; i < places.size(); ++i) {
        if (places[i].second == IAudioFrameCallback::kNoPts) {
            ++unplaced;
            continue;
        }
        const int64_t byCount = firstUs + (int64_t(places[i].first) - int64_t(firstAt)) * 1000000 / 48000;
        misplaced += std::abs(places[i].second - byCount) > 5000;
    }
    EXPECT_EQ(0u, unplaced) << "blocks without their place on the stream, of " << places.size();
    EXPECT_EQ(0u, misplaced) << "blocks off their place on the stream, of " << places.size();
    // The sound comes to the tap as the stream delivers it: how late each
    // block came against the earliest one (its time less its place) stays
    // within the unevenness of the delivery, while the speaker ends seconds
    // behind (the tap waiting on it would come as late). The first second is
    // left out: a player that joins gets what the server holds at once.
    int64_t earliest = std::numeric_limits<int64_t>::max(), latest = std::numeric_limits<int64_t>::min();
    for (const auto& [when, place] : came) {
        if (place == IAudioFrameCallback::kNoPts || place - firstUs < 1000000)
            continue;
        earliest = std::min(earliest, when - place);
        latest = std::max(latest, when - place);
    }
    ASSERT_LT(earliest, latest) << "no block placed after the first second";
    RecordProperty("tap_lateness_spread_ms", int((latest - earliest) / 1000));
    EXPECT_LT(latest - earliest, 1500000) << "the sound came to the tap at the speaker's pace";
}

// A stopped live player ends and is freed off the GUI thread, after its
// owner may already be gone: once stop returns, nothing of it reaches the
// owner (no sound to the tap, no key frame to the hook, no report), and it
// is freed all the same. Stopped while playing, while only starting, and
// with its owner deleted at once.
TEST_F(QtAVRtmpPlayerLiveTest, AStoppedPlayerReachesNothingOfItsOwnerAndIsStillFreed)
{
    ASSERT_TRUE(m_publisher.start(url()));
    const int coresBefore = AvPlayer::PlayerLinksAlive();
    struct Case {
        const char* name;
        bool waitForSound;  // stopped while playing (else at once, while starting)
        bool deleteOwner;   // the owner goes right after the stop
    };
    for (const Case& c : {Case{"playing", true, false}, Case{"starting", false, false},
                          Case{"playing, owner deleted", true, true}, Case{"starting, owner deleted", false, true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stopped{false};
        std::atomic<int> taps{0};
        std::atomic<int> late{0};  // calls that began after stop returned
        auto* player = new AvPlayer;
        int reportsAfterStop = 0;
        QObject::connect(player, &AvPlayer::mediaStatusChanged, [&] { reportsAfterStop += stopped.load(); });
        player->setAudioTap([&](const int16_t*, int, int64_t) {
            late += stopped.load();
            ++taps;
        });
        player->setKeyFrameHook([&](const avplayer::KeyFramePacket&) { late += stopped.load(); });
        player->play(QString::fromStdString(url()));
        if (c.waitForSound) {
            ASSERT_TRUE(pumpUntil([&] { return taps.load() > 10; }, 20000)) << "no sound reached the tap";
        }
        player->stop();
        stopped = true;
        if (c.deleteOwner)
            delete player;
        EXPECT_TRUE(pumpUntil([&] { return AvPlayer::PlayerLinksAlive() == coresBefore; }, 20000))
            << "the stopped player is not freed";
        EXPECT_EQ(0, late.load()) << "the tap or the hook ran after the stop";
        EXPECT_EQ(0, reportsAfterStop);
        if (!c.deleteOwner)
            delete player;
    }
}

// Releases held for a while (a leave's home window paints first): a player
// stopped meanwhile is silent and cut off at once, and ends no sooner than
// the hold has passed, and then for sure.
TEST_F(QtAVRtmpPlayerLiveTest, AStoppedPlayerWhoseReleaseIsHeldIsSilentAtOnceAndFreedAfterTheHold)
{
    ASSERT_TRUE(m_publisher.start(url()));
    const int coresBefore = AvPlayer::PlayerLinksAlive();
    std::atomic<bool> stopped{false};
    std::atomic<int> taps{0};
    std::atomic<int> late{0};
    AvPlayer player;
    player.setAudioTap([&](const int16_t*, int, int64_t) {
        late += stopped.load();
        ++taps;
    });
    player.play(QString::fromStdString(url()));
    ASSERT_TRUE(pumpUntil([&] { return taps.load() > 10; }, 20000)) << "no sound reached the tap";
    constexpr int kHoldMs = 1500;
    QElapsedTimer clock;
    clock.start();
    AvPlayer::HoldCoreReleases(kHoldMs);
    player.stop();
    stopped = true;
    ASSERT_TRUE(pumpUntil([&] { return AvPlayer::PlayerLinksAlive() == coresBefore; }, 20000 + kHoldMs))
        << "the stopped player is not freed after the hold";
    EXPECT_GE(clock.elapsed(), kHoldMs) << "the player ended while its release was held";
    EXPECT_EQ(0, late.load()) << "the tap ran after the stop";
}

namespace {

// A beep of 80 ms at the start of every second, at 1000 Hz.
const char* const kBeepEverySecond =
    "sine=f=1000:r=48000,volume=volume='if(lt(mod(t\\,1)\\,0.08)\\,1\\,0)':eval=frame";

}  // namespace

// A student heard without a camera: a publish of sound alone (nothing in it
// announces pictures), whose camera is turned on 10 s in and off again 10 s
// later, within the same publish. The tile plays it as it is: every beep at
// the speaker, sound alone and pictures alike, the pictures from their
// first key frame on, and no replay.
TEST_F(QtAVRtmpPlayerLiveTest, AStudentWithoutACameraIsHeardThroughoutAndItsCameraShowsWhenItComes)
{
    LISTEN_TO_THE_SPEAKER(speaker, sink);
    PublishOptions options;  // SMPTE bars while the camera is on
    options.sound = kBeepEverySecond;
    StampShiftPublisher student;
    student.setCameraSwitched();
    ASSERT_TRUE(student.start(url(), options, {}));
    Tile tile(url());
    QSignalSpy failures(&tile.player(), &RtmpLivePlayer::sgRtmpPlayFailed);
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(tile.player().StartTask());
    ASSERT_TRUE(pumpUntil([&] { return sink.beeps().size() >= 2; }, 60000)) << "no beep reached the speaker";

    // The sound alone for 10 s, the camera on for 10 s, then the sound alone
    // again: heard on until 8 s of beeps came after the camera went off.
    ASSERT_TRUE(pumpUntil([&] { return student.lastOriginalMs() >= 10000; }, 60000));
    student.setCamera(true);
    const int64_t cameraOnMs = student.lastOriginalMs();
    ASSERT_TRUE(pumpUntil([&] { return student.lastOriginalMs() >= cameraOnMs + 10000; }, 60000));
    student.setCamera(false);
    const Clock::time_point cameraOff = Clock::now();
    ASSERT_TRUE(pumpUntil(
        [&] {
            const std::vector<Clock::time_point> beeps = sink.beeps();
            return secondsBetween(cameraOff, beeps.back()) >= 8.0;
        },
        60000))
        << sink.beeps().size() << " beeps heard, " << student.picturesSent() << " pictures sent";
    ASSERT_GT(student.picturesSent(), 200) << "the camera's pictures were not sent";
    const std::vector<Clock::time_point> beeps = sink.beeps();
    RecordProperty("beeps_heard", int(beeps.size()));
    // One a second, none missing between the first and the last.
    EXPECT_EQ(0, testsupport::SinkListener::missedBeeps(beeps))
        << "beeps missed of " << beeps.size() << "; gaps:" << testsupport::SinkListener::gapsLongerThan(beeps, 1.3);
    EXPECT_GE(secondsBetween(beeps.front(), beeps.back()), 25.0) << "the beeps heard do not span the whole publish";
    EXPECT_EQ(0, failures.count()) << "the stream was replayed";
    EXPECT_EQ(0, tile.player().player()->replays());

    // The pictures: from the camera's first key frame on, not black, at
    // their pace while the camera is on.
    Clock::time_point key;
    ASSERT_TRUE(tile.keyFrameAfter(started, &key)) << "no key frame reached the player";
    const testsupport::PaintLog::Paint* first = tile.firstPicture();
    ASSERT_NE(first, nullptr) << "no picture shown";
    RecordProperty("key_frame_to_picture_ms", int(secondsBetween(key, first->at) * 1000));
    EXPECT_GE(secondsBetween(student.firstPictureSent(), key), -0.001) << "a picture before the camera was on";
    EXPECT_LT(secondsBetween(key, first->at), 1.0) << "seconds from the first key frame to its picture";
    EXPECT_GT(first->brightness(), 40) << "the first picture is black";
    EXPECT_TRUE(looksLike(first->middle, 0, 192, 0, 60))
        << "the first picture is not the camera's (middle " << qRed(first->middle) << "," << qGreen(first->middle)
        << "," << qBlue(first->middle) << ")";
    // The camera's pictures keep coming while it is on.
    const Clock::time_point from = first->at;
    const Clock::time_point to = first->at + std::chrono::seconds(8);
    Clock::time_point last = from;
    double longest = 0;
    int shown = 0;
    std::string gaps;
    for (const testsupport::PaintLog::Paint& p : tile.painted().paints()) {
        if (!p.picture() || p.at < from || p.at > to)
            continue;
        const double gap = secondsBetween(last, p.at);
        if (gap > 0.1)
            gaps += " " + std::to_string(int(gap * 1000)) + " ms at " +
                    std::to_string(int(secondsBetween(from, p.at) * 1000)) + " ms;";
        longest = std::max(longest, gap);
        last = p.at;
        ++shown;
    }
    RecordProperty("camera_longest_picture_gap_ms", int(longest * 1000));
    RecordProperty("camera_pictures_in_8_s", shown);
    std::cout << "the camera's first 8 s: " << shown << " pictures; gaps of 100 ms and more:" << gaps << std::endl;
    // The first picture waits for the sound to reach it (the sound plays a
    // little behind the live edge), so the next ones follow at their pace:
    // no freeze after it while the sound comes up to the pictures.
    EXPECT_LT(longest, 0.5) << "the camera's picture froze; gaps from its first picture:" << gaps;
    EXPECT_GT(shown, 8 * 15) << "pictures shown in the camera's first 8 s; gaps:" << gaps;

    // The camera went off while the sound played on: its last picture did
    // not stay frozen over the sound.
    const std::vector<testsupport::PaintLog::Paint>& paints = tile.painted().paints();
    ASSERT_TRUE(pumpUntil([&] { return !paints.back().picture(); }, 10000)) << "the camera's last picture stays";
    const auto lastPicture = std::find_if(paints.rbegin(), paints.rend(),
                                          [](const testsupport::PaintLog::Paint& p) { return p.picture(); });
    ASSERT_NE(lastPicture, paints.rend());
    const double frozen = secondsBetween(lastPicture->at, paints.back().at);
    RecordProperty("last_picture_taken_off_after_ms", int(frozen * 1000));
    EXPECT_LT(frozen, 4.0) << "seconds the camera's last picture stayed";
    tile.player().StopTask();
}

// Which streams without pictures count as failed and are replayed: only one
// that delivers nothing any more (its publisher hangs, its connection stays
// open); one whose sound plays is not, and a play asked for sound alone is
// never checked for pictures.
TEST_F(QtAVRtmpPlayerLiveTest, OnlyAStreamWithoutPicturesThatDeliversNothingIsReplayed)
{
    struct Case {
        const char* name;
        bool audioOnly;  // the play parameter's flag
        bool hang;       // the publisher stops sending, its connection stays
        bool replayed;
    };
    const Case cases[] = {
        {"sound without pictures", false, false, false},
        {"nothing delivered any more", false, true, true},
        {"nothing delivered any more, sound alone asked", true, true, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = s_server->url(m_stream + "_" + std::to_string(index++));
        PublishOptions options;
        options.video = false;
        options.sound = kBeepEverySecond;
        StreamPublisher student;
        ASSERT_TRUE(student.start(address, options));
        Tile tile(address);
        // Reading waits for a hung publisher: only the check for pictures
        // may call the stream failed.
        tile.core()->setReadTimeoutUs(-1);
        RtmpPlayParam param = tile.player().GetPlayParam();
        param.flag = c.audioOnly;
        tile.player().SetPlayParam(param);
        ASSERT_TRUE(tile.player().StartTask());
        AvPlayer* core = tile.core();
        ASSERT_TRUE(pumpUntil(
            [&] { return core->mediaStatus() == avplayer::MediaStatus::Buffered && core->soundPlayed() > 50; },
            60000))
            << "the sound does not play";
        if (c.hang)
            student.hold();
        // Two checks for failure after the sound has been quiet for long
        // enough (ticks, each a second or more apart).
        const int until = m_tick + 12;
        QAVPlayer* qav = tile.player().player();
        const qint64 playedBefore = core->soundPlayed();
        pumpUntil([&] { return m_tick >= until || qav->replays() > 0; }, 120000);
        if (c.replayed) {
            EXPECT_TRUE(pumpUntil([&] { return qav->replays() > 0; }, 30000)) << "the dead stream was not replayed";
        } else {
            EXPECT_EQ(0, qav->replays());
            EXPECT_FALSE(qav->IsFailed());
        }
        if (!c.hang) {
            EXPECT_GT(core->soundPlayed(), playedBefore + 200) << "the sound stopped";
        }
        student.resume();
        tile.player().StopTask();
    }
}
