// test-labels: xvfb
// The room as a teacher works in it, in both room kinds, with the X
// server's own pointer clicking the room window: the drawing tool bar draws
// on the board, an opened document's pages turn from its page controls and
// the counter stays readable, the microphone and speaker sliders open above
// their buttons, close again without touching the level or leaving a hover
// or pressed look, and stay open while the activation moves, the tool
// windows and the broadcast settings window open over the room window, the
// product cards leave the strips under the whiteboard free and the live
// room's dock gives way to them, the side panels close from their icons and
// give way to each other, the notice icon looks checked while its board is
// open, the user list stays open after a menu entry, and a push failure
// leaves the leave question on top.
#include "tests/mainwindow/RoomTestSupport.h"

#include "courseware/DrawToolBarCtrl.h"
#include "interaction/ChatCtrl.h"
#include "interaction/CountdownWidget.h"
#include "interaction/CTopClassWidget.h"
#include "interaction/CTopMsgWidget.h"
#include "interaction/LotteryWidget.h"
#include "interaction/NewTopMsgWdg.h"
#include "interaction/QuestionResultWidget.h"
#include "interaction/QuestionWidget.h"
#include "interaction/UserItemWidget.h"
#include "interaction/UserListDialog.h"
#include "mainwindow/popups/ShowQRWidget.h"
#include "media/OBSSettingWindow.h"
#include "widgets/MsgBox.h"
#include "mainwindow/popups/VerSliderWidget.h"
#include "mainwindow/shell/MainWindowUi.h"
#include "media/MediaPlayerWidget.h"
#include "QtWait.h"
#include "TestPaths.h"
#include "WBRoomDocs.h"
#include "WhiteBoardLib.h"
#include "WindowSettle.h"

#include <QDesktopWidget>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QMenu>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace roomtest;

namespace {

bool HaveX() { return std::getenv("DISPLAY") && !testsupport::findProgram("xdotool").empty(); }

// The X server's pointer moves there and clicks (or drags to `to`); the
// event loop runs meanwhile.
void XPointer(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(testsupport::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000));
}

void XClick(const QPoint& global)
{
    XPointer({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

void XMove(const QPoint& global) { XPointer({"mousemove", QString::number(global.x()), QString::number(global.y())}); }

QPoint Centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

QRect GlobalRect(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The whole screen, with every window on it.
std::string ScreenShot(const std::string& name)
{
    QCoreApplication::processEvents();
    const std::string path = testsupport::screenshotPath(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path));
    return path;
}

int Luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

class TeacherRoom : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!HaveX())
            GTEST_SKIP() << "needs an X display and xdotool";
        w = MakeWindow();
        ui = w->Form();
        CData::instance()->StopTimer();
        ClearToasts();
        SignIn(live());
        w->EnterRoom();
        ui->mainWidget->setEnabled(true);  // as after a successful room login
        ASSERT_TRUE(testsupport::waitUntil([&] { return w->isVisible() && w->windowHandle()->isExposed(); }));
        // The X pointer's clicks are aimed from where the window says it is.
        ASSERT_TRUE(testsupport::settleWindowAt(w, QRect(QPoint(0, 0), w->size())));
    }
    void TearDown() override
    {
        if (!w)
            return;
        w->ExitRoom();
        RunDeferredDeletes();
        ClearToasts();
        wbdocs::ClearAllRooms();
    }
    bool live() const { return GetParam(); }
    std::string Kind() const { return live() ? "live" : "small"; }

    MainWindow* w = nullptr;
    Ui::MainWindow* ui = nullptr;
};

std::string KindName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Live" : "Small"; }

QShortcut* BroadcastShortcut(QWidget* w)
{
    for (QShortcut* s : w->findChildren<QShortcut*>())
        if (s->key() == QKeySequence("Ctrl+Shift+X"))
            return s;
    ADD_FAILURE() << "no Ctrl+Shift+X";
    return new QShortcut(w);
}

// Whether the button draws itself hovered (the style's own test).
bool Hovered(QPushButton* b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    return option.state & QStyle::State_MouseOver;
}

