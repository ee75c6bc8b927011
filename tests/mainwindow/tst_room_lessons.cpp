// test-labels: e2e
// Today's lessons of a test school on a private nginx, entered as the home
// window does and left by the teacher's clicks. What a room put on screen
// goes with the room: the push-failure box that a stopped stream server
// brings up in a live lesson is gone once the teacher has left, and the next
// room's window shows none of it; the chat of each room starts with that
// room's lines only, the teacher's own included; the small class's floating
// chat shows the line just sent whole.
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/LocalServicesSupport.h"

#include "home/ClassListWidget.h"
#include "interaction/ChatCtrl.h"
#include "interaction/ChatMsgItem.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePusher.h"
#include "tests/libs/clientlib/ClientLibProbe.h"
#include "widgets/MsgBox.h"

#include "QtWait.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

const char kSmallLesson[] = "今日数学";
const char kLiveLesson[] = "今日直播英语";

// The test school's teacher signed in on the private services, and today's
// lessons entered as the home window enters them.
class Lessons {
public:
    bool start(std::string* why)
    {
        if (!m_services.start()) {
            *why = m_services.error();
            return false;
        }
        shelltest::UseProgramStyle();
        InstallRoomMedia();
        w = MakeWindow();
        QObject::connect(Room::instance(), &Room::sgClientLibCmd, w,
                         [this](int code, QVariant payload) { m_answers[code] = payload.toMap(); });
        Lib()->Login("13800000001", "pw-right", "86");
        if (!waitUntil([&] { return m_answers.contains(RsC_Http_Login); }, 20000) ||
            m_answers[RsC_Http_Login].value("code").toInt() != 0) {
            *why = "the teacher could not sign in";
            return false;
        }
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        if (!Lib()->GetDayRooms(day, day, "1", day) ||
            !waitUntil([&] { return m_answers.contains(RsC_Http_DayRooms); }, 20000)) {
            *why = "no lessons today";
            return false;
        }
        m_rooms = m_answers[RsC_Http_DayRooms].value("ltRooms").toList();
        return true;
    }

    // Enters the lesson of that name and waits for the room's login.
    void enter(const char* name)
    {
        QVariantMap lesson;
        for (const QVariant& r : m_rooms)
            if (r.toMap().value("room_name").toString() == QString::fromUtf8(name))
                lesson = r.toMap();
        ASSERT_FALSE(lesson.isEmpty()) << name;
        m_answers.remove(RsC_Http_EnterRoom);
        m_answers.remove(RsC_Room_LoginResult);
        ASSERT_TRUE(Lib()->EnterRoomRequest(lesson.value("group_id").toString(), lesson.value("room_id").toString(),
                                            "1", "2"));
        ASSERT_TRUE(waitUntil([&] { return m_answers.contains(RsC_Http_EnterRoom); }, 20000));
        CData* data = CData::instance();
        if (!waitUntil([&] { return w->isVisible(); }, 5000)) {
            ASSERT_TRUE(data->SetLoginVar(m_answers[RsC_Http_EnterRoom].value("ltParame").toStringList()));
            data->DoGetLiveConfig();
        }
        ASSERT_TRUE(waitUntil([&] { return w->isVisible(); }, 20000)) << "the room window shows";
        ASSERT_TRUE(waitUntil([&] { return m_answers.contains(RsC_Room_LoginResult); }, 20000));
        ASSERT_TRUE(waitUntil([&] { return w->Form()->mainWidget->isEnabled(); }, 20000));
    }

    // Leaves as the teacher does: the window's close, then 退出.
    void leave()
    {
        w->close();
        MsgBox* ask = w->CloseBox();
        ASSERT_TRUE(ask && ask->isVisible());
        QTest::mouseClick(ask->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !w->isVisible() && w->HomeWindow()->isVisible(); }, 20000));
    }

    void stopServices() { m_services.stop(); }

    MainWindow* w = nullptr;

private:
    localservices::LocalServices m_services;
    QMap<int, QVariantMap> m_answers;
    QVariantList m_rooms;
};

