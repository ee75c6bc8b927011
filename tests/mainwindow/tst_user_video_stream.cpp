// test-labels: e2e xvfb
// test-sources: ../media/StreamPublisher.cpp
// A simulated student publishes its camera to a real RTMP server; the room's
// user video list makes its tile and the tile plays the picture (it moves),
// shows the no-camera picture when the camera goes off, and goes when the
// student leaves. The teacher switches the camera from the tile's tool bar
// and gives stars: the room answers and the tile follows the answer.
// Leaving with four students' tiles playing, and replaying a stream that has
// failed, never holds the window up while the players end.
#include "app/CData.h"
#include "mainwindow/room/UserItem.h"
#include "mainwindow/room/VideoFloatCtrl.h"
#include "app/IMediaEngine.h"
#include "media/AvPlayer.h"
#include "media/QAVPlayer.h"
#include "media/QtAVRtmpPlayer.h"
#include "media/VideoRenderWidget.h"
#include "tests/libs/clientlib/ClientLibProbe.h"
#include "tests/mainwindow/RoomVideoSupport.h"
#include "tests/media/StreamPublisher.h"

#include "GuiStall.h"
#include "NginxFixture.h"
#include "QtWait.h"
#include "widgets/AniToast.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <iostream>
#include <memory>

using namespace roomvideo;

namespace {

// What the room delivered to the program, on the GUI thread.
struct Delivered {
    QList<QPair<int, QVariantMap>> items;
    QVariantMap wait(int code, std::function<bool(const QVariantMap&)> pred = nullptr)
    {
        QVariantMap found;
        testsupport::waitUntil(
            [&] {
                for (const auto& it : items)
                    if (it.first == code && (!pred || pred(it.second))) {
                        found = it.second;
                        return true;
                    }
                return false;
            },
            15000);
        return found;
    }
};

// The test school with four students (603 and 604 besides its own two).
std::string FourStudentSchool()
{
    QJsonObject school = QJsonDocument::fromJson(QByteArray::fromStdString(cltest::testSchoolJson())).object();
    QJsonArray students = school.value("students").toArray();
    for (const char* id : {"603", "604"})
        students.append(QJsonObject{{"userId", id}, {"userName", QString("user ") + id}, {"webId", QString("w") + id},
                                    {"joinAfterMs", -1}});
    school.insert("students", students);
    return QJsonDocument(school).toJson().toStdString();
}

// A window that stands still longer than this at a leave or a replay is
// felt by the teacher.
constexpr double kLongestStallMs = 50.0;
// A replay of a failed stream starts a new player and waits for nothing.
constexpr double kReplayCallMs = 20.0;

}  // namespace

