// test-sources: UploadServices.cpp
// The room controller's play, share, mixing, reports and periodic checks,
// with the real client library, stand-ins for the pusher, the player, the
// widgets and the broadcast window, and the reports reaching a local HTTP
// service.
#include "app/CData.h"
#include "app/Room.h"
#include "ClientLib.h"
#include "ClientLibTestControl.h"
#include "app/BroadcastAudioLink.h"
#include "tests/app/UploadServices.h"
#include "tests/app/WorkersDone.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <atomic>
#include <fstream>
#include <memory>

using uploadtest::Services;

namespace {

// What the stand-ins were asked, in order ("startPush", "setPlay url 1", ...).
QStringList& asked()
{
    static QStringList list;
    return list;
}

struct Fakes {
    QString playUrl;
    bool playRefuses = false;
    QString pushUrl;
    int videoMode = 0;
    QString streamKey = "liveRecord_k1";
};

Fakes& fakes()
{
    static Fakes f;
    return f;
}

std::atomic<qint64>& clockMs()
{
    static std::atomic<qint64> ms{1000000};
    return ms;
}

// The room's pusher and player as the stand-ins record them.
class FakeLiveMedia final : public IRoomLiveMedia {
public:
    RtmpLivePusher* pusher() const override { return nullptr; }
    RtmpLivePlayer* player() const override { return nullptr; }
    qint64 playDelay() const override { return 0; }
    void mixRemoteAudio(const QString&, const void*, int, int, int, int) override {}
    void setPlay(const QString& url, bool audioOnly) override
    {
        fakes().playUrl = url;
        asked() << QString("setPlay %1 %2").arg(url).arg(int(audioOnly));
    }
    void setPlayUrl(const QString& url) override
    {
        fakes().playUrl = url;
        asked() << "setPlayUrl " + url;
    }
    QString playUrl() const override { return fakes().playUrl; }
    QString playName() const override { return QString("stream name"); }
    bool startPlay() override
    {
        asked() << "startPlay";
        return !fakes().playRefuses;
    }
    void stopPlay() override { asked() << "stopPlay"; }
    void showPlayRender(bool show) override { asked() << QString("render %1").arg(int(show)); }
    void setPush(const QString& url, bool noCamera, int videoMode) override
    {
        fakes().pushUrl = url;
        if (videoMode >= 0)
            fakes().videoMode = videoMode;
        asked() << QString("setPush %1 %2").arg(int(noCamera)).arg(videoMode);
    }
    void setPushUrl(const QString& url) override
    {
        fakes().pushUrl = url;
        asked() << "setPushUrl " + url;
    }
    QString pushUrl() const override { return fakes().pushUrl; }
    int pushVideoMode() const override { return fakes().videoMode; }
    bool startPush() override
    {
        asked() << "startPush";
        return true;
    }
    void stopPush() override { asked() << "stopPush"; }
    void hidePushDisplay() override { asked() << "hidePushDisplay"; }
    void setDisplay(QWidget*) override {}
};

class FakeViews final : public IRoomViews {
public:
    QWidget* makeDisplay(QWidget*) override { return nullptr; }
    void setPlayState(bool share, LiveMode type) override
    {
        asked() << QString("state %1 %2").arg(int(share)).arg(int(type));
    }
    void setUserName(const QString& name, bool flag) override
    {
        asked() << QString("name %1 %2").arg(name).arg(int(flag));
    }
    void showDisplay(bool show) override { asked() << QString("display %1").arg(int(show)); }
    void showAudioFloat(bool show) override { asked() << QString("audioFloat %1").arg(int(show)); }
    void showCamPreview(bool show) override { asked() << QString("camPreview %1").arg(int(show)); }
};

class FakeBroadcastWindow final : public IRoomBroadcastWindow {
public:
    bool StartWork() override
    {
        asked() << "startWork";
        return false;
    }
    bool StopWork() override
    {
        asked() << "stopWork";
        return true;
    }
    QString GetStreamKey() const override { return fakes().streamKey; }
    QString GetServerAddress() const override { return QString("rtmp://desk.example/video/"); }
    void ToggleShown() override {}
};

// The main window's desktop-share float.
class FakeDeskFloat final : public QWidget {
public:
    void setVisible(bool visible) override
    {
        asked() << QString("deskFloat %1").arg(int(visible));
        QWidget::setVisible(visible);
    }
};

// One process-wide set-up: the services, an endpoint file naming them for
// every role the room uses, the room bound to the real libraries and to the
// stand-ins.
void setUpRoom()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Services& services = Services::instance();
    const std::string file = services.home().home() + "/room-endpoints.ini";
    std::ofstream ini(file);
    ini << "[production]\n";
    for (const char* role : {"docs", "snapshot", "log", "monitor", "config", "mirror"})
        ini << role << "=" << services.url("") << "\n";
    ini.close();
    static testsupport::ScopedEnv endpoints("VELTORA_ENDPOINTS", file);

    Room* room = Room::instance();
    room->SetClockForTests([] { return clockMs().load(); });
    room->SetLiveMedia(std::make_unique<FakeLiveMedia>());
    room->SetViews(std::make_unique<FakeViews>());
    static FakeBroadcastWindow window;
    room->SetBroadcastWindow(&window);
    static FakeDeskFloat deskFloat;
    room->SetDeskFloatWidget(&deskFloat);

    static QWidget board;
    room->InitLib(&board);
}