// Whether the screen shows the button hovered or pressed: the style's hover
// (#5db3ad) or pressed (#4fa49e) background behind most of its icon, where
// the bar is white otherwise. This is what the teacher sees, whatever the
// button believes about the pointer.
bool LooksHovered(QPushButton* b)
{
    QCoreApplication::processEvents();
    const QRect r = GlobalRect(b);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    const auto near = [](QRgb c, QRgb to) {
        return qAbs(qRed(c) - qRed(to)) < 8 && qAbs(qGreen(c) - qGreen(to)) < 8 && qAbs(qBlue(c) - qBlue(to)) < 8;
    };
    int lit = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            lit += near(shot.pixel(x, y), qRgb(0x5d, 0xb3, 0xad)) || near(shot.pixel(x, y), qRgb(0x4f, 0xa4, 0x9e));
    return lit * 2 > shot.width() * shot.height();
}

}  // namespace

TEST_P(TeacherRoom, DrawsOnTheBoardAndTurnsThePagesOfAnOpenedDocument)
{
    // The tool bar: on the drawing strip of a live room, floating over the
    // board of a small one; the pen is chosen.
    QWidget* host = live() ? ui->DrawBarWdg : ui->wbWidget;
    auto* bar = host->findChild<DrawToolBarCtrl*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->isVisible(); }));
    CWhiteBoardLib* wb = Room::instance()->GetWBLib();
    QWidget* board = wb->GetWBWidget();
    EXPECT_EQ(board->property("tool").toInt(), 2);
    if (live()) {
        EXPECT_EQ(bar->pos(), QPoint(0, 0));
    }

    // A stroke with the X pointer stays on the board.
    const int before = board->property("itemCount").toInt();
    const QPoint from = board->mapToGlobal(QPoint(board->width() / 4, board->height() / 3));
    const QPoint to = from + QPoint(200, 60);
    XPointer({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
              "mousemove", QString::number(from.x() + 100), QString::number(from.y() + 30), "mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return board->property("itemCount").toInt() == before + 1; }));

    // A document of three pages, opened on the board.
    QTemporaryDir pages;
    ASSERT_TRUE(pages.isValid());
    for (int i = 1; i <= 3; ++i) {
        QImage page(320, 180, QImage::Format_RGB32);
        page.fill(QColor::fromHsv(i * 100, 120, 230));
        ASSERT_TRUE(page.save(pages.filePath(QString("deck_%1.png").arg(i, 4, 10, QChar('0')))));
    }
    WBDocInfo doc("deck");
    doc.fileName = "deck.pptx";
    doc.docType = "doc";
    doc.pageUrl = pages.filePath("deck_xxxx.png").toStdString();
    wbdocs::SetRoomDocs("42", {doc});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !wb->GetCurDocInfo().empty(); }));
    ASSERT_TRUE(wb->OpenDocPages("deck", "0001"));

    QLabel* counter = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QLabel* l : w->findChildren<QLabel*>("WBPageLabel"))
            if (l->isVisible() && l->text() == "1/3")
                counter = l;
        return counter != nullptr;
    })) << "no page controls shown in the " << Kind() << " room";
    QWidget* controls = counter->parentWidget();
    // Live: at the right end of the drawing strip; small: on the board.
    EXPECT_EQ(controls->parentWidget(), live() ? ui->DrawBarWdg : ui->wbWidget);
    EXPECT_TRUE(GlobalRect(controls->parentWidget()).contains(GlobalRect(controls)));
    EXPECT_FALSE(GlobalRect(controls).intersects(GlobalRect(bar))) << "the tool bar covers the page controls";

    // A page's loading notice stands in the controls' place until the page
    // is shown (in a live room the strip hides them meanwhile): each turn
    // waits for its page and for the controls to be back.
    const auto turnTo = [&](const char* button, const QString& page) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return controls->isVisible(); })) << "before " << page.toStdString();
        XClick(Centre(controls->findChild<QToolButton*>(button)));
        EXPECT_TRUE(testsupport::waitUntil([&] { return counter->text() == page && controls->isVisible(); }))
            << counter->text().toStdString() << (controls->isVisible() ? "" : ", the controls hidden");
    };
    turnTo("WBNextPage", "2/3");
    turnTo("WBNextPage", "3/3");
    turnTo("WBPrevPage", "2/3");

    // The white counter on a dark plate, whatever lies behind it.
    const QImage plate = w->grab(GlobalRect(controls).translated(-w->mapToGlobal(QPoint(0, 0)))).toImage();
    const QPoint inLabel = counter->geometry().topLeft() + QPoint(2, 1);
    EXPECT_LT(Luma(plate.pixel(inLabel)), 110) << "the counter's plate is light";
    shelltest::Screenshot(w, "room_teacher_pages_" + Kind() + ".png");
}

