// test-labels: tsan
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// A recording meets its disk's faults and says what is true:
// - an MP4 whose finish fails (its index cannot be written) is kept as it
//   was written, playing, and its stop is a normal one that says so; the
//   next start makes it regular;
// - a disk that takes nothing for long fails the recording while it runs
//   and is reported, and closing gives up waiting for it within a bounded
//   time; the writer left alone ends once the disk takes again, and then
//   loses nothing it held: the file is finished with every picture;
// - a finished MP4 is on the disk before its marker goes: a power cut then
//   finds a regular file (what a copy taken at that moment holds is what
//   the disk holds: no page of the file is left to write).
#include "libs/broadcast/FileRecorder.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/mediacore/VideoEncoder.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "ChildProcess.h"
#include "Mp4Boxes.h"
#include "QtWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using broadcast::FileRecorder;
using DiskStep = FileRecorder::DiskStep;
using testsupport::commandOutput;

namespace {

constexpr int kWaitMs = 60000;  // generous: a busy machine

// Pictures from an encoder, handed to a recorder one by one.
struct Pictures {
    Pictures()
    {
        settings.width = 320;
        settings.height = 180;
        std::string error;
        opened = video.open(settings, &error);
        picture = mediacore::makeFrame();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = settings.width;
        picture->height = settings.height;
        opened = opened && av_frame_get_buffer(picture.get(), 0) == 0;
    }
    // Encodes count more pictures into recorder; the packets handed over.
    int into(FileRecorder& recorder, int count)
    {
        int packets = 0;
        const mediacore::PacketSink sink = [&](AVPacket* packet) {
            recorder.write(packet, true, mediacore::VideoEncoder::kTimeBase);
            ++packets;
        };
        for (int i = 0; i < count; ++i, ++made) {
            if (av_frame_make_writable(picture.get()) != 0)
                return packets;
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < (plane ? settings.height / 2 : settings.height); ++y)
                    std::memset(picture->data[plane] + y * picture->linesize[plane], (made * 8 + plane * 60) & 0xff,
                                size_t(plane ? settings.width / 2 : settings.width));
            video.encode(picture.get(), made * 1000 / settings.fps, sink);
        }
        return packets;
    }
    int flush(FileRecorder& recorder)
    {
        int packets = 0;
        video.flush([&](AVPacket* packet) {
            recorder.write(packet, true, mediacore::VideoEncoder::kTimeBase);
            ++packets;
        });
        return packets;
    }

    mediacore::VideoSettings settings;
    mediacore::VideoEncoder video;
    mediacore::FramePtr picture;
    int made = 0;
    bool opened = false;
};

int picturesIn(const std::string& file)
{
    return std::atoi(commandOutput("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                   "stream=nb_read_packets -of csv=p=0 '" +
                                   file + "' 2>/dev/null")
                         .c_str());
}

double durationOf(const std::string& file)
{
    return std::atof(
        commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "' 2>/dev/null").c_str());
}

bool has(const std::vector<std::string>& boxes, const char* type)
{
    return std::find(boxes.begin(), boxes.end(), type) != boxes.end();
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The test's hooks and knobs go whatever the test's end.
struct Knobs {
    ~Knobs()
    {
        FileRecorder::setDiskHookForTests(nullptr);
        FileRecorder::setDeadDiskMsForTests(0);
        FileRecorder::padPicturesForTests(0, 0);
        FileRecorder::setProgramEnding(false);
    }
};

// A disk that takes nothing while held: the writer waits in its step.
struct HeldDisk {
    std::mutex lock;
    std::condition_variable released;  // with lock
    bool held = false;                 // guarded by lock
    int waits = 0;                     // guarded by lock: steps that found it held

    void hold(bool on)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            held = on;
        }
        released.notify_all();
    }
    void step()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (held)
            ++waits;
        released.wait(guard, [this] { return !held; });
    }
    int waited()
    {
        std::lock_guard<std::mutex> guard(lock);
        return waits;
    }
};