class RoomController : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpRoom();
        Services::instance().reset();
        Services::instance().script("/openapi/eventrp", 200, "{}");
        Services::instance().script("/openapi/speedrp", 200, "{}");
        Services::instance().script("/openapi/stream_notify", 200, "{}");
        CData::instance()->SetLoginVar({"tok", "live9", "teacher1", "Teacher One", "g1", "2"});
        CData::instance()->SetStatus(kStatusLinkMic, 0);
        asked().clear();
        mixed.clear();
        BroadcastAudioLink::instance().SetMixAudio([this](const QString& userId, const void* data, int, int, int,
                                                          int frames, int timestamp, int flags) {
            const auto* s = static_cast<const qint16*>(data);
            mixed.push_back({userId, std::vector<qint16>(s, s + frames), timestamp, flags, clockMs().load()});
        });
        ClientLibTestControl::ClearCalls(lib());
    }
    void TearDown() override
    {
        Room::instance()->StopPlay(true);
        Room::instance()->StopShare();
        Room::instance()->ExitRoom();
        BroadcastAudioLink::instance().SetMixAudio(nullptr);
    }
    static ClientLib* lib() { return Room::instance()->GetClientLib(); }
    // The SetPushInfo calls made so far, as "stream liveMode width height on".
    static QStringList pushInfos()
    {
        QStringList out;
        for (const ClientLibCall& c : ClientLibTestControl::Calls(lib()))
            if (c.name == "SetPushInfo") {
                QStringList args;
                for (const QVariant& v : c.args)
                    args << v.toString();
                out << args.join(' ');
            }
        return out;
    }
    // A block handed to the broadcast engine: whose, its samples, its stamp
    // and flags, and the clock when it was handed over.
    struct Mixed {
        QString userId;
        std::vector<qint16> samples;
        int stampMs = 0;
        int flags = 0;
        qint64 atMs = 0;
    };
    std::vector<Mixed> mixed;  // written on this thread only (the test feeds the mixer itself)
    // Everything of a user's handed over, in order.
    std::vector<qint16> heardOf(const QString& user) const
    {
        std::vector<qint16> out;
        for (const Mixed& m : mixed)
            if (m.userId == user)
                out.insert(out.end(), m.samples.begin(), m.samples.end());
        return out;
    }
    size_t blocksOf(const QString& user) const
    {
        return size_t(std::count_if(mixed.begin(), mixed.end(), [&user](const Mixed& m) { return m.userId == user; }));
    }
};

// A frame of n samples, all of value v.
std::vector<qint16> frame(int n, qint16 v) { return std::vector<qint16>(size_t(n), v); }

void feed(const QString& user, const std::vector<qint16>& f)
{
    Room::instance()->OnAudioDataBC(user, f.data(), 16, 48000, 1, int(f.size()), 0, 0);
}

TEST(RoomMixing, SumsClipAndRecoverTowardsUnityGain)
{
    const std::vector<qint16> a = {1000, 30000, 30000, 100, -30000, 5};
    const std::vector<qint16> b = {-500, 30000, 0, 100, -30000, 0};
    std::vector<qint16> out(a.size());
    Room::MixAudioFrames({a.data(), b.data()}, out.data(), int(a.size() * 2));
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[1], 32767) << "60000 is clipped";
    // The gain fell to 32767/60000 and recovers by 1/32 of the gap a sample.
    double gain = 32767.0 / 60000;
    gain += (1 - gain) / 32;
    EXPECT_EQ(out[2], qint16(30000 * gain));
    gain += (1 - gain) / 32;
    EXPECT_EQ(out[3], qint16(200 * gain));
    gain += (1 - gain) / 32;
    EXPECT_EQ(out[4], -32768) << "a low clip sets the gain from below";
    EXPECT_LT(out[5], 5);
}

TEST(RoomMixing, SpeedLevelsAndAverages)
{
    const std::pair<qint64, int> levels[] = {{-5, 5}, {0, 5}, {99, 5}, {100, 4}, {199, 4}, {200, 3},
                                             {499, 2}, {500, 1}, {699, 1}, {700, 0}, {10000, 0}};
    for (const auto& l : levels)
        EXPECT_EQ(Room::SpeedLevel(l.first), l.second) << l.first;

    std::deque<qint64> window;
    qint64 avg = 0;
    for (qint64 s : {100, 100, 100})
        Room::UpdateAverage(s, window, avg);
    EXPECT_EQ(avg, 100);
    Room::UpdateAverage(40, window, avg);
    EXPECT_EQ(avg, 85) << "the mean, above the sample";
    Room::UpdateAverage(500, window, avg);
    EXPECT_EQ(avg, 500) << "the sample, above the mean";
    for (int i = 0; i < 10; ++i)
        Room::UpdateAverage(10, window, avg);
    EXPECT_EQ(window.size(), 10u);
    EXPECT_EQ(avg, 10) << "older samples left the window";
}

TEST_F(RoomController, MixerHandsEachSpeakerOnAsTheirOwnAndDropsASeventh)
{
    // 960 samples = 20 ms: the time-out is five frames, 100 ms.
    feed("s1", frame(960, 100));
    ASSERT_EQ(mixed.size(), 1u) << "a single speaker goes out unmixed";
    EXPECT_EQ(mixed[0].userId, "s1");
    EXPECT_EQ(mixed[0].samples, frame(960, 100));
    EXPECT_EQ(mixed[0].flags, 0) << "sound without a place is laid by the engine by when it came";

    // A second speaker goes out at once as their own, whatever their frame's
    // length: the engine mixes them by their time.
    feed("s2", frame(480, 50));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].userId, "s2");
    EXPECT_EQ(mixed[1].samples, frame(480, 50));

    // Other formats are ignored.
    Room::instance()->OnAudioDataBC("s2", frame(960, 1).data(), 16, 44100, 1, 960, 0, 0);
    Room::instance()->OnAudioDataBC("s2", frame(960, 1).data(), 16, 48000, 2, 480, 0, 0);
    Room::instance()->OnAudioDataBC("s2", frame(960, 1).data(), 8, 48000, 1, 960, 0, 0);
    EXPECT_EQ(mixed.size(), 2u);

    // Six speakers fill the slots; a seventh is dropped while they speak,
    // and heard once one of them has been quiet for the time-out.
    for (int round = 0; round < 4; ++round) {
        for (const char* u : {"s1", "s2", "s3", "s4", "s5", "s6", "s7"})
            feed(u, frame(960, 1));
        clockMs() += 20;
    }
    EXPECT_EQ(blocksOf("s7"), 0u) << "a seventh speaker is heard while six others speak";
    EXPECT_EQ(blocksOf("s6"), 4u);
    for (int i = 0; i < 6; ++i) {
        for (const char* u : {"s1", "s2", "s3", "s4", "s5"})
            feed(u, frame(960, 1));
        clockMs() += 20;
    }
    feed("s7", frame(960, 7));
    EXPECT_EQ(blocksOf("s7"), 1u) << "the seventh is not heard once s6 fell quiet";
}