TEST_P(TeacherRoom, ARoomVideoPutsTheDrawingToolBarAsideUntilItCloses)
{
    QWidget* host = live() ? ui->DrawBarWdg : ui->wbWidget;
    auto* bar = host->findChild<DrawToolBarCtrl*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->isVisible(); }));
    auto* player = w->findChild<MediaPlayerWidget*>();
    ASSERT_NE(player, nullptr);
    auto media = [](const char* type) {
        return QVariantMap{{"docid", "d1"}, {"fileName", QString("a.%1").arg(type == QString("video") ? "mp4" : "mp3")},
                           {"url", "http://127.0.0.1:9/a"}, {"ts", 0}, {"totalTs", 60000}, {"type", type}};
    };
    // A video: the bar steps aside, and comes back when the video closes.
    ClientLibTestControl::InjectCommand(Lib(), RsC_Media_Pause, media("video"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return player->isVisible(); }));
    EXPECT_FALSE(bar->isVisible());
    shelltest::Screenshot(w, "room_teacher_media_video_" + Kind() + ".png");
    ClientLibTestControl::InjectCommand(Lib(), RsC_Media_Close, media("video"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->isVisible(); }));
    EXPECT_TRUE(bar->isVisible());
    // Sound only: the bar stays.
    ClientLibTestControl::InjectCommand(Lib(), RsC_Media_Pause, media("audio"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return player->isVisible(); }));
    EXPECT_TRUE(bar->isVisible());
    ClientLibTestControl::InjectCommand(Lib(), RsC_Media_Close, media("audio"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->isVisible(); }));
}

TEST_P(TeacherRoom, SlidersOpenAboveTheirButtonsAndCloseWithoutChangingTheLevel)
{
    struct Pair {
        QPushButton* button;
        VerSliderWidget* slider;
    };
    for (const Pair& p : {Pair{ui->btnMicSet, w->MicSlider()}, Pair{ui->btnVolSet, w->SpeakerSlider()}}) {
        p.slider->findChild<QSlider*>("verticalSlider")->setValue(60);
        ASSERT_EQ(p.slider->Value(), 60);

        XClick(Centre(p.button));
        ASSERT_TRUE(testsupport::waitUntil([&] { return p.slider->isVisible(); })) << p.button->objectName().toStdString();
        EXPECT_LE(p.slider->geometry().bottom(), p.button->mapToGlobal(QPoint(0, 0)).y())
            << "the slider covers its button";
        ScreenShot("room_teacher_slider_" + p.button->objectName().toStdString() + "_" + Kind() + ".png");

        // The button again: closed, the level as it was.
        XClick(Centre(p.button));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !p.slider->isVisible(); }));
        EXPECT_EQ(p.slider->Value(), 60);
        // The pointer moves on from the button: its hover look goes with it.
        XMove(Centre(ui->labTitle));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !Hovered(p.button) && !LooksHovered(p.button); }))
            << p.button->objectName().toStdString() << " still looks hovered after its own click closed the slider"
            << " (hover attribute " << Hovered(p.button) << ", on screen " << LooksHovered(p.button) << ")";

        // A click elsewhere closes it too.
        XClick(Centre(p.button));
        ASSERT_TRUE(testsupport::waitUntil([&] { return p.slider->isVisible(); }));
        XClick(Centre(ui->labTitle));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !p.slider->isVisible(); }));
        EXPECT_EQ(p.slider->Value(), 60);
        // The pointer left the button while the slider had it: no hover
        // look stays behind.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !Hovered(p.button) && !LooksHovered(p.button); }))
            << p.button->objectName().toStdString() << " still looks hovered"
            << " (hover attribute " << Hovered(p.button) << ", on screen " << LooksHovered(p.button) << ")";

        // Leaving the room takes an open slider with it.
        XClick(Centre(p.button));
        ASSERT_TRUE(testsupport::waitUntil([&] { return p.slider->isVisible(); }));
        w->ExitRoom();
        EXPECT_FALSE(p.slider->isVisible());
        SignIn(live());
        w->EnterRoom();
        ui->mainWidget->setEnabled(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return w->isVisible() && w->windowHandle()->isExposed(); }));
    }
}