// The test school's teacher in today's small class, with a local stream
// server for the students' cameras.
class UserVideoStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        nginx = std::make_unique<testsupport::NginxFixture>(testsupport::NginxFixture::Options::rtmpOnly());
        ASSERT_TRUE(nginx->start()) << nginx->error();

        shelltest::SetSession(false);
        w = std::make_unique<RoomWindow>();  // the room's libraries, from the test school
        lib = Lib();
        IMediaEngine::selectEngine(kMediaEngineClientLib);  // a small class's engine, as on entry
        ASSERT_NE(lib, nullptr);
        ClientLibTestControl::SetStudentStreamBase(lib, QString::fromStdString(nginx->rtmpUrl("")));
        QObject::connect(Room::instance(), &Room::sgClientLibCmd, &receiver,
                         [this](int code, QVariant v) { got.items << qMakePair(code, v.toMap()); });

        // The teacher signs in and enters today's lesson.
        lib->Login("13800000001", "pw-right", "86");
        ASSERT_EQ(got.wait(RsC_Http_Login).value("code").toInt(), 0);
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        lib->GetDayRooms(today, today, "1", today);
        for (const QVariant& v : got.wait(RsC_Http_DayRooms).value("ltRooms").toList())
            if (v.toMap().value("room_name").toString() == QString::fromUtf8("今日数学"))
                roomId = v.toMap().value("room_id").toString();
        ASSERT_FALSE(roomId.isEmpty());
        lib->EnterRoomRequest("81", roomId, "1", "2");
        lib->LoginRoom(QVariant(got.wait(RsC_Http_EnterRoom).value("ltParame").toStringList()));
        ASSERT_EQ(got.wait(RsC_Room_LoginResult).value("code").toInt(), 0);
        w->top.show();
    }
    void TearDown() override
    {
        if (lib)
            lib->LeaveRoom();
        w.reset();
    }

    // A student joins; its tile plays the camera's picture.
    UserItem* JoinAndPlay(const QString& id)
    {
        if (!ClientLibTestControl::StudentJoin(lib, id))
            return nullptr;
        UserItem* tile = nullptr;
        if (!testsupport::waitUntil([&] { return (tile = w->list->findUserItem(id)) != nullptr; }, 15000))
            return nullptr;
        testsupport::waitUntil([&] { return !Picture(tile).isNull(); }, 30000);
        return tile;
    }
    // The picture the tile's player shows, null when it shows none.
    static QImage Picture(UserItem* tile)
    {
        auto* view = tile->videoView()->findChild<VideoRenderWidget*>();
        return view && view->isVisible() ? view->picture() : QImage();
    }
    // The teacher's pointer rests on the tile: its tool bar shows.
    static QPushButton* ToolButton(UserItem* tile, const char* name)
    {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(tile, &enter);
        return tile->toolBar()->findChild<QPushButton*>(name);
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::NginxFixture> nginx;
    testsupport::ScopedEnv school{"VELTORA_CLIENTLIB_DATA", dir.write("school.json", FourStudentSchool())};
    testsupport::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    ClientLib* lib = nullptr;
    QString roomId;
    QObject receiver;
    Delivered got;
    std::unique_ptr<RoomWindow> w;
};

TEST_F(UserVideoStream, StudentCameraPlaysInItsTile)
{
    UserItem* tile = JoinAndPlay("601");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->userInfo()->stream.endsWith("stu_" + roomId + "_601"));
    // The program handed the tile to the media engine too.
    got.wait(RsC_Video_PlayUser);
    // The player draws into a picture widget of its own inside the tile.
    ASSERT_FALSE(Picture(tile).isNull());

    // Moving pictures: two grabs of the tile differ.
    const QImage first = tile->grab().toImage();
    EXPECT_TRUE(testsupport::waitUntil([&] { return tile->grab().toImage() != first; }, 15000));
    shelltest::Screenshot(&w->top, "user_video_stream_room.png");
    shelltest::Screenshot(tile, "user_video_stream_tile.png");

    // Camera off: the picture goes, the no-camera picture shows.
    ASSERT_TRUE(ClientLibTestControl::StudentCamera(lib, "601", false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tile->videoView()->isVisible(); }, 15000));
    EXPECT_FALSE(tile->userInfo()->user.cam);
    QCoreApplication::processEvents();
    const QImage noCam(":/video/res/video/nocambk.png");
    EXPECT_EQ(tile->grab().toImage().pixelColor(80, 60).rgb(), noCam.pixelColor(18, 18).rgb());
    shelltest::Screenshot(tile, "user_video_stream_camera_off.png");

    // Leaving takes the tile away.
    ASSERT_TRUE(ClientLibTestControl::StudentLeave(lib, "601"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return w->list->findUserItem("601") == nullptr; }, 15000));
}