TEST_F(RoomController, ASpeakersSoundEndsWhereTheRoomStopsHandingItOn)
{
    // The engine is told once, by an empty block flagged as the end, where
    // the room stops handing a speaker's sound on: their slot is given to a
    // seventh, they leave (their stream closes), the room is left. A
    // stream's blocks say they may come as late as the recording waits.
    auto endsOf = [this](const QString& user) {
        return std::count_if(mixed.begin(), mixed.end(), [&user](const Mixed& m) {
            return m.userId == user && (m.flags & BroadcastAudioLink::kSourceEnded);
        });
    };
    const QStringList six = {"s1", "s2", "s3", "s4", "s5", "s6"};
    for (int round = 0; round < 2; ++round) {
        for (const QString& u : six)
            feed(u, frame(960, 1));
        clockMs() += 20;
    }
    for (const QString& u : six)
        EXPECT_EQ(endsOf(u), 0) << u.toStdString() << " ended while speaking";
    // s6 falls quiet; a seventh takes their slot after the time-out.
    for (int i = 0; i < 6; ++i) {
        for (const QString& u : six.mid(0, 5))
            feed(u, frame(960, 1));
        clockMs() += 20;
    }
    feed("s7", frame(960, 7));
    ASSERT_EQ(blocksOf("s7"), 1u) << "the seventh is not heard once s6 fell quiet";
    EXPECT_EQ(endsOf("s6"), 1) << "s6's sound did not end when their slot was given away";
    const auto end = std::find_if(mixed.begin(), mixed.end(),
                                  [](const Mixed& m) { return m.userId == "s6" && m.flags; });
    ASSERT_NE(end, mixed.end());
    EXPECT_TRUE(end->samples.empty()) << "the end carries sound";
    // s5 leaves: their sound ends, and their slot is free at once.
    Room::instance()->EndUserSound("s5");
    EXPECT_EQ(endsOf("s5"), 1) << "s5's sound did not end when they left";
    const std::vector<qint16> f = frame(960, 8);
    Room::instance()->OnAudioDataAt("s8", f.data(), 16, 48000, 1, 960, 1000000);
    ASSERT_EQ(blocksOf("s8"), 1u) << "the slot of a student who left is not free";
    EXPECT_EQ(mixed.back().flags >> BroadcastAudioLink::kLatenessShift, BroadcastAudioLink::kMostLateMs)
        << "a stream is not waited for as long as the recording waits";
    EXPECT_FALSE(mixed.back().flags & BroadcastAudioLink::kSourceEnded);
    // The room is left: everyone still heard ends, once.
    Room::instance()->ExitRoom();
    for (const char* u : {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"})
        EXPECT_EQ(endsOf(u), 1) << u << "'s sound did not end once";
}

TEST_F(RoomController, AQuietMasterGivesWayAndTheNextMastersFramesSetTheTimeOut)
{
    // The master's 20 ms frames make the time-out 100 ms. The master falls
    // quiet: the next speaker, with 60 ms frames, is the master and the
    // time-out 300 ms. A speaker quiet for 200 ms then keeps their slot.
    feed("m1", frame(960, 1));
    for (const char* u : {"q2", "q3", "q4", "q5", "q6"})
        feed(u, frame(960, 1));
    clockMs() += 200;
    feed("s2", frame(2880, 2));  // not in a slot: m1 has been quiet for the time-out
    EXPECT_EQ(blocksOf("s2"), 1u) << "the master quiet for the time-out kept their slot";
    for (int i = 0; i < 4; ++i) {
        clockMs() += 60;
        feed("s2", frame(2880, 2));
    }
    // q2 to q6 have been quiet 440 ms, m1 longer: their slots are given up
    // to the next speakers; then those speak on, s2 is quiet 200 ms, and a
    // newcomer waits.
    for (const char* u : {"n1", "n2", "n3", "n4", "n5"})
        feed(u, frame(960, 3));
    for (int i = 0; i < 10; ++i) {
        clockMs() += 20;
        for (const char* u : {"n1", "n2", "n3", "n4", "n5"})
            feed(u, frame(960, 3));
    }
    feed("late", frame(960, 4));
    EXPECT_EQ(blocksOf("late"), 0u) << "200 ms of quiet gave a slot up: the time-out is not the new master's";
    clockMs() += 120;
    for (const char* u : {"n1", "n2", "n3", "n4", "n5"})
        feed(u, frame(960, 3));
    feed("late", frame(960, 4));
    EXPECT_EQ(blocksOf("late"), 1u) << "a speaker quiet for longer than the time-out kept their slot";
}

TEST_F(RoomController, MixerLosesNothingOfASpeakerWhoseFramesDifferFromTheMasters)
{
    feed("s1", frame(960, 100));
    // Two 10 ms frames of a second speaker before the master's next 20 ms
    // frame, then a larger one: all of it handed over, in order.
    std::vector<qint16> sent;
    std::vector<qint16> large = frame(1440, 30);
    std::fill(large.begin() + 960, large.end(), qint16(40));
    for (const std::vector<qint16>& f : {frame(480, 10), frame(480, 20), large}) {
        feed("s2", f);
        sent.insert(sent.end(), f.begin(), f.end());
        clockMs() += 20;
        feed("s1", frame(960, 100));
    }
    EXPECT_EQ(heardOf("s2"), sent) << "the second speaker's frames are not handed over whole and in order";
    EXPECT_EQ(heardOf("s1"), frame(960 * 4, 100));
}

TEST_F(RoomController, SharesOnTheChosenWayAndAnnouncesThePush)
{
    Room* room = Room::instance();
    const QString pushBase = CData::instance()->GetPushUrl();
    ASSERT_TRUE(room->StartShare(LiveMode::Camera));
    EXPECT_EQ(room->GetShareType(), LiveMode::Camera);
    EXPECT_EQ(asked(), QStringList({"state 1 2", "display 1", "setPush 0 0", "startPush"}));
    EXPECT_TRUE(fakes().pushUrl.startsWith(pushBase + "liveTeacher_g1_"));
    asked().clear();
    room->StartShare(LiveMode::Camera);
    EXPECT_TRUE(asked().isEmpty()) << "already sharing";
    room->StopShare();
    EXPECT_EQ(asked(), QStringList({"stopPush", "camPreview 0", "deskFloat 0", "audioFloat 0", "hidePushDisplay",
                                    "setPushUrl "}));

    // A camera share in the kept video mode announces that mode's size.
    const std::pair<int, QString> modes[] = {{1, "640 360"}, {3, "1920 1080"}, {0, "1280 720"}, {2, "1280 720"}};
    for (const auto& m : modes) {
        fakes().videoMode = m.first;
        ClientLibTestControl::ClearCalls(lib());
        room->StartShare(LiveMode::HdCamera);
        room->StopShare();
        const QStringList infos = pushInfos();
        ASSERT_EQ(infos.size(), 2) << m.first;
        EXPECT_TRUE(infos[0].endsWith(m.second + " 1")) << infos[0].toStdString();
        EXPECT_EQ(infos[1], QString(" %1 0 0 0").arg(int(CData::instance()->GetLiveMode()))) << "an empty stream, off";
    }

    // Audio only: no camera, the floating indicator instead of the display.
    asked().clear();
    room->StartShare(LiveMode::Audio);
    EXPECT_EQ(asked(), QStringList({"state 1 1", "audioFloat 1", "display 0", "setPush 1 0", "startPush"}));
    room->StopShare();

    // The desktop goes through the broadcast window; its refusal is logged
    // and the share stays until stopped.
    asked().clear();
    ClientLibTestControl::ClearCalls(lib());
    room->StartShare(LiveMode::Desktop);
    EXPECT_EQ(asked(), QStringList({"state 1 3", "camPreview 1", "startWork", "display 0", "deskFloat 1",
                                    "setPushUrl rtmp://desk.example/video/liveRecord_k1"}));
    EXPECT_EQ(room->GetShareType(), LiveMode::Desktop);
    ASSERT_EQ(pushInfos().size(), 1);
    EXPECT_TRUE(pushInfos()[0].startsWith("liveRecord_k1 ")) << pushInfos()[0].toStdString();
    EXPECT_TRUE(pushInfos()[0].endsWith(" 1280 720 1"));
    asked().clear();
    room->StopShare();
    EXPECT_EQ(asked().value(0), "stopWork");
    EXPECT_EQ(room->GetShareType(), LiveMode::None);
}

TEST_F(RoomController, PlaysStreamsAndReportsAPlayerRefusal)
{
    Room* room = Room::instance();
    CData* data = CData::instance();
    ASSERT_TRUE(room->StartPlay(LiveMode::Camera, "liveStudent_1"));
    EXPECT_EQ(asked(), QStringList({"state 0 2", "render 1", "setPlay " + data->GetPullUrl() + "liveStudent_1 0",
                                    "startPlay", "name stream name 1"}));
    EXPECT_EQ(room->GetPlayType(), LiveMode::Camera);

    // A second play stops the first; a recording stream comes from the
    // desktop line; audio only hides the picture.
    asked().clear();
    ASSERT_TRUE(room->StartPlay(LiveMode::Audio, "liveRecord_x"));
    EXPECT_TRUE(asked().contains("stopPlay"));
    EXPECT_TRUE(asked().contains("setPlay " + data->GetDeskTopPullUrl() + "liveRecord_x 1"));
    EXPECT_TRUE(asked().contains("audioFloat 1"));
    EXPECT_TRUE(asked().contains("render 0"));
    EXPECT_EQ(asked().last(), "name stream name 0");

    // Stopping without clearing keeps what plays; clearing forgets it and
    // shows the teacher's name (none in the room yet).
    asked().clear();
    room->StopPlay(false);
    EXPECT_EQ(room->GetPlayType(), LiveMode::Audio);
    EXPECT_EQ(fakes().playUrl, data->GetDeskTopPullUrl() + "liveRecord_x");
    room->StopPlay(true);
    EXPECT_EQ(room->GetPlayType(), LiveMode::None);
    EXPECT_TRUE(fakes().playUrl.isEmpty());
    EXPECT_EQ(asked().last(), QString("name 老师未进入教室 0"));

    // A player that refuses to start is reported, not passed over.
    fakes().playRefuses = true;
    EXPECT_FALSE(room->StartPlay(LiveMode::Desktop, "liveStudent_2"));
    fakes().playRefuses = false;
    room->StopPlay(true);

    // While linked by microphone the play is only recorded.
    data->SetStatus(kStatusLinkMic, 1);
    asked().clear();
    EXPECT_TRUE(room->StartPlay(LiveMode::Camera, "liveStudent_3"));
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(room->GetPlayStream(), "liveStudent_3");
    data->SetStatus(kStatusLinkMic, 0);
}

// The report's inner JSON, unwrapped from its table characters.
nlohmann::json unwrap(const std::string& postBody)
{
    const std::string param = nlohmann::json::parse(postBody).at("param").get<std::string>();
    const std::string table = Room::kReportTable;
    EXPECT_NE(table.find(param.substr(0, 3) + param.substr(param.size() - 6)), std::string::npos) << param;
    const QByteArray inner = QByteArray::fromBase64(QByteArray::fromStdString(param.substr(3, param.size() - 9)));
    return nlohmann::json::parse(inner.toStdString());
}

TEST_F(RoomController, ReportsCarryTheSessionAndReachTheService)
{
    Room* room = Room::instance();
    EXPECT_EQ(Room::WrapReport("{}", 0), QByteArray("K7m") + QByteArray("{}").toBase64() + "Qz2RtL");
    EXPECT_EQ(Room::WrapReport("{}", 53), QByteArray("gUe") + QByteArray("{}").toBase64() + "AjFd7K");

    room->ReportLog(3005, nlohmann::json{{"event", "x"}});
    room->ReportRecord(true, "liveRecord_7");
    ASSERT_TRUE(testsupport::waitUntil([] {
        return !Services::instance().seen("/openapi/eventrp").empty() &&
               !Services::instance().seen("/openapi/stream_notify").empty();
    }, uploadtest::kWaitMs));
    const nlohmann::json report = unwrap(Services::instance().seen("/openapi/eventrp")[0].body);
    std::vector<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"liveId", "liveType", "platform", "repoData", "sdkVer", "systemVer",
                                              "token", "type", "userId", "userName", "userType"}));
    EXPECT_EQ(report["token"], "tok");
    EXPECT_EQ(report["liveId"], "live9");
    EXPECT_EQ(report["liveType"], 2);
    EXPECT_EQ(report["platform"], "winTea");
    EXPECT_EQ(report["sdkVer"], "1.4.7");
    EXPECT_EQ(report["type"], 3005);
    EXPECT_EQ(report["repoData"], (nlohmann::json{{"event", "x"}}));
    EXPECT_EQ(Services::instance().seen("/openapi/stream_notify")[0].body,
              R"({"action":"start","stream":"liveRecord_7","token":"tok"})");

    // Without login variables nothing is sent.
    Services::instance().reset();
    CData::instance()->ResetData(false);
    room->ReportLog(3005, nlohmann::json::object());
    room->ReportRecord(false, "liveRecord_7");
    room->onTimerUpdate(30);
    ASSERT_TRUE(testsupport::waitWorkersDone());  // what was started has ended
    EXPECT_TRUE(Services::instance().seen("/openapi/eventrp").empty());
    EXPECT_TRUE(Services::instance().seen("/openapi/speedrp").empty());
    EXPECT_TRUE(Services::instance().seen("/openapi/stream_notify").empty());
}