TEST_P(TeacherRoom, ASliderStaysOpenWhileTheActivationMovesAndClosesAtTheNextClick)
{
    // Another program's window, to take the activation from the room.
    QProcess other;
    other.start("xlogo", {"-geometry", "100x100+20+20"});
    if (!other.waitForStarted())
        GTEST_SKIP() << "needs xlogo";
    QProcess find;
    find.start("xdotool", {"search", "--sync", "--name", "^xlogo$"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return find.state() == QProcess::NotRunning; }, 15000));
    const QString id = QString::fromLatin1(find.readAllStandardOutput()).split('\n').value(0).trimmed();
    ASSERT_FALSE(id.isEmpty());

    // The activation leaves the room window while the slider is open (as a
    // busy machine hands it over in steps after a press on an inactive room
    // window): the slider the teacher opened stays.
    XClick(Centre(ui->btnVolSet));
    VerSliderWidget* slider = w->SpeakerSlider();
    ASSERT_TRUE(testsupport::waitUntil([&] { return slider->isVisible(); }));
    XPointer({"windowfocus", id});
    ASSERT_TRUE(testsupport::waitUntil([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    QTest::qWait(300);  // what the window system says after the hand-over
    EXPECT_TRUE(slider->isVisible()) << "the slider closed when the activation moved";
    ScreenShot("room_teacher_slider_after_activation_" + Kind() + ".png");
    // A click elsewhere still closes it.
    XClick(Centre(ui->labTitle));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !slider->isVisible(); }));
    other.kill();
    other.waitForFinished();
}

TEST_P(TeacherRoom, ToolWindowsOpenOverTheRoomWindow)
{
    struct Tool {
        const char* name;
        QWidget* window;
        std::function<void()> open;
    };
    auto* quiz = w->findChild<QuestionWidget*>();
    auto* stats = w->findChild<QuestionResultWidget*>();
    auto* countdown = w->findChild<CountdownWidget*>();
    auto* lottery = w->findChild<LotteryWidget*>();
    auto* notices = w->findChild<CTopMsgWidget*>();
    ASSERT_TRUE(quiz && stats && countdown && lottery && notices);
    QWidget* editor = notices->Editor();
    const std::vector<Tool> tools = {
        {"quiz", quiz, [&] { w->onControlCmd(ControlCmd::Question, QVariant()); }},
        {"countdown", countdown, [&] { w->onControlCmd(ControlCmd::Countdown, QVariant()); }},
        {"lottery", lottery, [&] { w->onControlCmd(ControlCmd::Lottery, QVariant()); }},
        {"statistics", stats,
         [&] {
             w->onControlCmd(ControlCmd::QuestionPublished, QVariantMap{{"type", 0}, {"num", 2}, {"listRes", QVariantList{1}}, {"showNum", true}});
             w->onControlCmd(ControlCmd::Question, QVariant());
         }},
        {"notice", editor, [&] { editor->show(); }},
        {"broadcast", w->BroadcastWindow(), [&] { emit BroadcastShortcut(w)->activated(); }},
    };
    const QPoint room = w->frameGeometry().center();
    for (const Tool& t : tools) {
        t.open();
        ASSERT_TRUE(testsupport::waitUntil([&] { return t.window->isVisible() && t.window->windowHandle()->isExposed(); }))
            << t.name;
        const QPoint centre = t.window->geometry().center();
        EXPECT_LE((centre - room).manhattanLength(), 4) << t.name << " at " << centre.x() << "," << centre.y()
                                                        << ", the room's centre " << room.x() << "," << room.y();
        EXPECT_TRUE(QApplication::desktop()->availableGeometry(w).contains(t.window->geometry())) << t.name;
        ScreenShot("room_teacher_tool_" + std::string(t.name) + "_" + Kind() + ".png");
        t.window->hide();
    }
}

