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
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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

// The program's end while a listing never comes back (a device driver that
// never answers): the program still ends, soon.
TEST(DeviceChoiceChild, EndsWhileAListingNeverComesBack)
{
    if (!std::getenv("VELTORA_STUCK_LISTING_CHILD"))
        GTEST_SKIP() << "runs only as the child of TheProgramEndsWhileAListingNeverComesBack";
    DeviceChoice* choice = DeviceChoice::instance();
    static std::atomic<bool> inside{false};
    choice->setListerForTests(DeviceChoice::kMicrophone, []() -> std::optional<std::vector<mediacore::DeviceInfo>> {
        inside = true;
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    choice->setListerForTests(DeviceChoice::kCamera, [] { return std::vector<mediacore::DeviceInfo>{}; });
    choice->startWatching();
    ASSERT_TRUE(waitUntil([&] { return inside.load(); }, 10000));
    // The application ends after this with the listing still under way.
}

TEST(DeviceChoice, TheProgramEndsWhileAListingNeverComesBack)
{
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    testsupport::ChildEnvironment env({"VELTORA_STUCK_LISTING_CHILD=1"});
    int pid = fork();
    if (pid == 0) {
        testsupport::prepareChild(true);
        execle(exe, exe, "--gtest_filter=DeviceChoiceChild.EndsWhileAListingNeverComesBack", static_cast<char*>(nullptr),
               env.get());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    const bool ended = testsupport::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended)
        testsupport::stopChild(pid, 100);
    ASSERT_TRUE(ended) << "the program's end waits for a listing that never comes back";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
