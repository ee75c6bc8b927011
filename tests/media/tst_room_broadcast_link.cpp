// test-labels: xvfb
// test-sources: ../app/UploadServices.cpp
// The broadcast settings window joined to the room controller: while it
// lives the room shares the desktop through it and hands it remote audio,
// and a cloud-recorded publish sends the start and stop record reports, the
// stop also when the room is left.
#include "app/CData.h"
#include "app/Logger.h"
#include "app/Room.h"
#include "app/BroadcastAudioLink.h"
#include "media/CBroadcastEngine.h"
#include "media/OBSSettingWindow.h"
#include "QtWait.h"
#include "tests/app/UploadServices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <set>
#include <string>

using uploadtest::Services;

namespace {

// A teacher signed in (data under dataHome) to share the desktop with the
// cloud recording on; the record reports are answered. Call it inside
// ASSERT_NO_FATAL_FAILURE.
void SignInToShareTheDesktopRecorded(const QTemporaryDir& dataHome)
{
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    Services::instance().reset();
    Services::instance().script("/openapi/stream_notify", 200, "{}");
    CData* data = CData::instance();
    ASSERT_TRUE(data->SetLoginVar({"tok", "live9", "teacher1", "T", "g1", "2"}));
    data->SetLiveMode(LiveMode::Desktop);
    data->SetRecording(true);
}

TEST(RoomBroadcastLink, DesktopShareRunsThroughTheWindowAndReportsTheRecord)
{
    QTemporaryDir dataHome;
    ASSERT_NO_FATAL_FAILURE(SignInToShareTheDesktopRecorded(dataHome));
    Services& services = Services::instance();
    CData* data = CData::instance();
    Room* room = Room::instance();
    EXPECT_FALSE(room->HasBroadcastWindow());
    const qint16 silence[480] = {};
    EXPECT_FALSE(BroadcastAudioLink::instance().MixAudioData("2001", silence, 16, 48000, 1, 480, 0, 0));

    QWidget mainWindow;
    auto window = std::make_unique<OBSSettingWindow>(&mainWindow);
    window->timer()->stop();
    OBSSettingWindow::RecordReporter reporter;
    reporter.reportRecordResult = [](int, int, const QString&) {};
    reporter.setRecordState = [](const QString&, int) { return true; };
    window->setRecordReporterForTests(reporter);
    EXPECT_TRUE(room->HasBroadcastWindow());
    EXPECT_TRUE(BroadcastAudioLink::instance().MixAudioData("2001", silence, 16, 48000, 1, 480, 0, 0));

    // The desktop share starts the window's publishing; the cloud record
    // is reported with the window's stream key.
    ASSERT_TRUE(room->StartShare(LiveMode::Desktop));
    EXPECT_EQ(window->publishState(), OBSSettingWindow::kStarting);
    const QString key = window->GetStreamKey();
    EXPECT_TRUE(key.startsWith("liveRecord_g1_")) << key.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([] { return !Services::instance().seen("/openapi/stream_notify").empty(); },
                                       uploadtest::kWaitMs));
    EXPECT_EQ(services.seen("/openapi/stream_notify")[0].body,
              R"({"action":"start","stream":")" + key.toStdString() + R"(","token":"tok"})");

    // The publish ends (as the engine's thread reports it): the stop report.
    CBroadcastEngine::instance()->OnStopPublish(0, "");
    ASSERT_TRUE(testsupport::waitUntil([] { return Services::instance().seen("/openapi/stream_notify").size() >= 2; },
                                       uploadtest::kWaitMs));
    EXPECT_EQ(services.seen("/openapi/stream_notify")[1].body,
              R"({"action":"stop","stream":")" + key.toStdString() + R"(","token":"tok"})");
    room->StopShare();
    EXPECT_EQ(room->GetShareType(), LiveMode::None);

    window.reset();
    EXPECT_FALSE(room->HasBroadcastWindow());
    EXPECT_FALSE(BroadcastAudioLink::instance().MixAudioData("2001", silence, 16, 48000, 1, 480, 0, 0));
    data->ResetData(false);
}

}  // namespace

// A leave stops the cloud-recorded publish and then clears the session at
// once, while the engine says the publish ended only a while later: the
// stop report still goes out, carrying the session's token, and nothing
// complains of a missing session.
TEST(RoomBroadcastLink, LeavingWhileCloudRecordingSendsTheStopReport)
{
    QTemporaryDir dataHome;
    ASSERT_NO_FATAL_FAILURE(SignInToShareTheDesktopRecorded(dataHome));
    Services& services = Services::instance();
    CData* data = CData::instance();
    QWidget mainWindow;
    auto window = std::make_unique<OBSSettingWindow>(&mainWindow);
    window->timer()->stop();
    QStringList states;
    OBSSettingWindow::RecordReporter reporter;
    reporter.reportRecordResult = [](int, int, const QString&) {};
    reporter.setRecordState = [&states](const QString& key, int on) {
        states << QString("%1 %2").arg(key).arg(on);
        return true;
    };
    window->setRecordReporterForTests(reporter);
    Room* room = Room::instance();
    // Nothing here lets the event loop run until the session is gone: the
    // engine's own word on its (unreachable) push address waits meanwhile.
    ASSERT_TRUE(room->StartShare(LiveMode::Desktop));
    const QString key = window->GetStreamKey();
    // The publish runs, as the engine's thread reports it.
    window->slotOnStartPublishSuccess();
    ASSERT_TRUE(window->IsWorking());
    const QString logFile = Logger::instance()->fileName();
    const auto complaints = [&] {
        Logger::instance()->Flush();
        QFile f(logFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("LoginVar invalied") : 0;
    };
    const int complainedBefore = complaints();

    // The leave: the publish is asked to stop, then the session goes.
    ASSERT_TRUE(window->StopWork());
    data->ResetData(false);
    EXPECT_TRUE(data->GetLoginVar().isEmpty());
    // The engine's word that the publish ended comes after.
    CBroadcastEngine::instance()->OnStopPublish(0, "");
    ASSERT_TRUE(testsupport::waitUntil([] { return Services::instance().seen("/openapi/stream_notify").size() >= 2; },
                                       uploadtest::kWaitMs))
        << "no stop report was sent";
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->publishState() == OBSSettingWindow::kIdle; }, 30000));
    // The two reports go on threads of their own: in either order.
    std::multiset<std::string> bodies;
    for (const auto& seen : services.seen("/openapi/stream_notify"))
        bodies.insert(seen.body);
    EXPECT_EQ(bodies, (std::multiset<std::string>{
                          R"({"action":"start","stream":")" + key.toStdString() + R"(","token":"tok"})",
                          R"({"action":"stop","stream":")" + key.toStdString() + R"(","token":"tok"})"}));
    EXPECT_EQ(states, (QStringList{key + " 1", key + " 0"})) << "the record's state is told once each way";
    EXPECT_EQ(complaints(), complainedBefore) << "a report was attempted without the session";
    room->StopShare();
    window.reset();
}
