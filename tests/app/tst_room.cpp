// The room controller with the real client and whiteboard libraries: the
// callback-to-signal road, the configuration map and the release.
#include "app/CSettings.h"
#include "ChildProcess.h"
#include "ClientLib.h"
#include "ClientLibTestControl.h"
#include "QtWait.h"
#include "app/Room.h"
#include "TempDir.h"
#include "WhiteBoardLib.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

testsupport::TempHome& home()
{
    static testsupport::TempHome h;
    return h;
}

std::atomic<bool> g_useStarted{false};
std::atomic<bool> g_useMayReturn{false};
std::atomic<bool> g_useReturned{false};

// Made before main, so gone after the program's own statics (the room, the
// log): a use of the library still under way then comes back here, as a
// listing of a sound server that stood still comes back after the program.
struct AfterTheStatics {
    ~AfterTheStatics()
    {
        if (!g_useStarted)
            return;
        g_useMayReturn = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!g_useReturned && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
} g_afterTheStatics;

}  // namespace

TEST(Room, BindsLibrariesAndForwardsCommandsInOrderOnTheGuiThread)
{
    home();
    QWidget board;
    Room* room = Room::instance();
    room->InitLib(&board);
    ASSERT_NE(room->GetClientLib(), nullptr);
    ASSERT_NE(room->GetWBLib(), nullptr);

    // A brace-less installation id of 36 characters, made once and kept.
    const QString guid = CSettings::instance()->GetValue("App/AppExtGuid").toString();
    EXPECT_EQ(guid.size(), 36);
    EXPECT_FALSE(guid.contains('{'));
    EXPECT_EQ(Room::EnsureAppGuid(), guid);
    QVariantMap config = room->BuildLibConfig();
    EXPECT_EQ(config["appGuid"].toString(), guid);
    EXPECT_EQ(config["urlUserHttp"].toStringList().size(), 5);
    EXPECT_NE(config["curlLocker"].toLongLong(), 0);
    EXPECT_EQ(config["userType"].toInt(), 1);

    QList<QPair<int, int>> seen;  // (code, sequence)
    bool got135 = false;
    // Called where the signal is emitted: the room windows' receivers come
    // and go on the GUI thread, and a signal emitted on the library thread
    // would queue calls to them across threads while they go.
    std::atomic<int> emittedOffGui{0};
    QObject::connect(
        room, &Room::sgClientLibCmd, room,
        [&](int code, QVariant var) {
            if (QThread::currentThread() != qApp->thread()) {
                ++emittedOffGui;
                return;
            }
            if (code >= 900000)
                seen.append({code, var.toMap().value("seq").toInt()});
            got135 = got135 || code == 135;
        },
        Qt::DirectConnection);
    // 135 (question start) is a tool command the student side holds back;
    // the teacher program lets it through at once.
    for (int i = 0; i < 50; ++i)
        ClientLibTestControl::InjectCommand(room->GetClientLib(), 900000 + (i % 2), QVariantMap{{"seq", i}});
    ClientLibTestControl::InjectCommand(room->GetClientLib(), 135, QVariantMap{{"x", 1}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() >= 50 || emittedOffGui > 0; }, 20000));
    ASSERT_EQ(emittedOffGui, 0);
    ASSERT_EQ(seen.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i].second, i);
    EXPECT_TRUE(testsupport::waitUntil([&] { return got135; }));

    // The whiteboard's commands take the same road, from whichever thread.
    QList<int> boardSizes;
    QObject::connect(
        room, &Room::sgWBLibCmd, room,
        [&](int code, QVariant var) {
            if (QThread::currentThread() != qApp->thread())
                ++emittedOffGui;
            else if (code == RsWB_FontSize)
                boardSizes.append(var.toMap().value("fontSize").toInt());
        },
        Qt::DirectConnection);
    std::thread library([] {
        for (int size : {14, 18, 24, 36})
            WBLibCallback(RsWB_FontSize, QVariantMap{{"fontSize", size}});
    });
    library.join();
    EXPECT_TRUE(testsupport::waitUntil([&] { return boardSizes.size() >= 4 || emittedOffGui > 0; }, 20000));
    EXPECT_EQ(emittedOffGui, 0);
    EXPECT_EQ(boardSizes, (QList<int>{14, 18, 24, 36}));

    // Code 0 is only written to the log, never emitted.
    QSignalSpy logs(room, &Room::sgClientLibCmd);
    ClientLibCallback(0, QVariantMap{{"log", ""}});
    WBLibCallback(0, QVariantMap{{"log", "whiteboard says hi"}});
    EXPECT_EQ(logs.count(), 0);

    room->ReleaseLib();
    EXPECT_EQ(room->GetClientLib(), nullptr);
    EXPECT_EQ(room->GetWBLib(), nullptr);
    room->ReleaseLib();  // nothing the second time
}

