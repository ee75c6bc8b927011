// The class home window: a scripted session against the demo school (sign
// in, today's lessons, months, a day, the pages) and the handling of
// answers that must change nothing.
// test-labels: e2e
#include "app/CData.h"
#include "app/CSettings.h"
#include "home/CalendarWdg.h"
#include "home/ClassInfoWdg.h"
#include "home/ClassItem.h"
#include "home/ClassListWidget.h"
#include "tests/home/HomeTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

using namespace hometest;

namespace {

template <class T = QWidget>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(name);
}

int stackPage(QWidget* w, const char* name) { return child<QStackedWidget>(w, name)->currentIndex(); }

// Hands every HTTP result to the window as the main window does, after
// the login window marked a successful sign-in.
void wire(ClassListWidget* w)
{
    onHttpResult(w, [w](int type, QVariant data) {
        if ((type == RsC_Http_Login) && data.toMap()["code"].toInt() == 0)
            CData::instance()->SetStatus(1, 1);
        w->ClassResult(type, data);
    });
}

std::string gridStart(ClassListWidget& w)
{
    std::string first, last;
    w.Calendar()->GetShowRange(first, last);
    return first;
}

QString selectedDay(ClassListWidget& w)
{
    int y = 0, m = 0, d = 0;
    w.Calendar()->GetSelDate(y, m, d);
    return QDate(y, m, d).toString("yyyy-MM-dd");
}

// One lesson of a day's answer ("ltRooms"), beginning at "hh:mm".
QVariantMap lesson(const char* room, int status, const char* at, int enterts = 0)
{
    const QString begin = QString("2024-05-06 %1:00").arg(at);
    return {{"course_id", "c1"}, {"group_id", "g1"},   {"room_id", room},    {"room_name", QString("Lesson %1").arg(room)},
            {"status", status},  {"begin", begin},     {"end", begin},       {"enterts", enterts},
            {"room_type", 0},    {"teacher", QVariantList{QVariantMap{{"user_id", 9}, {"name", "T"}}}}};
}

// The library's answer with the lessons of a day.
QVariantMap dayAnswer(ClassListWidget& w, const QString& day, const QVariantList& lessons, int code = 0)
{
    return {{"code", code},
            {"ltRooms", lessons},
            {"user_data", QVariantMap{{"monthStart", QString::fromStdString(gridStart(w))}, {"startDay", day}}}};
}

ClassInfoWdg* dayList(ClassListWidget& w)
{
    return child<QScrollArea>(&w, "scrollClassList")->findChild<ClassInfoWdg*>("classInfoWdg");
}

// The rows of the day panel, in list order.
std::vector<ClassItem*> dayRows(ClassListWidget& w)
{
    QListWidget* list = dayList(w)->List();
    std::vector<ClassItem*> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.push_back(qobject_cast<ClassItem*>(list->itemWidget(list->item(i))));
    return rows;
}

std::vector<std::string> roomIds(const std::vector<ClassItem*>& rows)
{
    std::vector<std::string> ids;
    for (ClassItem* r : rows)
        ids.push_back(r ? r->Info().room_id : std::string("(no row)"));
    return ids;
}

// What the event loop does once an answer has been handled: rows that
// went are deleted.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The home window, signed in and shown on the calendar page, with the
// selected day's lessons (the month's points known, so that the lesson
// page shows).
struct ShownDay {
    ClassListWidget w;
    QString day;

    explicit ShownDay(const QVariantList& lessons)
    {
        lib();
        CData::instance()->ResetData(true);
        CData::instance()->SetStatus(1, 1);
        day = selectedDay(w);
        CData::instance()->SetCalePoints(gridStart(w), {day.toStdString()});
        w.ClassResult(RsC_Http_DayRooms, dayAnswer(w, day, lessons));
        w.show();
    }
    ~ShownDay()
    {
        CData::instance()->SetStatus(1, 0);
        CData::instance()->ResetData(true);
    }
};

}  // namespace

