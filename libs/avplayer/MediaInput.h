#pragma once
// An open libavformat input whose blocking calls are bounded: the interrupt
// callback fails a call that runs longer than the time-out since its mark,
// and the mark is renewed before every blocking call. abort() fails every
// call at once, from any thread, so that a closing owner never waits for a
// dead server.
#include "libs/avplayer/RtmpSession.h"

#include <atomic>
#include <cstdint>
#include <string>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace avplayer {

class MediaInput {
public:
    static constexpr int64_t kDefaultTimeoutUs = 6000000;

    MediaInput();
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // -1 disables the time-out (abort() still works).
    void setTimeout(int64_t us) { m_timeoutUs.store(us); }
    int64_t timeout() const { return m_timeoutUs.load(); }

    // avformat_open_input with the interrupt callback installed; FFmpeg's
    // result. An input still open is closed first. A known container format
    // (formatName, e.g. "flv") skips probing, which waits for data.
    int open(const std::string& url, AVDictionary** options, const char* formatName = nullptr);
    // An rtmp:// address over a connection of its own that hears the
    // server's word on the stream (RtmpSession), demuxed as FLV: onEvent
    // gets the ends and new publishes on the reading thread. While the
    // server has ended the stream a read waits without the time-out.
    int openRtmp(const std::string& url, AVDictionary** options, RtmpSession::EventCallback onEvent);
    // avformat_find_stream_info; FFmpeg's result.
    int findStreamInfo();
    // av_read_frame; FFmpeg's result.
    int read(AVPacket* packet);
    void close();
    // Closes and clears an abort: ready for a new open.
    void reset()
    {
        close();
        m_abort.store(false);
    }

    // Fails the running and every later blocking call; any thread.
    void abort()
    {
        m_abort.store(true);
        m_session.abort();
    }
    bool aborted() const { return m_abort.load(); }
    // Starts a new time-out period; called before each blocking call.
    void renew();
    // The time-out has passed since the last renew.
    bool timedOut() const;

    AVFormatContext* context() const { return m_context; }
    // An rtmp:// stream's metadata announced pictures (the owning thread).
    bool videoAnnounced() const { return m_session.videoAnnounced(); }
    int64_t mark() const { return m_markUs.load(); }

private:
    static int interruptCallback(void* opaque);
    static int readSession(void* opaque, uint8_t* buf, int size);
    static int64_t seekSession(void* opaque, int64_t offset, int whence);

    AVFormatContext* m_context = nullptr;          // the owning (demux) thread only
    AVIOContext* m_io = nullptr;                   // the owning thread only: reads m_session when open
    RtmpSession m_session;                         // the owning thread only (abort(): any thread)
    std::atomic<int64_t> m_timeoutUs{kDefaultTimeoutUs};  // atomic
    std::atomic<int64_t> m_markUs{0};              // atomic: av_gettime_relative() of the last renew
    std::atomic<bool> m_abort{false};              // atomic: set by abort()
};

}  // namespace avplayer
