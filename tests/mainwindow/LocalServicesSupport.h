#pragma once
// The program's servers on a private nginx (HTTP and RTMP application
// "video"), for the tests that run the whole room: the media lines and the
// live configuration on its HTTP site, and an endpoints file that names it
// for every role and lets the demo students publish their cameras there.
#include "NginxFixture.h"
#include "QtWait.h"
#include "app/CData.h"
#include "app/Room.h"
#include "home/ClassItem.h"
#include "home/ClassListWidget.h"
#include "home/LoginWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/room/UserItem.h"
#include "mainwindow/room/UserListCtrl.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "media/OBSSettingWindow.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePusher.h"
#include "media/VideoRenderWidget.h"
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/ShellTestSupport.h"
#include "tests/interaction/RoomFixture.h"

#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace localservices {

inline void WriteFile(const std::string& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The live configuration as the server encodes it (each byte + 3, Base64).
inline QByteArray EncodeConfig(const QByteArray& json)
{
    QByteArray shifted = json;
    for (char& c : shifted)
        c = static_cast<char>(static_cast<unsigned char>(c) + 3);
    return shifted.toBase64();
}

// "127.0.0.1:<rtmp port>"
inline QString RtmpHost(const testsupport::NginxFixture& nginx)
{
    return QString("127.0.0.1:%1").arg(nginx.rtmpPort());
}

// Writes the server's files and the endpoints file (in the test's home);
// returns the endpoints file's path, for VELTORA_ENDPOINTS.
inline std::string WriteServices(const testsupport::NginxFixture& nginx)
{
    const QString rtmpHost = RtmpHost(nginx);
    const QByteArray lines = QString(R"({"mediaLine":[{"key":"local","title":"本机线路","pushUrl":"%1",)"
                                     R"("pullUrl":"%1","deskTopPushUrl":"%1","deskTopPullUrl":"%1","default":true}]})")
                                 .arg(rtmpHost)
                                 .toUtf8();
    WriteFile(nginx.httpRoot() + "/pc/TeaMediaLine.json", lines);
    WriteFile(nginx.httpRoot() + "/pc/TestTeaMediaLine.json", lines);
    WriteFile(nginx.httpRoot() + "/rqs/liveconfig",
              EncodeConfig(R"({"layout":"1","showUserNumByChat":"1","openSyncLive":"0"})"));
    QByteArray endpoints;
    for (const char* table : {"[production]", "[test]"}) {
        endpoints += QByteArray(table) + "\n";
        for (const char* role : {"config", "web", "room", "cms", "docs", "mirror", "live", "snapshot", "report", "log",
                                 "dump", "files", "monitor", "update"})
            endpoints += QByteArray(role) + "=" + QByteArray::fromStdString(nginx.httpUrl()) + "\n";
    }
    endpoints += "[demo]\nstudentStreams=rtmp://" + rtmpHost.toUtf8() + "/video/\n";
    const std::string endpointsFile = shelltest::Home().home() + "/endpoints.ini";
    WriteFile(endpointsFile, endpoints);
    return endpointsFile;
}

// The private nginx with those files, named by VELTORA_ENDPOINTS while this
// object lives.
class LocalServices {
public:
    // extraRtmpAppConf: more lines for the RTMP application ("on_publish
    // <url>;", say).
    explicit LocalServices(const std::string& extraRtmpAppConf = std::string()) : m_nginx(Options(extraRtmpAppConf)) {}

    // Starts nginx and writes the files; false (with error()) when nginx
    // does not come up.
    bool start()
    {
        shelltest::Home();
        if (!m_nginx.start())
            return false;
        m_endpoints = std::make_unique<testsupport::ScopedEnv>("VELTORA_ENDPOINTS", WriteServices(m_nginx));
        return true;
    }
    // Stops nginx, as a stream server that goes away.
    void stop() { m_nginx.stop(); }
    const std::string& error() const { return m_nginx.error(); }
    QString rtmpHost() const { return RtmpHost(m_nginx); }

private:
    static testsupport::NginxFixture::Options Options(const std::string& extraRtmpAppConf)
    {
        testsupport::NginxFixture::Options options;
        options.rtmp = true;
        options.rtmpApp = "video";
        options.extraRtmpAppConf = extraRtmpAppConf;
        return options;
    }

    testsupport::NginxFixture m_nginx;
    std::unique_ptr<testsupport::ScopedEnv> m_endpoints;
};

// The program's top-level window of type T (the login window, say); null
// when there is none.
template <typename T>
T* TopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w))
            return t;
    return nullptr;
}

// Today's class whose name starts with name, when the home window lists it
// with its 进入 button ready within waitMs; null otherwise.
inline ClassItem* TodaysClassItem(ClassListWidget* home, const QString& name, int waitMs)
{
    ClassItem* today = nullptr;
    testsupport::waitUntil(
        [&] {
            for (ClassItem* item : home->findChildren<ClassItem*>()) {
                QPushButton* enter = item->findChild<QPushButton*>("btnEnter");
                QLabel* label = item->findChild<QLabel*>("labName");
                if (home->isVisible() && enter && enter->isVisible() && enter->isEnabled() && label &&
                    label->text().startsWith(name))
                    today = item;
            }
            return today != nullptr;
        },
        waitMs);
    return today;
}