TEST(ClassListWidget, DemoSessionShowsTodayMonthsDaysAndPages)
{
    lib();
    useProgramStyle();
    CData::instance()->ResetData(true);
    ClassListWidget w;
    wire(&w);
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(w.windowTitle(), "vtclasstea");
    EXPECT_EQ(stackPage(&w, "stackMain"), 1);

    lib()->Login("13800138000", "veltora123", "86");
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Today's month points and today's lessons arrive and are shown.
    ASSERT_TRUE(testsupport::waitUntil([&] { return CData::instance()->HasCalePoints(gridStart(w)); }));
    const QDate today = QDate::currentDate();
    const std::string todayKey = today.toString("yyyy-MM-dd").toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return CData::instance()->HasDayRooms(todayKey); }));
    // The day panel's list (the course page has a list of the same name).
    auto* lessons = child<QScrollArea>(&w, "scrollClassList")->findChild<ClassInfoWdg*>("classInfoWdg");
    ASSERT_NE(lessons, nullptr);
    EXPECT_EQ(lessons->List()->count(), int(CData::instance()->GetDayRooms(todayKey).size()));
    EXPECT_EQ(child<QLabel>(&w, "labDay")->text(), QString::number(today.day()));
    EXPECT_FALSE(child(&w, "btnToday")->isVisible());
    // The user's name comes with the user information.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !child<QPushButton>(&w, "btnUser")->toolTip().isEmpty(); }));
    QTest::qWait(200);
    screenshot(&w, "class_list_today.png");

    // The next month: its points are asked for and marked; back to today.
    child<QPushButton>(&w, "btnRight")->click();
    int y = 0, m = 0;
    w.Calendar()->GetShowMonth(y, m);
    EXPECT_EQ(m, today.month() % 12 + 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return CData::instance()->HasCalePoints(gridStart(w)); }));
    EXPECT_TRUE(child(&w, "btnToday")->isVisible());
    // Back to today the lessons are asked for again: kept from an hour ago,
    // a lesson's countdown would still show the hour.
    std::vector<RoomInfo> kept = CData::instance()->GetDayRooms(todayKey);
    RoomInfo waiting;
    waiting.room_id = "kept-hour";
    waiting.status = -1;
    waiting.enterts = 3600;
    kept.push_back(waiting);
    CData::instance()->SetDayRooms(todayKey, kept);
    const int asked = callsNamed("GetDayRooms").size();
    child<QPushButton>(&w, "btnToday")->click();
    w.Calendar()->GetShowMonth(y, m);
    EXPECT_EQ(m, today.month());
    EXPECT_FALSE(child(&w, "btnToday")->isVisible());
    ASSERT_EQ(callsNamed("GetDayRooms").size(), asked + 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return CData::instance()->HasDayRooms(todayKey); }));
    for (const RoomInfo& r : CData::instance()->GetDayRooms(todayKey))
        EXPECT_NE(r.room_id, "kept-hour");
    QListWidget* list = lessons->List();
    for (int i = 0; i < list->count(); ++i) {
        auto* row = qobject_cast<ClassItem*>(list->itemWidget(list->item(i)));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->Info().room_id, "kept-hour") << "a row of the kept lessons";
    }

    // The pages.
    const struct {
        const char* button;
        int page;
        const char* title;
    } pages[] = {{"btnCourse", 0, "课程"}, {"btnMessage", 2, "消息"}, {"btnCale", 1, "日历"}};
    for (const auto& p : pages) {
        child<QPushButton>(&w, p.button)->click();
        EXPECT_EQ(stackPage(&w, "stackMain"), p.page) << p.button;
        EXPECT_EQ(child<QLabel>(&w, "labTitle")->text(), QString::fromUtf8(p.title));
        QTest::qWait(300);
        screenshot(&w, std::string("class_list_") + p.button + ".png");
    }
    CData::instance()->SetStatus(1, 0);
}