TEST_F(RoomController, TicksTestTheSpeedAndReportIt)
{
    Room* room = Room::instance();
    QSignalSpy speed(room, &Room::sgRoomSpeed);
    // The mirror answers: the delay is half the round trip on the room's clock.
    Services::instance().script("/mirror/xspeed", {{200, "{\"ok\":1}", true}});
    const int key = room->GetSpeedTests();
    room->onTimerUpdate(7);
    EXPECT_EQ(room->GetSpeedTests(), key) << "not a fifth tick";
    room->onTimerUpdate(5);
    ASSERT_TRUE(testsupport::waitUntil([] { return !Services::instance().seen("/mirror/xspeed").empty(); }));
    EXPECT_EQ(Services::instance().seen("/mirror/xspeed")[0].target, "/mirror/xspeed?key=" + std::to_string(key));
    clockMs() += 1398;
    Services::instance().release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !speed.isEmpty(); }));
    EXPECT_EQ(speed.takeFirst(), (QList<QVariant>{1, 699}));

    // No answer counts as 10000 ms, level 0.
    Services::instance().script("/mirror/xspeed", 200, "");
    room->onTimerUpdate(10);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !speed.isEmpty(); }));
    EXPECT_EQ(speed.takeFirst(), (QList<QVariant>{0, 10000}));
    EXPECT_EQ(room->GetDelayAvg(), 10000);

    // Every thirtieth tick the averages go out as the speed report (the
    // tenth tick sampled the CPU and memory load).
    const qint64 cpu = room->GetCpuAvg();
    const qint64 memory = room->GetMemAvg();
    EXPECT_GT(memory, 0);
    room->onTimerUpdate(30);
    ASSERT_TRUE(testsupport::waitUntil([] { return !Services::instance().seen("/openapi/speedrp").empty(); },
                                       uploadtest::kWaitMs));
    const nlohmann::json report = unwrap(Services::instance().seen("/openapi/speedrp")[0].body);
    EXPECT_EQ(report["type"], 2001);
    EXPECT_EQ(report["repoData"]["speed"], std::to_string(room->GetDelayAvg()));
    EXPECT_EQ(report["repoData"]["cpu"], std::to_string(cpu));
    EXPECT_EQ(report["repoData"]["memory"], std::to_string(memory));
}

}  // namespace

