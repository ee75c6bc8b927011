// test-labels: e2e tsan
// The one choice of microphone and camera. On a private sound server whose
// default microphone ("Built-in", listed last) is not the chosen one
// ("Headset", listed first), the chosen one is meant while it is listed; it
// is unplugged: the teacher is told, the default stands in and the stored
// choice stays; it is plugged back: told, and meant again. Nothing chosen:
// the server's default. Cameras (listed by a stand-in lister here) follow
// the same rules, with the first camera standing in.
#include "app/CSettings.h"
#include "app/DeviceChoice.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using testsupport::waitUntil;

namespace {

testsupport::TempHome g_home;  // the settings file lives here

constexpr const char* kHeadsetSource = testsupport::PulseFixture::kHeadsetSource;
constexpr const char* kBuiltinSource = testsupport::PulseFixture::kBuiltinSource;

QString stored(const char* key) { return CSettings::instance()->GetValue(key, "").toString(); }

// The arguments of a spy's last signal, as text.
QStringList last(const QSignalSpy& spy)
{
    QStringList out;
    if (spy.isEmpty())
        return out;
    for (const QVariant& v : spy.last())
        out << v.toString();
    return out;
}

}  // namespace

TEST(DeviceChoice, TheChosenMicrophoneIsMeantAndFollowedWhenItGoesAndComesBack)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const std::vector<mediacore::DeviceInfo> listed = mediacore::listAudioSources();
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_EQ(listed.front().name, "Headset");
    const QString builtin = QString::fromStdString(mediacore::pickDevice(listed, "").name);
    ASSERT_NE(builtin, "Headset") << "the server's default is the other microphone";

    DeviceChoice choice;
    choice.choose(DeviceChoice::kMicrophone, "Headset");
    QSignalSpy changed(&choice, &DeviceChoice::currentChanged);
    QSignalSpy missing(&choice, &DeviceChoice::missing);
    QSignalSpy back(&choice, &DeviceChoice::back);
    choice.startWatching();

    // Listed: the chosen one is meant; nothing to tell.
    ASSERT_TRUE(waitUntil([&] { return choice.listed(DeviceChoice::kMicrophone); }, 10000));
    EXPECT_EQ(choice.current(DeviceChoice::kMicrophone), "Headset");
    EXPECT_FALSE(choice.away(DeviceChoice::kMicrophone));
    EXPECT_EQ(changed.count(), 0);

    // Unplugged: told once, the default stands in, the choice is kept.
    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);
    ASSERT_TRUE(waitUntil([&] { return missing.count() > 0; }, 10000)) << "an unplugged microphone is not told";
    EXPECT_EQ(last(missing), (QStringList{QString::number(DeviceChoice::kMicrophone), "Headset", builtin}));
    EXPECT_EQ(last(changed), (QStringList{QString::number(DeviceChoice::kMicrophone), builtin}));
    EXPECT_EQ(choice.current(DeviceChoice::kMicrophone), builtin);
    EXPECT_TRUE(choice.away(DeviceChoice::kMicrophone));
    EXPECT_EQ(stored("SelectMicropone/DeviceName"), "Headset");

    // Plugged back: told, and meant again.
    headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
    ASSERT_FALSE(headset.empty());
    ASSERT_TRUE(waitUntil([&] { return back.count() > 0; }, 10000)) << "a microphone plugged back is not followed";
    EXPECT_EQ(last(back), (QStringList{QString::number(DeviceChoice::kMicrophone), "Headset"}));
    EXPECT_EQ(last(changed), (QStringList{QString::number(DeviceChoice::kMicrophone), "Headset"}));
    EXPECT_EQ(choice.current(DeviceChoice::kMicrophone), "Headset");
    EXPECT_EQ(missing.count(), 1);
    EXPECT_EQ(changed.count(), 2);

    // Nothing chosen: the server's default is meant.
    choice.choose(DeviceChoice::kMicrophone, "");
    EXPECT_EQ(choice.current(DeviceChoice::kMicrophone), builtin);
    EXPECT_FALSE(choice.away(DeviceChoice::kMicrophone));

    choice.stopWatching();
    EXPECT_FALSE(choice.watching());
    EXPECT_TRUE(waitUntil([&] { return !choice.listing(); }, 10000)) << "the listing thread outlives its watchers";
    testsupport::stopChild(builtinTone, 1000);
}

