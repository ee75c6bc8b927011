#include "libs/rtmppush/RtmpPushSession.h"

#include "libs/mediacore/DeviceList.h"
#include "libs/mediacore/SeiStamp.h"

#include <chrono>
#include <thread>

using namespace mediacore;

namespace {
constexpr int kAudioKbps = 64;
}

RtmpPushSession::RtmpPushSession(RTMPHosterEvent& events) : m_events(events) {}

RtmpPushSession::~RtmpPushSession()
{
    StopRtmpStream();
    m_queue.flush();
}

VideoSettings RtmpPushSession::videoSettingsOf(int mode)
{
    static const VideoSettings kModes[4] = {
        {320, 240, 15, 300, "veryfast"},
        {640, 480, 15, 600, "veryfast"},
        {1280, 720, 15, 1200, "veryfast"},
        {1920, 1080, 15, 2000, "veryfast"},
    };
    return kModes[(mode >= 0 && mode < 4) ? mode : 1];
}

void RtmpPushSession::log(const std::string& line)
{
    m_queue.post([this, line] { m_events.OnRtmpLog(line.c_str(), int(line.size())); });
}

void RtmpPushSession::SetVideoMode(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_videoMode = mode;
}

void RtmpPushSession::EnableVideo(bool enable)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_videoEnabled = enable;
}

void RtmpPushSession::SetVideoDevice(const char* name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_videoDevice = name ? name : "";
}

void RtmpPushSession::SetAudioDevice(const char* name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string wanted = name ? name : "";
    if (wanted == m_audioDevice)
        return;
    m_audioDevice = wanted;
    if (!m_running)
        return;
    // The push goes on; only its sound comes from the microphone now named,
    // once the device thread has it open.
    ++m_micNamed;
    m_devices.post([this] { switchMicrophone(); });
}

void RtmpPushSession::SetVideoRender(RTMPVideoRender* render)
{
    std::lock_guard<std::mutex> lock(m_renderLock);
    m_render = render;
}

void RtmpPushSession::SetMicCapture(bool capture)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_micCapture = capture;
}

void RtmpPushSession::SetAudioFormat(int sampleRate, int channels, bool external)
{
    if (sampleRate < 8000 || sampleRate > 96000 || channels < 1 || channels > 2)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running) {
        // The encoder is open: the format holds until the next start.
        log("audio format kept while pushing, external mix " + std::to_string(external));
        return;
    }
    m_sampleRate = sampleRate;
    m_channels = channels;
}

void RtmpPushSession::SetTimestamp(int offsetMs)
{
    m_offsetMs = offsetMs;
}

int RtmpPushSession::StartRtmpStream(const char* url)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running)
        return RTMPHOSTER_ERR_RUNNING;
    Plan plan;
    plan.address = url ? url : "";
    if (!isRtmpAddress(plan.address)) {
        log("push address refused: " + plan.address);
        return RTMPHOSTER_ERR_BAD_URL;
    }
    plan.videoMode = m_videoMode;
    plan.videoEnabled = m_videoEnabled;
    plan.videoDevice = m_videoDevice;
    plan.sampleRate = m_sampleRate;
    plan.channels = m_channels;
    plan.micCapture = m_micCapture;
    m_running = true;
    // The encoders, the link and the devices are made on the device thread:
    // a camera or a sound server that is slow to answer holds only it.
    m_devices.post([this, plan] { begin(plan); });
    return RTMPHOSTER_OK;
}

bool RtmpPushSession::running()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}

bool RtmpPushSession::superseded(uint64_t choice)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_running || m_micNamed != choice;
}