TEST_P(TeacherRoom, ProductCardsLeaveTheStripsUnderTheWhiteboardFree)
{
    ASSERT_TRUE(ui->btnShangJia->isVisible()) << "the product button of this room";
    XClick(Centre(ui->btnShangJia));
    CTopClassWidget* cards = w->ProductPanel(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cards->isVisible(); }));
    w->onControlCmd(ControlCmd::Advert, QVariant());
    CTopClassWidget* adverts = w->ProductPanel(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return adverts->isVisible(); }));
    for (CTopClassWidget* panel : {cards, adverts}) {
        const QRect r = GlobalRect(panel);
        EXPECT_FALSE(r.intersects(GlobalRect(ui->bottomWidget))) << "covers the bottom bar";
        if (ui->DrawBarWdg->isVisible()) {
            EXPECT_FALSE(r.intersects(GlobalRect(ui->DrawBarWdg))) << "covers the drawing strip";
        }
        EXPECT_EQ(r.top(), ui->rightWidget->mapToGlobal(QPoint(0, 0)).y());
        EXPECT_EQ(r.right() + 1, ui->rightWidget->mapToGlobal(QPoint(0, 0)).x());
    }
    // One panel at a time: nothing of the chat (its input strip and 发送)
    // shows under the panel either.
    QPushButton* send = nullptr;
    for (QPushButton* b : w->findChild<ChatCtrl*>()->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("发送"))
            send = b;
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !send->isVisible(); }))
        << "发送 shows at " << GlobalRect(send).x() << "," << GlobalRect(send).y() << " beside the panel";
    if (live()) {
        for (CTopClassWidget* panel : {cards, adverts})
            EXPECT_TRUE(ui->btnVideo->isVisible() && !GlobalRect(panel).intersects(GlobalRect(ui->btnVideo)));
    }
    ScreenShot("room_teacher_products_" + Kind() + ".png");
    cards->hide();
    adverts->hide();
    if (live()) {
        // Closed, the panel gives the chat back.
        EXPECT_TRUE(testsupport::waitUntil([&] { return send->isVisible(); })) << "the chat did not come back";
    }
}

