#include "libs/avplayer/MediaInput.h"

#include "libs/avplayer/AvLog.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace avplayer {

namespace {
constexpr int kSessionBufferBytes = 32768;
}

MediaInput::MediaInput()
    : m_session(RtmpSession::Hooks{[this] { return aborted(); }, [this] { return timedOut(); }, [this] { renew(); }})
{
}

MediaInput::~MediaInput() { close(); }

void MediaInput::renew() { m_markUs.store(av_gettime_relative()); }

bool MediaInput::timedOut() const
{
    const int64_t timeout = m_timeoutUs.load();
    if (timeout == -1)
        return false;
    const int64_t elapsed = av_gettime_relative() - m_markUs.load();
    if (elapsed < timeout)
        return false;
    log(AvLogWarn, "avplayer::RtmpPlayer::interrupt_callback", "ffmpeg Check Interrupt timeout exit. %d",
        int(elapsed));
    return true;
}

int MediaInput::interruptCallback(void* opaque)
{
    auto* self = static_cast<MediaInput*>(opaque);
    return self->m_abort.load() || self->timedOut() ? 1 : 0;
}

int MediaInput::readSession(void* opaque, uint8_t* buf, int size)
{
    return static_cast<MediaInput*>(opaque)->m_session.read(buf, size);
}

int64_t MediaInput::seekSession(void* opaque, int64_t offset, int whence)
{
    return static_cast<MediaInput*>(opaque)->m_session.seek(offset, whence);
}

int MediaInput::open(const std::string& url, AVDictionary** options, const char* formatName)
{
    close();
    m_context = avformat_alloc_context();
    if (!m_context)
        return AVERROR(ENOMEM);
    m_context->interrupt_callback.callback = &MediaInput::interruptCallback;
    m_context->interrupt_callback.opaque = this;
    const AVInputFormat* format = formatName ? av_find_input_format(formatName) : nullptr;
    renew();
    // On failure avformat_open_input frees the context and nulls the pointer.
    return avformat_open_input(&m_context, url.c_str(), format, options);
}

int MediaInput::openRtmp(const std::string& url, AVDictionary** options, RtmpSession::EventCallback onEvent)
{
    close();
    renew();
    int ret = m_session.open(url, std::move(onEvent));
    if (ret < 0)
        return ret;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kSessionBufferBytes));
    // The demuxer may step back into a tag it has read (a metadata tag
    // larger than the buffer): the session keeps what it read lately for
    // that. A live stream is no seekable file all the same: forward steps
    // are read, and nothing asks for its size.
    m_io = buffer ? avio_alloc_context(buffer, kSessionBufferBytes, 0, this, &MediaInput::readSession, nullptr,
                                       &MediaInput::seekSession)
                  : nullptr;
    if (m_io)
        m_io->seekable = 0;
    m_context = m_io ? avformat_alloc_context() : nullptr;
    if (!m_context) {
        if (!m_io)
            av_free(buffer);
        close();
        return AVERROR(ENOMEM);
    }
    m_context->pb = m_io;
    m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_context->interrupt_callback.callback = &MediaInput::interruptCallback;
    m_context->interrupt_callback.opaque = this;
    renew();
    // On failure avformat_open_input frees the context and nulls the pointer.
    ret = avformat_open_input(&m_context, url.c_str(), av_find_input_format("flv"), options);
    if (ret < 0)
        close();
    return ret;
}

int MediaInput::findStreamInfo()
{
    if (!m_context)
        return AVERROR(EINVAL);
    renew();
    return avformat_find_stream_info(m_context, nullptr);
}

int MediaInput::read(AVPacket* packet)
{
    if (!m_context)
        return AVERROR(EINVAL);
    renew();
    return av_read_frame(m_context, packet);
}

void MediaInput::close()
{
    if (m_context)
        avformat_close_input(&m_context);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    m_session.close();
}

}  // namespace avplayer
