#include "libs/broadcast/FileRecorder.h"

#include "libs/mediacore/Mp4Finish.h"
#include "libs/mediacore/MuxOutput.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace mediacore;

namespace broadcast {

namespace {

// For tests: see padPicturesForTests.
std::atomic<int> g_padBytes{0};
std::atomic<int64_t> g_padLeft{0};  // filler bytes still to be written

// What the writers share. Never freed: a writer that closing no longer
// waited for may still end while the process exits.
struct Shared {
    std::mutex lock;
    std::set<std::string> openFiles;  // guarded by lock: the files recorders of this process write
    // For tests, guarded by lock: see setDiskHookForTests.
    std::function<void(FileRecorder::DiskStep, const std::string&)> diskHook;
};
Shared& shared()
{
    static Shared* s = new Shared;
    return *s;
}
std::atomic<int> g_deadDiskMs{0};  // for tests: see setDeadDiskMsForTests
std::atomic<bool> g_programEnding{false};  // see setProgramEnding
std::atomic<int> g_writers{0};     // writers running

int deadDiskMs()
{
    const int set = g_deadDiskMs;
    const int ms = set > 0 ? set : FileRecorder::kDeadDiskMs;
    return g_programEnding ? std::min(ms, FileRecorder::kDeadDiskAtEndMs) : ms;
}

const char kMarkerEnd[] = ".unfinished";

// The packet with an H.264 filler unit of bytes after its own data.
PacketPtr padded(const AVPacket* packet, int bytes)
{
    PacketPtr out = makePacket();
    if (!out || av_new_packet(out.get(), packet->size + bytes) < 0 || av_packet_copy_props(out.get(), packet) < 0)
        return nullptr;
    std::memcpy(out->data, packet->data, size_t(packet->size));
    uint8_t* filler = out->data + packet->size;
    static const uint8_t kStart[] = {0, 0, 0, 1, 0x0c};  // start code, unit type 12
    std::memcpy(filler, kStart, sizeof kStart);
    std::memset(filler + sizeof kStart, 0xff, size_t(bytes) - sizeof kStart - 1);
    filler[bytes - 1] = 0x80;  // the unit's stop bit
    return out;
}

}  // namespace

void FileRecorder::padPicturesForTests(int bytes, int64_t totalBytes)
{
    g_padLeft = totalBytes;
    g_padBytes = bytes > 16 ? bytes : 0;
}

void FileRecorder::setDiskHookForTests(std::function<void(DiskStep, const std::string&)> hook)
{
    std::lock_guard<std::mutex> lock(shared().lock);
    shared().diskHook = std::move(hook);
}

void FileRecorder::setDeadDiskMsForTests(int ms)
{
    g_deadDiskMs = ms;
}

void FileRecorder::setProgramEnding(bool ending)
{
    g_programEnding = ending;
}

int FileRecorder::writersRunning()
{
    return g_writers;
}

// The file and its queue. The recorder's caller queues, closes and reads the
// outcome; the writer's thread writes, ends the file and owns this as long
// as it runs, however long after the recorder gave up waiting for it.
struct FileRecorder::Writer {
    struct Queued {
        mediacore::PacketPtr packet;  // stamped from the file's start
        bool video;
        AVRational timeBase;
    };

    // Set before the thread starts, then only read:
    std::string path;
    std::string marker;  // the unfinished file's marker ("" for none)

    std::mutex lock;
    std::condition_variable changed;  // with lock: a packet came, the close, or the end
    std::deque<Queued> queue;         // guarded by lock
    size_t queuedBytes = 0;           // guarded by lock
    bool closing = false;             // guarded by lock: write what is queued, then end
    bool ended = false;               // guarded by lock: the file is closed (and finished)
    std::string why;                  // guarded by lock: of the first error, or of a finish that failed
    bool keptAsWritten = false;       // guarded by lock: see Ending
    std::atomic<int> error{0};        // atomic: the first error, of either thread
    // Atomic: when the step with the disk under way began (0: none is).
    std::atomic<int64_t> busySinceMs{0};

    // Opened before the thread starts, then the writer thread's only.
    mediacore::MuxOutput out;

