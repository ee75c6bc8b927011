#pragma once
// One recording file. It starts at a key frame with time stamps from 0;
// sound handed over before the first picture is kept until it comes: what
// was heard from the picture's time on goes in with it.
//
// The file is written on a thread of its own: a packet handed over is only
// queued, so neither the encoders nor a caller that starts or stops a
// recording ever waits for the disk. Every format is laid out so that a
// killed process leaves a file that plays up to what was written last: FLV
// and MPEG-TS as they are, Matroska in clusters of at most a second, MP4 as
// fragments of at most a second. Closing writes what is queued and the
// file's end (for Matroska its index, at the end of the file; an MP4 becomes
// a regular one, its index after the media and the fragments' headers set
// aside, see Mp4Finish.h): no media is copied again, so closing an hour's
// file takes no longer than a minute's.
//
// A disk that takes nothing for a while holds the writer up, not the
// recording: what comes meanwhile waits in the queue. One that takes
// nothing for kDeadDiskMs is taken for dead: the recording fails, and
// closing waits for the writer no longer. The writer then goes on alone
// with what it holds and ends once the disk takes again (a file it can
// finish is finished as if it had been waited for).
//
// An MP4 killed while a fragment's header was half written does not open in
// every player, and one killed before it was finished is still made of
// fragments: while it is written and finished a hidden marker beside it
// (".<name>.unfinished") says so, and mendUnfinished, run on the folder later
// (the next start), cuts such a file back to its last whole part and
// finishes it.
#include "libs/mediacore/AvPtr.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace broadcast {

class FileRecorder {
public:
    // Beyond this much queued and not yet written the disk is taken for dead:
    // the recording ends with an error rather than fill the memory.
    static constexpr size_t kMaxQueuedBytes = size_t(256) << 20;
    // A write (or a step of the file's end) that waited this long: the disk
    // is taken for dead.
    static constexpr int kDeadDiskMs = 30000;
    // Once the program ends: its end is not held up for long, and a disk
    // that took nothing for this long is taken for dead.
    static constexpr int kDeadDiskAtEndMs = 1000;

    FileRecorder() = default;
    ~FileRecorder();  // closes the file when it is still open
    FileRecorder(const FileRecorder&) = delete;
    FileRecorder& operator=(const FileRecorder&) = delete;

    // How a recording ended (after close).
    struct Ending {
        int error = 0;  // 0, or the first error of the recording (it ended there)
        std::string why;  // in words: what went wrong, or why the file was kept as written
        // The MP4 plays as it was written, as fragments, but could not be
        // made a regular one (error is 0): its marker stays, so the next
        // start tries again.
        bool keptAsWritten = false;
    };

    // ext: "flv", "mp4", "mkv", "ts". Creates the file and starts its writer.
    // 0 or an AVERROR.
    int open(const std::string& path, const std::string& ext, const AVCodecContext* video, const AVCodecContext* audio);
    // Queues a packet (copied) for the file; never waits for the disk. The
    // caller hands packets over one at a time.
    void write(const AVPacket* packet, bool video, AVRational timeBase);
    // Waits until everything queued is written, writes the file's end and
    // closes it; 0 or the first error of the recording (ending() tells
    // more). Takes as long as the disk needs, as long as it takes something
    // within kDeadDiskMs: call it where waiting is harmless.
    int close();
    const Ending& ending() const { return m_ending; }
    bool isOpen() const { return m_writer != nullptr; }
    // The file holds its first picture (or has no video to wait for).
    bool hasPicture() const { return m_started || !m_hasVideo; }
    // The first error writing met (0: none); packets after it are let go. A
    // disk that has taken nothing for kDeadDiskMs counts as one.
    int writeError() const;
    static const char* muxerOf(const std::string& ext);
    // Mends the files of folder that a process ended while writing (their
    // marker is there, no recorder of this process has them open): each
    // plays up to where it was written, as a regular MP4, and its marker
    // goes. Reads only the boxes' headers. Returns the files it cut back.
    static std::vector<std::string> mendUnfinished(const std::string& folder);
    static std::string markerOf(const std::string& path);

    // For tests only: every picture is written with this many more bytes (an
    // H.264 filler unit, which decoders pass over), as if the encoder made
    // pictures that large, until totalBytes of filler are written: a
    // recording of gigabytes in seconds, and no more than that however far
    // the disk falls behind. 0: as encoded. Any thread.
    static void padPicturesForTests(int bytes, int64_t totalBytes);
    // For tests only: the writers' steps with the disk, each called on the
    // writer's thread before the step with the file's path. A hook that
    // waits is a disk that takes nothing meanwhile. Any thread; none: null.
    enum class DiskStep { Write, Finish, RemoveMarker };
    static void setDiskHookForTests(std::function<void(DiskStep, const std::string& path)> hook);
    // For tests only: kDeadDiskMs in its place (0: kDeadDiskMs). Any thread.
    static void setDeadDiskMsForTests(int ms);
    // Any thread: the program ends (true), from now on. A disk is then taken
    // for dead once it took nothing for kDeadDiskAtEndMs: closing waits no
    // longer for one that stands still, and the file holds what was written
    // (an MP4 keeps its marker, to be mended at the next start). One that
    // takes something is waited for as before: a file it finishes is whole.
    static void setProgramEnding(bool ending);
    // Writers running, those that closing no longer waited for included.
    static int writersRunning();

private:
    struct Writer;  // the queue and the file, shared with the writer's thread
    // Queues packet with its time stamps moved by the start's; false once
    // the recording failed.
    bool queueFromStart(const AVPacket* packet, bool video, AVRational timeBase);
    // Takes or gives back path as one a recorder of this process writes.
    static void noteOpen(const std::string& path, bool open);

    // Whoever calls open, write and close, one call at a time (the engine:
    // under its output lock, and close once no packet can come any more):
    struct Early {
        mediacore::PacketPtr packet;
        AVRational timeBase;
    };
    static constexpr size_t kMaxEarly = 512;  // about 10 s of sound
    std::deque<Early> m_early;  // sound handed over before the first picture
    bool m_hasVideo = false;
    std::atomic<bool> m_started{false};  // atomic: the file began with its first picture
    int64_t m_offsetMs = 0;
    int64_t m_lastPictureDts = AV_NOPTS_VALUE;  // of the last picture queued, from the start
    std::shared_ptr<Writer> m_writer;  // from open to close
    Ending m_ending;
};

}  // namespace broadcast