TEST(ClassListWidget, AnswersThatChangeNothing)
{
    lib();
    CData* data = CData::instance();
    data->ResetData(true);
    ClassListWidget w;
    const QVariantMap group = {{"groups", QVariantList{QVariantMap{{"id", 7}, {"name", "G"}}}}};
    auto msgs = [](qlonglong groupId) {
        return QVariantMap{{"datalist", QVariantList{QVariantMap{
                                             {"groupid", groupId}, {"id", 5}, {"CreateTime", "2024-03-01 10:00:00"}}}}};
    };

    // Signed out (after "switch account"): stale answers change nothing.
    data->SetStatus(1, 0);
    EXPECT_FALSE(w.ClassResult(RsC_Http_Groups, group));
    EXPECT_TRUE(data->GetGroups().empty());

    data->SetStatus(1, 1);
    const struct {
        int type;
        QVariantMap answer;
    } cases[] = {
        {999, group},
        {1035, group},
        {RsC_Http_EnterRoom, group},
        {RsC_Http_TmpRoomCount, {{"tmprooms", QVariantList{QVariantMap{{"status", 0}, {"room_id", "r"}}}}}},
        {RsC_Http_GroupMessages, msgs(8)},
        {RsC_Http_DayRooms,
         {{"ltRooms", QVariantList{QVariantMap{{"room_id", "r"}}}},
          {"user_data", QVariantMap{{"monthStart", "2030-01-01"}, {"startDay", "2030-01-02"}}}}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(w.ClassResult(c.type, c.answer)) << c.type;
        EXPECT_TRUE(data->GetGroups().empty()) << c.type;
        EXPECT_TRUE(data->GetCourses().empty()) << c.type;
        EXPECT_TRUE(data->GetRoomList().empty()) << c.type;
    }
    // The answer for a day not shown is not kept.
    EXPECT_FALSE(data->HasCalePoints("2030-01-01"));
    EXPECT_FALSE(data->HasDayRooms("2030-01-02"));
    // An unknown month takes no points from the shown day's answer (GetOrders
    // asks for the month whole); the day itself is cached.
    int y = 0, m = 0, d = 0;
    w.Calendar()->GetSelDate(y, m, d);
    const QString shown = QDate(y, m, d).toString("yyyy-MM-dd");
    EXPECT_FALSE(w.ClassResult(RsC_Http_DayRooms,
                               QVariantMap{{"ltRooms", QVariantList{QVariantMap{{"room_id", "r"}}}},
                                           {"user_data", QVariantMap{{"monthStart", "2030-01-01"}, {"startDay", shown}}}}));
    EXPECT_FALSE(data->HasCalePoints("2030-01-01"));
    EXPECT_TRUE(data->HasDayRooms(shown.toStdString()));

    // Messages of a known group are kept newest first, one per id, and mark
    // the hidden message page as unread.
    ASSERT_FALSE(w.ClassResult(RsC_Http_Groups, group));
    w.ClassResult(RsC_Http_GroupMessages, msgs(7));
    QVariantMap older = msgs(7);
    older["datalist"] = QVariantList{QVariantMap{{"groupid", 7}, {"id", 3}, {"CreateTime", "2024-02-01 10:00:00"}},
                                     QVariantMap{{"groupid", 7}, {"id", 5}, {"CreateTime", "2024-03-01 10:00:00"}}};
    w.ClassResult(RsC_Http_GroupMessages, older);
    GroupInfo g;
    ASSERT_TRUE(data->GetGroup("7", g));
    ASSERT_EQ(g.msgs.size(), 2u);
    EXPECT_EQ(g.msgs[0].msgId, 5);
    EXPECT_EQ(g.msgs[1].msgId, 3);
    auto* message = child<QPushButton>(&w, "btnMessage");
    EXPECT_TRUE(message->isChecked());
    message->click();
    EXPECT_FALSE(message->isCheckable());
    EXPECT_EQ(CSettings::instance()->GetValue("App/GMsgLasterTs7").toString(), "2024-03-01 10:00:00");

    // With a temporary course, 1022 counts its rooms: status 0 free, others used.
    w.ClassResult(RsC_Http_TmpCourse, QVariantMap{{"tmpcourse", QVariantList{QVariantMap{{"group_id", "g"}}}}});
    w.ClassResult(RsC_Http_TmpRoomCount,
                  QVariantMap{{"tmprooms", QVariantList{QVariantMap{{"status", 0}}, QVariantMap{{"status", -1}},
                                             QVariantMap{{"status", 2}}}}});
    const CourseInfo tmp = data->GetTmpCourse();
    EXPECT_EQ(tmp.courseId, "tmp111122222");
    EXPECT_EQ(tmp.free, 1);
    EXPECT_EQ(tmp.used, 2);
    data->SetStatus(1, 0);
    data->ResetData(true);
}

TEST(ClassListWidget, APressOnEnterGoesOnOverAnAnswerWithTheSameLessons)
{
    const QVariantList lessons = {lesson("early", 2, "08:00"), lesson("live", 0, "10:00"), lesson("late", -1, "14:00", 3600)};
    ShownDay s(lessons);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.w));
    ASSERT_EQ(roomIds(dayRows(s.w)), (std::vector<std::string>{"early", "live", "late"}));
    QPointer<ClassItem> row = dayRows(s.w)[1];
    auto* enter = row->findChild<QPushButton*>("btnEnter");
    ASSERT_TRUE(testsupport::waitUntil([&] { return enter->isVisible(); }));
    ASSERT_EQ(enter->text(), QString::fromUtf8("进入直播"));

    // The waiting lesson has counted down a while.
    for (int i = 0; i < 3; ++i)
        emit CData::instance()->sgTimerUpdate(i);
    const int waitLeft = dayRows(s.w)[2]->Info().enterts;
    ASSERT_LE(waitLeft, 3597);

    // The teacher presses "进入直播" through the window; the periodic refresh
    // answers with the same lessons before the button is let go.
    ClientLibTestControl::ClearCalls(lib());
    const QPoint at = enter->mapTo(&s.w, enter->rect().center());
    QTest::mousePress(s.w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(enter->isDown());
    s.w.ClassResult(RsC_Http_DayRooms, dayAnswer(s.w, s.day, lessons));
    settle();
    QTest::mouseRelease(s.w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);

    EXPECT_FALSE(row.isNull()) << "the row of an unchanged lesson was made again";
    EXPECT_EQ(dayRows(s.w)[1], row.data());
    const QList<ClientLibCall> calls = callsNamed("EnterRoomRequest");
    ASSERT_EQ(calls.size(), 1) << "the click was lost";
    EXPECT_EQ(calls[0].args.value(1).toString(), "live");
    // The waiting lesson's countdown was not set back by the same answer.
    EXPECT_LE(dayRows(s.w)[2]->Info().enterts, waitLeft);
}