// Asks the library to enter today's lesson of the class whose name starts
// with name that is on now, as the home window asks; the answers (the
// library's commands by code) arrive in answers.
inline void AskToEnterToday(const QString& name, QMap<int, QVariantMap>& answers)
{
    ClientLib* lib = roomfixture::Lib();
    const QString day = QDate::currentDate().toString("yyyy-MM-dd");
    answers.remove(RsC_Http_DayRooms);
    ASSERT_TRUE(lib->GetDayRooms(day, day, "1", day));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.contains(RsC_Http_DayRooms); }, 20000));
    QVariantMap lesson;
    for (const QVariant& room : answers[RsC_Http_DayRooms].value("ltRooms").toList())
        if (room.toMap().value("status").toInt() == 0 && room.toMap().value("room_name").toString().startsWith(name))
            lesson = room.toMap();
    ASSERT_FALSE(lesson.isEmpty()) << "a lesson is on now";
    ASSERT_TRUE(
        lib->EnterRoomRequest(lesson.value("group_id").toString(), lesson.value("room_id").toString(), "1", "2"));
}

// The program as it starts (its room media, its window), with the library's
// answers (by code) kept in answers.
inline MainWindow* StartProgram(QMap<int, QVariantMap>& answers)
{
    InstallRoomMedia();
    MainWindow* w = roomtest::MakeWindow();
    // The window lives on to the process's next test: its answers go to that
    // test's map, not to the one before (gone with its test).
    static QMetaObject::Connection hook;
    QObject::disconnect(hook);
    hook = QObject::connect(Room::instance(), &Room::sgClientLibCmd, w,
                            [&answers](int code, QVariant payload) { answers[code] = payload.toMap(); });
    return w;
}

// Signs the demo teacher in by typing into the login window and clicking
// its button; the library's answers (by code) arrive in answers. Done when
// the sign-in is answered and the broadcast window, made with the program,
// has listed its sources (as it has by the time a teacher enters a class).
inline void SignInByClicks(MainWindow* w, QMap<int, QVariantMap>& answers)
{
    LoginWidget* login = TopLevel<LoginWidget>();
    ASSERT_NE(nullptr, login);
    login->findChild<QLineEdit*>("edtUser")->setText("13800138000");
    login->findChild<QLineEdit*>("edtPssd")->setText("veltora123");
    QTest::mouseClick(login->findChild<QPushButton*>("btnLogin"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.contains(RsC_Http_Login); }, 20000));
    ASSERT_EQ(0, answers[RsC_Http_Login].value("code").toInt()) << "the demo teacher signs in";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return w->BroadcastWindow()->currentSourceType() == OBSSettingWindow::kTypeArea; }, 20000));
}

// Enters today's class whose name starts with name from the home window (its
// 进入 button, or as the home window asks the library when its list has not
// come), waits for the room's login and for the class's push to start on
// the media lines read; the push's address, empty when the class did not
// come.
inline QString EnterTodaysClass(MainWindow* w, QMap<int, QVariantMap>& answers, const QString& name)
{
    using testsupport::waitUntil;
    answers.remove(RsC_Http_EnterRoom);
    answers.remove(RsC_Room_LoginResult);
    answers.remove(RsC_Class_Type);
    if (ClassItem* today = TodaysClassItem(w->HomeWindow(), name, 8000))
        QTest::mouseClick(today->findChild<QPushButton*>("btnEnter"), Qt::LeftButton);
    else
        AskToEnterToday(name, answers);
    if (!waitUntil([&] { return answers.contains(RsC_Http_EnterRoom); }, 20000))
        return QString();
    if (!waitUntil([&] { return w->isVisible(); }, 5000)) {
        CData::instance()->SetLoginVar(answers[RsC_Http_EnterRoom].value("ltParame").toStringList());
        CData::instance()->DoGetLiveConfig();
    }
    if (!waitUntil([&] { return w->isVisible() && answers.contains(RsC_Room_LoginResult); }, 20000))
        return QString();
    if (!waitUntil([&] { return w->Form()->mainWidget->isEnabled(); }, 3000))
        w->Form()->mainWidget->setEnabled(true);
    if (!waitUntil([&] { return CData::instance()->GetMgLineInfo().value("count").toInt() > 0; }, 20000))
        return QString();
    // The class's type restarts the share under a new stream name: the
    // address is read once it has come (a busy machine hands it on late).
    if (!waitUntil([&] { return answers.contains(RsC_Class_Type); }, 20000))
        return QString();
    // A share started before the lines were read restarts on them.
    w->ReDoSharePlay();
    return Room::instance()->GetLivePusher()->GetPushParam().pushUrl;
}

// Enters today's small class.
inline QString EnterTheSmallClass(MainWindow* w, QMap<int, QVariantMap>& answers)
{
    return EnterTodaysClass(w, answers, QStringLiteral("初二数学提高班"));
}

// Waits for the student's tile in users to come (up to tileMs) and for its
// camera to show a picture in it. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void WaitForTheTileToPlay(UserListCtrl* users, const char* id, int tileMs)
{
    UserItem* tile = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (tile = users->findUserItem(id)) != nullptr; }, tileMs)) << id;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* view = tile->videoView()->findChild<VideoRenderWidget*>();
            return view && !view->picture().isNull();
        },
        40000))
        << "the camera of " << id << " plays in its tile";
}

}  // namespace localservices