// A listing's round an hour apart: a microphone that goes and comes back is
// heard from the sound server's own news, at once.
TEST(DeviceChoice, AMicrophoneThatGoesAndComesBackIsHeardWithoutWaitingForARound)
{
    START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone);
    const QString builtin = QString::fromStdString(mediacore::pickDevice(mediacore::listAudioSources(), "").name);
    DeviceChoice choice;
    choice.setListEveryForTests(std::chrono::hours(1));
    choice.choose(DeviceChoice::kMicrophone, "Headset");
    choice.startWatching();
    ASSERT_TRUE(waitUntil([&] { return choice.listed(DeviceChoice::kMicrophone); }, 10000));
    EXPECT_EQ(choice.current(DeviceChoice::kMicrophone), "Headset");

    testsupport::commandOutput("pactl --server=" + pulse.server() + " unload-module " + headset);
    EXPECT_TRUE(waitUntil([&] { return choice.current(DeviceChoice::kMicrophone) == builtin; }, 10000))
        << "an unplug waits for the next round";
    headset = pulse.addSinkMicrophone(kHeadsetSource, "Headset");
    ASSERT_FALSE(headset.empty());
    EXPECT_TRUE(waitUntil([&] { return choice.current(DeviceChoice::kMicrophone) == "Headset"; }, 10000))
        << "a replug waits for the next round";
    EXPECT_EQ(stored("SelectMicropone/DeviceName"), "Headset");

    choice.stopWatching();
    EXPECT_TRUE(waitUntil([&] { return !choice.listing(); }, 10000)) << "the listing thread outlives its watchers";
    testsupport::stopChild(builtinTone, 1000);
}

TEST(DeviceChoice, AChosenCameraThatGoesIsStoodInForByTheFirstAndComesBack)
{
    std::mutex lock;
    std::vector<mediacore::DeviceInfo> cameras{{"Integrated", "/dev/video0"}, {"USB HD", "/dev/video2"}};
    DeviceChoice choice;
    choice.setListerForTests(DeviceChoice::kCamera, [&] {
        std::lock_guard<std::mutex> lk(lock);
        return cameras;
    });
    choice.setListerForTests(DeviceChoice::kMicrophone, [] { return std::vector<mediacore::DeviceInfo>(); });
    // Before any listing the stored choice is what is meant.
    choice.choose(DeviceChoice::kCamera, "USB HD");
    EXPECT_EQ(choice.current(DeviceChoice::kCamera), "USB HD");
    QSignalSpy missing(&choice, &DeviceChoice::missing);
    QSignalSpy back(&choice, &DeviceChoice::back);
    choice.startWatching();
    ASSERT_TRUE(waitUntil([&] { return choice.listed(DeviceChoice::kCamera); }, 10000));

    struct Step {
        std::vector<mediacore::DeviceInfo> list;
        QString current;
        int missing, back;
    } steps[] = {
        {{{"Integrated", "/dev/video0"}}, "Integrated", 1, 0},                         // unplugged
        {{{"Integrated", "/dev/video0"}, {"USB HD", "/dev/video4"}}, "USB HD", 1, 1},  // back on another node
    };
    for (const Step& s : steps) {
        {
            std::lock_guard<std::mutex> lk(lock);
            cameras = s.list;
        }
        EXPECT_TRUE(waitUntil([&] { return choice.current(DeviceChoice::kCamera) == s.current &&
                                           missing.count() == s.missing && back.count() == s.back; },
                              10000))
            << s.current.toStdString() << ": " << choice.current(DeviceChoice::kCamera).toStdString() << " "
            << missing.count() << " " << back.count();
    }
    EXPECT_EQ(last(missing), (QStringList{QString::number(DeviceChoice::kCamera), "USB HD", "Integrated"}));
    // No microphone listing came: the stored microphone stays meant.
    EXPECT_FALSE(choice.listed(DeviceChoice::kMicrophone));
    choice.stopWatching();
}

TEST(DeviceChoice, TheLastStopWhileAListingIsUnderWayDoesNotHoldTheWindow)
{
    // A listing under way against a sound server that answers slowly (a
    // busy machine): the last watcher's stop (a room left) returns, and the
    // events after it run, at once; the thread ends when the listing has.
    DeviceChoice choice;
    std::atomic<bool> inside{false}, release{false};
    choice.setListerForTests(DeviceChoice::kMicrophone, [&]() -> std::optional<std::vector<mediacore::DeviceInfo>> {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::nullopt;
    });
    choice.setListerForTests(DeviceChoice::kCamera, [] { return std::vector<mediacore::DeviceInfo>{}; });
    choice.startWatching();
    ASSERT_TRUE(waitUntil([&] { return inside.load(); }, 10000));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        release = true;
    });
    const auto begin = std::chrono::steady_clock::now();
    choice.stopWatching();
    QCoreApplication::processEvents();
    const auto held = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(held, std::chrono::seconds(1)) << "the stop waited for the listing under way";
    EXPECT_TRUE(waitUntil([&] { return !choice.listing(); }, 20000)) << "the listing thread outlives its watchers";
    releaser.join();
}