    void fail(int err, const std::string& text)
    {
        int none = 0;
        if (!error.compare_exchange_strong(none, err))
            return;
        std::lock_guard<std::mutex> guard(lock);
        why = text;
    }
    // How long the step with the disk under way has waited (0: none is).
    int64_t stalledMs() const
    {
        const int64_t since = busySinceMs;
        return since ? monotonicMs() - since : 0;
    }
    // A disk that took nothing for long fails the recording. Any thread.
    void failIfDiskDead()
    {
        const int dead = deadDiskMs();
        if (error || stalledMs() < dead)
            return;
        if (g_programEnding)
            fail(AVERROR(EIO), "the program ends and the disk has taken nothing for " + std::to_string(dead) +
                                   " ms: the file holds what was written up to there");
        else
            fail(AVERROR(EIO), "the disk has taken nothing for " + std::to_string(dead / 1000) + " s");
    }
    void beginStep(DiskStep step)
    {
        busySinceMs = monotonicMs();
        std::function<void(DiskStep, const std::string&)> hook;
        {
            std::lock_guard<std::mutex> guard(shared().lock);
            hook = shared().diskHook;
        }
        if (hook)
            hook(step, path);
    }
    void run();
    void end(bool writeFailed);
};

void FileRecorder::Writer::run()
{
    bool writeFailed = false;
    for (;;) {
        Queued next;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return !queue.empty() || closing; });
            if (queue.empty())
                break;  // closing, and everything is written
            next = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= size_t(next.packet->size);
        }
        // What comes after a failed write is let go; what was queued before
        // the disk was taken for dead is written if it takes again.
        if (writeFailed)
            continue;
        int pad = next.video ? g_padBytes.load() : 0;
        if (pad && g_padLeft.fetch_sub(pad) <= 0)
            pad = 0;  // the size asked for is written
        PacketPtr big = pad ? padded(next.packet.get(), pad) : nullptr;
        beginStep(DiskStep::Write);
        const int err = out.write(big ? big.get() : next.packet.get(), next.video, next.timeBase);
        busySinceMs = 0;
        if (err < 0) {
            writeFailed = true;
            fail(err, "cannot write " + path + ": " + avErrorText(err));
        }
    }
    end(writeFailed);
}

void FileRecorder::Writer::end(bool writeFailed)
{
    busySinceMs = monotonicMs();
    const int err = out.close();
    if (err < 0)
        fail(err, "cannot end " + path + ": " + avErrorText(err));
    std::string notFinished;
    if (err >= 0 && !writeFailed && !marker.empty()) {
        // Written as fragments, finished as a regular MP4 where it lies. A
        // file that failed keeps its marker: the next start mends what it can.
        beginStep(DiskStep::Finish);
        const Mp4FinishResult finish = finishMp4(path);
        if (finish.error < 0) {
            notFinished = finish.text.empty() ? avErrorText(finish.error) : finish.text;
        } else {
            beginStep(DiskStep::RemoveMarker);
            std::remove(marker.c_str());
        }
    }
    busySinceMs = 0;
    noteOpen(path, false);
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        if (!notFinished.empty()) {
            keptAsWritten = true;
            if (!error)
                why = notFinished;
        }
    }
    changed.notify_all();
}

const char* FileRecorder::muxerOf(const std::string& ext)
{
    if (ext == "flv")
        return "flv";
    if (ext == "mp4")
        return "mp4";
    if (ext == "mkv")
        return "matroska";
    if (ext == "ts")
        return "mpegts";
    return nullptr;
}

std::string FileRecorder::markerOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + kMarkerEnd;
}

void FileRecorder::noteOpen(const std::string& path, bool open)
{
    std::lock_guard<std::mutex> lock(shared().lock);
    if (open)
        shared().openFiles.insert(path);
    else
        shared().openFiles.erase(path);
}

std::vector<std::string> FileRecorder::mendUnfinished(const std::string& folder)
{
    std::vector<std::string> mended;
    std::vector<std::string> markers;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const size_t end = sizeof kMarkerEnd - 1;
            if (name.size() > end + 1 && name[0] == '.' && name.compare(name.size() - end, end, kMarkerEnd) == 0)
                markers.push_back(name);
        }
        closedir(dir);
    }
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& marker : markers) {
        const std::string path = base + marker.substr(1, marker.size() - 1 - (sizeof kMarkerEnd - 1));
        {
            std::lock_guard<std::mutex> lock(shared().lock);
            if (shared().openFiles.count(path))
                continue;  // being written now
        }
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const Mp4FinishResult finish = finishMp4(path);
            if (finish.error < 0 && finish.error != AVERROR_INVALIDDATA)
                continue;  // the marker stays: another start tries again
            if (finish.cut)
                mended.push_back(path);
        }
        std::remove((base + marker).c_str());
    }
    return mended;
}

FileRecorder::~FileRecorder()
{
    close();
}

