// The class home window across midnight: the demo school's class that is on
// at 23:45 is still listed, and entered, after the window moved to the new
// day; the same on the year's last evening. The service's clock and the
// window's today are set by the test (a process of its own: the demo
// school's lessons are resolved when the library is made).
// test-labels: e2e
#include "app/CData.h"
#include "home/CalendarWdg.h"
#include "home/ClassInfoWdg.h"
#include "home/ClassItem.h"
#include "home/ClassListWidget.h"
#include "tests/home/HomeTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace hometest;

namespace {

const QString kSmallClass = QString::fromUtf8("初二数学提高班 今日直播课");

void wire(ClassListWidget* w)
{
    onHttpResult(w, [w](int type, QVariant data) {
        if ((type == RsC_Http_Login) && data.toMap()["code"].toInt() == 0)
            CData::instance()->SetStatus(1, 1);
        w->ClassResult(type, data);
    });
}

// The row of the day panel's list for the lesson named `name`, once listed.
ClassItem* listedRow(ClassListWidget& w, const QString& name)
{
    auto* lessons = w.findChild<QScrollArea*>("scrollClassList")->findChild<ClassInfoWdg*>("classInfoWdg");
    ClassItem* found = nullptr;
    testsupport::waitUntil([&] {
        QListWidget* list = lessons->List();
        for (int i = 0; i < list->count(); ++i) {
            auto* row = qobject_cast<ClassItem*>(list->itemWidget(list->item(i)));
            if (row && QString::fromStdString(row->Info().room_name) == name) found = row;
        }
        return found != nullptr;
    });
    return found;
}

// Starts the service's clock and the window's today at `t`.
void setClock(const QDateTime& t)
{
    ClientLibTestControl::StartClockAt(t);
    CalendarWdg::SetTodayForTest(t.date());
}

class ClassListMidnight : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override
    {
        ClientLibTestControl::StartClockAt(QDateTime());
        CalendarWdg::SetTodayForTest(QDate());
        CData::instance()->SetStatus(1, 0);
    }
};

}  // namespace

TEST_P(ClassListMidnight, TodaysClassStaysListedAndIsEnteredOnTheNewDay)
{
    const QDateTime evening = QDateTime::fromString(GetParam(), "yyyy-MM-dd hh:mm");
    ASSERT_TRUE(evening.isValid());
    if (Room::instance()->GetClientLib())
        GTEST_SKIP() << "the demo school was made at another hour in this process; run each evening alone";
    setClock(evening);
    lib();
    useProgramStyle();
    CData::instance()->ResetData(true);
    ClassListWidget w;
    wire(&w);
    lib()->Login("13800138000", "veltora123", "86");
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.isVisible(); }));
    ClassItem* row = listedRow(w, kSmallClass);
    ASSERT_NE(row, nullptr) << "the class on now was not listed in the evening";
    const std::string roomId = row->Info().room_id;

    // Twenty minutes later it is the next day (of the next year, on the
    // last evening); the window's minute check moves to it.
    const QDateTime night = evening.addSecs(20 * 60);
    ASSERT_NE(night.date(), evening.date());
    setClock(night);
    const std::string newDay = night.date().toString("yyyy-MM-dd").toStdString();
    w.OnTimerUpdate(60);
    EXPECT_EQ(w.findChild<QLabel*>("labDay")->text(), QString::number(night.date().day()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return CData::instance()->HasDayRooms(newDay); }));
    QTest::qWait(100);
    screenshot(&w, std::string("class_list_after_midnight_") + night.toString("MMdd").toStdString() + ".png");
    // The list is rebuilt by every answer: the row is looked at and
    // clicked without the event loop running in between.
    row = listedRow(w, kSmallClass);
    ASSERT_NE(row, nullptr) << "the class begun before midnight is not listed on " << newDay;
    EXPECT_EQ(row->Info().room_id, roomId);
    EXPECT_EQ(row->Info().status, 0);
    auto* enter = row->findChild<QPushButton*>("btnEnter");
    ASSERT_NE(enter, nullptr);
    EXPECT_TRUE(enter->isEnabled());
    const int asked = callsNamed("EnterRoomRequest").size();
    enter->click();
    const QList<ClientLibCall> calls = callsNamed("EnterRoomRequest");
    ASSERT_EQ(calls.size(), asked + 1);
    EXPECT_EQ(calls.last().args.value(1).toString().toStdString(), roomId);
}

INSTANTIATE_TEST_SUITE_P(Evenings, ClassListMidnight, ::testing::Values("2026-12-11 23:45", "2026-12-31 23:50"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QDateTime::fromString(info.param, "yyyy-MM-dd hh:mm")
                                 .toString("MMdd_hhmm")
                                 .toStdString();
                         });