void RtmpPushSession::begin(const Plan& plan)
{
    const auto fail = [this](const std::string& error) {
        log(error);
        m_queue.post([this] { m_events.OnRtmpStreamFailed(RTMPHOSTER_ERR_ENCODER); });
    };
    std::string error;
    m_audioEncoder = std::make_unique<AudioEncoder>();
    if (!m_audioEncoder->open(plan.sampleRate, plan.channels, kAudioKbps, &error)) {
        m_audioEncoder.reset();
        fail(error);
        return;
    }
    if (plan.videoEnabled) {
        m_videoEncoder = std::make_unique<VideoEncoder>();
        if (!m_videoEncoder->open(videoSettingsOf(plan.videoMode), &error)) {
            m_videoEncoder.reset();
            fail(error);
            return;
        }
    }
    m_originMs = monotonicMs();
    m_link = std::make_unique<PublishLink>();
    LinkEvents events;
    events.connected = [this] { m_queue.post([this] { m_events.OnRtmpStreamOK(); }); };
    events.reconnecting = [this](int attempt) {
        m_queue.post([this, attempt] { m_events.OnRtmpStreamReconnecting(attempt); });
    };
    events.failed = [this](OutputError code, bool) {
        m_queue.post([this, code] { m_events.OnRtmpStreamFailed(int(code)); });
    };
    events.status = [this](int delay, int kb) {
        m_queue.post([this, delay, kb] { m_events.OnRtmpStreamStatus(delay, kb); });
    };
    LinkPolicy policy;  // keep trying for as long as the push runs
    m_link->start(plan.address, m_videoEncoder ? m_videoEncoder->context() : nullptr, m_audioEncoder->context(),
                  std::move(events), policy, [this](const std::string& line) { log(line); });
    if (m_videoEncoder && running()) {
        m_videoCapture = openVideo(plan);
        if (!m_videoCapture) {
            fail("the generated picture cannot start");
            return;
        }
    }
    std::string microphone;
    uint64_t id, choice;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running)
            return;  // stopped meanwhile: finish() frees what was made
        // The microphone named last: a switch asked for meanwhile is served.
        microphone = m_audioDevice;
        m_micOpened = choice = m_micNamed;
        id = ++m_captureCount;
    }
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_audioOpen = true;
    }
    OpenedAudio opened = openAudio(microphone, plan.sampleRate, plan.channels, plan.micCapture, id, choice);
    if (opened.superseded)
        return;  // stopped, or the switch to the one named since opens it
    if (!opened.capture) {
        fail("the generated sound cannot start");
        return;
    }
    m_audioCapture = std::move(opened.capture);
    log("push started: " + plan.address);
}

std::unique_ptr<CaptureSource> RtmpPushSession::openVideo(const Plan& plan)
{
    const VideoSettings settings = videoSettingsOf(plan.videoMode);
    auto sink = [this](const AVFrame* frame, int64_t ms) { onVideoFrame(frame, ms); };
    const bool generated = plan.videoDevice == kRtmpGeneratedDevice;
    const DeviceInfo camera = generated ? DeviceInfo() : pickDevice(listCameras(), plan.videoDevice);
    std::unique_ptr<CaptureSource> capture;
    if (!camera.id.empty()) {
        DeviceInput input{"v4l2", camera.id,
                          {{"video_size", std::to_string(settings.width) + "x" + std::to_string(settings.height)},
                           {"framerate", std::to_string(settings.fps)}}};
        capture = makeDeviceVideoCapture(input, sink, [this](const std::string& l) { log(l); });
        if (capture->start()) {
            log("camera " + camera.name + " (" + camera.id + ")");
            return capture;
        }
        // The camera may not offer that size: take what it gives.
        input.options.clear();
        capture = makeDeviceVideoCapture(input, sink, [this](const std::string& l) { log(l); });
        if (capture->start()) {
            log("camera " + camera.name + " (" + camera.id + ") at its own size");
            return capture;
        }
        log("camera " + camera.id + " cannot be opened: " + capture->error());
    } else {
        log(generated ? "a generated picture is pushed" : "no camera found: a generated picture is pushed");
    }
    capture = makePatternCapture(settings.width, settings.height, settings.fps, sink);
    if (!capture->start())
        capture.reset();
    return capture;
}

std::optional<std::vector<DeviceInfo>> RtmpPushSession::listMicrophones(uint64_t choice)
{
    const GiveUp giveUp = [this, choice] { return superseded(choice); };
    for (;;) {
        if (std::optional<std::vector<DeviceInfo>> listed = listAudioSourcesAnswered(giveUp))
            return listed;
        if (superseded(choice))
            return std::nullopt;
        // A server that hangs has not lost its microphones: the one pushed
        // goes on meanwhile, and the server is asked again.
        log("the sound server does not answer: its microphones are asked for again");
    }
}