TEST_P(TeacherRoom, SidePanelsCloseFromTheirIconsAndMakeWayForEachOther)
{
    // The QR icon opens its panel, and again closes it.
    auto* qr = w->findChild<ShowQRWidget*>();
    ASSERT_NE(qr, nullptr);
    XClick(Centre(ui->btnQRShow));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qr->isVisible(); }));
    ScreenShot("room_teacher_qr_" + Kind() + ".png");
    XClick(Centre(ui->btnQRShow));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !qr->isVisible(); })) << "the QR icon again leaves it open";

    // Notices, then the product cards at the same place: the notices go.
    auto* notices = w->findChild<CTopMsgWidget*>();
    ASSERT_TRUE(notices && ui->btnTopMsg->isVisible() && ui->btnShangJia->isVisible());
    // The notice icon looks checked exactly while its board is open: after a
    // click on it, after the board's own close button, and when the board
    // makes way for another panel.
    const auto iconFollowsBoard = [&](const char* after) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return ui->btnTopMsg->isChecked() == notices->isVisible(); }))
            << "after " << after << " the board is " << (notices->isVisible() ? "open" : "closed")
            << " and the icon " << (ui->btnTopMsg->isChecked() ? "checked" : "unchecked");
    };
    XClick(Centre(ui->btnTopMsg));
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices->isVisible(); }));
    iconFollowsBoard("the icon opened the board");
    // (A click of Qt's own: the X server's would make the board the active
    // window, and that activation could come after the icon opened the
    // board again.)
    QTest::mouseClick(notices->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !notices->isVisible(); }));
    iconFollowsBoard("the board's close button");
    XClick(Centre(ui->btnTopMsg));
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices->isVisible(); }));
    iconFollowsBoard("the icon opened the board again");
    XClick(Centre(ui->btnShangJia));
    CTopClassWidget* cards = w->ProductPanel(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cards->isVisible(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !notices->isVisible(); })) << "the notices stay under the cards";
    iconFollowsBoard("the product cards took the board's place");
    ScreenShot("room_teacher_cards_over_notices_" + Kind() + ".png");
    cards->hide();
    notices->hide();

    // A student's menu entry keeps the user list open.
    w->onClientLibCmd(RsC_User_Join, QVariantMap{{"userid", "30003"}, {"userName", "Stu"}, {"type", 0}});
    XClick(Centre(ui->btnUseList));
    auto* users = w->findChild<UserListDialog*>();
    ASSERT_NE(users, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return users->isVisible() && users->RowOf("30003"); }));
    QWidget* row = users->RowOf("30003");
    ASSERT_TRUE(testsupport::waitUntil([&] { return row->isVisible(); }));
    // The menu runs a loop of its own until an entry is chosen: the entry is
    // clicked from a timer meanwhile.
    const QString entryText = QString::fromUtf8(live() ? "开启禁言" : "授权画笔");
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || chosen)
            return;
        for (QPushButton* b : menu->findChildren<QPushButton*>()) {
            if (b->text() == entryText && b->isVisible()) {
                chosen = true;
                ScreenShot("room_teacher_user_menu_" + Kind() + ".png");
                const QPoint at = Centre(b);
                QProcess::startDetached("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                                    "click", "1"});
            }
        }
    });
    poll.start(100);
    XClick(Centre(row));
    ASSERT_TRUE(testsupport::waitUntil([&] { return chosen && !QApplication::activePopupWidget(); }));
    poll.stop();
    QTest::qWait(300);  // what the window system says after the menu
    EXPECT_TRUE(users->isVisible()) << "the user list closed after a menu entry";
    ScreenShot("room_teacher_user_list_after_menu_" + Kind() + ".png");
    users->hide();
}

TEST_P(TeacherRoom, APushFailureLeavesTheLeaveQuestionOnTop)
{
    Room* room = Room::instance();
    ASSERT_TRUE(room->StartShare(LiveMode::Audio));
    w->close();
    MsgBox* leave = w->CloseBox();
    ASSERT_TRUE(leave && leave->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return leave->windowHandle()->isExposed(); }));
    // The push fails (again and again, every retry).
    const QString failed = QString::fromUtf8("推流失败，请切换线路!");
    for (int i = 0; i < 2; ++i) {
        w->SetShareRetryCountdown(0);
        if (room->GetShareType() == LiveMode::None)
            room->StartShare(LiveMode::Audio);
        w->slotRtmpPushFailed(1, failed);
    }
    QTest::qWait(300);  // a box raised by the failures would be mapped and on top well within this
    ScreenShot("room_teacher_leave_with_push_failure_" + Kind() + ".png");
    // The leave question takes the click on its exit button.
    XClick(Centre(leave->findChild<QPushButton*>("btnOk")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !w->isVisible(); })) << "the click did not reach 退出";
    room->StopShare();
    // Back in a room for the tear-down.
    SignIn(live());
    w->EnterRoom();
}

INSTANTIATE_TEST_SUITE_P(Rooms, TeacherRoom, ::testing::Values(false, true), KindName);
