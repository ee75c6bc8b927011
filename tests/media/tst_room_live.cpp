// test-labels: e2e
// test-sources: ../app/UploadServices.cpp StreamPublisher.cpp
// test-libs: veltora_res
// The room controller with its real pusher and player on a local RTMP
// server: it shares the teacher's camera picture on the chosen media line,
// plays a student's stream published with the ffmpeg CLI, and mixes the
// remote audio the client library hands it for the broadcast engine; a
// lesson video that has ended gives the mix back to the microphone and the
// class.
#include "app/CData.h"
#include "app/Room.h"
#include "app/BroadcastAudioLink.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePlayer.h"
#include "media/RtmpLivePusher.h"
#include "media/AvPlayer.h"
#include "media/QAVPlayer.h"
#include "media/QtAVRtmpPlayer.h"
#include "media/MediaPlayerWidget.h"
#include "HttpFixture.h"
#include "NginxFixture.h"
#include "QtWait.h"
#include "tests/media/StreamPublisher.h"
#include "TempDir.h"
#include "TestPaths.h"
#include "tests/app/UploadServices.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>

using uploadtest::Services;

namespace {

// The codec names ffprobe sees on url (empty when it sees nothing).
QStringList probe(const QString& url)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-rw_timeout", "8000000", "-show_entries", "stream=codec_name", "-of",
                        "csv=p=0", url});
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).replaceInStrings(" ", "");
}

// The media lines on the HTTP service, every role on the local RTMP server;
// the session ticks until it has loaded them.
bool loadMediaLines(int rtmpPort)
{
    const std::string host = "127.0.0.1:" + std::to_string(rtmpPort);
    Services::instance().script("/pc/TeaMediaLine.json", 200,
                                R"({"mediaLine":[{"key":"a","title":"A","default":true,"pushUrl":")" + host +
                                    R"(","pullUrl":")" + host + R"(","deskTopPushUrl":")" + host +
                                    R"(","deskTopPullUrl":")" + host + R"("}]})");
    CData* data = CData::instance();
    for (int round = 0; round < 5 && data->GetMgLineInfo()["count"].toInt() == 0; ++round) {
        do
            data->onUpdateTimer();
        while (data->GetTick() % 4 != 0);
        testsupport::waitUntil([&] { return data->GetMgLineInfo()["count"].toInt() != 0; }, 4000);
    }
    return data->GetMgLineInfo()["count"].toInt() == 1;
}

// The endpoint table's configuration and log hosts on the HTTP service.
std::string writeEndpoints()
{
    Services& services = Services::instance();
    const std::string file = services.home().home() + "/room-endpoints.ini";
    std::ofstream(file) << "[production]\nconfig=" << services.url("") << "\nlog=" << services.url("") << "\n";
    return file;
}

testsupport::NginxFixture::Options rtmpOptions()
{
    testsupport::NginxFixture::Options options;
    options.rtmp = true;
    options.rtmpApp = "video";
    return options;
}

