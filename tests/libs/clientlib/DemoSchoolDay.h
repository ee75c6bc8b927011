#pragma once
// What the built-in demo school offers its teacher on any day, at whatever
// hour the service's clock shows: a month of lessons around today; today a
// small class and a live lesson under way, both entered; a lesson to come
// within a few hours, listed on the day it begins; a group's messages.
#include "tests/libs/clientlib/ClientLibProbe.h"

namespace cltest {

inline QVariantList dayRooms(ClientLib* lib, const QDate& day)
{
    const QString text = day.toString("yyyy-MM-dd");
    rec().clear();
    lib->GetDayRooms(text, text, "1", text);
    return answer(RsC_Http_DayRooms).value("ltRooms").toList();
}

inline void ExpectDemoSchoolDay()
{
    LibFixture lib("");  // the compiled-in school
    rec().clear();
    lib->Login("13800138000", "veltora123", "86");
    Received r;
    ASSERT_TRUE(rec().waitFor(RsC_Http_Login, &r));
    EXPECT_EQ(r.map().value("code").toInt(), 0);
    // The data set's cameras stand in for a missing camera only when asked.
    qunsetenv("VELTORA_GENERATED_CAMERAS");
    const QStringList machine = lib->GetVideoDevices();
    qputenv("VELTORA_GENERATED_CAMERAS", "1");
    const QStringList dataSet{"内置摄像头", "USB 高清摄像头"};
    EXPECT_EQ(lib->GetVideoDevices(), machine.isEmpty() ? dataSet : machine);
    qunsetenv("VELTORA_GENERATED_CAMERAS");

    const QDateTime now = ClientLibTestControl::ClockNow();
    const QDate today = now.date();
    rec().clear();
    lib->GetOrders(today.addDays(-30).toString("yyyy-MM-dd"), today.addDays(30).toString("yyyy-MM-dd"), "1");
    const QStringList points = answer(RsC_Http_Orders).value("calePoints").toStringList();
    EXPECT_GE(points.size(), 20);
    QStringList underWay;
    for (const QVariant& v : dayRooms(lib.lib(), today)) {
        const QVariantMap room = v.toMap();
        if (room.value("status").toInt() == 0) underWay << room.value("room_id").toString();
    }
    // The lesson to come: not yet open, beginning within three hours, on
    // the list (and with the calendar mark) of the day it begins.
    bool toCome = false;
    for (const QDate& day : {today, today.addDays(1)}) {
        for (const QVariant& v : dayRooms(lib.lib(), day)) {
            const QVariantMap room = v.toMap();
            const QDateTime begin = QDateTime::fromString(room.value("begin").toString(), "yyyy-MM-dd hh:mm:ss");
            if (room.value("status").toInt() != -1 || begin > now.addSecs(3 * 3600)) continue;
            toCome = true;
            EXPECT_EQ(begin.date(), day) << room.value("room_name").toString().toStdString();
            EXPECT_TRUE(points.contains(day.toString("yyyy-MM-dd"))) << day.toString().toStdString();
        }
    }
    EXPECT_TRUE(toCome) << "no lesson to come at " << now.toString(Qt::ISODate).toStdString();
    QStringList kinds;  // the class kind (last login variable) of each
    for (const QString& roomId : underWay) {
        rec().clear();
        lib->EnterRoomRequest("", roomId, "1", "2");
        kinds << answer(RsC_Http_EnterRoom).value("ltParame").toStringList().value(5);
    }
    EXPECT_TRUE(kinds.contains("3")) << kinds.join(',').toStdString();
    EXPECT_TRUE(kinds.contains("2")) << kinds.join(',').toStdString();
    rec().clear();
    lib->GetGroupMessages("301", "", 0);
    EXPECT_FALSE(answer(RsC_Http_GroupMessages).value("datalist").toList().isEmpty());
}

}  // namespace cltest
