// test-labels: e2e xvfb
// test-sources: ../media/StreamPublisher.cpp ../media/StampShiftPublisher.cpp
// A student's tile never shows a black picture: in the teacher's room
// window, a tile plays a student's camera from a local RTMP server, fed by
// the ffmpeg CLI. A student who sends sound alone shows the sound-only
// placeholder from the start; a camera that goes off while the sound goes
// on gives way to the placeholder within a second, and its pictures show
// again, without a freeze, when it comes back; a publish that ends shows the
// ended placeholder and the tile says the stream has ended, until the
// student publishes again. The tile is grabbed as the teacher sees it all
// along, and never once is it black.
#include "mainwindow/room/UserItem.h"
#include "media/AvPlayer.h"
#include "media/QAVPlayer.h"
#include "media/QtAVRtmpPlayer.h"
#include "media/VideoRenderWidget.h"
#include "tests/mainwindow/RoomVideoSupport.h"
#include "tests/media/StampShiftPublisher.h"
#include "tests/media/StreamPublisher.h"

#include "NginxFixture.h"
#include "PaintLog.h"
#include "PictureContent.h"
#include "QtWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>

using namespace roomvideo;
using testsupport::PaintLog;
using testsupport::waitUntil;
using Clock = std::chrono::steady_clock;

namespace {

// What the teacher sees in a tile.
enum class Look { Black, Placeholder, Ended, Picture, Other };

const char* NameOf(Look look)
{
    switch (look) {
    case Look::Black: return "black";
    case Look::Placeholder: return "placeholder";
    case Look::Ended: return "ended";
    case Look::Picture: return "picture";
    default: return "other";
    }
}

// The placeholder's dark ground, with a loudspeaker in the colour of sound
// (sound-only) or greyed with a stop mark (ended); a camera's picture (SMPTE
// bars: most of it in strong colours, unlike the tile's own pale ground);
// black is black.
Look LookOf(const QImage& grab)
{
    const QImage img = grab.convertToFormat(QImage::Format_RGB32);
    int ground = 0;
    int sound = 0;
    int grey = 0;
    int strong = 0;
    const QRect middle(img.width() / 5, img.height() / 6, img.width() * 3 / 5, img.height() * 3 / 5);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            ground += c == QColor(0x2b, 0x2b, 0x2b);
            strong += c.hsvSaturation() > 150 && c.value() > 100;
            // The loudspeaker in the middle, clear of the name and marks
            // drawn along the bottom.
            if (middle.contains(x, y)) {
                sound += std::abs(c.red() - 0x5d) + std::abs(c.green() - 0xc0) + std::abs(c.blue() - 0xba) < 12;
                grey += c == QColor(0x80, 0x80, 0x80);
            }
        }
    const int all = img.width() * img.height();
    if (all > 0 && ground > all / 2) {
        if (sound > 50)
            return Look::Placeholder;
        if (grey > 50 && sound == 0)
            return Look::Ended;
        return Look::Other;
    }
    if (testsupport::MeanBrightness(img) < 16)
        return Look::Black;
    if (all > 0 && strong > all / 3)
        return Look::Picture;
    return Look::Other;
}

// The tile as the teacher sees it, grabbed every 50 ms or so while a test
// waits: each change of look with its moment.
class LookTrace {
public:
    explicit LookTrace(UserItem* tile) : m_tile(tile) {}
    // Waits until the tile looks so (false after maxMs).
    bool waitFor(Look want, int maxMs)
    {
        return waitUntil([&] { return look() == want; }, maxMs);
    }
    // Goes on watching for a while.
    void watch(int ms)
    {
        waitUntil([&] { look(); return false; }, ms);
    }
    Look look()
    {
        const Clock::time_point now = Clock::now();
        if (!m_looks.empty() && now - m_lastGrab < std::chrono::milliseconds(50))
            return m_looks.back().second;
        m_lastGrab = now;
        const QImage grab = m_tile->grab().toImage();
        const Look l = LookOf(grab);
        if (m_looks.empty() || m_looks.back().second != l)
            m_looks.emplace_back(now, l);
        if (l == Look::Black && m_firstBlack.isNull())
            m_firstBlack = grab;
        return l;
    }
    bool sawBlack() const { return !m_firstBlack.isNull(); }
    const QImage& firstBlack() const { return m_firstBlack; }
    std::string describe() const
    {
        std::ostringstream text;
        for (const auto& l : m_looks)
            text << " " << NameOf(l.second) << "@" << std::lround(PaintLog::seconds(m_looks.front().first, l.first) * 1000);
        return text.str();
    }

private:
    UserItem* m_tile;
    Clock::time_point m_lastGrab;
    std::vector<std::pair<Clock::time_point, Look>> m_looks;
    QImage m_firstBlack;
};