TEST(RoomLive, SharesTheCameraPlaysAStudentAndMixesRemoteAudio)
{
    testsupport::ScopedEnv endpoints("VELTORA_ENDPOINTS", writeEndpoints());
    testsupport::NginxFixture nginx(rtmpOptions());
    ASSERT_TRUE(nginx.start()) << nginx.error();
    CData* data = CData::instance();
    ASSERT_TRUE(data->SetLoginVar({"tok", "live9", "teacher1", "T", "g1", "2"}));
    ASSERT_TRUE(loadMediaLines(nginx.rtmpPort()));
    ASSERT_EQ(data->GetPushUrl(), QString("rtmp://127.0.0.1:%1/video/").arg(nginx.rtmpPort()));

    Room* room = Room::instance();
    InstallRoomMedia();
    RtmpLivePusher* pusher = room->GetLivePusher();
    auto* player = qobject_cast<QtAVRtmpPlayer*>(room->GetLivePlayer());
    ASSERT_NE(pusher, nullptr);
    ASSERT_NE(player, nullptr);
    QWidget display;
    display.resize(320, 180);
    display.show();
    QWidget render;
    render.resize(320, 240);
    render.show();
    RtmpPushParam push = pusher->GetPushParam();
    push.displayWidget = &display;
    pusher->SetPushParam(push);
    RtmpPlayParam play = player->GetPlayParam();
    play.renderWidget = &render;
    player->SetPlayParam(play);

    // The teacher's camera goes to the line's push address.
    ASSERT_TRUE(room->StartShare(LiveMode::Camera));
    const QString pushUrl = pusher->GetPushParam().pushUrl;
    EXPECT_TRUE(pushUrl.startsWith(data->GetPushUrl() + "liveTeacher_g1_")) << pushUrl.toStdString();
    EXPECT_TRUE(pusher->IsPushing());
    QStringList codecs;
    for (int attempt = 0; attempt < 3 && !codecs.contains("h264"); ++attempt)
        codecs = probe(pushUrl);
    EXPECT_TRUE(codecs.contains("h264")) << codecs.join(",").toStdString();

    // A student publishes; the room plays the stream from the pull address.
    mediatest::StreamPublisher student;
    mediatest::PublishOptions publish;
    publish.picture = "testsrc2";
    ASSERT_TRUE(student.start(nginx.rtmpUrl("liveStudent_s1"), publish));
    ASSERT_TRUE(room->StartPlay(LiveMode::Camera, "liveStudent_s1"));
    EXPECT_EQ(player->GetPlayParam().playUrl, data->GetPullUrl() + "liveStudent_s1");
    EXPECT_TRUE(render.isVisible());
    // The player shows its video once data is buffered, on the session's tick.
    AvPlayer* core = player->player()->player();
    bool shown = false;
    for (int tick = 1; tick <= 100 && !shown; ++tick) {
        emit data->sgTimerUpdate(tick);
        shown = testsupport::waitUntil([&] { return core->picturesShown() >= 5; }, 300);
    }
    ASSERT_TRUE(shown) << "pictures shown " << core->picturesShown();
    QCoreApplication::processEvents();
    render.grab().save(QString::fromStdString(testsupport::screenshotPath("room_play_student.png")));

    room->StopPlay(true);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(player->GetPlayParam().playUrl.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !data->GetStatus(kStatusLivePlayerPlaying); }));

    // Remote audio as the client library hands it over (none while the live
    // player plays): two students, each handed to the broadcast engine as
    // their own sound, while the voice interaction is open (the pusher takes
    // the frames as well).
    std::mutex heardLock;
    std::map<QString, std::pair<int, int>> heard;  // guarded by heardLock: blocks and peak by user
    BroadcastAudioLink::instance().SetMixAudio([&](const QString& userId, const void* d, int, int, int, int frames,
                                                   int, int) {
        const auto* s = static_cast<const qint16*>(d);
        std::lock_guard<std::mutex> lk(heardLock);
        std::pair<int, int>& user = heard[userId];
        ++user.first;
        for (int i = 0; i < frames; ++i)
            user.second = std::max(user.second, std::abs(int(s[i])));
    });
    data->SetStatus(kStatusVoiceInteraction, 1);
    std::vector<qint16> tone(960);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = qint16(8000 * std::sin(2 * M_PI * 440 * double(i) / 48000));
    QString told;
    auto both = [&] {
        std::lock_guard<std::mutex> lk(heardLock);
        told.clear();
        bool all = true;
        for (const char* user : {"2001", "2002"}) {
            const std::pair<int, int>& h = heard[user];
            told += QString(" %1: %2 blocks, peak %3").arg(user).arg(h.first).arg(h.second);
            all = all && h.first >= 5 && h.second >= 7000;
        }
        return all;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] {
        Room::OnAudioCB("2001", tone.data(), 16, 48000, 1, 960);
        Room::OnAudioCB("2002", tone.data(), 16, 48000, 1, 960);
        return both();
    }, 15000)) << told.toStdString();
    BroadcastAudioLink::instance().SetMixAudio(nullptr);
    data->SetStatus(kStatusVoiceInteraction, 0);

    room->StopShare();
    EXPECT_FALSE(pusher->IsPushing());
    EXPECT_TRUE(pusher->GetPushParam().pushUrl.isEmpty());
    EXPECT_FALSE(display.isVisible()) << "the pusher's display is hidden";
    student.stop();
    room->ReleaseLib();
    data->ResetData(false);
}

// What reaches the broadcast engine's mix, block by block.
struct MixTap {
    struct Block {
        QString userId;
        int frames;
        int peak;
    };
    MixTap()
    {
        BroadcastAudioLink::instance().SetMixAudio(
            [this](const QString& userId, const void* d, int, int, int, int frames, int, int) {
                const auto* s = static_cast<const qint16*>(d);
                int peak = 0;
                for (int i = 0; i < frames; ++i)
                    peak = std::max(peak, std::abs(int(s[i])));
                std::lock_guard<std::mutex> lk(lock);
                blocks.push_back({userId, frames, peak});
            });
    }
    ~MixTap() { BroadcastAudioLink::instance().SetMixAudio(nullptr); }
    std::vector<Block> take()
    {
        std::lock_guard<std::mutex> lk(lock);
        std::vector<Block> out;
        out.swap(blocks);
        return out;
    }
    std::mutex lock;
    std::vector<Block> blocks;  // guarded by lock
};

