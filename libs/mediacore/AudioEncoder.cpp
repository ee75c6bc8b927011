#include "libs/mediacore/AudioEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace mediacore {

AudioEncoder::~AudioEncoder()
{
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
}

bool AudioEncoder::open(int sampleRate, int channels, int kbps, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        *error = "the AAC encoder is not available";
        return false;
    }
    m_ctx.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_ctx.get();
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = int64_t(kbps) * 1000;
    c->time_base = {1, sampleRate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int err = avcodec_open2(c, codec, nullptr);
    if (err < 0) {
        *error = "aac: " + avErrorText(err);
        m_ctx.reset();
        return false;
    }
    m_fifo = av_audio_fifo_alloc(c->sample_fmt, channels, c->frame_size * 4);
    m_frame = makeFrame();
    m_frame->format = c->sample_fmt;
    m_frame->nb_samples = c->frame_size;
    av_channel_layout_copy(&m_frame->ch_layout, &c->ch_layout);
    m_frame->sample_rate = sampleRate;
    av_frame_get_buffer(m_frame.get(), 0);
    m_packet = makePacket();
    return true;
}

void AudioEncoder::encode(const int16_t* samples, int frames, int channels, int sampleRate, int64_t startMs,
                          const PacketSink& sink)
{
    encodeAt(samples, frames, channels, sampleRate, startMs * std::max(sampleRate, 0) / 1000, sink);
}

void AudioEncoder::encodeAt(const int16_t* samples, int frames, int channels, int sampleRate, int64_t startSamples,
                            const PacketSink& sink)
{
    if (!m_ctx || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    AVCodecContext* c = m_ctx.get();
    if (!m_swr || sampleRate != m_inRate || channels != m_inChannels) {
        m_inRate = sampleRate;
        m_inChannels = channels;
        AVChannelLayout in;
        av_channel_layout_default(&in, channels);
        SwrContext* swr = nullptr;
        swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &in, AV_SAMPLE_FMT_S16, sampleRate, 0,
                            nullptr);
        if (!swr || swr_init(swr) < 0) {
            swr_free(&swr);
            m_swr.reset();
            return;
        }
        m_swr.reset(swr);
    }
    const int64_t start = std::max<int64_t>(startSamples, 0) * c->sample_rate / sampleRate;
    const int64_t following = m_nextPts + av_audio_fifo_size(m_fifo);
    if (m_nextPts < 0 || std::llabs(start - following) > c->frame_size) {
        // The first block, or one that does not follow the last: the stream
        // goes on from where it lies (what waited for a whole frame goes).
        av_audio_fifo_reset(m_fifo);
        m_nextPts = start;
    }
    const int maxOut = swr_get_out_samples(m_swr.get(), frames);
    FramePtr converted = makeFrame();
    converted->format = c->sample_fmt;
    converted->nb_samples = maxOut;
    av_channel_layout_copy(&converted->ch_layout, &c->ch_layout);
    if (maxOut <= 0 || av_frame_get_buffer(converted.get(), 0) < 0)
        return;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int got = swr_convert(m_swr.get(), converted->extended_data, maxOut, in, frames);
    if (got > 0)
        av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(converted->extended_data), got);
    while (av_audio_fifo_size(m_fifo) >= c->frame_size) {
        av_frame_make_writable(m_frame.get());
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->extended_data), c->frame_size);
        m_frame->pts = m_nextPts;
        m_nextPts += c->frame_size;
        if (avcodec_send_frame(c, m_frame.get()) >= 0)
            drainEncoder(m_ctx.get(), m_packet.get(), sink);
    }
}

int AudioEncoder::samplesToWholeFrame() const
{
    if (!m_ctx || !m_fifo || m_ctx->frame_size <= 0)
        return 0;
    const int rest = av_audio_fifo_size(m_fifo) % m_ctx->frame_size;
    return rest ? m_ctx->frame_size - rest : 0;
}

void AudioEncoder::flush(const PacketSink& sink)
{
    if (!m_ctx)
        return;
    AVCodecContext* c = m_ctx.get();
    const int rest = av_audio_fifo_size(m_fifo);
    if (rest > 0 && av_frame_make_writable(m_frame.get()) >= 0) {
        // The last samples, less than a frame, end the stream: the frame is
        // filled up with silence.
        av_samples_set_silence(m_frame->extended_data, 0, c->frame_size, c->ch_layout.nb_channels, c->sample_fmt);
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->extended_data), rest);
        m_frame->pts = m_nextPts;
        m_nextPts += c->frame_size;
        if (avcodec_send_frame(c, m_frame.get()) >= 0)
            drainEncoder(c, m_packet.get(), sink);
    }
    drainEncoder(c, m_packet.get(), sink, true);
}

}  // namespace mediacore
