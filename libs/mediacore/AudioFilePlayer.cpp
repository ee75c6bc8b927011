#include "libs/mediacore/AudioFilePlayer.h"

#include "libs/mediacore/AvPtr.h"
#include "libs/mediacore/PulseClient.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace mediacore {

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr size_t kFrameBytes = kChannels * 2;
// The longest the playing thread waits on the sound server before it looks
// whether it is to stop.
constexpr int kSliceUs = 10000;

// An opened file with its audio decoder and the converter to the output's
// format; empty error() when usable.
struct DecodedFile {
    InputPtr input;
    CodecPtr codec;
    SwrPtr swr;
    int stream = -1;
    std::string error;

    explicit DecodedFile(const std::string& path)
    {
        AVFormatContext* fmt = nullptr;
        int err = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
        if (err < 0) {
            error = avErrorText(err);
            return;
        }
        input.reset(fmt);
        if ((err = avformat_find_stream_info(fmt, nullptr)) < 0) {
            error = avErrorText(err);
            return;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) {
            error = "no audio stream";
            return;
        }
        codec.reset(avcodec_alloc_context3(decoder));
        avcodec_parameters_to_context(codec.get(), fmt->streams[stream]->codecpar);
        if ((err = avcodec_open2(codec.get(), decoder, nullptr)) < 0) {
            error = avErrorText(err);
            return;
        }
        AVChannelLayout out;
        av_channel_layout_default(&out, kChannels);
        AVChannelLayout in = codec->ch_layout;
        if (in.order == AV_CHANNEL_ORDER_UNSPEC || in.nb_channels <= 0)
            av_channel_layout_default(&in, std::max(codec->ch_layout.nb_channels, 1));
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, kRate, &in, codec->sample_fmt, codec->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(s) < 0) {
            swr_free(&s);
            error = "no sample converter";
            return;
        }
        swr.reset(s);
    }
};