// The teacher works the tile's tool bar: the room answers each switch with
// the student's new state and the tile follows the answer.
TEST_F(UserVideoStream, TeacherSwitchesTheCameraOffAndOnAndGivesAStar)
{
    UserItem* tile = JoinAndPlay("601");
    ASSERT_NE(tile, nullptr);
    ASSERT_FALSE(Picture(tile).isNull());
    ASSERT_TRUE(tile->isPlaying());

    // Camera off: the player stops (not only the icon), the student stops
    // publishing, the no-camera picture shows.
    QPushButton* camera = ToolButton(tile, "showCamerBtn");
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->isChecked());
    QTest::mouseClick(camera, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tile->userInfo()->user.cam; }, 15000)) << "the room answers";
    EXPECT_FALSE(tile->isPlaying());
    EXPECT_FALSE(tile->videoView()->isVisible());
    EXPECT_FALSE(camera->isChecked());
    EXPECT_TRUE(testsupport::waitUntil([&] { return ClientLibTestControl::StudentStreamUrl(lib, "601").isEmpty(); }));
    QCoreApplication::processEvents();
    const QImage noCam(":/video/res/video/nocambk.png");
    EXPECT_EQ(tile->grab().toImage().pixelColor(80, 60).rgb(), noCam.pixelColor(18, 18).rgb());
    shelltest::Screenshot(tile, "user_video_stream_teacher_camera_off.png");

    // Camera on again: the picture comes back.
    QTest::mouseClick(ToolButton(tile, "showCamerBtn"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tile->userInfo()->user.cam; }, 15000));
    EXPECT_TRUE(camera->isChecked());
    EXPECT_TRUE(testsupport::waitUntil([&] { return tile->isPlaying() && !Picture(tile).isNull(); }, 30000));

    // A star: the room answers with the praise and the count; the tile
    // shows the count and the star's animation.
    auto stars = [] {
        int n = 0;
        for (QWidget* widget : QApplication::allWidgets())
            n += qobject_cast<AniToast*>(widget) != nullptr;
        return n;
    };
    const int before = stars();
    for (int given = 1; given <= 2; ++given) {
        QTest::mouseClick(ToolButton(tile, "showPraiseBtn"), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return tile->userInfo()->user.count == given; }, 15000))
            << "star " << given;
        EXPECT_GT(stars(), before) << "the star's animation";
        QCoreApplication::processEvents();
        tile->grab();  // paints the overlay: the count follows
        EXPECT_EQ(QString::number(given),
                  tile->overlay()->placeholder()->findChild<QLabel*>("praiseLab")->text());
    }
    shelltest::Screenshot(&w->top, "user_video_stream_star.png");

    // A tile without a server for its camera stays off: the button follows
    // the room's answer, not the click.
    ClientLibTestControl::SetStudentStreamBase(lib, QString());
    QTest::mouseClick(ToolButton(tile, "showCamerBtn"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tile->userInfo()->user.cam; }, 15000));
    QTest::mouseClick(ToolButton(tile, "showCamerBtn"), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !camera->isChecked(); }, 15000));
    EXPECT_FALSE(tile->userInfo()->user.cam);
    EXPECT_FALSE(tile->isPlaying());
}

// The teacher leaves with four students' cameras playing: every tile goes at
// once, and their players (each with a sound device that ends only after
// the buffers it holds) end and are freed off the window's thread, which
// never stands still while they go.
TEST_F(UserVideoStream, LeavingWithFourPlayingTilesDoesNotHoldTheWindow)
{
    const int coresBefore = AvPlayer::PlayerLinksAlive();
    for (const char* id : {"601", "602", "603", "604"}) {
        UserItem* tile = JoinAndPlay(id);
        ASSERT_NE(tile, nullptr) << id;
        ASSERT_FALSE(Picture(tile).isNull()) << "the camera of " << id << " plays";
    }
    EXPECT_EQ(coresBefore + 4, AvPlayer::PlayerLinksAlive());
    shelltest::Screenshot(&w->top, "user_video_stream_four_tiles.png");

    const testsupport::Stall leave = testsupport::measureStall(
        [&] { w->list->clearUsers(); },
        [&] {
            // The tiles' deferred deletes run here, inside the measured loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w->top.findChildren<UserItem*>().isEmpty() && AvPlayer::PlayerLinksAlive() == coresBefore;
        },
        30000, true);
    const double own = leave.longestOwnMs();
    const std::string gaps = leave.describeGaps();
    std::cout << "leaving: the call " << leave.callMs << " ms, longest stall " << leave.longestGapMs << " ms ("
              << own << " ms its own), all freed after " << leave.untilDoneMs << " ms" << std::endl;
    RecordProperty("leave_stall_ms", int(std::lround(leave.longestGapMs)));
    RecordProperty("leave_until_freed_ms", int(std::lround(leave.untilDoneMs)));
    EXPECT_TRUE(leave.done) << "every tile went and every player was freed ("
                            << AvPlayer::PlayerLinksAlive() - coresBefore << " players left)";
    EXPECT_LE(own, kLongestStallMs) << "the window stood still " << own << " ms of its own (the leave itself "
                                    << leave.callMs << " ms); its stretches of 10 ms and more:" << gaps;
}

