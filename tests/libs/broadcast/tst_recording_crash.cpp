// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// A process killed while it records (kill -9), in every format, while the
// recording runs and while its stopped file is being finished, leaves a file
// that plays up to where it was killed; an MP4 once the next start (an
// engine pointed at the folder) has mended it.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/FileRecorder.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace broadcasttest;
using mediatest::probe;

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The recording a child writes in folder ("" while there is none).
std::string recordingIn(const std::string& folder, const std::string& format)
{
    std::string file;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* ent = readdir(d)) {
            const std::string name = ent->d_name;
            if (name[0] != '.' && name.size() > format.size() &&
                name.compare(name.size() - format.size() - 1, std::string::npos, "." + format) == 0)
                file = folder + "/" + name;
        }
        closedir(d);
    }
    return file;
}


}  // namespace

// Run as a child by the test below: records until it is killed; once the
// file "stop" appears in its folder, stops the recording (whose file is then
// held unfinished) and says so with the file "stopped".
TEST(RecordingCrashChild, RecordsUntilKilled)
{
    const char* dir = std::getenv("VELTORA_RECORD_CHILD_DIR");
    const char* format = std::getenv("VELTORA_RECORD_CHILD_FORMAT");
    if (!dir || !format)
        GTEST_SKIP() << "runs only as the child of AKilledRecordingPlaysUpToWhereItWasKilled";
    SmallEngine e;
    e.engine->SetRecordPath(dir);
    e.engine->SetRecordFormat(format);
    RemoteTone voice(8000);
    ASSERT_TRUE(e.engine->StartRecording());
    const std::string folder = dir;
    while (!exists(folder + "/stop"))
        QThread::msleep(20);
    broadcast::BroadcastEngine::holdRecordingFinishForTests(true);
    e.engine->StopRecording();
    std::ofstream(folder + "/stopped");
    for (;;)
        QThread::sleep(1);  // killed
}

TEST(RecordingCrash, AKilledRecordingPlaysUpToWhereItWasKilled)
{
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    struct Child {
        std::string format;
        bool whileFinishing = false;  // killed after the stop, while its file is finished; else while recording
        std::unique_ptr<testsupport::TempDir> dir;
        int pid = 0;
        std::string file;
        int64_t onDiskMs = -1;  // what a player read of the file before the kill
    };
    std::vector<Child> children;
    for (const char* format : {"flv", "mp4", "mkv", "ts"})
        for (bool whileFinishing : {false, true}) {
            children.emplace_back();
            children.back().format = format;
            children.back().whileFinishing = whileFinishing;
            children.back().dir = std::make_unique<testsupport::TempDir>();
        }
    struct Reaper {
        std::vector<Child>* children;
        ~Reaper()
        {
            for (Child& c : *children)
                testsupport::stopChild(c.pid, 100);
        }
    } reaper{&children};
    // All record at once: a busy machine's pace.
    for (Child& c : children) {
        c.pid = fork();
        if (c.pid == 0) {
            testsupport::prepareChild(true);
            setenv("VELTORA_RECORD_CHILD_DIR", c.dir->path().c_str(), 1);
            setenv("VELTORA_RECORD_CHILD_FORMAT", c.format.c_str(), 1);
            execl(exe, exe, "--gtest_filter=RecordingCrashChild.RecordsUntilKilled", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(c.pid, 0);
    }
    for (Child& c : children) {
        SCOPED_TRACE(c.format + (c.whileFinishing ? " killed while finished" : " killed while recording"));
        ASSERT_TRUE(mediatest::waitFor([&] { return !(c.file = recordingIn(c.dir->path(), c.format)).empty(); }, 60000));
        // Two seconds and more of it readable from the disk.
        ASSERT_TRUE(mediatest::waitFor([&] { return (c.onDiskMs = playsToMs(c.file)) >= 2000; }, 120000));
        if (c.whileFinishing) {
            std::ofstream(c.dir->path() + "/stop");
            ASSERT_TRUE(mediatest::waitFor([&] { return exists(c.dir->path() + "/stopped"); }, 60000));
        }
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        c.pid = 0;
    }
    // The next start: an engine pointed at each folder mends what it finds.
    IBroadcastEngine* engine = IBroadcastEngine::create(nullptr);
    for (Child& c : children)
        engine->SetRecordPath(c.dir->path().c_str());
    IBroadcastEngine::release(engine);  // its work is done before it goes

    for (Child& c : children) {
        SCOPED_TRACE(c.format + (c.whileFinishing ? " killed while finished" : " killed while recording"));
        EXPECT_FALSE(exists(broadcast::FileRecorder::markerOf(c.file))) << "not mended";
        if (c.format == "mp4") {
            EXPECT_TRUE(endsWithIndex(c.file)) << "not finished as a regular MP4";
        }
        const mediatest::ProbeResult r = probe(c.file, 20000);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_NE(nullptr, r.find("h264"));
        EXPECT_GE(r.lastMs, c.onDiskMs) << "the kill cost the recording what was already on the disk";
        EXPECT_TRUE(showsColourBars(pictureOf(c.file, 320, 180, true))) << "its last picture does not decode";
    }
}