// The program's end while a listing does not come back (a sound server
// that does not answer, a device driver that never does): the end does not
// wait for it, and the listing thread, left to the process's end, no longer
// calls what may be gone by the time its listing comes back (the engine's
// hook into the library, which the room's end frees), nor anything else:
// it stays where it is while the program's statics go.
namespace {

std::atomic<bool> g_listingMayReturn{false};
std::atomic<bool> g_listingReturned{false};
std::string g_childDir;  // the child's main thread only

// The monotonic clock (one for the child and the test alike), in ms.
long long monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs after the device choice's own end routine (added before it): says
// when the program's end got past it, then lets the listing come back, with
// a changed list, as the program goes on ending.
void letTheListingReturn()
{
    std::ofstream(g_childDir + "/past") << monotonicMs() << "\n";
    g_listingMayReturn = true;
    // The application is going: no events are run while waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_listingReturned && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

TEST(DeviceChoiceChild, EndsWhileAListingDoesNotComeBack)
{
    const char* dirValue = std::getenv("VELTORA_STUCK_LISTING_CHILD");
    if (!dirValue)
        GTEST_SKIP() << "runs only as the child of TheProgramEndsSoonWhileAListingDoesNotComeBack";
    const std::string dir = dirValue;
    g_childDir = dir;
    qAddPostRoutine(letTheListingReturn);
    DeviceChoice* choice = DeviceChoice::instance();
    static std::atomic<bool> inside{false};
    choice->setListerForTests(DeviceChoice::kMicrophone, []() -> std::optional<std::vector<mediacore::DeviceInfo>> {
        inside = true;
        while (!g_listingMayReturn)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g_listingReturned = true;
        return std::vector<mediacore::DeviceInfo>{{"Late", "late", true}};
    });
    choice->setListerForTests(DeviceChoice::kCamera, [] { return std::vector<mediacore::DeviceInfo>{}; });
    choice->setAfterListing([dir](int) {
        std::ofstream(dir + "/after") << "called\n";
        return QStringList{};
    });
    choice->startWatching();
    ASSERT_TRUE(waitUntil([&] { return inside.load(); }, 10000));
    std::ofstream(dir + "/ready") << monotonicMs() << "\n";
    // The application ends after this with the listing still under way.
}

TEST(DeviceChoice, TheProgramEndsSoonWhileAListingDoesNotComeBack)
{
    testsupport::TempDir dir;
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    testsupport::ChildEnvironment env({"VELTORA_STUCK_LISTING_CHILD=" + dir.path()});
    int pid = fork();
    if (pid == 0) {
        testsupport::prepareChild(true);
        execle(exe, exe, "--gtest_filter=DeviceChoiceChild.EndsWhileAListingDoesNotComeBack",
               static_cast<char*>(nullptr), env.get());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    const auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
    const auto ready = [&] { return QFile::exists(QString::fromStdString(dir.path() + "/ready")); };
    ASSERT_TRUE(testsupport::waitFor([&] { return ready() || ended(); }, std::chrono::seconds(60)));
    const bool endedSoon = testsupport::waitFor(ended, std::chrono::seconds(60));
    if (!endedSoon)
        testsupport::stopChild(pid, 100);
    ASSERT_TRUE(endedSoon) << "the program's end waits for a listing that does not come back";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // From the end's start to past the device choice's own end routine, the
    // part of the end that could wait for the listing (what comes after,
    // the statics and the process's own teardown, has nothing to wait for:
    // the listing is let go by then; under a sanitizer on a busy machine it
    // takes seconds of the machine's own).
    const auto stamp = [&](const char* name) {
        long long ms = 0;
        std::ifstream(dir.path() + "/" + name) >> ms;
        return ms;
    };
    const long long endMs = stamp("past") - stamp("ready");
    EXPECT_GT(stamp("past"), 0) << "the program's end never got past the device choice's end";
    EXPECT_LT(endMs, 3000) << "the program's end waited for the listing under way";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.path() + "/after")))
        << "the listing that came back after the end was told still called the library's hook";
}