// close() on a thread of its own: its result, or nothing when it has not
// returned within maxMs (then the test cannot go on: it ends the process).
int closeWithin(FileRecorder& recorder, int maxMs, int64_t* tookMs)
{
    const auto start = std::chrono::steady_clock::now();
    std::promise<int> result;
    std::future<int> closed = result.get_future();
    std::thread closer([&] { result.set_value(recorder.close()); });
    if (closed.wait_for(std::chrono::milliseconds(maxMs)) != std::future_status::ready) {
        ADD_FAILURE() << "close() has not returned after " << maxMs << " ms";
        std::fflush(nullptr);
        _exit(1);
    }
    closer.join();
    *tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return closed.get();
}

// Pages of the file the kernel still has to write to the disk (dirty or
// under writeback); -1 when the page flags cannot be read here.
int unwrittenPages(const std::string& path)
{
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    const int flags = ::open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    int unwritten = -1;
    if (pagemap >= 0 && flags >= 0 && fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
        const long page = sysconf(_SC_PAGESIZE);
        void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            unwritten = 0;
            const auto* bytes = static_cast<const volatile uint8_t*>(map);
            for (off_t at = 0; at < st.st_size && unwritten >= 0; at += page) {
                (void)bytes[at];  // in the page cache, as the file is
                uint64_t entry = 0, pageFlags = 0;
                const uintptr_t address = reinterpret_cast<uintptr_t>(map) + uintptr_t(at);
                if (pread(pagemap, &entry, 8, off_t(address / uintptr_t(page) * 8)) != 8) {
                    unwritten = -1;
                    break;
                }
                const uint64_t frame = entry & ((uint64_t(1) << 55) - 1);
                if (!(entry >> 63) || frame == 0 || pread(flags, &pageFlags, 8, off_t(frame * 8)) != 8) {
                    unwritten = -1;  // frames hidden: not allowed to read them
                    break;
                }
                constexpr uint64_t kDirty = uint64_t(1) << 4, kWriteback = uint64_t(1) << 8;
                if (pageFlags & (kDirty | kWriteback))
                    ++unwritten;
            }
            munmap(map, size_t(st.st_size));
        }
    }
    for (int f : {pagemap, flags, fd})
        if (f >= 0)
            ::close(f);
    return unwritten;
}

void copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

// While it lives, the finish of a recording whose path `names` takes cannot
// write the index after the media: the file may grow no more (as on a full
// disk). restore() lets files grow again; end() also stops watching the
// finishes.
class DiskFullAtFinish {
public:
    explicit DiskFullAtFinish(std::function<bool(const std::string&)> names)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        if (!m_ok)
            return;
        FileRecorder::setDiskHookForTests([this, names](DiskStep step, const std::string& file) {
            struct stat st;
            if (step == DiskStep::Finish && names(file) && stat(file.c_str(), &st) == 0) {
                const rlimit full{rlim_t(st.st_size), m_saved.rlim_max};
                setrlimit(RLIMIT_FSIZE, &full);
            }
        });
    }
    ~DiskFullAtFinish() { end(); }
    DiskFullAtFinish(const DiskFullAtFinish&) = delete;
    DiskFullAtFinish& operator=(const DiskFullAtFinish&) = delete;

    bool ok() const { return m_ok; }
    void restore() const
    {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    void end()
    {
        restore();
        FileRecorder::setDiskHookForTests(nullptr);
    }

private:
    rlimit m_saved{};  // written before the hook is set, read only after
    bool m_ok = false;
};

}  // namespace