TEST_F(RoomController, MixerFreesTheSlotOfASpeakerWhoFellQuiet)
{
    // Six speakers have spoken once; then only the master goes on. A
    // seventh who comes later is heard: the quiet ones gave their slots up.
    for (const char* u : {"m1", "q2", "q3", "q4", "q5", "q6"})
        feed(u, frame(960, 1));
    for (int i = 0; i < 10; ++i) {
        clockMs() += 20;
        feed("m1", frame(960, 1));
    }
    feed("late7", frame(960, 40));
    EXPECT_EQ(blocksOf("late7"), 1u) << "the seventh speaker is not heard";
    // And one who never stopped keeps their slot, however many come.
    for (const char* u : {"n1", "n2", "n3", "n4", "n5", "n6"})
        feed(u, frame(960, 5));
    clockMs() += 20;
    feed("late7", frame(960, 40));
    feed("m1", frame(960, 1));
    EXPECT_EQ(heardOf("late7"), frame(1920, 40));
    EXPECT_EQ(blocksOf("m1"), 12u);
}

TEST_F(RoomController, AChangeOfMasterLosesNoSoundAndAddsNoDelay)
{
    // The master sends silence, a second speaker a count (each sample its
    // number). The master stops; the second speaker becomes the master
    // after the time-out. Every number reaches the engine once, in order,
    // each frame as it came.
    int next = 1;
    auto counting = [&next] {
        std::vector<qint16> f(960);
        for (qint16& v : f)
            v = qint16(next++ % 30000);
        return f;
    };
    for (int i = 0; i < 30; ++i) {
        if (i < 10)
            feed("m1", frame(960, 0));
        feed("s2", counting());
        ASSERT_EQ(mixed.back().userId, "s2");
        EXPECT_EQ(mixed.back().atMs, clockMs().load()) << "frame " << i << " held back";
        clockMs() += 20;
    }
    const std::vector<qint16> heard = heardOf("s2");
    ASSERT_EQ(heard.size(), size_t(next - 1)) << "samples lost or doubled at the change";
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], qint16((i + 1) % 30000)) << "at sample " << i;
    EXPECT_EQ(heardOf("m1"), frame(9600, 0));
}