RtmpPushSession::OpenedAudio RtmpPushSession::openAudio(const std::string& name, int rate, int channels,
                                                        bool micCapture, uint64_t id, uint64_t choice)
{
    auto sink = [this, id](int16_t* s, int frames, int ch, int r, int64_t ms) { onAudioBlock(id, s, frames, ch, r, ms); };
    {
        // Takes over once its sound has shown where it lies, unless the
        // push has stopped.
        std::lock_guard<std::mutex> lock(m_audioLock);
        if (m_audioOpen) {
            m_nextCapture = id;
            m_nextTimeline.reset();
        }
    }
    OpenedAudio opened;
    const bool generated = name == kRtmpGeneratedDevice;
    std::optional<std::vector<DeviceInfo>> mics;
    if (!generated) {
        mics = listMicrophones(choice);
        if (!mics) {
            opened.superseded = true;
            return opened;
        }
    }
    const DeviceInfo mic = generated ? DeviceInfo() : pickDevice(*mics, name);
    if (!mic.id.empty()) {
        // Smaller blocks, lower delay, when the library owns the capture.
        const int blockMs = micCapture ? 10 : 20;
        DeviceInput input{"pulse", mic.id,
                          {{"sample_rate", std::to_string(rate)},
                           {"channels", std::to_string(channels)},
                           {"fragment_size", std::to_string(rate * blockMs / 1000 * 2 * channels)}},
                          [this, choice] { return superseded(choice); }};
        {
            // Before the start: a microphone that another reader has open
            // delivers at once.
            std::lock_guard<std::mutex> lock(m_audioLock);
            m_nextFromMic = true;
        }
        opened.capture =
            makeDeviceAudioCapture(input, rate, channels, sink, [this](const std::string& l) { log(l); });
        if (opened.capture->start()) {
            log("microphone " + mic.name + " (" + mic.id + ")");
            opened.fromMic = true;
            return opened;
        }
        if (superseded(choice)) {
            opened.capture.reset();
            opened.superseded = true;
            return opened;
        }
        log("microphone " + mic.id + " cannot be opened: " + opened.capture->error());
    } else {
        log(generated ? "silence is pushed" : "no microphone found: silence is pushed");
    }
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_nextFromMic = false;
    }
    opened.capture = makeSilenceCapture(rate, channels, sink);
    if (!opened.capture->start())
        opened.capture.reset();
    return opened;
}

