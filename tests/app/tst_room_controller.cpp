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
                                                          int frames, int, int) {
            const auto* s = static_cast<const qint16*>(data);
            mixed.push_back({userId, std::vector<qint16>(s, s + frames)});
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
    struct Mixed {
        QString userId;
        std::vector<qint16> samples;
    };
    std::vector<Mixed> mixed;  // written on this thread only (the test feeds the mixer itself)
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

TEST_F(RoomController, MixerPacesOnTheMasterAndDropsQuietSpeakers)
{
    // 960 samples = 20 ms: the time-out is five frames, 100 ms.
    feed("s1", frame(960, 100));
    ASSERT_EQ(mixed.size(), 1u) << "a single speaker goes out unmixed";
    EXPECT_EQ(mixed[0].userId, "s1");
    EXPECT_EQ(mixed[0].samples, frame(960, 100));

    // A second speaker waits for the master's next frame; a shorter frame
    // counts as silence after its end.
    feed("s2", frame(480, 50));
    EXPECT_EQ(mixed.size(), 1u);
    clockMs() += 20;
    feed("s1", frame(960, 100));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].samples[0], 150);
    EXPECT_EQ(mixed[1].samples[479], 150);
    EXPECT_EQ(mixed[1].samples[480], 100);

    // Other formats are ignored.
    Room::instance()->OnAudioDataBC("s2", frame(960, 1).data(), 16, 44100, 1, 960, 0, 0);
    Room::instance()->OnAudioDataBC("s2", frame(960, 1).data(), 16, 48000, 2, 480, 0, 0);
    clockMs() += 20;
    feed("s1", frame(960, 100));
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[2].samples, frame(960, 100));

    // The master falls silent for more than five frames: the next speaker
    // takes over and its frames go out.
    clockMs() += 200;
    feed("s2", frame(960, 7));
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[3].userId, "s2");
    EXPECT_EQ(mixed[3].samples, frame(960, 7));

    // Six speakers fill the slots; a seventh is dropped and mixes nothing in.
    for (const char* u : {"s1", "s3", "s4", "s5", "s6", "s7"})
        feed(u, frame(960, 1));
    clockMs() += 20;
    feed("s2", frame(960, 7));
    ASSERT_EQ(mixed.size(), 5u);
    EXPECT_EQ(mixed[4].samples[0], 7 + 5) << "s1 and s3 to s6 mixed in, s7 dropped";
}

TEST_F(RoomController, MixerLosesNothingOfASpeakerWhoseFramesDifferFromTheMasters)
{
    feed("s1", frame(960, 100));
    ASSERT_EQ(mixed.size(), 1u);
    // Two 10 ms frames of a second speaker before the master's next 20 ms
    // frame: both are mixed in, in order.
    feed("s2", frame(480, 10));
    feed("s2", frame(480, 20));
    clockMs() += 20;
    feed("s1", frame(960, 100));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].samples[0], 110);
    EXPECT_EQ(mixed[1].samples[479], 110) << "the first frame is mixed in, not overwritten by the second";
    EXPECT_EQ(mixed[1].samples[480], 120);
    // A larger frame is mixed in over the master's next frames.
    std::vector<qint16> large = frame(1440, 30);
    std::fill(large.begin() + 960, large.end(), qint16(40));
    feed("s2", large);
    clockMs() += 20;
    feed("s1", frame(960, 100));
    clockMs() += 20;
    feed("s1", frame(960, 100));
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[2].samples[959], 130);
    EXPECT_EQ(mixed[3].samples[0], 140) << "the rest of the larger frame waits for the next";
    EXPECT_EQ(mixed[3].samples[480], 100) << "and silence after its end";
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
    // seventh who comes later is mixed in: the quiet ones gave their slots up.
    for (const char* u : {"m1", "q2", "q3", "q4", "q5", "q6"})
        feed(u, frame(960, 1));
    for (int i = 0; i < 10; ++i) {
        clockMs() += 20;
        feed("m1", frame(960, 1));
    }
    feed("late7", frame(960, 40));
    clockMs() += 20;
    feed("m1", frame(960, 1));
    ASSERT_FALSE(mixed.empty());
    EXPECT_EQ(mixed.back().samples[0], 41) << "the seventh speaker is not mixed in";
    // And one who never stopped keeps their slot.
    feed("late7", frame(960, 40));
    clockMs() += 20;
    feed("m1", frame(960, 1));
    EXPECT_EQ(mixed.back().samples[0], 41);
}