TEST_F(RoomController, AStreamThatComesLateIsHandedOnAtOnceStampedInItsPlace)
{
    // The student's count is held up now for 100 ms, later for 200 ms, and
    // then comes all at once; the master's silence comes on time. Every
    // number reaches the engine once, in order, as it comes, each block
    // stamped where the one before ended, and the engine told that the
    // stream may come late.
    int next = 1;
    std::vector<std::pair<qint64, std::vector<qint16>>> held;  // (stream us, frame)
    auto stream = [](const QString& user, const std::vector<qint16>& f, qint64 us) {
        Room::instance()->OnAudioDataAt(user, f.data(), 16, 48000, 1, int(f.size()), us);
    };
    const std::pair<int, int> pauses[] = {{10, 15}, {30, 40}};  // frames held, [from, to)
    constexpr int kFrames = 60;
    const qint64 start = clockMs().load();
    for (int k = 0; k < kFrames; ++k) {
        stream("m1", frame(960, 0), 9000000 + qint64(k) * 20000);
        std::vector<qint16> f(960);
        for (qint16& v : f)
            v = qint16(next++ % 30000);
        const qint64 us = 500000 + qint64(k) * 20000;  // its own stream's time line
        const bool paused = std::any_of(std::begin(pauses), std::end(pauses),
                                        [k](const std::pair<int, int>& p) { return k >= p.first && k < p.second; });
        clockMs() += 20;  // the block's end is heard now
        held.emplace_back(us, f);
        if (!paused) {
            const size_t before = mixed.size();
            for (const auto& [heldUs, heldFrame] : held)
                stream("s2", heldFrame, heldUs);
            EXPECT_EQ(mixed.size(), before + held.size()) << "block " << k << " held back";
            held.clear();
        }
    }
    std::vector<Mixed> blocks;
    for (const Mixed& m : mixed)
        if (m.userId == "s2")
            blocks.push_back(m);
    ASSERT_EQ(blocks.size(), size_t(kFrames));
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(blocks[i].flags & BroadcastAudioLink::kCaptureStamped) << "block " << i;
        EXPECT_GE(blocks[i].flags >> BroadcastAudioLink::kLatenessShift, 200)
            << "the engine is not told the stream may come late";
        if (i > 0) {
            EXPECT_EQ(blocks[i].stampMs, blocks[i - 1].stampMs + 20)
                << "block " << i << " is not stamped where the one before ended";
        }
    }
    EXPECT_EQ(blocks[0].stampMs, BroadcastAudioLink::stampOf(start)) << "the first block's place";
    const std::vector<qint16> heard = heardOf("s2");
    ASSERT_EQ(heard.size(), size_t(next - 1)) << "samples lost or doubled";
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], qint16((i + 1) % 30000)) << "at sample " << i;
}

TEST_F(RoomController, AStreamThatStaysLaterThanItsFirstSecondKeepsItsPlaceWithoutAGap)
{
    // A student's stream comes on time for its first second, then every
    // block 200 ms late for the rest of the class (a busy machine, the
    // student's sender held up): its own time runs on without a gap all
    // along. Every block is handed over whole, once, in order, stamped where
    // the one before ended (its stream's time, in whole ms): no gap, no
    // overlap.
    auto stream = [](const QString& user, const std::vector<qint16>& f, qint64 us) {
        Room::instance()->OnAudioDataAt(user, f.data(), 16, 48000, 1, int(f.size()), us);
    };
    std::deque<std::pair<int, qint64>> held;  // (frame, stream us)
    constexpr int kFrames = 800;               // 16 s
    constexpr int kOnTime = 50, kLateFrames = 10;
    for (int k = 0; k < kFrames; ++k) {
        stream("m1", frame(960, 0), 9000000 + qint64(k) * 20000);
        held.emplace_back(k, 500000 + qint64(k) * 20000);
        const int due = k < kOnTime ? k : k - kLateFrames;
        while (!held.empty() && held.front().first <= due) {
            stream("s2", frame(960, qint16(held.front().first + 1)), held.front().second);
            held.pop_front();
        }
        clockMs() += 20;
    }
    while (!held.empty()) {
        stream("s2", frame(960, qint16(held.front().first + 1)), held.front().second);
        held.pop_front();
    }
    std::vector<Mixed> blocks;
    for (const Mixed& m : mixed)
        if (m.userId == "s2")
            blocks.push_back(m);
    ASSERT_EQ(blocks.size(), size_t(kFrames));
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i].samples, frame(960, qint16(i + 1))) << "block " << i;
        if (i > 0) {
            const int step = blocks[i].stampMs - blocks[i - 1].stampMs;
            ASSERT_TRUE(step == 20 || step == 21) << "block " << i << " stamped " << step - 20
                                                  << " ms from where the one before ended";
        }
    }
}