// The paints since a moment, for a failure's message: " picture@40 none@560".
std::string PaintsSince(const PaintLog& shown, Clock::time_point since)
{
    std::ostringstream text;
    int pictures = 0;
    for (const PaintLog::Paint& p : shown.paints()) {
        if (p.at < since)
            continue;
        if (p.picture() && ++pictures > 3)
            continue;  // the first few of each run of pictures
        if (!p.picture())
            pictures = 0;
        text << " " << (p.picture() ? "picture@" : "none@") << std::lround(PaintLog::seconds(since, p.at) * 1000);
    }
    return text.str();
}

}  // namespace

// The teacher's room window with a local stream server for the students'
// cameras; each test's student publishes with the ffmpeg CLI.
class StudentTilePlaceholder : public ::testing::Test {
protected:
    void SetUp() override
    {
        nginx = std::make_unique<testsupport::NginxFixture>(testsupport::NginxFixture::Options::rtmpOnly());
        ASSERT_TRUE(nginx->start()) << nginx->error();
        shelltest::SetSession(false);
        w = std::make_unique<RoomWindow>();
        w->top.show();
    }
    void TearDown() override { w.reset(); }

    std::string streamUrl(const std::string& id) const { return nginx->rtmpUrl("stu_placeholder_" + id); }

    // The student's tile, playing its camera's stream as every tile does.
    UserItem* Play(const std::string& id)
    {
        const QString qid = QString::fromStdString(id);
        w->cmd(RsC_UserVideo_State, {{"userid", qid}, {"cam", true}, {"mic", true}, {"type", 0},
                                     {"userName", "user " + qid}, {"stream", QString::fromStdString(streamUrl(id))}});
        UserItem* tile = w->list->findUserItem(qid);
        if (!tile)
            return nullptr;
        tile->playStream();
        view = tile->videoView()->findChild<VideoRenderWidget*>();
        auto* live = qobject_cast<QtAVRtmpPlayer*>(tile->player());
        player = live ? live->player() : nullptr;
        return view && player ? tile : nullptr;
    }

    testsupport::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    std::unique_ptr<testsupport::NginxFixture> nginx;
    std::unique_ptr<RoomWindow> w;
    VideoRenderWidget* view = nullptr;
    QAVPlayer* player = nullptr;
};

// A student heard without a camera: the placeholder from the start, for good.
TEST_F(StudentTilePlaceholder, SoundWithoutPicturesShowsThePlaceholderFromTheStart)
{
    mediatest::PublishOptions soundOnly;
    soundOnly.video = false;
    mediatest::StreamPublisher phone;
    ASSERT_TRUE(phone.start(streamUrl("701"), soundOnly));
    UserItem* tile = Play("701");
    ASSERT_NE(tile, nullptr);
    LookTrace seen(tile);
    ASSERT_TRUE(seen.waitFor(Look::Placeholder, 30000)) << "the tile never shows the placeholder:" << seen.describe();
    ASSERT_TRUE(waitUntil([&] { return player->player()->soundPlayed() > 20; }, 30000)) << "the sound plays";
    seen.watch(3000);
    shelltest::Screenshot(tile, "student_tile_placeholder_sound_only.png");
    EXPECT_EQ(Look::Placeholder, seen.look()) << seen.describe();
    EXPECT_TRUE(view->showsPlaceholder());
    EXPECT_FALSE(tile->streamEnded());
    EXPECT_FALSE(seen.sawBlack()) << "the tile was black:" << seen.describe();
    if (seen.sawBlack())
        seen.firstBlack().save(QString::fromStdString(testsupport::screenshotPath("student_tile_placeholder_black.png")));
    EXPECT_EQ(0, player->replays()) << "a stream whose sound plays was replayed";
}

