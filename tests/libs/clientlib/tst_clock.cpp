// Client library: today's lessons at any hour. The service's clock is
// started late in the evening, just after midnight, on the year's last
// evening and at noon: the demo school still offers its day, and a class
// that runs across midnight stays today's class on the new day until it
// ends, while it belongs to (and is marked on) the day it began.
#include "tests/libs/clientlib/ClientLibProbe.h"
#include "tests/libs/clientlib/DemoSchoolDay.h"

using namespace cltest;

namespace {

QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd hh:mm"); }

class DemoSchoolAt : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(DemoSchoolAt, OffersItsDayOnNowAndToCome)
{
    ClockAt clock(at(GetParam()));
    ExpectDemoSchoolDay();
}

INSTANTIATE_TEST_SUITE_P(Hours, DemoSchoolAt,
                         ::testing::Values("2026-12-11 23:45", "2026-12-12 00:05", "2026-12-31 23:50",
                                           "2027-01-01 00:05", "2026-06-15 12:00"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return at(info.param).toString("MMdd_hhmm").toStdString();
                         });

namespace {

// One class from 23:37 to 01:07 (as "now" at 23:37) and one from 00:12 on
// the next day ("now+35", its entry open from 23:42).
std::string acrossMidnightSchool()
{
    return R"({
  "teacher": {"account": "13800000001", "password": "pw-right", "userId": "501", "userName": "周老师", "userType": 1},
  "courses": [
    {"class_id": 71, "group_id": "81", "class_name": "数学", "live_type": "3", "room_type": 2,
     "today": [{"time": "now", "minutes": 90, "name": "夜课"}]},
    {"class_id": 72, "group_id": "82", "class_name": "英语", "live_type": "2", "room_type": 2,
     "today": [{"time": "now+35", "minutes": 45, "name": "零点课"}]}
  ]
})";
}

// room name -> (status, begin) of a day's list
QMap<QString, QPair<int, QString>> listed(ClientLib* lib, const QDate& day)
{
    QMap<QString, QPair<int, QString>> out;
    for (const QVariant& v : dayRooms(lib, day)) {
        const QVariantMap m = v.toMap();
        out.insert(m.value("room_name").toString(), {m.value("status").toInt(), m.value("begin").toString()});
    }
    return out;
}

}  // namespace

TEST(ClientLibClock, AClassAcrossMidnightIsTodaysUntilItEndsAndBelongsToItsDay)
{
    ClockAt clock(at("2026-12-11 23:37"));
    LibFixture lib(acrossMidnightSchool());
    lib.login();
    const QDate eleventh(2026, 12, 11), twelfth(2026, 12, 12);
    struct Case {
        const char* now;
        QDate day;
        QMap<QString, QPair<int, QString>> rooms;
    };
    const QPair<int, QString> nightOn{0, "2026-12-11 23:37:00"}, zeroOn{0, "2026-12-12 00:12:00"};
    const QPair<int, QString> zeroToCome{-1, "2026-12-12 00:12:00"};
    const Case cases[] = {
        // Before the next day's entry opens it is listed on its own day only.
        {"2026-12-11 23:40", eleventh, {{"夜课", nightOn}}},
        {"2026-12-11 23:40", twelfth, {{"零点课", zeroToCome}}},
        // Its entry open before midnight, it is today's class too.
        {"2026-12-11 23:50", eleventh, {{"夜课", nightOn}, {"零点课", zeroOn}}},
        // After midnight the class begun yesterday is still today's.
        {"2026-12-12 00:05", twelfth, {{"夜课", nightOn}, {"零点课", zeroOn}}},
        {"2026-12-12 00:05", eleventh, {{"夜课", nightOn}}},
        // Once it has ended it is on its own day alone.
        {"2026-12-12 01:10", twelfth, {{"零点课", {2, "2026-12-12 00:12:00"}}}},
        {"2026-12-12 01:10", eleventh, {{"夜课", {2, "2026-12-11 23:37:00"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " list of " + c.day.toString("yyyy-MM-dd").toStdString());
        clock.set(at(c.now));
        EXPECT_EQ(listed(lib.lib(), c.day), c.rooms);
    }
    // Each is marked on the day it begins.
    rec().clear();
    lib->GetOrders("2026-12-10", "2026-12-13", "1");
    EXPECT_EQ(answer(RsC_Http_Orders).value("calePoints").toStringList(), (QStringList{"2026-12-11", "2026-12-12"}));
    // The class begun yesterday is entered from today's list.
    clock.set(at("2026-12-12 00:05"));
    QString roomId;
    for (const QVariant& v : dayRooms(lib.lib(), twelfth))
        if (v.toMap().value("room_name") == "夜课") roomId = v.toMap().value("room_id").toString();
    ASSERT_FALSE(roomId.isEmpty());
    const QStringList vars = lib.enterRoom(roomId);
    EXPECT_EQ(vars.value(5), "3");
}