TEST_F(RoomController, ASpeakerWhoFallsQuietWhileAnotherStreamIsFarBehindLosesNothing)
{
    // One student's stream fell 800 ms behind (a starved decoder).
    // Meanwhile another student says a few words (a count, each sample its
    // number) and falls quiet for longer than the time-out: their slot is
    // given up, and all they said is heard, once, in order.
    std::vector<qint16> heard;
    BroadcastAudioLink::instance().SetMixAudio([&heard](const QString&, const void* data, int, int, int, int frames,
                                                        int, int) {
        const auto* s = static_cast<const qint16*>(data);
        for (int i = 0; i < frames; ++i)
            if (s[i] != 0)
                heard.push_back(s[i]);
    });
    auto stream = [](const QString& user, const std::vector<qint16>& f, qint64 us) {
        Room::instance()->OnAudioDataAt(user, f.data(), 16, 48000, 1, int(f.size()), us);
    };
    std::deque<qint64> behind;  // the slow stream's frames not handed over yet (stream us)
    qint16 next = 1;
    constexpr int kFrames = 300;
    for (int k = 0; k <= kFrames; ++k) {
        stream("m1", frame(960, 0), 9000000 + qint64(k) * 20000);
        // The slow stream: on time, then at half its pace until 800 ms
        // behind, then on at its pace that far behind; all of it well
        // before the end.
        behind.push_back(500000 + qint64(k) * 20000);
        const int handOver = k < 20 ? 1 : k < 100 ? k % 2 : k < kFrames - 50 ? 1 : int(behind.size());
        for (int i = 0; i < handOver && !behind.empty(); ++i) {
            stream("s2", frame(960, 0), behind.front());
            behind.pop_front();
        }
        // The speaker: ten frames of a count, then quiet.
        if (k >= 120 && k < 130) {
            std::vector<qint16> f(960);
            for (qint16& v : f)
                v = next++;
            stream("s3", f, 700000 + qint64(k) * 20000);
        }
        clockMs() += 20;
    }
    ASSERT_EQ(heard.size(), size_t(next - 1)) << "the quiet speaker's words lost or doubled";
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], qint16(i + 1)) << "at sample " << i;
}

TEST_F(RoomController, AStreamThatFallsBehindAgainAndAgainLosesNothingAndKeepsItsPlace)
{
    // A student's stream falls behind, as a starved decoder does: held up
    // 400 ms, then on at its pace 400 ms behind, held up again (800 ms
    // behind), then all of it at once; twice. Nothing of it is let go: every
    // frame is handed over whole, once, as it comes, each stamped where the
    // one before ended, the first where its sound was heard.
    std::deque<std::pair<qint64, std::vector<qint16>>> held;  // (stream us, frame)
    auto stream = [](const QString& user, const std::vector<qint16>& f, qint64 us) {
        Room::instance()->OnAudioDataAt(user, f.data(), 16, 48000, 1, int(f.size()), us);
    };
    // Per frame: 0 nothing handed over, 1 the oldest held, 2 all held.
    auto delivery = [](int k) {
        const int phase = k % 100;
        if (phase >= 20 && phase < 40)
            return 0;
        if (phase >= 40 && phase < 60)
            return 1;
        if (phase >= 60 && phase < 80)
            return 0;
        return 2;
    };
    constexpr int kFrames = 200;
    const qint64 start = clockMs().load();
    for (int k = 0; k < kFrames; ++k) {
        stream("m1", frame(960, 0), 9000000 + qint64(k) * 20000);
        clockMs() += 20;  // frame k's end is heard now
        held.emplace_back(500000 + qint64(k) * 20000, frame(960, qint16(k + 1)));  // each frame its number
        const int d = delivery(k);
        while (d > 0 && !held.empty()) {
            const size_t before = mixed.size();
            stream("s2", held.front().second, held.front().first);
            EXPECT_EQ(mixed.size(), before + 1) << "a frame handed over is held back";
            held.pop_front();
            if (d == 1)
                break;
        }
    }
    std::vector<Mixed> blocks;
    for (const Mixed& m : mixed)
        if (m.userId == "s2")
            blocks.push_back(m);
    ASSERT_EQ(blocks.size(), size_t(kFrames)) << "frames lost";
    EXPECT_EQ(blocks[0].stampMs, BroadcastAudioLink::stampOf(start));
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].samples, frame(960, qint16(i + 1))) << "frame " << i << " lost or out of order";
        if (i > 0) {
            EXPECT_EQ(blocks[i].stampMs, blocks[i - 1].stampMs + 20) << "frame " << i << " out of its place";
        }
    }
}

// A student's stream, 20 ms blocks of a count (each sample its number) on
// the stream's own time line, whose clock runs ppm fast against the
// machine's. Each block is handed over the moment its sound ends, but for
// those that end within stallMs from 1 s on: they come all at once after.
// Meanwhile the teacher's microphone goes on, on time, without a place.
struct StallCase {
    int stallMs;
    int ppm;
};

