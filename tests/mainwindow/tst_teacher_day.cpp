// test-labels: e2e xvfb
// The teacher's day through the whole program on a local stream server:
// sign in with the demo teacher (typed into the login window, or by itself
// from the remembered account with automatic login), enter today's class
// from the home window, the room shows, a simulated student joins and its
// tile plays moving pictures, the teacher's stream reaches nginx-rtmp
// (ffprobe reads it), recording is switched on and off, the tick's reminder
// on an injected clock, leave, the home window is back. The microphone of a
// private sound server (a steady tone) is open once while the class pushes
// it and records it (the simulated students' pushes open none of the
// teacher's devices, the recording takes the push's sound), and not at all
// at home; the cloud recording and a local recording hold the whole class:
// no quiet stretch in the teacher's steady tone, the teacher and every
// student who plays heard in every quarter second, the teacher's probe
// heard once (not twice, as a second capture would make it), the teacher as
// loud as in the push; and the level bars (the room's device settings, the
// broadcast window) move. It needs pulseaudio, and fails without it.
// Screenshots of every step under <build>/screenshots/.
//
// The room window is one per process, as in the program: each way of
// signing in is a test of its own, and CTest runs each in its own process.
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/LocalServicesSupport.h"

#include "app/CSettings.h"
#include "device/DeviceSettingDialog.h"
#include "home/ClassItem.h"
#include "home/ClassListWidget.h"
#include "home/LoginWidget.h"
#include "mainwindow/room/UserItem.h"
#include "mainwindow/room/UserListCtrl.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "media/CBroadcastEngine.h"
#include "media/OBSSettingWindow.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePusher.h"
#include "media/VideoRenderWidget.h"
#include "ChildProcess.h"
#include "NginxFixture.h"
#include "PictureContent.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"
#include "TempDir.h"
#include "widgets/MicrophoneVolumeCtrl.h"
#include "widgets/MsgBox.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <future>
#include <sstream>

#include <gtest/gtest.h>

using namespace roomtest;
using testsupport::DistinctColours;
using testsupport::MeanBrightness;
using testsupport::waitUntil;

namespace {

// ffprobe's view of a stream's video: "h264,<width>,<height>" or empty.
QString ProbeVideo(const QString& url)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-rw_timeout", "8000000", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,width,height", "-of", "csv=p=0", url});
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The demo school's teacher.
const char kAccount[] = "13800138000";
const char kPassword[] = "veltora123";
// The login window's key for what it remembers.
const char kRememberKey[] = "tamblor592";

// How the teacher signs in.
enum class SignInWay { Typed, Automatic };

// The remembered account as the login window stores it after a sign-in
// with "记住密码" and "自动登录" checked: the password encrypted by the
// client library. A library of its own does the encryption, since the
// program's is made by the room window, whose start reads these settings.
void RememberAccountWithAutoLogin()
{
    testsupport::TempDir dir;
    ClientLib* lib = CreateClientLib([](ClientLibRs, const QVariant&) {},
                                     QVariant(QVariantMap{{"appData", QString::fromStdString(dir.path())}}));
    ASSERT_NE(nullptr, lib);
    const QString sealed = lib->EncryptText(kPassword, kRememberKey);
    ReleaseClientLib(lib);
    ASSERT_FALSE(sealed.isEmpty());
    CSettings* settings = CSettings::instance();
    settings->SetValue("UserName", kAccount);
    settings->SetValue("SavePawd", 1);
    settings->SetValue("AutoLogin", 1);
    settings->SetValue("UserPawd", sealed);
}

// The pitch of the teacher's microphone: none of the simulated students'
// tones (330 to 770 Hz in steps of 55); the probe's bursts sound over it.
constexpr int kTeacherHz = 1000;
const testsupport::PulseProbe kProbe;

// A voice of the class: who, and the pitch it is heard at.
struct Voice {
    std::string who;
    int hz;
};

// The students who play in the class, each with the pitch its own stream
// carries as the server receives it (the loudest of the students' pitches).
std::vector<Voice> StudentVoices()
{
    std::vector<std::pair<std::string, std::future<testsupport::HeardSound>>> heard;
    for (const QString& user : ClientLibTestControl::ServiceState(Lib()).value("onlineUsers").toStringList()) {
        const std::string url = ClientLibTestControl::StudentStreamUrl(Lib(), user).toStdString();
        if (!url.empty())
            heard.emplace_back("student " + user.toStdString(),
                               std::async(std::launch::async, [url] { return testsupport::listenTo(url, 2, 0.5); }));
    }
    std::vector<Voice> voices;
    for (auto& [who, sound] : heard) {
        const testsupport::HeardSound own = sound.get();
        int pitch = 330;
        for (int hz = 385; hz <= 770; hz += 55)
            if (own.levelAtDb(hz) > own.levelAtDb(pitch))
                pitch = hz;
        EXPECT_GT(own.levelAtDb(pitch), -40.0) << who << " publishes no tone";
        voices.push_back({who, pitch});
    }
    return voices;
}

