#include "libs/avplayer/AudioRender.h"

#include "libs/avplayer/AudioFormats.h"
#include "libs/avplayer/AvLog.h"
#include "libs/avplayer/CorePool.h"
#include "libs/avplayer/IAudioFrameCallback.h"
#include "libs/avplayer/SDLRenderAudio.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

AudioRender::AudioRender(int sampleRate, int channels)
{
    setTarget(sampleRate, channels);
    m_output = new SDLRenderAudio(sampleRate, channels == 1 ? 1 : 2);
}

AudioRender::AudioRender(int sampleRate, int channels, IAudioFrameCallback* output) : m_output(output)
{
    setTarget(sampleRate, channels);
}

AudioRender::AudioRender(OutputMaker makeOutput) : m_makeOutput(std::move(makeOutput))
{
    if (!m_makeOutput)
        m_makeOutput = [](int rate, int channels) -> IAudioFrameCallback* { return new SDLRenderAudio(rate, channels); };
}

AudioRender::~AudioRender()
{
    freeTempo();
    av_frame_free(&m_tempoFrame);
    audio_resampler_destroy(m_resampler);
    av_channel_layout_uninit(&m_target.layout);
    av_channel_layout_uninit(&m_source.layout);
    delete m_output.load();
}

void AudioRender::setTarget(int sampleRate, int channels)
{
    m_target.samples_per_sec = sampleRate;
    m_target.format = convertAudioFormat(AUDIO_FORMAT_16BIT);
    const SpeakerLayout speakers = channels == 1 ? SPEAKERS_MONO : SPEAKERS_STEREO;
    av_channel_layout_from_mask(&m_target.layout, convertSpeakerLayout(speakers));
}

void AudioRender::reset()
{
    audio_resampler_destroy(m_resampler);
    m_resampler = nullptr;
}

bool AudioRender::sameAsSource(const AVFrame* frame, int rate, const AVChannelLayout& layout) const
{
    return rate == m_source.samples_per_sec && frame->format == m_source.format &&
           av_channel_layout_compare(&layout, &m_source.layout) == 0;
}

int AudioRender::render(AVFrame* frame)
{
    if (!frame || frame->nb_samples <= 0)
        return 0;
    // From the application's end on no device is opened: the end does not
    // wait for a sound server that may not answer.
    if (!m_output.load() && m_makeOutput && frame->sample_rate > 0 && !avplayer::coresEnding()) {
        // The stream's own rate, and its channels (more than two mixed to stereo).
        AVChannelLayout layout{};
        usableChannelLayout(frame->ch_layout, &layout);
        const int channels = layout.nb_channels == 1 ? 1 : 2;
        av_channel_layout_uninit(&layout);
        setTarget(frame->sample_rate, channels);
        m_output = m_makeOutput(frame->sample_rate, channels);
    }
    IAudioFrameCallback* const output = m_output.load();
    if (!output)
        return 0;
    int queued = 0;
    if (readyTempo(frame, m_speed.load(), output, &queued)) {
        if (av_buffersrc_add_frame_flags(m_tempoIn, frame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0) {
            m_tempoSamplesIn += frame->nb_samples;
            return queued + drainTempo(false, output);
        }
        avplayer::log(avplayer::AvLogWarn, "AudioRender::render", "the tempo filter took no frame: played as it is");
        freeTempo();
    }
    return queued + renderPlain(frame, output);
}

bool AudioRender::readyTempo(const AVFrame* frame, double speed, IAudioFrameCallback* output, int* queued)
{
    if (m_tempoGraph && speed == m_tempo && frame->sample_rate == m_tempoRate && frame->format == m_tempoFormat &&
        av_channel_layout_compare(&frame->ch_layout, &m_tempoLayout) == 0)
        return true;
    if (m_tempoGraph) {
        // A new speed (or a new format): what the old filter holds plays first.
        *queued += drainTempo(true, output);
        freeTempo();
    }
    if (speed == 1.0 || frame->sample_rate <= 0 || speed == m_tempoFailed)
        return false;
    const AVRational timeBase =
        frame->time_base.num > 0 && frame->time_base.den > 0 ? frame->time_base : AVRational{1, frame->sample_rate};
    char layout[128] = {};
    av_channel_layout_describe(&frame->ch_layout, layout, sizeof(layout));
    const char* format = av_get_sample_fmt_name(AVSampleFormat(frame->format));
    char args[320];
    snprintf(args, sizeof(args), "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", timeBase.num,
             timeBase.den, frame->sample_rate, format ? format : "s16", layout);
    char tempoArgs[64];
    snprintf(tempoArgs, sizeof(tempoArgs), "tempo=%f", speed);
    m_tempoGraph = avfilter_graph_alloc();
    AVFilterContext* tempo = nullptr;
    int ret = m_tempoGraph ? 0 : AVERROR(ENOMEM);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&m_tempoIn, avfilter_get_by_name("abuffer"), "in", args, nullptr,
                                           m_tempoGraph);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo", tempoArgs, nullptr,
                                           m_tempoGraph);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&m_tempoOut, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                           m_tempoGraph);
    if (ret >= 0)
        ret = avfilter_link(m_tempoIn, 0, tempo, 0);
    if (ret >= 0)
        ret = avfilter_link(tempo, 0, m_tempoOut, 0);
    if (ret >= 0)
        ret = avfilter_graph_config(m_tempoGraph, nullptr);
    if (ret < 0 || (!m_tempoFrame && !(m_tempoFrame = av_frame_alloc()))) {
        avplayer::log(avplayer::AvLogWarn, "AudioRender::readyTempo",
                      "no tempo filter for %s (%d): played at the stream's speed", args, ret);
        freeTempo();
        m_tempoFailed = speed;
        return false;
    }
    m_tempo = speed;
    m_tempoRate = frame->sample_rate;
    m_tempoFormat = frame->format;
    av_channel_layout_uninit(&m_tempoLayout);
    av_channel_layout_copy(&m_tempoLayout, &frame->ch_layout);
    avplayer::log(avplayer::AvLogInfo, "AudioRender::readyTempo", "sound plays at %.2f times its speed", speed);
    return true;
}

