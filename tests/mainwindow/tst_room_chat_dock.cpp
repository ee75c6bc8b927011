// The chat panel as the room window places it: the rows of a small room's
// floating panel and of the live room's 236 px dock, scroll bar or not, lie
// inside the list, with the teacher's own bubbles whole at the right edge and
// the time stamps centred.
#include "tests/mainwindow/RoomTestSupport.h"

#include "interaction/ChatCtrl.h"
#include "interaction/ChatMsgItem.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "QtWait.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace roomtest;

namespace {

QVariantMap ChatMsg(const QString& text, const QString& userId, const QString& id)
{
    return {{"msg", text}, {"userType", 1},   {"msgType", 1},   {"time", qint64(1700000000)},
            {"name", "Ms Lin"}, {"userid", userId}, {"id", id}};
}

// Every shown row, its bubble and its time stamp inside the list's viewport;
// time stamps centred on it. What is not, empty when all is.
std::string RowsOutside(ChatCtrl* chat)
{
    QListWidget* list = chat->findChild<QListWidget*>("listWidget");
    QWidget* view = list->viewport();
    std::string faults;
    for (ChatMsgItem* row : chat->Rows()) {
        const QRect r(row->mapTo(view, QPoint(0, 0)), row->size());
        if (!r.intersects(view->rect()))
            continue;  // scrolled away
        if (r.right() > view->width() - 1)
            faults += "a row passes the list's edge (" + std::to_string(r.right()) + "); ";
        if (QTextEdit* bubble = row->TextView()) {
            const int right = bubble->mapTo(view, QPoint(bubble->width(), 0)).x();
            if (right > view->width())
                faults += "a bubble is cut at the edge (" + std::to_string(right) + "); ";
        }
        QLabel* time = row->TimeLabel();
        if (time->isVisible()) {
            const int centre = time->mapTo(view, time->rect().center()).x();
            if (std::abs(centre - view->width() / 2) > 3)
                faults += "a time stamp off-centre (" + std::to_string(centre) + "); ";
        }
    }
    return faults.empty() ? faults : faults + "the list " + std::to_string(view->width()) + " px wide";
}

// The rows are laid out in the list's own time after they come or it
// scrolls: waited for until they lie inside (20 s at most).
void ExpectRowsInside(ChatCtrl* chat, const char* where)
{
    std::string faults;
    EXPECT_TRUE(testsupport::waitUntil([&] { return (faults = RowsOutside(chat)).empty(); }, 20000))
        << where << ": " << faults;
}

}  // namespace

TEST(RoomChatDock, RowsTakeTheWidthOfTheRoomTheyAreShownIn)
{
    MainWindow* w = MakeWindow();
    Ui::MainWindow* ui = w->Form();
    CData::instance()->StopTimer();
    ChatCtrl* chat = w->findChild<ChatCtrl*>();
    ASSERT_NE(chat, nullptr);
    qint64 nowMs = 1700000000000;
    chat->SetClockForTests([&] { return nowMs; });
    chat->onClientLibCmd(RsC_Room_LoginResult, QVariantMap{{"type", "chat"}, {"userid", "me-1"}});
    const QString own = QString::fromUtf8("Good evening, class! 今天我们讲二次函数");

    // A small room: the floating panel gets the teacher's rows.
    SignIn(false);
    w->EnterRoom();
    ui->mainWidget->setEnabled(true);  // as after a successful room login
    w->show();
    ui->btnChatMsg->click();
    ASSERT_TRUE(chat->isVisible());
    for (int i = 0; i < 3; ++i)
        chat->onClientLibCmd(RsC_Chat_Message, ChatMsg(own, "me-1", QString("s%1").arg(i)));
    ExpectRowsInside(chat, "small room");
    w->ExitRoom();
    RunDeferredDeletes();

    // The live room: the same panel, with this room's rows only, in the
    // dock; enough of them for the scroll bar.
    nowMs += 600000;
    SignIn(true);
    w->EnterRoom();
    ui->mainWidget->setEnabled(true);  // as after a successful room login
    w->show();
    ui->btnChatMsg->click();
    ASSERT_TRUE(chat->isVisible());
    EXPECT_TRUE(chat->Rows().isEmpty()) << "the small room's rows came along";
    EXPECT_EQ(chat->width(), CData::instance()->GetVideoWidth());
    for (int i = 0; i < 12; ++i)
        chat->onClientLibCmd(RsC_Chat_Message, ChatMsg(own, i % 3 ? "stu-1" : "me-1", QString("l%1").arg(i)));
    QListWidget* list = chat->findChild<QListWidget*>("listWidget");
    list->scrollToTop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->verticalScrollBar()->isVisible(); }));
    ExpectRowsInside(chat, "live dock, top");
    shelltest::Screenshot(chat, "room_chat_dock_top.png");
    list->scrollToBottom();
    ExpectRowsInside(chat, "live dock, bottom");
    shelltest::Screenshot(chat, "room_chat_dock_bottom.png");
    w->ExitRoom();
    RunDeferredDeletes();
}