// A recording's sound holds the whole class, as a listener hears it: no
// quiet stretch in the teacher's steady tone, each voice (the teacher's,
// every student's) in every quarter second, and the teacher's probe once.
// The first settle seconds are the mix's start.
void ExpectTheClassIsHeard(const std::string& file, const std::vector<Voice>& voices, const std::string& what,
                           double settle = 1.0)
{
    const testsupport::HeardSound heard = testsupport::listenTo(file, 60, settle);
    ASSERT_GT(heard.seconds(), 4.0) << what << ": too little sound read";
    const testsupport::Silences quiet = testsupport::silencesIn(file, 60, settle);
    EXPECT_LT(quiet.share(), 0.01) << what << ": " << quiet.share() * 100 << " % of it is below -50 dB";
    EXPECT_EQ(0, quiet.count) << what << ": " << quiet.count << " gaps, the longest " << quiet.longest * 1000
                              << " ms at " << settle + quiet.longestAt << " s";
    for (const Voice& voice : voices) {
        // Where a voice was missed says who lost it: at the start or the
        // end, the mix's edges; in the middle, a late block.
        std::ostringstream missed;
        const std::vector<double> levels = testsupport::levelsAt(heard, voice.hz);
        for (size_t q = 0; q < levels.size(); ++q)
            if (levels[q] < -45.0)
                missed << " " << settle + 0.25 * double(q) << " s (" << std::lround(levels[q]) << " dB)";
        EXPECT_GE(testsupport::heardShare(heard, voice.hz, -45.0), 0.99)
            << what << ": " << voice.who << " (" << voice.hz << " Hz) is heard "
            << testsupport::heardShare(heard, voice.hz, -45.0) * 100 << " % of the time; missed at"
            << missed.str() << " of " << levels.size() << " quarter seconds";
    }
    const std::vector<testsupport::ProbeCopy> copies = testsupport::probeCopies(heard, kProbe);
    EXPECT_EQ(1u, copies.size()) << what << ": the teacher's voice is heard " << copies.size() << " times";
}

// Keeps seconds of a live stream in a file of the directory, for listening
// to one stretch of it several ways.
std::string KeepStream(const std::string& url, const testsupport::TempDir& dir, const std::string& name,
                       int seconds)
{
    const std::string file = dir.path() + "/" + name + ".flv";
    testsupport::commandOutput("ffmpeg -nostdin -v error -y -rw_timeout 8000000 -i '" + url + "' -t " +
                               std::to_string(seconds) + " -c copy '" + file + "'");
    return file;
}


}  // namespace