// The school's addresses are read once per process, as in the program, and
// each test starts services of its own: CTest runs each in its own process.
#define START_LESSONS(lessons)                                                          \
    if (Window())                                                                       \
        GTEST_SKIP() << "the school's addresses are one per process: run each test on its own"; \
    testsupport::TempDir schoolDir;                                                     \
    testsupport::ScopedEnv school("VELTORA_CLIENTLIB_DATA",                             \
                                  schoolDir.write("school.json", cltest::testSchoolJson())); \
    testsupport::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");                           \
    Lessons lessons;                                                                    \
    {                                                                                   \
        std::string why;                                                                \
        ASSERT_TRUE(lessons.start(&why)) << why;                                        \
    }

// The message boxes on screen and their texts.
QStringList BoxesShown()
{
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<MsgBox*>(top); box && box->isVisible())
            texts << box->findChild<QLabel*>("labMsg")->text();
    return texts;
}

// The texts of the chat's rows.
QStringList ChatLines(ChatCtrl* chat)
{
    QStringList lines;
    for (ChatMsgItem* row : chat->Rows())
        lines << (row->TextView() ? row->TextView()->toPlainText() : QString());
    return lines;
}

// The teacher types a line (keys of plain letters) into the chat and clicks
// 发送; the room echoes it back as her own.
void SendByClicks(ChatCtrl* chat, const QString& text)
{
    auto* edit = chat->findChild<QTextEdit*>("sendTextEdit");
    QTest::mouseClick(edit->viewport(), Qt::LeftButton);
    QTest::keyClicks(edit, text);
    QTest::mouseClick(chat->findChild<QPushButton*>("sendBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ChatLines(chat).contains(text); }, 20000)) << text.toStdString();
    EXPECT_TRUE(chat->Rows().last()->GetMsg()->isSelf);
}

// Where the last row lies in the chat's list: empty when wholly inside its
// viewport, else what is wrong.
std::string LastRowCut(ChatCtrl* chat)
{
    if (chat->Rows().isEmpty())
        return "no rows";
    auto* list = chat->findChild<QListWidget*>("listWidget");
    QWidget* view = list->viewport();
    ChatMsgItem* row = chat->Rows().last();
    const QRect r(row->mapTo(view, QPoint(0, 0)), row->size());
    QWidget* body = row->TextView() ? static_cast<QWidget*>(row->TextView()) : row;
    const QRect b(body->mapTo(view, QPoint(0, 0)), body->size());
    auto text = [](const QRect& q) {
        return std::to_string(q.left()) + "," + std::to_string(q.top()) + ".." + std::to_string(q.right()) + "," +
               std::to_string(q.bottom());
    };
    if (QTextEdit* bubble = row->TextView(); bubble && bubble->document()->size().height() > bubble->height() + 1)
        return "the bubble " + text(b) + " cuts its text of " +
               std::to_string(static_cast<int>(bubble->document()->size().height())) + " px";
    if (!row->isVisible() || !view->rect().contains(r) || !r.contains(b))
        return std::string(row->isVisible() ? "" : "hidden; ") + "the last row at " + text(r) + ", its bubble " +
               text(b) + ", the list " + text(view->rect());
    return {};
}

}  // namespace

TEST(RoomLessons, APushFailureBoxGoesWithItsRoom)
{
    START_LESSONS(lessons);
    MainWindow* w = lessons.w;
    Room* room = Room::instance();
    const QString failed = QString::fromUtf8("推流失败，请切换线路!");

    // The live lesson pushes the teacher's camera; the stream server stops.
    lessons.enter(kLiveLesson);
    ASSERT_TRUE(waitUntil([&] { return CData::instance()->GetMgLineInfo().value("count").toInt() > 0; }, 20000));
    w->ReDoSharePlay();
    ASSERT_EQ(LiveMode::Camera, room->GetShareType()) << "the camera is shared";
    ASSERT_TRUE(waitUntil([&] { return room->GetLivePusher()->IsPushing(); }, 20000));
    lessons.stopServices();
    ASSERT_TRUE(waitUntil([&] { return BoxesShown().contains(failed); }, 60000)) << "the push never failed";
    QPointer<MsgBox> box;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* b = qobject_cast<MsgBox*>(top);
        if (b && b->isVisible() && b->findChild<QLabel*>("labMsg")->text() == failed)
            box = b;
    }
    ASSERT_TRUE(box);
    shelltest::Screenshot(box, "room_lessons_push_failed.png");

    // Left by the teacher: the box goes with the room.
    lessons.leave();
    EXPECT_TRUE(BoxesShown().isEmpty()) << "a box of the room stays at home: "
                                        << BoxesShown().join(" | ").toStdString();
    RunDeferredDeletes();
    EXPECT_TRUE(box.isNull()) << "the room's box is kept";

    // Nor is it under the next room's window (which may well fail to push
    // on its own, with the services still down).
    lessons.enter(kSmallLesson);
    EXPECT_TRUE(box.isNull() || !box->isVisible()) << "the last room's box shows in this one";
    shelltest::Screenshot(w, "room_lessons_next_room.png");
    lessons.leave();
}