// A use of the client library on another thread (a device listing, which
// waits seconds for a sound server that does not answer) keeps the library
// alive: the release does not wait for it, the use goes on with the library
// it took, and the library goes when the use ends.
TEST(Room, ReleaseDoesNotWaitForAUseInProgress)
{
    home();
    QWidget board;
    Room* room = Room::instance();
    room->InitLib(&board);
    ASSERT_NE(room->GetClientLib(), nullptr);

    std::mutex lock;
    std::condition_variable wake;
    bool inUse = false, goOn = false;
    std::atomic<bool> usedAfterRelease{false};
    std::thread listing([&] {
        room->UseClientLib([&](ClientLib* lib) {
            ASSERT_NE(lib, nullptr);
            std::unique_lock<std::mutex> lk(lock);
            inUse = true;
            wake.notify_all();
            // As a listing of a stalled server: it ends by itself, late.
            wake.wait_for(lk, std::chrono::seconds(3), [&] { return goOn; });
            // The library it took is still whole after the release.
            ClientLibTestControl::ClearCalls(lib);
            usedAfterRelease = ClientLibTestControl::Calls(lib).isEmpty();
        });
    });
    {
        std::unique_lock<std::mutex> lk(lock);
        ASSERT_TRUE(wake.wait_for(lk, std::chrono::seconds(20), [&] { return inUse; }));
    }
    const auto start = std::chrono::steady_clock::now();
    room->ReleaseLib();
    const auto releaseMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(room->GetClientLib(), nullptr);
    // A use begun after the release finds no library.
    bool sawNone = false;
    room->UseClientLib([&](ClientLib* lib) { sawNone = lib == nullptr; });
    EXPECT_TRUE(sawNone);
    {
        std::lock_guard<std::mutex> lk(lock);
        goOn = true;
    }
    wake.notify_all();
    listing.join();
    EXPECT_LT(releaseMs, 1000) << "the release waited for the use in progress";
    EXPECT_TRUE(usedAfterRelease);
}

// The program in the child: the room releases the library while a use on
// another thread still holds it, and that use comes back only once the
// application and the program's statics are gone.
TEST(RoomChild, EndsWhileAUseOfTheLibraryIsUnderWay)
{
    if (!std::getenv("VELTORA_ROOM_USE_CHILD"))
        GTEST_SKIP() << "runs only as the child of TheProgramEndsCleanlyWhenAUseOfTheLibraryComesBackAfterIt";
    home();
    QWidget board;
    Room* room = Room::instance();
    room->InitLib(&board);
    ASSERT_NE(room->GetClientLib(), nullptr);
    std::thread([room] {
        room->UseClientLib([](ClientLib*) {
            g_useStarted = true;
            while (!g_useMayReturn)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        g_useReturned = true;
    }).detach();
    ASSERT_TRUE(testsupport::waitUntil([] { return g_useStarted.load(); }, 10000));
    room->ReleaseLib();  // as the program's exit does
}

// A use of the library that comes back after the program's end (its
// statics gone) and lets go of it last: the child ends cleanly, with no
// fault found under AddressSanitizer (the library is left unreleased then).
TEST(Room, TheProgramEndsCleanlyWhenAUseOfTheLibraryComesBackAfterIt)
{
    testsupport::ChildEnvironment env({"VELTORA_ROOM_USE_CHILD=1"});
    const int status = testsupport::runTestChild("RoomChild.EndsWhileAUseOfTheLibraryIsUnderWay", env, true);
    ASSERT_NE(status, -1) << "the child did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