// The playing thread's connection to the sound server and its stream,
// driven by a main loop of its own in slices: every wait on the server ends
// within a slice, when the caller asks it to stop. Disconnecting waits for
// nothing from the server. Playing thread only.
class Output {
public:
    explicit Output(const std::atomic<bool>& stop) : m_stop(stop)
    {
        preparePulseClient();
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "veltora");
    }
    ~Output()
    {
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Connects and opens a playback stream on sink (the default when
    // empty); false when the server refused, or on stop.
    bool open(const std::string& sink)
    {
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (!waitFor([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }))
            return false;
        const pa_sample_spec spec = {PA_SAMPLE_S16LE, kRate, kChannels};
        m_stream = pa_stream_new(m_context, "test sound", &spec, nullptr);
        if (!m_stream)
            return false;
        // A short server buffer, so a stop or the end is heard at once.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(kRate / 10 * kFrameBytes);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(m_stream, sink.empty() ? nullptr : sink.c_str(), &attr, PA_STREAM_NOFLAGS,
                                       nullptr, nullptr) < 0)
            return false;
        return waitFor([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; });
    }
    // Hands bytes to the stream as it takes them; false when the stream was
    // lost, or on stop.
    bool write(const uint8_t* data, size_t bytes)
    {
        while (bytes > 0) {
            size_t room = 0;
            if (!waitFor([&] { return (room = pa_stream_writable_size(m_stream)) > 0 && room != size_t(-1); }))
                return false;
            const size_t n = std::min(room, bytes) / kFrameBytes * kFrameBytes;
            if (n == 0 || pa_stream_write(m_stream, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return false;
            data += n;
            bytes -= n;
        }
        return true;
    }
    // Waits until the server has played what it was given; false when the
    // stream was lost, or on stop.
    bool drain()
    {
        bool drained = false;
        pa_operation* op = pa_stream_drain(
            m_stream, [](pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }, &drained);
        if (!op)
            return false;
        const bool ok = waitFor([&] { return drained; });
        pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }
    std::string error() const { return pa_strerror(pa_context_errno(m_context)); }

private:
    // Runs the loop a slice at a time until ready() holds; false when the
    // connection or the stream failed, or on stop.
    template <typename Ready>
    bool waitFor(Ready ready)
    {
        for (;;) {
            if (m_stop)
                return false;
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return false;
            if (m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
                return false;
            if (ready())
                return true;
            if (pa_mainloop_prepare(m_loop, kSliceUs) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
    }

    const std::atomic<bool>& m_stop;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
};

// The playing thread: decodes the file and hands it to the sink until its
// end, a failure or stop; clears playing when it has nothing more to play.
void playFile(const std::atomic<bool>& stop, std::atomic<bool>& playing, DecodedFile& file, const std::string& path,
              const std::string& sink, const LogSink& log)
{
    const char* sinkName = sink.empty() ? "(default)" : sink.c_str();
    Output output(stop);
    if (!output.open(sink)) {
        if (!stop)
            logLine(log, "sound output %s refused: %s", sinkName, output.error().c_str());
        playing = false;
        return;
    }
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::vector<int16_t> samples;
    bool failed = false;
    auto write = [&](const AVFrame* in) {
        const int maxOut = swr_get_out_samples(file.swr.get(), in ? in->nb_samples : 0);
        if (maxOut <= 0)
            return;
        samples.resize(size_t(maxOut) * kChannels);
        uint8_t* planes[] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int got = swr_convert(file.swr.get(), planes, maxOut,
                                    in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                    in ? in->nb_samples : 0);
        if (got > 0 && !output.write(reinterpret_cast<const uint8_t*>(samples.data()), size_t(got) * kFrameBytes))
            failed = true;
    };
    auto drain = [&] {
        while (!stop && !failed && avcodec_receive_frame(file.codec.get(), frame.get()) == 0) {
            write(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (!stop && !failed && av_read_frame(file.input.get(), packet.get()) >= 0) {
        if (packet->stream_index == file.stream && avcodec_send_packet(file.codec.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    if (!stop && !failed) {
        avcodec_send_packet(file.codec.get(), nullptr);
        drain();
        write(nullptr);
        failed = failed || !output.drain();
    }
    if (failed && !stop)
        logLine(log, "sound output %s lost while playing %s: %s", sinkName, path.c_str(), output.error().c_str());
    playing = false;
}

}  // namespace

struct AudioFilePlayer::Run {
    std::thread thread;                // joined by the caller once done
    std::atomic<bool> stop{false};     // atomic: set by the caller, read by the thread
    std::atomic<bool> playing{true};   // atomic: cleared by the thread when it has nothing more to play
    std::atomic<bool> done{false};     // atomic: set by the thread as it returns
};

AudioFilePlayer::~AudioFilePlayer()
{
    stop();
    reap(true);
}

bool AudioFilePlayer::playing() const { return m_current && m_current->playing; }

void AudioFilePlayer::reap(bool all)
{
    for (auto it = m_stopped.begin(); it != m_stopped.end();) {
        if (all || (*it)->done) {
            (*it)->thread.join();
            it = m_stopped.erase(it);
        } else {
            ++it;
        }
    }
}

bool AudioFilePlayer::play(const std::string& path, const std::string& sink)
{
    stop();
    auto file = std::make_shared<DecodedFile>(path);
    if (!file->error.empty()) {
        logLine(m_log, "sound file %s cannot be played: %s", path.c_str(), file->error.c_str());
        return false;
    }
    auto run = std::make_shared<Run>();
    run->thread = std::thread([run = run.get(), file, path, sink, log = m_log] {
        playFile(run->stop, run->playing, *file, path, sink, log);
        run->done = true;
    });
    m_current = std::move(run);
    return true;
}

void AudioFilePlayer::stop()
{
    if (m_current) {
        m_current->stop = true;
        m_stopped.push_back(std::move(m_current));
    }
    reap(false);
}

}  // namespace mediacore