TEST_F(RoomController, AChangeOfMasterLosesNoSoundAndAddsNoLastingDelay)
{
    // The master sends silence, a second speaker a count (each sample its
    // number): what goes out is the count alone. The master stops; the
    // second speaker becomes the master after the time-out.
    int next = 1;
    auto counting = [&next] {
        std::vector<qint16> f(960);
        for (qint16& v : f)
            v = qint16(next++ % 30000);
        return f;
    };
    for (int i = 0; i < 10; ++i) {
        feed("m1", frame(960, 0));
        feed("s2", counting());
        clockMs() += 20;
    }
    for (int i = 0; i < 20; ++i) {
        feed("s2", counting());
        clockMs() += 20;
    }
    std::vector<qint16> heard;
    for (const Mixed& m : mixed)
        heard.insert(heard.end(), m.samples.begin(), m.samples.end());
    // The master's first frame went out alone, before the count began.
    heard.erase(heard.begin(), std::find_if(heard.begin(), heard.end(), [](qint16 v) { return v != 0; }));
    ASSERT_EQ(mixed.back().userId, "s2") << "the second speaker is the master now";
    // Every number once, in order: nothing lost, nothing doubled.
    ASSERT_EQ(heard.size(), size_t(next - 1)) << "samples lost or doubled at the change";
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], qint16((i + 1) % 30000)) << "at sample " << i;
    // The last block ends with the last sample sent: nothing waits behind.
    EXPECT_EQ(mixed.back().samples.back(), qint16((next - 1) % 30000)) << "a lasting delay after the change";
}

TEST_F(RoomController, AStreamThatComesLateIsWaitedForAndLaidInItsPlace)
{
    // Two students' streams, each block with its place on its own stream:
    // the master's silence comes on time; the second's count (each sample
    // its number) is held up now for 100 ms, later for 200 ms, and then
    // comes all at once. The mix waits for it: every number once, in order,
    // with no silence between, each block stamped where the one before
    // ended, and the engine told how late the mix may come.
    struct Block {
        std::vector<qint16> samples;
        int stampMs;
        int flags;
    };
    std::vector<Block> blocks;
    BroadcastAudioLink::instance().SetMixAudio(
        [&blocks](const QString&, const void* data, int, int, int, int frames, int timestamp, int flags) {
            const auto* s = static_cast<const qint16*>(data);
            blocks.push_back({std::vector<qint16>(s, s + frames), timestamp, flags});
        });
    int next = 1;
    std::vector<std::pair<qint64, std::vector<qint16>>> held;  // (stream us, frame)
    auto stream = [](const QString& user, const std::vector<qint16>& f, qint64 us) {
        Room::instance()->OnAudioDataAt(user, f.data(), 16, 48000, 1, int(f.size()), us);
    };
    const std::pair<int, int> pauses[] = {{10, 15}, {30, 40}};  // frames held, [from, to)
    constexpr int kFrames = 60;
    for (int k = 0; k <= kFrames; ++k) {
        stream("m1", frame(960, 0), 9000000 + qint64(k) * 20000);
        if (k == kFrames)
            break;  // the master's last frame takes the mix up to the end
        std::vector<qint16> f(960);
        for (qint16& v : f)
            v = qint16(next++ % 30000);
        const qint64 us = 500000 + qint64(k) * 20000;  // its own stream's time line
        const bool paused = std::any_of(std::begin(pauses), std::end(pauses),
                                        [k](const std::pair<int, int>& p) { return k >= p.first && k < p.second; });
        held.emplace_back(us, f);
        if (!paused) {
            for (const auto& [heldUs, heldFrame] : held)
                stream("s2", heldFrame, heldUs);
            held.clear();
        }
        clockMs() += 20;
    }
    ASSERT_FALSE(blocks.empty());
    std::vector<qint16> heard;
    for (size_t i = 0; i < blocks.size(); ++i) {
        heard.insert(heard.end(), blocks[i].samples.begin(), blocks[i].samples.end());
        EXPECT_TRUE(blocks[i].flags & BroadcastAudioLink::kCaptureStamped) << "block " << i;
        if (i > 0) {
            EXPECT_EQ(blocks[i].stampMs, blocks[i - 1].stampMs + int(blocks[i - 1].samples.size() / 48))
                << "block " << i << " is not laid where the one before ended";
        }
    }
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                            [](const Block& b) { return (b.flags >> BroadcastAudioLink::kLatenessShift) >= 200; }))
        << "the engine is told the mix may come as late as it waits";
    // The master's first frame went out alone, before the count began.
    heard.erase(heard.begin(), std::find_if(heard.begin(), heard.end(), [](qint16 v) { return v != 0; }));
    ASSERT_EQ(heard.size(), size_t(next - 1)) << "samples lost, doubled or silence between";
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], qint16((i + 1) % 30000)) << "at sample " << i;
}