void RtmpPushSession::switchMicrophone()
{
    std::string name;
    int rate, channels;
    bool micCapture;
    uint64_t id, choice;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stopped, or the one named last is open already (the start or an
        // earlier switch took it): nothing to do.
        if (!m_running || m_micOpened == m_micNamed)
            return;
        m_micOpened = choice = m_micNamed;
        name = m_audioDevice;
        rate = m_sampleRate;
        channels = m_channels;
        micCapture = m_micCapture;
        id = ++m_captureCount;
    }
    OpenedAudio opened = openAudio(name, rate, channels, micCapture, id, choice);
    if (opened.superseded)
        return;  // stopped, or another one was named meanwhile: its switch follows
    if (!opened.capture) {
        log("the sound stays on the microphone it was on: " + name + " cannot start");
        return;
    }
    // The one pushed goes on until the new one's sound has shown where it
    // lies (a device that has not within a few seconds takes over as it is).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_audioLock);
            if (m_nextCapture != id)
                break;  // taken over, or the push stopped
            if (std::chrono::steady_clock::now() >= deadline) {
                takeOverWithAudioLock();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (running())
        std::swap(m_audioCapture, opened.capture);
    // The one replaced, or the new one when the push stopped meanwhile.
    if (opened.capture)
        opened.capture->stop();
}

void RtmpPushSession::onVideoFrame(const AVFrame* frame, int64_t captureMs)
{
    bool hold = false;
    {
        std::lock_guard<std::mutex> lock(m_renderLock);
        if (m_render) {
            hold = m_render->holdPicture.load();
            sendPreview(frame);
        }
    }
    const AVFrame* pushed = frame;
    if (hold && m_heldPicture) {
        pushed = m_heldPicture.get();
    } else {
        if (!m_heldPicture)
            m_heldPicture = makeFrame();
        av_frame_unref(m_heldPicture.get());
        av_frame_ref(m_heldPicture.get(), frame);
    }
    m_videoEncoder->encode(pushed, captureMs - m_originMs, [this, captureMs](AVPacket* pkt) {
        if (!(pkt->flags & AV_PKT_FLAG_KEY)) {
            m_link->push(pkt, true, VideoEncoder::kTimeBase, captureMs);
            return;
        }
        // Key frames carry the sender's time (server clock) in front.
        const std::vector<uint8_t> stamp = makeSeiStamp(epochMs() - m_offsetMs.load());
        PacketPtr stamped = makePacket();
        av_new_packet(stamped.get(), int(stamp.size()) + pkt->size);
        std::copy(stamp.begin(), stamp.end(), stamped->data);
        std::copy(pkt->data, pkt->data + pkt->size, stamped->data + stamp.size());
        av_packet_copy_props(stamped.get(), pkt);
        m_link->push(stamped.get(), true, VideoEncoder::kTimeBase, captureMs);
    });
}

void RtmpPushSession::sendPreview(const AVFrame* frame)
{
    if (!m_render->onFrame || frame->width <= 0 || frame->height <= 0)
        return;
    if (!m_previewSws || frame->width != m_previewW || frame->height != m_previewH || frame->format != m_previewFmt) {
        m_previewW = frame->width;
        m_previewH = frame->height;
        m_previewFmt = frame->format;
        m_previewSws.reset(sws_getContext(m_previewW, m_previewH, AVPixelFormat(m_previewFmt), m_previewW, m_previewH,
                                          AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr));
        m_previewPixels.assign(size_t(m_previewW) * m_previewH * 4, 0);
    }
    if (!m_previewSws)
        return;
    uint8_t* dst[1] = {m_previewPixels.data()};
    const int dstStride[1] = {m_previewW * 4};
    sws_scale(m_previewSws.get(), frame->data, frame->linesize, 0, m_previewH, dst, dstStride);
    const RTMPFrameRecord record{int32_t(sizeof(RTMPFrameRecord)), m_previewW, m_previewH, 32,
                                 int32_t(m_previewPixels.size())};
    m_render->onFrame(m_render->context, &record, m_previewPixels.data());
}

std::unique_ptr<TimedAudioStream> RtmpPushSession::makeTimelineWithAudioLock(bool followsAnother) const
{
    // Silence and a microphone are laid differently.
    const AVCodecContext* c = m_audioEncoder->context();
    return std::make_unique<TimedAudioStream>(c->sample_rate, c->ch_layout.nb_channels,
                                              m_nextFromMic ? kMicrophoneStallMs : TimedAudioQueue::kStallMs,
                                              followsAnother);
}

void RtmpPushSession::takeOverWithAudioLock()
{
    if (!m_nextTimeline)
        m_nextTimeline = makeTimelineWithAudioLock(m_audioTimeline != nullptr);
    if (m_audioTimeline)
        m_nextTimeline->continueFrom(*m_audioTimeline);
    m_audioTimeline = std::move(m_nextTimeline);
    m_heardCapture = m_nextCapture;
    m_fromMic = m_nextFromMic;
    m_nextCapture = 0;
}

void RtmpPushSession::onAudioBlock(uint64_t captureId, int16_t* samples, int frames, int channels, int sampleRate,
                                   int64_t captureMs)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    if (!m_audioOpen)
        return;
    if (captureId != m_heardCapture && captureId != m_nextCapture)
        return;  // replaced
    // The first capture of the push is heard from its first block.
    if (captureId == m_nextCapture && !m_audioTimeline)
        takeOverWithAudioLock();
    using namespace std::chrono;
    const int64_t now =
        TimedAudioQueue::samplesAt(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(), sampleRate);
    const int64_t origin = m_originMs * sampleRate / 1000;
    const int64_t captured = captureMs >= 0 ? captureMs * sampleRate / 1000 : TimedAudioQueue::kUnknown;
    if (captureId != m_heardCapture) {
        // Another capture is about to take over: its sound is laid on a
        // time line of its own, by its own stamps, and takes over once it
        // has shown where it lies. Until then the one pushed goes on.
        if (!m_nextTimeline)
            m_nextTimeline = makeTimelineWithAudioLock(true);
        m_nextTimeline->push(samples, frames, channels, sampleRate, now, captured,
                             [](const int16_t*, int, int64_t) {});
        if (m_nextTimeline->settled())
            takeOverWithAudioLock();
        return;
    }
    m_events.OnAudioData(reinterpret_cast<uint8_t*>(samples), frames, 2 * channels, channels, sampleRate, m_fromMic);
    m_audioTimeline->push(samples, frames, channels, sampleRate, now, captured,
                          [&](const int16_t* s, int n, int64_t start) {
                              // What was captured before the push began is not sent.
                              const int64_t skip = std::max<int64_t>(0, origin - start);
                              if (skip >= n)
                                  return;
                              m_audioEncoder->encodeAt(s + skip * channels, int(n - skip), channels, sampleRate,
                                                       start + skip - origin, [this, captureMs](AVPacket* pkt) {
                                                           m_link->push(pkt, false, m_audioEncoder->context()->time_base,
                                                                        captureMs);
                                                       });
                          });
}

void RtmpPushSession::StopRtmpStream()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running)
            return;
        m_running = false;
    }
    {
        // No capture's block is pushed from now on.
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_audioOpen = false;
        m_heardCapture = 0;
        m_nextCapture = 0;
    }
    // After what the device thread still has to do (a start or a switch
    // waiting for its devices ends early): it closes the devices itself.
    m_devices.post([this] { finish(); });
    m_devices.flush();
    m_queue.post([this] { m_events.OnRtmpStreamClosed(); });
    m_queue.flush();
}

void RtmpPushSession::finish()
{
    {
        // Also when a start had opened the sound after the stop had closed it.
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_audioOpen = false;
        m_heardCapture = 0;
        m_nextCapture = 0;
    }
    if (m_videoCapture)
        m_videoCapture->stop();
    if (m_audioCapture)
        m_audioCapture->stop();
    if (m_link)
        m_link->stop();
    m_videoCapture.reset();
    m_audioCapture.reset();
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_audioTimeline.reset();
        m_nextTimeline.reset();
    }
    m_link.reset();
    m_videoEncoder.reset();
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_audioEncoder.reset();
    }
    m_heldPicture.reset();
    log("push stopped");
}
