#pragma once
// One RTMP play connection (librtmp), read as an FLV byte stream by the FLV
// demuxer. Unlike FFmpeg's own RTMP input it hears what the server says
// about the stream: its stream-EOF signal and its stop and unpublish
// statuses end the stream at once (reported, then the connection waits),
// and a new publish the server announces on the same stream (stream begin,
// play start or reset, publish notice, or simply new tags) plays on.
//
// All calls but abort() come from one thread, the reader's.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct RTMP;
struct RTMPPacket;

namespace avplayer {

class RtmpSession {
public:
    enum class Event { Ended, Resumed };
    struct Hooks {
        // True once the reader is to give up; checked while waiting.
        std::function<bool()> aborted;
        // True once the stream has stalled too long (the read time-out); not
        // asked while the server has ended the stream.
        std::function<bool()> timedOut;
        // Starts a new time-out period: the stream plays again after an end.
        std::function<void()> renew;
    };
    // The server ended the stream, or a new publish plays on (called on the
    // reader's thread).
    using EventCallback = std::function<void(Event)>;

    explicit RtmpSession(Hooks hooks);
    ~RtmpSession();
    RtmpSession(const RtmpSession&) = delete;
    RtmpSession& operator=(const RtmpSession&) = delete;

    // Connects, shakes hands and asks for the stream (the play request goes
    // out as the server answers, while reading). 0, or a negative AVERROR.
    int open(const std::string& url, EventCallback onEvent);
    // Up to size bytes of FLV (header, then one tag per media message);
    // AVERROR_EOF once the server closed the connection, AVERROR(ETIMEDOUT)
    // on a stall, AVERROR_EXIT when aborted.
    int read(uint8_t* buf, int size);
    // Moves the read position back within what was read lately (the FLV
    // demuxer reads a large metadata tag whole, then steps back to its
    // start): the new position, or a negative AVERROR when it is no longer
    // held. AVSEEK_SIZE is not known.
    int64_t seek(int64_t offset, int whence);
    // How much already-read data stays available to seek back into.
    static constexpr size_t kKeepBehind = 256 * 1024;
    // Unblocks a waiting read or open at once; any thread.
    void abort();
    void close();

    // The reader's view: the server has ended the stream and no new publish
    // has come yet.
    bool ended() const { return m_ended; }
    // The reader's view: the stream's metadata announced pictures (a camera
    // whose first key frame is still to come sends none before it).
    bool videoAnnounced() const { return m_videoAnnounced; }

    // FLV tag bytes for one media message (audio 8, video 9, script 18; an
    // aggregate 22 holds whole tags whose times are shifted to its own):
    // appended to out. Public for tests.
    static void appendFlvTags(int type, uint32_t timestamp, const uint8_t* body, size_t size,
                              std::vector<uint8_t>* out);

private:
    // What a message means for the stream's state.
    enum class Signal { None, End, Begin };
    // Reads one whole message and handles it; false when the connection is
    // gone (m_error says why).
    bool readMessage();
    void handle(RTMPPacket* packet);
    static Signal signalOf(const RTMPPacket* packet);
    void setEnded(bool ended);
    // Waits until the socket has data (or librtmp has some buffered);
    // false on abort or time-out (m_error set).
    bool waitForData();

    Hooks m_hooks;                  // set by the constructor
    EventCallback m_onEvent;        // the reader's thread only
    RTMP* m_rtmp = nullptr;         // the reader's thread only
    std::string m_address;          // the reader's thread only: the address opened
    std::string m_url;              // the reader's thread only: librtmp points into it
    std::vector<uint8_t> m_pending; // the reader's thread only: FLV bytes lately read and not yet read
    size_t m_pendingAt = 0;         // the reader's thread only: the read position in m_pending
    int64_t m_pendingStart = 0;     // the reader's thread only: the stream offset of m_pending's first byte
    int64_t m_messageStart = 0;     // the reader's thread only: the stream offset of the last message's bytes
    bool m_ended = false;           // the reader's thread only
    bool m_videoAnnounced = false;  // the reader's thread only
    int m_error = 0;                // the reader's thread only: why the connection is gone
    std::mutex m_socketLock;        // guards m_socket against close while abort shuts it down
    int m_socket = -1;              // guarded by m_socketLock
    std::atomic<bool> m_aborted{false};  // atomic: set by abort()
};

}  // namespace avplayer