TEST(ClassListWidget, AnAnswerForAnotherDayLeavesTheRowsAlone)
{
    ShownDay s({lesson("a", 0, "09:00"), lesson("b", -1, "11:00")});
    const std::vector<ClassItem*> before = dayRows(s.w);
    ASSERT_EQ(roomIds(before), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(stackPage(&s.w, "stackClassList"), 0);
    const QString otherDay = QDate::fromString(s.day, "yyyy-MM-dd").addDays(-1).toString("yyyy-MM-dd");
    const struct {
        const char* what;
        QVariantMap answer;
    } cases[] = {
        {"lessons", dayAnswer(s.w, otherDay, {lesson("x", 0, "08:00"), lesson("a", 2, "09:00")})},
        {"no lessons", dayAnswer(s.w, otherDay, {})},
        {"a failure", dayAnswer(s.w, otherDay, {}, 500)},
        {"no day", dayAnswer(s.w, QString(), {lesson("x", 0, "08:00")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.w.ClassResult(RsC_Http_DayRooms, c.answer);
        settle();
        EXPECT_EQ(dayRows(s.w), before);
        EXPECT_EQ(dayRows(s.w)[0]->Info().status, 0);
        EXPECT_EQ(stackPage(&s.w, "stackClassList"), 0) << "the failure page of another day's request";
        EXPECT_FALSE(CData::instance()->HasDayRooms(otherDay.toStdString())) << "kept for a later show";
    }
}

TEST(ClassListWidget, AChangedAnswerForTheShownDayChangesOnlyTheRowsThatDiffer)
{
    ShownDay s({lesson("a", -1, "09:00", 5), lesson("b", 0, "10:00"), lesson("c", 2, "12:00")});
    std::vector<ClassItem*> before = dayRows(s.w);
    ASSERT_EQ(roomIds(before), (std::vector<std::string>{"a", "b", "c"}));
    QPointer<ClassItem> gone = before[2];

    // "a" opens, "c" is taken off the day and "d" comes between "a" and "b".
    s.w.ClassResult(RsC_Http_DayRooms,
                    dayAnswer(s.w, s.day, {lesson("a", 0, "09:00"), lesson("d", -1, "09:30", 60), lesson("b", 0, "10:00")}));
    settle();
    std::vector<ClassItem*> after = dayRows(s.w);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(roomIds(after), (std::vector<std::string>{"a", "d", "b"}));
    EXPECT_EQ(after[0], before[0]) << "a changed lesson is filled in place";
    EXPECT_EQ(after[2], before[1]) << "an unchanged lesson keeps its row";
    auto* enterA = after[0]->findChild<QPushButton*>("btnEnter");
    EXPECT_EQ(enterA->text(), QString::fromUtf8("进入直播"));
    EXPECT_TRUE(enterA->isEnabled());
    EXPECT_TRUE(after[0]->findChild<QLabel*>("labCountTs")->isHidden());
    EXPECT_EQ(after[1]->findChild<QPushButton*>("btnEnter")->text(), QString::fromUtf8("未开始"));
    EXPECT_TRUE(gone.isNull()) << "the row of a lesson taken off the day stays";

    // The opened lesson's row counts down no more; the new one does (the
    // session's own ticks may come besides).
    for (int i = 0; i < 6; ++i)
        emit CData::instance()->sgTimerUpdate(i);
    EXPECT_EQ(after[0]->Info().enterts, 0);
    EXPECT_LE(after[1]->Info().enterts, 54);
    EXPECT_GT(after[1]->Info().enterts, 0);

    // Teachers and names follow the answer too.
    QVariantMap renamed = lesson("b", 0, "10:00");
    renamed["room_name"] = "Renamed";
    renamed["teacher"] = QVariantList{};
    s.w.ClassResult(RsC_Http_DayRooms, dayAnswer(s.w, s.day, {lesson("a", 0, "09:00"), lesson("d", -1, "09:30", 60), renamed}));
    settle();
    EXPECT_EQ(dayRows(s.w), after);
    EXPECT_EQ(after[2]->findChild<QLabel*>("labName")->text(), "Renamed");
    EXPECT_TRUE(after[2]->findChild<QLabel*>("labTeacher")->text().isEmpty());
    // An empty day leaves no rows.
    s.w.ClassResult(RsC_Http_DayRooms, dayAnswer(s.w, s.day, {}));
    settle();
    EXPECT_TRUE(dayRows(s.w).empty());
}