TEST(RoomLive, AnEndedLessonVideoGivesTheMixBackToTheMicrophoneAndTheClass)
{
    // No sound server: the pusher pushes generated silence as the teacher's
    // microphone, and the media player's microphone muting stays in memory.
    testsupport::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/veltora-test-pulse");
    testsupport::ScopedEnv endpoints("VELTORA_ENDPOINTS", writeEndpoints());
    testsupport::NginxFixture nginx(rtmpOptions());
    ASSERT_TRUE(nginx.start()) << nginx.error();
    CData* data = CData::instance();
    ASSERT_TRUE(data->SetLoginVar({"tok", "live9", "teacher1", "T", "g1", "2"}));
    data->SetClassType(2, true);
    ASSERT_TRUE(loadMediaLines(nginx.rtmpPort()));

    // A two-second lesson video with a loud tone, over HTTP.
    testsupport::TempDir dir;
    ASSERT_TRUE(mediatest::runFfmpeg({"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-f",
                                      "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-af", "volume=8",
                                      "-t", "2", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                      "-movflags", "+faststart", dir.file("clip.mp4")}));
    testsupport::HttpFixture http;
    http.server().set_mount_point("/media", dir.path());
    ASSERT_TRUE(http.start());
    const QString url = QString::fromStdString(http.url("/media/clip.mp4"));

    // The teacher pushes the camera and microphone; the microphone's blocks
    // go to the mix as the teacher's.
    Room* room = Room::instance();
    InstallRoomMedia();
    QWidget display;
    display.resize(320, 180);
    display.show();
    RtmpLivePusher* pusher = room->GetLivePusher();
    RtmpPushParam push = pusher->GetPushParam();
    push.displayWidget = &display;
    pusher->SetPushParam(push);
    MixTap mix;
    ASSERT_TRUE(room->StartShare(LiveMode::Camera));

    QWidget board;
    board.resize(960, 600);
    board.show();
    auto* player = new MediaPlayerWidget(&board);
    player->PostRoomMediaCommand(QVariantMap{{"docid", "doc-1"}, {"fileName", "clip.mp4"}, {"url", url}, {"ts", 0},
                                             {"totalTs", 2000}, {"type", "video"}, {"cmd", "open"}});
    QTest::mouseClick(player->findChild<QPushButton*>("playBtn"), Qt::LeftButton);
    ASSERT_EQ(MediaPlayState::Playing, player->playState());
    EXPECT_TRUE(data->GetStatus(kStatusLivePlayerPlaying));
    // While it plays, the file's sound is the teacher's in the mix.
    std::vector<MixTap::Block> heard;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (const MixTap::Block& b : mix.take())
                heard.push_back(b);
            return std::any_of(heard.begin(), heard.end(), [](const MixTap::Block& b) { return b.peak > 10000; });
        },
        20000));

    // It ends: nothing plays, and the mix is the microphone's and the
    // class's again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return player->playState() == MediaPlayState::Stopped; }, 30000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !data->GetStatus(kStatusLivePlayerPlaying); }, 5000));
    mix.take();
    int teacher = 0;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            for (const MixTap::Block& b : mix.take())
                teacher += b.userId == "teacher1";
            return teacher >= 10;
        },
        15000))
        << "microphone blocks mixed after the end: " << teacher;
    std::vector<qint16> tone(960);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = qint16(8000 * std::sin(2 * M_PI * 660 * double(i) / 48000));
    int peak = 0;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            Room::OnAudioCB("2001", tone.data(), 16, 48000, 1, int(tone.size()));
            for (const MixTap::Block& b : mix.take())
                peak = std::max(peak, b.peak);
            return peak >= 7000;
        },
        15000))
        << "a student's sound in the mix after the end: peak " << peak;

    // A seek back plays it again: the file's sound takes the mix again until
    // its end.
    player->player()->SeekPos(0.5f);
    EXPECT_TRUE(testsupport::waitUntil([&] { return data->GetStatus(kStatusLivePlayerPlaying); }, 15000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !data->GetStatus(kStatusLivePlayerPlaying); }, 30000));
    // So does playing it again, until it is closed.
    QTest::mouseClick(player->findChild<QPushButton*>("playBtn"), Qt::LeftButton);
    EXPECT_TRUE(data->GetStatus(kStatusLivePlayerPlaying));
    player->StopMedia(true);
    EXPECT_FALSE(data->GetStatus(kStatusLivePlayerPlaying));

    delete player;
    room->StopShare();
    room->ReleaseLib();
    data->ResetData(false);
}

}  // namespace