TEST_F(RoomController, AStudentWhoStallsAndCatchesUpLosesNothingAndKeepsTheirPlace)
{
    const StallCase cases[] = {{500, -500}, {500, 500},   {2500, -500}, {2500, 500},
                               {5000, -500}, {5000, 500}, {8000, -500}, {8000, 500}};
    int round = 0;
    for (const StallCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stalled " << c.stallMs << " ms at " << c.ppm << " ppm");
        mixed.clear();
        const QString student = QString("st%1").arg(round), teacher = QString("t%1").arg(round);
        ++round;
        clockMs() += 1000;  // the last round's speakers have long been quiet
        const qint64 start = clockMs().load();
        const double blockMs = 20.0 / (1.0 + c.ppm * 1e-6);  // a block's length on the machine's clock
        const int lengthMs = 1000 + c.stallMs + 2000;
        const int blocks = int(lengthMs / blockMs);
        int sent = 0, teacherSent = 0;
        int next = 1;
        std::vector<std::vector<qint16>> frames;
        for (int ms = 0; ms <= lengthMs + 100; ++ms) {
            clockMs() = start + ms;
            // The student speaks first: the stall makes the teacher the master.
            while (sent < blocks) {
                const double endMs = (sent + 1) * blockMs;
                const bool stalled = endMs >= 1000 && endMs < 1000 + c.stallMs;
                if (endMs > ms || (stalled && ms < 1000 + c.stallMs))
                    break;
                std::vector<qint16> f(960);
                for (qint16& v : f)
                    v = qint16(next++ % 30000);
                Room::instance()->OnAudioDataAt(student, f.data(), 16, 48000, 1, 960, 7000000 + qint64(sent) * 20000);
                ++sent;
            }
            if (ms >= (teacherSent + 1) * 20 && teacherSent < lengthMs / 20)
                feed(teacher, frame(960, qint16(1 + teacherSent++ % 100)));
        }
        ASSERT_EQ(sent, blocks);
        // Every sample of the student's once, in order.
        const std::vector<qint16> heard = heardOf(student);
        ASSERT_EQ(heard.size(), size_t(next - 1)) << "the student's samples lost or doubled";
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], qint16((i + 1) % 30000)) << "at sample " << i;
        ASSERT_EQ(heardOf(teacher).size(), size_t(teacherSent) * 960) << "the teacher's samples lost";
        // Each block where its sound was heard (within 10 ms: stamped with
        // its stream's time, whose clock drifts 5.5 ms over 11 s at 500
        // ppm, which the engine's queue follows), and after the one before
        // without a gap or an overlap of more than 5 ms.
        int worst = 0, prev = 0, k = 0;
        for (const Mixed& m : mixed) {
            if (m.userId != student)
                continue;
            EXPECT_TRUE(m.flags & BroadcastAudioLink::kCaptureStamped);
            const int truth = BroadcastAudioLink::stampOf(start + qint64(std::floor(k * blockMs)));
            worst = std::max(worst, std::abs(m.stampMs - truth));
            EXPECT_LE(std::abs(m.stampMs - truth), 10) << "block " << k << " stamped off its place";
            if (k > 0) {
                EXPECT_GE(m.stampMs - prev, 20 - 5) << "block " << k << " overlaps the one before";
                EXPECT_LE(m.stampMs - prev, 20 + 5) << "block " << k << " leaves a gap after the one before";
            }
            prev = m.stampMs;
            ++k;
        }
        std::printf("stalled %d ms at %d ppm: blocks stamped up to %d ms off their place\n", c.stallMs, c.ppm, worst);
    }
}

TEST_F(RoomController, AStreamWhoseClockDriftsIsHandedOnOnItsOwnTimeForTheWholeClass)
{
    // Ten minutes of a student's stream whose clock runs 500 ppm slow or
    // fast against the machine's, each block delivered up to 25 ms late (a
    // network's and a decoder's jitter), now and then 300 ms late. The room
    // keeps no clock of its own for it: every block is handed on flagged as
    // on the student's own clock, stamped with its stream's time on one
    // fixed offset all class long (the first where its sound ended when it
    // came), however late it came; the engine's queue maps that time to the
    // machine's and follows the drift (300 ms by the end; see
    // TimedAudioQueue.AStreamsClockIsFollowedFromItsPlacesForTheWholeClass).
    for (const int ppm : {-500, 500}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        mixed.clear();
        const QString student = QString("drift%1").arg(ppm);
        clockMs() += 1000;
        const qint64 start = clockMs().load();
        const double blockMs = 20.0 / (1.0 + ppm * 1e-6);
        constexpr int kBlocks = 30000;  // 10 minutes
        uint32_t seed = 12345;
        auto jitterMs = [&seed](int k) {
            seed = seed * 1664525u + 1013904223u;
            return k % 500 == 250 ? 300 : int(seed >> 16) % 26;
        };
        std::vector<std::pair<double, int>> due;  // (when it is handed over, block), in order
        for (int k = 0; k < kBlocks; ++k)
            due.emplace_back((k + 1) * blockMs + jitterMs(k), k);
        // A block is not handed over before the one before it.
        for (size_t i = 1; i < due.size(); ++i)
            due[i].first = std::max(due[i].first, due[i - 1].first);
        const qint64 firstCame = start + qint64(std::floor(due.front().first));
        int off = 0, offAt = -1;
        for (const auto& [atMs, k] : due) {
            clockMs() = start + qint64(std::floor(atMs));
            const std::vector<qint16> f = frame(960, qint16(1 + k % 1000));
            Room::instance()->OnAudioDataAt(student, f.data(), 16, 48000, 1, 960, 2000000 + qint64(k) * 20000);
            ASSERT_EQ(mixed.back().userId, student);
            ASSERT_EQ(mixed.back().flags & (BroadcastAudioLink::kCaptureStamped | BroadcastAudioLink::kSourceClock),
                      BroadcastAudioLink::kCaptureStamped | BroadcastAudioLink::kSourceClock)
                << "block " << k;
            const int onItsTime = BroadcastAudioLink::stampOf(firstCame - 20 + qint64(k) * 20);
            if (offAt < 0 && mixed.back().stampMs != onItsTime) {
                off = mixed.back().stampMs - onItsTime;
                offAt = k;
            }
        }
        EXPECT_EQ(-1, offAt) << "block " << offAt << " (" << offAt / 3000 << " min in) stamped " << off
                             << " ms off its stream's time";
        ASSERT_EQ(blocksOf(student), size_t(kBlocks));
    }
}