int FileRecorder::open(const std::string& path, const std::string& ext, const AVCodecContext* video,
                       const AVCodecContext* audio)
{
    const char* muxer = muxerOf(ext);
    if (!muxer || m_writer)
        return AVERROR(EINVAL);
    m_hasVideo = video != nullptr;
    m_started = false;
    m_ending = Ending();
    m_early.clear();
    m_lastPictureDts = AV_NOPTS_VALUE;
    // Each packet goes to the disk as it is written; what a format keeps in
    // memory before it can write it is held to a second.
    std::map<std::string, std::string> options = {{"flush_packets", "1"}};
    if (ext == "mp4") {
        options["movflags"] = "frag_keyframe+empty_moov+default_base_moof";
        options["frag_duration"] = "1000000";
    } else if (ext == "mkv") {
        options["cluster_time_limit"] = "1000";
    }
    auto writer = std::make_shared<Writer>();
    writer->path = path;
    writer->marker = ext == "mp4" ? markerOf(path) : "";
    noteOpen(path, true);
    if (!writer->marker.empty()) {
        if (std::FILE* marker = std::fopen(writer->marker.c_str(), "wb"))
            std::fclose(marker);
    }
    // A disk that stalls a while (a busy machine writing back, a drive
    // waking up) holds up the writer, not the recording: what comes
    // meanwhile waits in the queue. The writer's own watch (kDeadDiskMs)
    // tells a dead disk, not a time-out of the output's.
    writer->out.setIoTimeoutMs(0);
    const int err = writer->out.open(path, muxer, video, audio, options);
    if (err < 0) {
        if (!writer->marker.empty())
            std::remove(writer->marker.c_str());
        noteOpen(path, false);
        return err;
    }
    ++g_writers;
    std::thread([writer]() mutable {
        writer->run();
        writer.reset();  // freed before it counts as ended
        --g_writers;
    }).detach();
    m_writer = std::move(writer);
    return 0;
}

int FileRecorder::writeError() const
{
    if (!m_writer)
        return m_ending.error;
    m_writer->failIfDiskDead();
    return m_writer->error;
}

void FileRecorder::write(const AVPacket* packet, bool video, AVRational timeBase)
{
    if (!m_writer || writeError())
        return;
    if (!m_started) {
        const bool key = video && (packet->flags & AV_PKT_FLAG_KEY);
        if (!key && m_hasVideo) {
            // The picture's encode may take a while on a busy machine: the
            // sound that comes meanwhile waits for it.
            if (!video) {
                if (m_early.size() == kMaxEarly)
                    m_early.pop_front();
                if (AVPacket* copy = av_packet_clone(packet))
                    m_early.push_back({PacketPtr(copy), timeBase});
            }
            return;
        }
        m_started = true;
        m_offsetMs = av_rescale_q(packet->dts, timeBase, {1, 1000});
        std::deque<Early> early;
        early.swap(m_early);
        bool queued = queueFromStart(packet, video, timeBase);
        for (auto e = early.begin(); queued && e != early.end(); ++e)
            queued = queueFromStart(e->packet.get(), false, e->timeBase);
        return;
    }
    queueFromStart(packet, video, timeBase);
}

bool FileRecorder::queueFromStart(const AVPacket* packet, bool video, AVRational timeBase)
{
    const int64_t shift = av_rescale_q(m_offsetMs, {1, 1000}, timeBase);
    if (packet->dts < shift)
        return true;
    AVPacket* copy = av_packet_clone(packet);
    if (!copy) {
        m_writer->fail(AVERROR(ENOMEM), "out of memory");
        return false;
    }
    copy->pts -= shift;
    copy->dts -= shift;
    if (video) {
        // Pictures stamped alike (one moved to a stop) follow one
        // another all the same: a muxer refuses a picture that does not.
        if (m_lastPictureDts != AV_NOPTS_VALUE && copy->dts <= m_lastPictureDts) {
            const int64_t up = m_lastPictureDts + 1 - copy->dts;
            copy->dts += up;
            copy->pts += up;
        }
        m_lastPictureDts = copy->dts;
    }
    Writer& w = *m_writer;
    {
        std::lock_guard<std::mutex> lock(w.lock);
        if (w.queuedBytes + size_t(copy->size) <= kMaxQueuedBytes) {
            w.queuedBytes += size_t(copy->size);
            w.queue.push_back({PacketPtr(copy), video, timeBase});
            copy = nullptr;
        }
    }
    if (copy) {
        av_packet_free(&copy);
        w.fail(AVERROR(EIO), "the disk has not taken the last " + std::to_string(kMaxQueuedBytes >> 20) + " MB");
        return false;
    }
    w.changed.notify_one();
    return true;
}

int FileRecorder::close()
{
    m_early.clear();
    if (!m_writer)
        return 0;
    const std::shared_ptr<Writer> w = std::move(m_writer);
    {
        std::lock_guard<std::mutex> lock(w->lock);
        w->closing = true;
    }
    w->changed.notify_all();
    // The writer is waited for as long as the disk takes something; one
    // that took nothing for long is left to end on its own.
    constexpr auto kLook = std::chrono::milliseconds(250);
    bool ended = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(w->lock);
            ended = w->changed.wait_for(lock, kLook, [&] { return w->ended; });
        }
        if (ended)
            break;
        w->failIfDiskDead();
        if (w->stalledMs() >= deadDiskMs())
            break;
    }
    Ending ending;
    {
        std::lock_guard<std::mutex> lock(w->lock);
        ending.error = w->error;
        ending.why = w->why;
        ending.keptAsWritten = w->keptAsWritten;
    }
    m_ending = ending;
    return ending.error < 0 ? ending.error : 0;
}

}  // namespace broadcast
