#include "libs/broadcast/FileRecorder.h"

#include "libs/mediacore/Mp4Finish.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace mediacore;

namespace broadcast {

namespace {

// For tests: see padPicturesForTests.
std::atomic<int> g_padBytes{0};
std::atomic<int64_t> g_padLeft{0};  // filler bytes still to be written

std::mutex g_openLock;
std::set<std::string> g_openFiles;  // guarded by g_openLock: the files recorders of this process write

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
    std::lock_guard<std::mutex> lock(g_openLock);
    if (open)
        g_openFiles.insert(path);
    else
        g_openFiles.erase(path);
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
            std::lock_guard<std::mutex> lock(g_openLock);
            if (g_openFiles.count(path))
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
    if (!muxer || m_writing)
        return AVERROR(EINVAL);
    m_hasVideo = video != nullptr;
    m_started = false;
    m_writeError = 0;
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
    m_path = path;
    m_marker = ext == "mp4" ? markerOf(path) : "";
    noteOpen(path, true);
    if (!m_marker.empty()) {
        if (std::FILE* marker = std::fopen(m_marker.c_str(), "wb"))
            std::fclose(marker);
    }
    // A disk that stalls a while (a busy machine writing back, a drive
    // waking up) holds up the writer, not the recording: what comes
    // meanwhile waits in the queue, and only a disk that takes nothing
    // until the queue is full fails it.
    m_out.setIoTimeoutMs(0);
    const int err = m_out.open(path, muxer, video, audio, options);
    if (err < 0) {
        if (!m_marker.empty())
            std::remove(m_marker.c_str());
        noteOpen(path, false);
        return err;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
        m_queuedBytes = 0;
        m_closing = false;
    }
    m_writing = true;
    m_writer = std::thread([this] { runWriter(); });
    return 0;
}

void FileRecorder::write(const AVPacket* packet, bool video, AVRational timeBase)
{
    if (!m_writing || m_writeError)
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
        fail(AVERROR(ENOMEM));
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
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queuedBytes + size_t(copy->size) <= kMaxQueuedBytes) {
            m_queuedBytes += size_t(copy->size);
            m_queue.push_back({PacketPtr(copy), video, timeBase});
            copy = nullptr;
        }
    }
    if (copy) {
        av_packet_free(&copy);
        fail(AVERROR(EIO));  // the disk has not taken anything for minutes
        return false;
    }
    m_queueChanged.notify_one();
    return true;
}

void FileRecorder::fail(int err)
{
    int none = 0;
    m_writeError.compare_exchange_strong(none, err);
}

void FileRecorder::runWriter()
{
    for (;;) {
        Queued next;
        {
            std::unique_lock<std::mutex> lock(m_queueLock);
            m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;  // closing, and everything is written
            next = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= size_t(next.packet->size);
        }
        if (m_writeError)
            continue;  // what comes after a failure is let go
        int pad = next.video ? g_padBytes.load() : 0;
        if (pad && g_padLeft.fetch_sub(pad) <= 0)
            pad = 0;  // the size asked for is written
        PacketPtr big = pad ? padded(next.packet.get(), pad) : nullptr;
        const int err = m_out.write(big ? big.get() : next.packet.get(), next.video, next.timeBase);
        if (err < 0)
            fail(err);
    }
}

int FileRecorder::close()
{
    m_early.clear();
    if (!m_writing)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_closing = true;
    }
    m_queueChanged.notify_one();
    m_writer.join();
    int err = m_out.close();
    m_writing = false;
    if (m_writeError < 0)
        err = m_writeError;
    if (err >= 0 && !m_marker.empty()) {
        // Written as fragments, finished as a regular MP4 where it lies.
        err = finishMp4(m_path).error;
    }
    // A file that failed keeps its marker: the next start mends what it can.
    if (err >= 0 && !m_marker.empty())
        std::remove(m_marker.c_str());
    noteOpen(m_path, false);
    return err < 0 ? err : 0;
}

}  // namespace broadcast
