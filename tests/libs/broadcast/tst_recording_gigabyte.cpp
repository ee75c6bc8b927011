// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// Stopping a recording of a gigabyte and more (an hour's class) holds up the
// thread that stops it no longer than a picture's time, and its file is
// finished where it lies: its index is written at its end, the media are not
// copied again. The gigabyte is made in seconds: every recorded picture is
// padded with a large filler unit that decoders pass over, up to a gigabyte.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/FileRecorder.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "GuiStall.h"
#include "TempDir.h"
#include "ThreadClock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sys/stat.h>

using namespace broadcasttest;

namespace {

ino_t inodeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string bytesAt(const std::string& path, int64_t offset, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.seekg(offset);
    in.read(&bytes[0], std::streamsize(count));
    return in ? bytes : std::string();
}

}  // namespace

TEST(RecordingGigabyte, ItsStopHoldsUpTheCallerNoLongerThanAPicture)
{
    constexpr int64_t kGigabyte = int64_t(1) << 30;
    struct Unpadded {
        ~Unpadded() { broadcast::FileRecorder::padPicturesForTests(0, 0); }
    } unpadded;
    // A gigabyte of filler and no more: the file stops growing fast once it
    // holds what the test needs, however slow the disk.
    broadcast::FileRecorder::padPicturesForTests(8 << 20, kGigabyte);
    testsupport::TempDir dir;
    SmallEngine e;
    e.engine->SetRecordPath(dir.path().c_str());
    ASSERT_TRUE(e.engine->SetRecordFormat("mp4"));
    ASSERT_TRUE(e.engine->StartRecording());
    ASSERT_TRUE(e.waitFor("recording", 1, 30000)) << e.observer.log.text();
    const std::string file = e.engine->GetRecordPath();
    if (!mediatest::waitFor([&] { return fileSize(file) >= kGigabyte; }, 240000)) {
        // Stopped well before the test's own time runs out, so that what the
        // stop says of the file (a write that failed meanwhile) is told.
        const int64_t held = fileSize(file);
        e.engine->StopRecording();
        mediatest::waitFor(
            [&] {
                for (const std::string& event : e.observer.log.all())
                    if (event.rfind("stopRecord:", 0) == 0)
                        return true;
                return false;
            },
            50000);
        std::lock_guard<std::mutex> lock(e.observer.m_lock);
        FAIL() << "the recording holds only " << held << " bytes after 4 minutes; its stop said \""
               << e.observer.lastRecordText << "\"; the engine's events: " << e.observer.log.text();
    }
    const ino_t inode = inodeOf(file);
    const std::string media = bytesAt(file, kGigabyte / 2, 4096);
    ASSERT_FALSE(media.empty());

    // The call and the loop are held up only by what the stop does on them:
    // the part the thread ran or was held, not what it waited for a
    // processor while the file is finished beside it on a busy machine.
    double callOwnMs = 0;
    const testsupport::Stall stall = testsupport::measureStall(
        [&] {
            const testsupport::ThreadTimes before = testsupport::readThreadTimes();
            e.engine->StopRecording();
            const testsupport::ThreadTimes after = testsupport::readThreadTimes();
            callOwnMs = double((after.wallNs - before.wallNs) - (after.queuedNs - before.queuedNs)) / 1e6;
        },
        [&] { return e.observer.log.count("stopRecord:0") > 0; }, 120000, true);
    const double own = stall.longestOwnMs();
    std::cout << "stop of a " << fileSize(file) / (1 << 20) << " MiB recording: the call " << stall.callMs << " ms ("
              << callOwnMs << " ms its own), the longest stall of the event loop " << stall.longestGapMs << " ms ("
              << own << " ms its own), finished after " << stall.untilDoneMs << " ms; its stretches:"
              << stall.describeGaps() << std::endl;
    EXPECT_LT(callOwnMs, 50) << "the stop held up its caller (" << stall.callMs << " ms in all)";
    EXPECT_LT(own, 1000.0 / broadcast::BroadcastEngine::kFps)
        << "the event loop stood still " << own << " ms of its own; its stretches of 10 ms and more:"
        << stall.describeGaps();
    ASSERT_TRUE(stall.done) << e.observer.log.text();
    EXPECT_LT(fileSize(file), kGigabyte + kGigabyte / 4) << "written far beyond the gigabyte asked for";

    // Finished where it lies: the same file, its media untouched, its index
    // at its end.
    EXPECT_EQ(inode, inodeOf(file)) << "the file was written anew";
    EXPECT_EQ(media, bytesAt(file, kGigabyte / 2, 4096)) << "the media were moved";
    EXPECT_TRUE(endsWithIndex(file));
    const double duration = mediatest::ffprobeDuration(file);
    EXPECT_GT(duration, 2.0);
    EXPECT_TRUE(showsColourBars(pictureOf(file, 320, 180, true, 3))) << "its last pictures do not decode";
}