int AudioRender::drainTempo(bool flush, IAudioFrameCallback* output)
{
    if (flush && av_buffersrc_add_frame(m_tempoIn, nullptr) < 0)
        avplayer::log(avplayer::AvLogWarn, "AudioRender::drainTempo", "the tempo filter could not be ended");
    int queued = 0;
    while (av_buffersink_get_frame(m_tempoOut, m_tempoFrame) >= 0) {
        m_tempoFrame->time_base = av_buffersink_get_time_base(m_tempoOut);
        m_tempoFrame->best_effort_timestamp = m_tempoFrame->pts;
        m_tempoSamplesOut += m_tempoFrame->nb_samples;
        queued += renderPlain(m_tempoFrame, output);
        av_frame_unref(m_tempoFrame);
    }
    return queued;
}

double AudioRender::tempoHeldSeconds() const
{
    if (!m_tempoGraph || m_tempoRate <= 0)
        return 0.0;
    // What went in less what came out, counted in the stream's samples;
    // the filter's last sample given out carries the stream's sound from
    // the middle of the window it was taken from (the window: the power of
    // two at or above a 24th of a second, as the filter makes it).
    int window = 1;
    while (window < m_tempoRate / 24)
        window *= 2;
    const double held = double(m_tempoSamplesIn) - double(m_tempoSamplesOut) * m_tempo - window / 2;
    return std::max(0.0, held / m_tempoRate);
}

void AudioRender::freeTempo()
{
    avfilter_graph_free(&m_tempoGraph);
    m_tempoSamplesIn = 0;
    m_tempoSamplesOut = 0;
    m_tempoIn = nullptr;
    m_tempoOut = nullptr;
    m_tempo = 1.0;
    av_channel_layout_uninit(&m_tempoLayout);
}

int AudioRender::renderPlain(AVFrame* frame, IAudioFrameCallback* output)
{
    AVChannelLayout layout{};
    usableChannelLayout(frame->ch_layout, &layout);
    // Where the frame lies on the stream (us), when the decoder said.
    const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const int64_t pts = ts != AV_NOPTS_VALUE && frame->time_base.num > 0 && frame->time_base.den > 0
                            ? av_rescale_q(ts, frame->time_base, AVRational{1, 1000000})
                            : IAudioFrameCallback::kNoPts;
    const int rate = frame->sample_rate;
    int queued = 0;
    if (rate == m_target.samples_per_sec && frame->format == m_target.format &&
        av_channel_layout_compare(&layout, &m_target.layout) == 0) {
        output->onAudioFrame(frame->data[0], frame->nb_samples, pts);
        queued = frame->nb_samples;
    } else {
        if (m_resampler && !sameAsSource(frame, rate, layout)) {
            // The source changed rate, format or layout: start over.
            audio_resampler_destroy(m_resampler);
            m_resampler = nullptr;
        }
        if (!m_resampler) {
            m_source.samples_per_sec = rate;
            m_source.format = AVSampleFormat(frame->format);
            av_channel_layout_uninit(&m_source.layout);
            av_channel_layout_copy(&m_source.layout, &layout);
            m_resampler = audio_resampler_create(&m_target, &m_source);
            if (m_resampler)
                ++m_resamplersMade;
        }
        uint8_t* out[kMaxAudioPlanes] = {};
        const uint8_t* in[kMaxAudioPlanes] = {};
        const int planes = av_sample_fmt_is_planar(AVSampleFormat(frame->format)) ? layout.nb_channels : 1;
        for (int i = 0; i < planes && i < kMaxAudioPlanes; ++i)
            in[i] = frame->extended_data[i];
        int outCount = 0;
        uint64_t offset = 0;
        if (m_resampler && audio_resampler_resample(m_resampler, out, &outCount, &offset, in, frame->nb_samples) &&
            outCount > 0) {
            output->onAudioFrame(out[0], outCount, pts);
            queued = outCount;
        }
    }
    av_channel_layout_uninit(&layout);
    return queued;
}