TEST(RoomLessons, EachRoomsChatStartsWithItsOwnLines)
{
    START_LESSONS(lessons);
    MainWindow* w = lessons.w;
    Ui::MainWindow* ui = w->Form();
    ChatCtrl* chat = w->findChild<ChatCtrl*>();
    ASSERT_NE(chat, nullptr);
    // The panel's send throttle outlives the rooms: its clock moves on ten
    // seconds at every reading, so no send is refused as too frequent.
    chat->SetClockForTests([nowMs = QDateTime::currentMSecsSinceEpoch()]() mutable { return nowMs += 10000; });
    const QString smallLine = "a line in the small class";
    const QString liveLine = "a line in the live lesson";

    // The small class: a student's greeting and the teacher's own line.
    lessons.enter(kSmallLesson);
    QTest::mouseClick(ui->btnChatMsg, Qt::LeftButton);
    ASSERT_TRUE(chat->isVisible());
    ASSERT_TRUE(ClientLibTestControl::StudentJoin(Lib(), "601"));
    ASSERT_TRUE(ClientLibTestControl::StudentChat(Lib(), "601", "hi"));
    ASSERT_TRUE(waitUntil([&] { return ChatLines(chat).contains("hi"); }, 20000)) << "the student's greeting";
    SendByClicks(chat, smallLine);
    lessons.leave();

    // The live lesson's dock lists none of them, and its own lines.
    lessons.enter(kLiveLesson);
    QTest::mouseClick(ui->btnChatMsg, Qt::LeftButton);
    ASSERT_TRUE(chat->isVisible());
    EXPECT_EQ(ChatLines(chat).join(" | ").toStdString(), "")
        << "the live lesson's chat starts with the small class's lines";
    SendByClicks(chat, liveLine);
    EXPECT_EQ(ChatLines(chat).join(" | "), liveLine);
    shelltest::Screenshot(w, "room_lessons_live_chat.png");
    lessons.leave();

    // Back in the small class: its chat starts afresh too.
    lessons.enter(kSmallLesson);
    EXPECT_FALSE(ChatLines(chat).contains(liveLine));
    EXPECT_FALSE(ChatLines(chat).contains(smallLine));
    lessons.leave();
}

// The small class's floating chat: every line the teacher sends is shown
// whole at the bottom of the list, also once the list scrolls.
TEST(RoomLessons, TheFloatingChatShowsTheLineJustSent)
{
    START_LESSONS(lessons);
    MainWindow* w = lessons.w;
    ChatCtrl* chat = w->findChild<ChatCtrl*>();
    ASSERT_NE(chat, nullptr);
    chat->SetClockForTests([nowMs = QDateTime::currentMSecsSinceEpoch()]() mutable { return nowMs += 10000; });
    lessons.enter(kSmallLesson);
    QTest::mouseClick(w->Form()->btnChatMsg, Qt::LeftButton);
    ASSERT_TRUE(chat->isVisible() && chat->isWindow());
    auto* list = chat->findChild<QListWidget*>("listWidget");
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        const QString line = QString("Line %1: good evening, class; today we draw the graph of a quadratic").arg(i);
        SendByClicks(chat, line);
        std::string cut;
        EXPECT_TRUE(waitUntil([&] { return (cut = LastRowCut(chat)).empty(); }, 20000)) << cut;
    }
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the lines never filled the list";
    shelltest::Screenshot(chat, "room_floating_chat_last_line.png");
    lessons.leave();
}