TEST(RecordingDiskFaults, AnMp4WhoseFinishFailsIsKeptPlayingAndSaidSo)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/kept.mp4";
    Knobs knobs;
    DiskFullAtFinish disk([&path](const std::string& file) { return file == path; });
    ASSERT_TRUE(disk.ok());
    Pictures pictures;
    ASSERT_TRUE(pictures.opened);
    FileRecorder recorder;
    ASSERT_EQ(0, recorder.open(path, "mp4", pictures.video.context(), nullptr));
    int packets = pictures.into(recorder, 30);
    packets += pictures.flush(recorder);
    const int closed = recorder.close();
    disk.end();

    EXPECT_EQ(0, closed) << "a file that plays reported as a failed recording: " << recorder.ending().why;
    EXPECT_TRUE(recorder.ending().keptAsWritten);
    EXPECT_NE(std::string::npos, recorder.ending().why.find("index")) << recorder.ending().why;
    const std::vector<std::string> boxes = testsupport::mp4Boxes(path);
    EXPECT_TRUE(has(boxes, "moof")) << "kept as it was written, in fragments";
    EXPECT_EQ(packets, picturesIn(path)) << "the kept file plays every picture";
    EXPECT_TRUE(exists(FileRecorder::markerOf(path))) << "the next start is to try again";

    // The next start, the disk taking again, makes it regular.
    FileRecorder::mendUnfinished(dir.path());
    EXPECT_TRUE(testsupport::endsWithMp4Index(path));
    EXPECT_EQ(packets, picturesIn(path));
    EXPECT_FALSE(exists(FileRecorder::markerOf(path)));
}

TEST(RecordingDiskFaults, AnEngineStopsAKeptRecordingNormallyAndSaysItIsKept)
{
    testsupport::TempDir dir;
    Knobs knobs;
    const std::string folder = dir.path();
    DiskFullAtFinish disk([folder](const std::string& file) { return file.rfind(folder, 0) == 0; });
    ASSERT_TRUE(disk.ok());
    broadcasttest::SmallEngine h;
    h.observer.atStopRecord = [&disk] { disk.restore(); };
    const std::string file = h.record(dir.path(), 1500, "mp4");
    disk.restore();
    ASSERT_FALSE(file.empty()) << "the stop was not a normal one: " << h.observer.log.text();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(h.observer.m_lock);
        text = h.observer.lastRecordText;
    }
    EXPECT_NE(std::string::npos, text.find("kept")) << text;
    EXPECT_NE(std::string::npos, text.find(file)) << text;
    EXPECT_GT(picturesIn(file), 0) << "the kept file plays";
}

TEST(RecordingDiskFaults, ADiskThatTakesNothingFailsTheRecordingAndTheCloseGivesUpWaiting)
{
    constexpr int kDeadMs = 3000;
    std::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* name;
        bool writeUntilReported;  // else closed at once, the writer stuck
    };
    for (const Case c : {Case{"reported while recording", true}, Case{"closed while stuck", false}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        Knobs knobs;
        FileRecorder::setDeadDiskMsForTests(kDeadMs);
        // The "disk": a pipe its reader holds open and never reads.
        const std::string disk = dir.path() + "/dead.mkv";
        ASSERT_EQ(0, mkfifo(disk.c_str(), 0600));
        int reader = -1;
        std::thread opener([&] { reader = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC); });
        // Pictures of a quarter megabyte: the pipe is full after the first.
        FileRecorder::padPicturesForTests(256 << 10, int64_t(1) << 30);
        Pictures pictures;
        ASSERT_TRUE(pictures.opened);
        const int writersBefore = FileRecorder::writersRunning();
        FileRecorder recorder;
        ASSERT_EQ(0, recorder.open(disk, "mkv", pictures.video.context(), nullptr));
        opener.join();
        ASSERT_GE(reader, 0);

        pictures.into(recorder, 5);
        if (c.writeUntilReported) {
            // Pictures go on coming: the recording fails of itself, without
            // a stop, and says why.
            EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    pictures.into(recorder, 1);
                    return recorder.writeError() != 0;
                },
                kWaitMs));
            EXPECT_EQ(AVERROR(EIO), recorder.writeError());
        }
        int64_t tookMs = 0;
        const int closed = closeWithin(recorder, kDeadMs + kWaitMs, &tookMs);
        EXPECT_LT(closed, 0) << "a dead disk ends the recording without an error";
        EXPECT_NE(std::string::npos, recorder.ending().why.find("disk has taken nothing")) << recorder.ending().why;
        std::cout << c.name << ": close() took " << tookMs << " ms" << std::endl;

        // The disk takes again (the pipe is let go): the writer left alone ends.
        ::close(reader);
        EXPECT_TRUE(testsupport::waitUntil([&] { return FileRecorder::writersRunning() == writersBefore; }, kWaitMs))
            << "the writer left alone never ended";
    }
}

