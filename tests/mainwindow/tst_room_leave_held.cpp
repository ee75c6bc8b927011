// test-labels: e2e xvfb
// The teacher leaves today's small class by the window's close and its
// question, with the four students' cameras playing in their tiles and the
// class's cloud recording on: the room window hides, the home window shows,
// and what is left of the room ends over the next turns of the event loop.
// The window is never held longer than a teacher feels: waiting on a lock
// (the heap's, while the room's pictures go), in a call, on another
// thread. Its own work and its waits for a processor are told, not counted:
// on a busy machine both grow with whatever else runs (the home window's
// first paint ran 59 ms beside 434 ms of waiting for a processor), and
// neither is the leave holding the window.
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/LocalServicesSupport.h"

#include "mainwindow/room/UserItem.h"
#include "mainwindow/room/UserListCtrl.h"
#include "common/BlockPool.h"
#include "media/AvPlayer.h"
#include "widgets/MsgBox.h"

#include "GuiStall.h"
#include "QtWait.h"
#include "TempDir.h"
#include "TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

// The demo school with its fourth student joining the class as the others do.
std::string FourStudentsJoin()
{
    QFile demo(QString::fromStdString(testsupport::sourceDir() + "/libs/clientlib/data/demo_school.json"));
    if (!demo.open(QIODevice::ReadOnly))
        return std::string();
    QJsonObject school = QJsonDocument::fromJson(demo.readAll()).object();
    QJsonArray students = school.value("students").toArray();
    for (int i = 0; i < students.size(); ++i) {
        QJsonObject student = students[i].toObject();
        if (student.value("joinAfterMs").toInt() < 0)
            student.insert("joinAfterMs", 800 + 400 * i);
        students[i] = student;
    }
    school.insert("students", students);
    return QJsonDocument(school).toJson().toStdString();
}

// A window held longer than this at a leave is felt by the teacher.
constexpr double kLongestHeldMs = 50.0;

}  // namespace

TEST(RoomLeaveHeld, LeavingWithFourPlayingTilesAndTheRecordingOnDoesNotHoldTheWindow)
{
    if (Window())
        GTEST_SKIP() << "the room window is one per process";
    testsupport::TempDir dir;
    const std::string school = FourStudentsJoin();
    ASSERT_FALSE(school.empty()) << "the demo school is not found";
    testsupport::ScopedEnv data("VELTORA_CLIENTLIB_DATA", dir.write("school.json", school));
    testsupport::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    localservices::LocalServices services;
    ASSERT_TRUE(services.start()) << services.error();
    QMap<int, QVariantMap> answers;
    MainWindow* w = localservices::StartProgram(answers);
    localservices::SignInByClicks(w, answers);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const int coresAtHome = AvPlayer::PlayerLinksAlive();
    const size_t picturesAtHome = common::BlockPool::allMappedBytes();
    ASSERT_FALSE(localservices::EnterTheSmallClass(w, answers).isEmpty()) << "the class does not come";

    // The four students' cameras play in their tiles.
    UserListCtrl* users = w->findChild<UserListCtrl*>();
    ASSERT_NE(nullptr, users);
    for (const char* id : {"30001", "30002", "30003", "30004"}) {
        ASSERT_NO_FATAL_FAILURE(localservices::WaitForTheTileToPlay(users, id, 30000));
    }
    // Their pictures are decoded and converted into blocks of the players'
    // own, out of the C library's heap.
    const size_t picturesInRoom = common::BlockPool::allMappedBytes();
    EXPECT_GT(picturesInRoom, picturesAtHome) << "the students' pictures come from the C library's heap";
    // The cloud recording, by its button and question.
    w->Form()->btnRecorder->click();
    ASSERT_TRUE(w->ConfirmBox()->isVisible());
    w->ConfirmBox()->findChild<QPushButton*>("btnOk")->click();
    OBSSettingWindow* broadcast = w->BroadcastWindow();
    ASSERT_TRUE(waitUntil([&] { return broadcast->IsWorking(); }, 30000)) << "the recording publishes";
    shelltest::Screenshot(w, "room_leave_held_class.png");

    // Leave as the teacher does: close, confirm; the loop is watched until
    // the room's steps have ended, its players are freed and the pages of
    // its pictures given back to the system (the leave's last step).
    w->close();
    ASSERT_TRUE(w->CloseBox()->isVisible());
    QPushButton* ok = w->CloseBox()->findChild<QPushButton*>("btnOk");
    const testsupport::Stall leave = testsupport::measureStall(
        [&] { ok->click(); },
        [&] {
            return !w->isVisible() && w->HomeWindow()->isVisible() &&
                   w->findChildren<UserItem*>().isEmpty() && AvPlayer::PlayerLinksAlive() == coresAtHome &&
                   common::BlockPool::allMappedBytes() <= picturesAtHome;
        },
        60000, true);
    const double held = leave.longestHeldMs();
    const double own = leave.longestOwnMs();
    std::cout << "pictures in the room " << (picturesInRoom - picturesAtHome) / 1024 << " kB; leaving: the click " << leave.callMs << " ms, longest stall " << leave.longestGapMs << " ms (held "
              << held << " ms, " << own << " ms its own); its stretches:" << leave.describeGaps() << std::endl;
    RecordProperty("leave_held_ms", int(std::lround(held)));
    RecordProperty("leave_own_stall_ms", int(std::lround(own)));
    EXPECT_TRUE(leave.done) << "the room did not end: " << w->findChildren<UserItem*>().size() << " tiles, "
                            << AvPlayer::PlayerLinksAlive() - coresAtHome << " players and "
                            << (static_cast<long long>(common::BlockPool::allMappedBytes()) - static_cast<long long>(picturesAtHome)) / 1024
                            << " kB of pictures left";
    EXPECT_FALSE(broadcast->IsWorking()) << "the recording goes on at home";
    EXPECT_LE(held, kLongestHeldMs) << "the window was held " << held << " ms (the click itself " << leave.callMs
                                    << " ms); its stretches of 10 ms and more:" << leave.describeGaps();
    shelltest::Screenshot(w->HomeWindow(), "room_leave_held_home.png");
}