// A student's stream that brings sound and no picture, and then nothing at
// all (the phone hangs, its connection stays open), counts as failed and is
// replayed: each replay ends a player whose sound device is open, and costs
// the window's thread nothing of that.
TEST_F(UserVideoStream, ReplayingAFailedStreamDoesNotHoldTheWindow)
{
    const std::string url = nginx->rtmpUrl("stu_" + roomId.toStdString() + "_699");
    mediatest::PublishOptions soundOnly;
    soundOnly.video = false;
    mediatest::StreamPublisher phone;
    ASSERT_TRUE(phone.start(url, soundOnly));
    w->cmd(RsC_UserVideo_State, {{"userid", "699"}, {"cam", true}, {"mic", true}, {"type", 0},
                                 {"userName", "user 699"}, {"stream", QString::fromStdString(url)}});
    UserItem* tile = w->list->findUserItem("699");
    ASSERT_NE(tile, nullptr);
    tile->playStream();
    auto* live = qobject_cast<QtAVRtmpPlayer*>(tile->player());
    ASSERT_NE(live, nullptr);
    QAVPlayer* player = live->player();

    const int coresBefore = AvPlayer::PlayerLinksAlive();
    double longest = 0;
    double longestCall = 0;
    for (int replay = 1; replay <= 2; ++replay) {
        // Its sound plays (the speaker's device is open, the tile shows the
        // sound-only placeholder), its picture never comes: no failure.
        phone.resume();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return player->player()->mediaStatus() == avplayer::MediaStatus::Buffered &&
                       player->player()->soundPlayed() > 20 && !player->rendererWidget()->isHidden();
            },
            30000))
            << "replay " << replay << ": the sound-only stream plays";
        EXPECT_FALSE(player->IsFailed()) << "replay " << replay << ": a stream whose sound plays has not failed";
        // Then nothing comes any more.
        phone.hold();
        ASSERT_TRUE(testsupport::waitUntil([&] { return player->IsFailed(); }, 30000))
            << "replay " << replay << ": the stream that delivers nothing counts as failed";
        const int before = player->replays();
        // The tick that replays a failed stream, with the event loop measured
        // until the replaced player is freed.
        const testsupport::Stall stall = testsupport::measureStall(
            [&] { player->onTimerUpdate(5); }, [&] { return AvPlayer::PlayerLinksAlive() <= coresBefore; }, 20000,
            true);
        EXPECT_LE(before + 1, player->replays());
        EXPECT_TRUE(stall.done) << "the replaced player is freed";
        longest = std::max(longest, stall.longestGapMs);
        longestCall = std::max(longestCall, stall.callMs);
        std::cout << "replay " << replay << ": the call " << stall.callMs << " ms, longest stall "
                  << stall.longestGapMs << " ms (" << stall.longestOwnMs() << " ms its own), freed after "
                  << stall.untilDoneMs << " ms" << std::endl;
        EXPECT_LE(stall.longestOwnMs(), kLongestStallMs)
            << "the window stood still at replay " << replay << "; its stretches of 10 ms and more:"
            << stall.describeGaps();
    }
    RecordProperty("replay_stall_ms", int(std::lround(longest)));
    RecordProperty("replay_call_ms", int(std::lround(longestCall)));
    // The replay only starts the new player: it waits for nothing of the old
    // one (whose sound device alone plays out two buffers, 43 ms, as it ends).
    EXPECT_LE(longestCall, kReplayCallMs) << "the replay held the window up";
}