TEST(RecordingDiskFaults, AWriterLeftAloneFinishesEverythingItHeldOnceTheDiskTakesAgain)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/late.mp4";
    Knobs knobs;
    HeldDisk disk;
    FileRecorder::setDiskHookForTests([&](DiskStep, const std::string& file) {
        if (file == path)
            disk.step();
    });
    Pictures pictures;
    ASSERT_TRUE(pictures.opened);
    const int writersBefore = FileRecorder::writersRunning();
    FileRecorder recorder;
    ASSERT_EQ(0, recorder.open(path, "mp4", pictures.video.context(), nullptr));
    disk.hold(true);
    int packets = pictures.into(recorder, 30);
    packets += pictures.flush(recorder);
    ASSERT_EQ(0, recorder.writeError()) << "every picture was taken before the disk was taken for dead";
    FileRecorder::setDeadDiskMsForTests(2000);
    int64_t tookMs = 0;
    EXPECT_LT(closeWithin(recorder, kWaitMs, &tookMs), 0);
    EXPECT_NE(std::string::npos, recorder.ending().why.find("disk has taken nothing")) << recorder.ending().why;
    EXPECT_GT(disk.waited(), 0);

    disk.hold(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return FileRecorder::writersRunning() == writersBefore; }, kWaitMs));
    EXPECT_TRUE(testsupport::endsWithMp4Index(path)) << "finished as if it had been waited for";
    EXPECT_EQ(packets, picturesIn(path)) << "pictures held by the writer were lost";
    EXPECT_FALSE(exists(FileRecorder::markerOf(path)));
}

TEST(RecordingDiskFaults, AnEngineReportsADeadDiskWhileItRecords)
{
    testsupport::TempDir dir;
    Knobs knobs;
    HeldDisk disk;
    FileRecorder::setDiskHookForTests([&](DiskStep, const std::string& file) {
        if (file.rfind(dir.path(), 0) == 0)
            disk.step();
    });
    FileRecorder::setDeadDiskMsForTests(2000);
    const int writersBefore = FileRecorder::writersRunning();
    {
        broadcasttest::SmallEngine h;
        h.engine->SetRecordPath(dir.path().c_str());
        h.engine->SetRecordFormat("mp4");
        ASSERT_TRUE(h.engine->StartRecording());
        ASSERT_TRUE(h.waitFor("recording"));
        const std::string file = h.engine->GetRecordPath();
        disk.hold(true);
        // No stop is asked: the engine ends the recording and tells why.
        ASSERT_TRUE(h.waitFor("stopRecord:" + std::to_string(Broadcast::kStopError), 1, kWaitMs))
            << h.observer.log.text();
        std::string text;
        {
            std::lock_guard<std::mutex> lock(h.observer.m_lock);
            text = h.observer.lastRecordText;
        }
        EXPECT_NE(std::string::npos, text.find("disk has taken nothing")) << text;
        EXPECT_NE(std::string::npos, text.find(file)) << text;
        EXPECT_TRUE(h.engine->GetRecordPath() != file) << "the failed recording is still the current one";
        disk.hold(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return FileRecorder::writersRunning() == writersBefore; }, kWaitMs));
        EXPECT_TRUE(testsupport::endsWithMp4Index(file)) << "what the writer held is finished once the disk takes";
        EXPECT_GT(picturesIn(file), 0);
    }
}