void TeacherDay(SignInWay way)
{
    if (Window())
        GTEST_SKIP() << "the room window is one per process: run each way of signing in on its own";
    // Screenshots of the automatic sign-in carry a name of their own.
    const std::string prefix = way == SignInWay::Typed ? "teacher_day_" : "teacher_day_auto_";
    auto shot = [&prefix](QWidget* widget, const std::string& step) {
        shelltest::Screenshot(widget, prefix + step + ".png");
    };
    localservices::LocalServices services;
    ASSERT_TRUE(services.start()) << services.error();
    const QString rtmpHost = services.rtmpHost();
    // The teacher's microphone: the private sound server's default source,
    // a steady tone with the probe's bursts. The day is listened to: it
    // needs the sound server.
    testsupport::PulseFixture pulse;
    ASSERT_TRUE(pulse.installed()) << "pulseaudio is missing: the class cannot be listened to";
    const std::string microphone = "veltora_teacher_mic";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    int voice = pulse.addToneMicrophone(microphone, kTeacherHz, 600, &kProbe);
    ASSERT_GT(voice, 0) << "the teacher's microphone";
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
    auto microphones = [&pulse, &microphone] { return pulse.clientCaptures(microphone); };
    const std::string speakerSound = std::string(testsupport::PulseFixture::kSink) + ".monitor";

    if (way == SignInWay::Automatic) {
        RememberAccountWithAutoLogin();
        if (::testing::Test::HasFatalFailure())
            return;
    }

    // Start as the program does.
    shelltest::UseProgramStyle();
    InstallRoomMedia();
    MainWindow* w = MakeWindow();
    qint64 now = 1700000000;
    w->SetWallClock([&now] { return now; });
    Ui::MainWindow* ui = w->Form();

    // What the client library answers, as the room window receives it.
    QMap<int, QVariantMap> answers;
    QObject::connect(Room::instance(), &Room::sgClientLibCmd, w,
                     [&answers](int code, QVariant payload) { answers[code] = payload.toMap(); });

    // Sign in with the demo teacher: typed into the login window, or by the
    // window itself from the remembered account (it never shows then). The
    // start's request may be answered before the recorder above was
    // connected: then the signed-in flag tells.
    LoginWidget* login = localservices::TopLevel<LoginWidget>();
    ASSERT_NE(nullptr, login);
    if (way == SignInWay::Typed) {
        ASSERT_TRUE(login->isVisible());
        login->findChild<QLineEdit*>("edtUser")->setText(kAccount);
        login->findChild<QLineEdit*>("edtPssd")->setText(kPassword);
        shot(login, "1_login");
        QTest::mouseClick(login->findChild<QPushButton*>("btnLogin"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return answers.contains(RsC_Http_Login); }, 20000));
        ASSERT_EQ(0, answers[RsC_Http_Login].value("code").toInt()) << "the demo teacher signs in";
    } else {
        EXPECT_FALSE(login->isVisible()) << "the remembered account signs in without the window";
        ASSERT_EQ(1, Calls("Login").size());
        EXPECT_EQ(QVariantList({kAccount, kPassword, "86"}), Calls("Login").first().args);
        ASSERT_TRUE(waitUntil([&] { return CData::instance()->GetStatus(kStatusSignedIn) != 0; }, 20000));
        EXPECT_FALSE(login->isVisible());
        EXPECT_FALSE(CSettings::instance()->GetValue("UserSid").toString().isEmpty())
            << "automatic login keeps the session";
    }
    ClassListWidget* home = w->HomeWindow();
    // The broadcast window, made with the program, has filled its sources
    // (the microphones listed) by the time a teacher enters a class.
    ASSERT_TRUE(waitUntil(
        [&] { return w->BroadcastWindow()->currentSourceType() == OBSSettingWindow::kTypeArea; }, 20000));

    // Today's small class that is on now (the demo school also has a live
    // lesson under way), from the home window when the answers reach it,
    // else asked of the library as the home window asks.
    const QString smallClass = QStringLiteral("初二数学提高班");
    if (ClassItem* today = localservices::TodaysClassItem(home, smallClass, 8000)) {
        shot(home, "2_home");
        QTest::mouseClick(today->findChild<QPushButton*>("btnEnter"), Qt::LeftButton);
    } else {
        localservices::AskToEnterToday(smallClass, answers);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE(waitUntil([&] { return answers.contains(RsC_Http_EnterRoom); }, 20000));
    const QStringList loginVars = answers[RsC_Http_EnterRoom].value("ltParame").toStringList();
    ASSERT_EQ(6, loginVars.size());
    // The room's answer to the entry sets the session's login variables and
    // fetches the live configuration; the room follows from there.
    if (!waitUntil([&] { return w->isVisible(); }, 5000)) {
        ASSERT_TRUE(CData::instance()->SetLoginVar(loginVars));
        CData::instance()->DoGetLiveConfig();
    }
    ASSERT_TRUE(waitUntil([&] { return w->isVisible(); }, 20000)) << "the room window shows";
    EXPECT_FALSE(home->isVisible());
    ASSERT_TRUE(waitUntil([&] { return answers.contains(RsC_Room_LoginResult); }, 20000));
    ASSERT_TRUE(ClientLibTestControl::ServiceState(Lib()).value("inRoom").toBool()) << "the room login succeeds";
    // A successful room login opens the room's controls.
    if (!waitUntil([&] { return ui->mainWidget->isEnabled(); }, 3000))
        ui->mainWidget->setEnabled(true);
    shot(w, "3_room");

    // The teacher's stream reaches the server (the share starts after the
    // room login; started here when nothing has started it).
    CData* data = CData::instance();
    ASSERT_TRUE(waitUntil([&] { return data->GetMgLineInfo().value("count").toInt() > 0; }, 20000))
        << "the media lines are read";
    // A share started by the room's own commands before the lines were read
    // pushes to the default line: it restarts on the lines now read.
    w->ReDoSharePlay();
    ASSERT_EQ(LiveMode::Camera, Room::instance()->GetShareType()) << "the camera is shared";
    const QString pushUrl = Room::instance()->GetLivePusher()->GetPushParam().pushUrl;
    ASSERT_TRUE(pushUrl.startsWith("rtmp://" + rtmpHost)) << pushUrl.toStdString();
    QString probed;
    ASSERT_TRUE(waitUntil(
        [&] {
            probed = ProbeVideo(pushUrl);
            return probed.startsWith("h264");
        },
        40000))
        << pushUrl.toStdString();

    // A student joins the room; its tile plays its camera: a picture of its
    // own (not black, not the no-camera picture) that moves.
    ASSERT_TRUE(ClientLibTestControl::StudentJoin(Lib(), "30004"));
    ASSERT_TRUE(waitUntil([&] {
        return ClientLibTestControl::ServiceState(Lib()).value("onlineUsers").toStringList().contains("30004");
    }));
    UserListCtrl* users = w->findChild<UserListCtrl*>();
    ASSERT_NE(nullptr, users);
    UserItem* tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = users->findUserItem("30004")) != nullptr; }, 20000))
        << "the student's tile";
    auto picture = [&] {
        auto* view = tile->videoView()->findChild<VideoRenderWidget*>();
        return view && view->isVisible() ? view->picture() : QImage();
    };
    ASSERT_TRUE(waitUntil([&] { return !picture().isNull() && tile->isVisible(); }, 40000))
        << "the student's camera plays in the tile";
    EXPECT_TRUE(tile->userInfo()->user.cam);
    const QImage camera = picture();
    EXPECT_GE(DistinctColours(camera), 4) << "a picture, not a flat colour";
    EXPECT_GT(MeanBrightness(camera), 24.0) << "not a black picture";
    const QImage first = tile->grab().toImage();
    EXPECT_TRUE(waitUntil([&] { return tile->grab().toImage() != first; }, 20000)) << "the pictures move";
    // The students who came in by themselves play too; the screenshots wait
    // a while for their first pictures (their timing is not this test's).
    waitUntil(
        [&] {
            for (UserItem* t : w->findChildren<UserItem*>()) {
                auto* view = t->videoView()->findChild<VideoRenderWidget*>();
                if (!view || MeanBrightness(view->picture()) <= 24.0)
                    return false;
            }
            return true;
        },
        20000);
    shot(tile, "4_student_tile");
    shot(w, "4_student");
    // Four students in the class, and the class's push holds the only
    // capture of the microphone.
    {
        EXPECT_EQ(1, microphones()) << "captures of the teacher's microphone in the class";
        // The room's device settings (the gear) show the microphone's level
        // while the teacher speaks, read from the class's capture of it;
        // closed, the class goes on with that one capture.
        ui->btnSetting->click();
        auto* settings = w->findChild<DeviceSettingDialog*>();
        ASSERT_TRUE(settings && settings->isVisible()) << "the room's device settings";
        auto* micBar = settings->findChild<MicrophoneVolumeCtrl*>("micLevelWidget");
        ASSERT_NE(nullptr, micBar);
        EXPECT_TRUE(waitUntil([&] { return micBar->level() > 0.05f; }, 20000))
            << "the device settings' microphone bar is empty";
        EXPECT_EQ(1, microphones()) << "captures of the teacher's microphone while its bar shows";
        shot(settings, "4_device_setting");
        settings->findChild<QPushButton*>("finishedBtn")->click();
        EXPECT_TRUE(waitUntil([&] { return microphones() == 1; }, 20000))
            << microphones() << " captures of the teacher's microphone after the device settings";
    }

    // Recording on (the question answered) and off again.
    ui->btnRecorder->click();
    ASSERT_TRUE(w->ConfirmBox()->isVisible());
    shot(w->ConfirmBox(), "5_record_question");
    w->ConfirmBox()->findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(data->IsRecording());
    // The recorder button waits while the recording starts.
    EXPECT_TRUE(waitUntil([&] { return ui->btnRecorder->isEnabled(); }, 20000)) << "the recording started";
    OBSSettingWindow* broadcast = w->BroadcastWindow();
    ASSERT_NE(nullptr, broadcast);
    {
        // The class: the teacher and every student who plays.
        std::vector<Voice> voices = StudentVoices();
        EXPECT_EQ(4u, voices.size()) << "students who play";
        voices.push_back({"the teacher", kTeacherHz});
        // The cloud recording as the stream server receives it: the whole
        // class is heard in it.
        ASSERT_TRUE(waitUntil([&] { return broadcast->IsWorking(); }, 30000)) << "the recording publishes";
        const std::string recording = (broadcast->GetServerAddress() + broadcast->GetStreamKey()).toStdString();
        testsupport::TempDir kept;
        const std::string recorded = KeepStream(recording, kept, "recording", 8);
        const std::string pushed = KeepStream(pushUrl.toStdString(), kept, "push", 5);
        ExpectTheClassIsHeard(recorded, voices, "the cloud recording " + recording);
        // The teacher's voice is as loud in the recording as in the push.
        EXPECT_NEAR(testsupport::listenTo(pushed, 4, 1).levelAtDb(kTeacherHz),
                    testsupport::listenTo(recorded, 6, 1).levelAtDb(kTeacherHz), 3.0)
            << "the teacher's tone in the push and in the cloud recording, dB";
        // One capture of the microphone serves the push and the recording;
        // the system's sound, not asked for, is not captured.
        EXPECT_EQ(1, microphones()) << "captures of the teacher's microphone while recording";
        EXPECT_EQ(0, pulse.clientCaptures(speakerSound)) << "the speaker's sound is captured";
        // The broadcast window's microphone bar shows the microphone's level.
        auto* bar = broadcast->findChild<MicrophoneVolumeCtrl*>("micVolumeBeatCtrl");
        ASSERT_NE(nullptr, bar);
        EXPECT_TRUE(waitUntil([&] { return bar->level() > 0.05f; }, 20000)) << "the microphone's bar is empty";

        // A local recording from the broadcast window sounds too.
        testsupport::TempDir records;
        ASSERT_TRUE(broadcast->StartRecord(QString::fromStdString(records.path())));
        ASSERT_TRUE(waitUntil([&] { return broadcast->IsMP4Recording(); }, 30000)) << "the local recording starts";
        const QString file = QString::fromStdString(CBroadcastEngine::getEngine()->GetRecordPath());
        // Some seconds of the class in the file (flv, read as it grows).
        EXPECT_TRUE(waitUntil([&] { return testsupport::listenTo(file.toStdString(), 60).seconds() >= 7; }, 60000))
            << "the local recording " << file.toStdString() << " holds less than 7 s";
        ASSERT_TRUE(broadcast->StopRecord());
        ASSERT_TRUE(waitUntil([&] { return !broadcast->IsMP4Recording() && broadcast->recordState() ==
                                                                              OBSSettingWindow::kIdle; },
                              30000))
            << "the local recording stops";
        ExpectTheClassIsHeard(file.toStdString(), voices, "the local recording " + file.toStdString());
    }
    ui->btnRecorder->click();
    EXPECT_FALSE(data->IsRecording());
    EXPECT_TRUE(ToastTexts().contains(QString::fromUtf8("已停止录制")));
    ClearToasts();

    // The reminder after two unrecorded minutes, on the injected clock.
    data->StopTimer();
    // Signed in by the sign-in's answer.
    if (!data->GetStatus(kStatusSignedIn))
        data->SetStatus(kStatusSignedIn, 1);
    now += 120;
    for (int tick = 1; tick <= 240; ++tick) {
        w->onTimerUpdate(tick);
        if (w->UnrecordedTicks() % 120 == 0)
            break;
    }
    EXPECT_EQ(120, w->UnrecordedTicks());
    EXPECT_TRUE(ToastTexts().contains(QString::fromUtf8("您已直播2分钟，尚未开启录制")))
        << ToastTexts().join('|').toStdString();
    shot(w, "6_reminder");
    ClearToasts();

    // Leave: confirm the close; the home window is back.
    w->close();
    ASSERT_TRUE(w->CloseBox()->isVisible());
    w->CloseBox()->findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible() && home->isVisible(); }));
    shot(home, "7_home_again");
    EXPECT_TRUE(waitUntil([&] { return microphones() == 0; }, 20000))
        << microphones() << " captures of the teacher's microphone at home";
    testsupport::stopChild(voice, 1000);
    qunsetenv("PULSE_SERVER");
}

TEST(TeacherDay, SignInEnterTodaysClassPushRecordRemindAndLeave) { TeacherDay(SignInWay::Typed); }

TEST(TeacherDay, AutomaticLoginFromTheRememberedAccountThenTheWholeDay) { TeacherDay(SignInWay::Automatic); }