TEST_F(RoomController, AStreamThatStaysLaterThanItsFirstSecondKeepsItsPlaceWithoutAGap)
{
    // A student's stream comes on time for its first second, then every
    // block 200 ms late for the rest of the class (a busy machine, the
    // student's sender held up): its own time runs on without a gap all
    // along. The mix waits for it, and when the on-time second has fallen
    // out of what places the stream on the clock, its sound still goes on
    // where it ended: every frame heard whole, once, in order, with no
    // silence between.
    std::vector<qint16> heard;
    BroadcastAudioLink::instance().SetMixAudio(
        [&heard](const QString&, const void* data, int, int, int, int frames, int, int) {
            const auto* s = static_cast<const qint16*>(data);
            heard.insert(heard.end(), s, s + frames);
        });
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
    stream("m1", frame(960, 0), 9000000 + qint64(kFrames) * 20000);
    const auto first = std::find_if(heard.begin(), heard.end(), [](qint16 v) { return v != 0; });
    const auto last = std::find_if(heard.rbegin(), heard.rend(), [](qint16 v) { return v != 0; }).base();
    ASSERT_LT(first, last);
    std::vector<qint16> voice(first, last);
    int expected = 1, run = 0;
    for (size_t i = 0; i < voice.size(); ++i) {
        if (voice[i] != expected) {
            ASSERT_EQ(960, run) << "frame " << expected << " heard in part, or silence after it, at "
                                << i * 1000 / 48000 << " ms: " << voice[i];
            ASSERT_EQ(expected + 1, voice[i]) << "a frame lost or out of order at " << i * 1000 / 48000 << " ms";
            ++expected;
            run = 0;
        }
        ++run;
    }
    EXPECT_GT(expected, kOnTime + 600) << "the mix did not reach past where the on-time second no longer places the stream";
}

TEST_F(RoomController, ASpeakerWhoFallsQuietWhileTheMixWaitsForAnotherLosesNothing)
{
    // One student's stream fell 800 ms behind (a starved decoder), so the
    // mix waits that long for it. Meanwhile another student says a few
    // words (a count, each sample its number) and falls quiet for longer
    // than a stream is waited for at first: their slot is given up, but
    // what of theirs the mix had not reached yet is still heard, once, in
    // order.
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

TEST_F(RoomController, AStreamThatCameLaterThanTheMixWaitsIsWaitedForAsLongFromThen)
{
    // A student's stream falls behind, as a starved decoder does: held up
    // 400 ms, then on at its pace 400 ms behind, held up again (800 ms
    // behind, longer than the mix waits at first), then all of it at once.
    // The first time, what came after the mix went on is let go; the second
    // time nothing is: once it has come that late, the mix waits for it as
    // long, and tells the engine it may come that late. Once all of it has
    // come, the mix is handed over at once again (it waits for a stream only
    // while its sound has not come).
    struct Block {
        std::vector<qint16> samples;
        int flags;
        qint64 lateMs;  // how long after its end it was handed over
    };
    std::vector<Block> blocks;
    BroadcastAudioLink::instance().SetMixAudio(
        [&blocks](const QString&, const void* data, int, int, int, int frames, int timestamp, int flags) {
            const auto* s = static_cast<const qint16*>(data);
            blocks.push_back({std::vector<qint16>(s, s + frames), flags,
                              qint64(BroadcastAudioLink::stampOf(clockMs())) - timestamp - frames / 48});
        });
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
    for (int k = 0; k <= kFrames; ++k) {
        stream("m1", frame(960, 0), 9000000 + qint64(k) * 20000);
        if (k == kFrames)
            break;
        const std::vector<qint16> f(960, qint16(k + 1));  // each frame its number
        held.emplace_back(500000 + qint64(k) * 20000, f);
        const int d = delivery(k);
        while (d > 0 && !held.empty()) {
            stream("s2", held.front().second, held.front().first);
            held.pop_front();
            if (d == 1)
                break;
        }
        clockMs() += 20;
    }
    // Each frame heard whole once, or not at all.
    std::map<int, int> heard;  // frame number: samples
    for (const Block& b : blocks)
        for (qint16 v : b.samples)
            ++heard[v];
    int lost = 0;
    for (int k = 0; k < kFrames; ++k) {
        const int count = heard.count(k + 1) ? heard[k + 1] : 0;
        lost += count == 0;
        EXPECT_TRUE(count == 0 || count == 960) << "frame " << k << " heard in part: " << count;
        if (k >= 100) {
            EXPECT_EQ(960, count) << "frame " << k << " of the second falling behind is lost";
        }
    }
    EXPECT_GT(lost, 0) << "the first falling behind lost nothing: the mix waited that long from the start";
    EXPECT_GE(blocks.back().flags >> BroadcastAudioLink::kLatenessShift, 800)
        << "the engine is not told the mix may come as late as it waits";
    // The last 200 ms, all of the stream come: each handed over within a
    // frame or two of its end.
    ASSERT_GE(blocks.size(), size_t(10));
    for (size_t i = blocks.size() - 10; i < blocks.size(); ++i)
        EXPECT_LE(blocks[i].lateMs, 40) << "block " << i << " is held back though all its sound had come";
}