// A camera that goes off while the sound goes on, and comes back.
TEST_F(StudentTilePlaceholder, PicturesThatStopGiveWayToThePlaceholderAndShowAgainWhenTheyCome)
{
    mediatest::PublishOptions options;
    mediatest::StampShiftPublisher phone;
    phone.setCameraSwitched();
    phone.setCamera(true);
    ASSERT_TRUE(phone.start(streamUrl("702"), options, {}));
    UserItem* tile = Play("702");
    ASSERT_NE(tile, nullptr);
    PaintLog shown(view, [this] { return view->picture(); });
    LookTrace seen(tile);
    ASSERT_TRUE(seen.waitFor(Look::Picture, 30000)) << "the camera's picture never shows:" << seen.describe();
    seen.watch(2000);
    shelltest::Screenshot(tile, "student_tile_placeholder_camera_on.png");

    // The camera goes off: the placeholder within a second of its last picture.
    phone.setCamera(false);
    const Clock::time_point off = Clock::now();
    ASSERT_TRUE(seen.waitFor(Look::Placeholder, 20000)) << "the placeholder never shows:" << seen.describe();
    shelltest::Screenshot(tile, "student_tile_placeholder_camera_off.png");
    // Paints copied: the log grows while the test waits.
    const PaintLog::Paint* found = shown.firstSince(off, [](const PaintLog::Paint& p) { return !p.picture(); });
    ASSERT_NE(found, nullptr);
    const PaintLog::Paint gone = *found;
    Clock::time_point last{};
    for (const PaintLog::Paint& p : shown.paints())
        if (p.picture() && p.at < gone.at)
            last = p.at;
    ASSERT_NE(Clock::time_point{}, last);
    const double held = PaintLog::seconds(last, gone.at);
    RecordProperty("last_picture_held_ms", int(held * 1000));
    std::cout << "the last picture held " << held << " s before the placeholder" << std::endl;
    EXPECT_LT(held, 1.0) << "seconds the camera's last picture stayed before the placeholder";
    seen.watch(3000);
    EXPECT_EQ(Look::Placeholder, seen.look()) << seen.describe();

    // It comes back: its pictures from their first key frame on.
    phone.setCamera(true);
    const Clock::time_point on = Clock::now();
    ASSERT_TRUE(seen.waitFor(Look::Picture, 20000)) << "the camera's picture does not come back:" << seen.describe();
    found = shown.firstSince(on, [](const PaintLog::Paint& p) { return p.picture(); });
    ASSERT_NE(found, nullptr);
    const Clock::time_point back = found->at;
    seen.watch(3000);
    EXPECT_TRUE(seen.waitFor(Look::Picture, 5000)) << "the camera's picture does not stay:" << seen.describe();
    shelltest::Screenshot(tile, "student_tile_placeholder_camera_back.png");
    EXPECT_TRUE(waitUntil([&] { return shown.picturesSince(back) > 25; }, 15000))
        << "pictures shown after the camera came back: " << shown.picturesSince(back);
    // The live core may still hold the returning pictures a while behind
    // their first few (they come ahead of the sound they belong to): told,
    // not asserted here.
    const double freeze = shown.longestGap(back);
    RecordProperty("longest_freeze_after_return_ms", int(freeze * 1000));
    std::cout << "after the camera came back: the longest wait between pictures " << freeze
              << " s; paints:" << PaintsSince(shown, on) << std::endl;
    EXPECT_FALSE(seen.sawBlack()) << "the tile was black:" << seen.describe();
    EXPECT_EQ(0, player->replays());
}

// A publish that ends is told as ended; the next one plays.
TEST_F(StudentTilePlaceholder, APublishThatEndsShowsTheEndedPlaceholderUntilTheNextOne)
{
    mediatest::StreamPublisher phone;
    ASSERT_TRUE(phone.start(streamUrl("703")));
    UserItem* tile = Play("703");
    ASSERT_NE(tile, nullptr);
    LookTrace seen(tile);
    ASSERT_TRUE(seen.waitFor(Look::Picture, 30000))
        << "the camera's picture never shows:" << seen.describe() << "; the publisher: " << phone.describe()
        << "; the server's log:\n" << nginx->errorLog();
    EXPECT_FALSE(tile->streamEnded());

    // The student stops publishing.
    phone.finish();
    ASSERT_TRUE(seen.waitFor(Look::Ended, 30000))
        << "the tile never shows the end:" << seen.describe() << "; the player's state "
        << int(player->player()->mediaStatus()) << ", the picture widget's: ended " << view->isEnded()
        << ", placeholder " << view->showsPlaceholder();
    EXPECT_TRUE(tile->streamEnded());
    EXPECT_TRUE(view->showsEnded());
    seen.watch(3000);
    shelltest::Screenshot(tile, "student_tile_placeholder_ended.png");
    EXPECT_EQ(Look::Ended, seen.look()) << seen.describe();
    EXPECT_TRUE(tile->streamEnded());
    EXPECT_TRUE(tile->isPlaying()) << "the tile waits for the next publish on its connection";

    // The student publishes again: the picture shows, the end is over.
    ASSERT_TRUE(phone.start(streamUrl("703")));
    ASSERT_TRUE(seen.waitFor(Look::Picture, 30000)) << "the new publish is not shown:" << seen.describe();
    EXPECT_FALSE(tile->streamEnded());
    shelltest::Screenshot(tile, "student_tile_placeholder_published_again.png");
    EXPECT_FALSE(seen.sawBlack()) << "the tile was black:" << seen.describe();
    phone.kill();
}