// At the program's end the engine's stop waits for a disk that takes
// nothing no longer than a second: the recording's file holds what was
// written, its marker stays for the next start, and the stop says why. A
// disk that takes is waited for as always: the file is finished whole.
TEST(RecordingDiskFaults, AtTheProgramsEndTheStopWaitsForNoDeadDisk)
{
    // The program's whole end is to take less than 3 s.
    constexpr int64_t kStopMs = 2500;
    for (const bool dead : {true, false}) {
        SCOPED_TRACE(dead ? "a dead disk" : "a disk that takes");
        testsupport::TempDir dir;
        Knobs knobs;
        HeldDisk disk;
        FileRecorder::setDiskHookForTests([&](DiskStep, const std::string& file) {
            if (file.rfind(dir.path(), 0) == 0)
                disk.step();
        });
        const int writersBefore = FileRecorder::writersRunning();
        std::string file;
        {
            broadcasttest::SmallEngine h;
            h.engine->SetRecordPath(dir.path().c_str());
            h.engine->SetRecordFormat("mp4");
            ASSERT_TRUE(h.engine->StartRecording());
            ASSERT_TRUE(h.waitFor("recording"));
            file = h.engine->GetRecordPath();
            ASSERT_TRUE(testsupport::waitUntil([&] { return picturesIn(file) > 0; }, kWaitMs));
            if (dead) {
                disk.hold(true);
                ASSERT_TRUE(testsupport::waitUntil([&] { return disk.waited() > 0; }, kWaitMs))
                    << "the writer never met the dead disk";
            }
            IBroadcastEngine::programEnds();
            const auto start = std::chrono::steady_clock::now();
            h.engine->Stop();
            const int64_t stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            std::cout << (dead ? "dead" : "healthy") << ": the stop took " << stopMs << " ms" << std::endl;
            EXPECT_LT(stopMs, kStopMs) << "the stop at the program's end waited for the disk";
            const int code = dead ? Broadcast::kStopError : Broadcast::kStopOk;
            ASSERT_TRUE(h.waitFor("stopRecord:" + std::to_string(code), 1, kWaitMs)) << h.observer.log.text();
            std::string text;
            {
                std::lock_guard<std::mutex> lock(h.observer.m_lock);
                text = h.observer.lastRecordText;
            }
            if (dead) {
                EXPECT_NE(std::string::npos, text.find("the program ends and the disk has taken nothing")) << text;
                EXPECT_TRUE(exists(FileRecorder::markerOf(file))) << "to be mended at the next start";
            } else {
                EXPECT_TRUE(testsupport::endsWithMp4Index(file)) << "the file was not finished";
                EXPECT_FALSE(exists(FileRecorder::markerOf(file)));
            }
        }
        disk.hold(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return FileRecorder::writersRunning() == writersBefore; }, kWaitMs));
        EXPECT_GT(picturesIn(file), 0);
    }
}

TEST(RecordingDiskFaults, AFinishedMp4IsOnTheDiskBeforeItsMarkerGoes)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/cut.mp4";
    const std::string atCut = dir.path() + "/at-power-cut.mp4";
    Knobs knobs;
    int unwritten = -2;
    bool markerThere = false;
    FileRecorder::setDiskHookForTests([&](DiskStep step, const std::string& file) {
        if (step != DiskStep::RemoveMarker || file != path)
            return;
        // The power goes now: what the disk holds is the file as it is, as
        // long as the kernel has nothing of it left to write.
        unwritten = unwrittenPages(path);
        markerThere = exists(FileRecorder::markerOf(path));
        copyFile(path, atCut);
    });
    Pictures pictures;
    ASSERT_TRUE(pictures.opened);
    FileRecorder recorder;
    ASSERT_EQ(0, recorder.open(path, "mp4", pictures.video.context(), nullptr));
    int packets = pictures.into(recorder, 45);
    packets += pictures.flush(recorder);
    ASSERT_EQ(0, recorder.close()) << recorder.ending().why;

    ASSERT_NE(-2, unwritten) << "the marker went without the step before it";
    EXPECT_TRUE(markerThere);
    if (unwritten < 0)
        std::cout << "the page flags cannot be read here: only the copy is checked" << std::endl;
    else
        EXPECT_EQ(0, unwritten) << "pages of the finished file not yet on the disk as its marker goes";
    const std::vector<std::string> boxes = testsupport::mp4Boxes(atCut);
    EXPECT_TRUE(testsupport::endsWithMp4Index(atCut));
    EXPECT_FALSE(has(boxes, "moof")) << "still fragments";
    EXPECT_EQ(packets, picturesIn(atCut));
    const double seconds = durationOf(atCut);
    EXPECT_NEAR(double(packets) / pictures.settings.fps, seconds, 0.2) << "plays its duration";
    EXPECT_NEAR(durationOf(path), seconds, 0.01);
}
