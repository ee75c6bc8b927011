#include "libs/avplayer/RtmpPlayer.h"

#include "libs/avplayer/AACDecoder.h"
#include "libs/avplayer/AudioRender.h"
#include "libs/avplayer/AvLog.h"
#include "libs/avplayer/CorePool.h"
#include "libs/avplayer/IAudioFrameCallback.h"
#include "libs/avplayer/H264Decoder.h"
#include "libs/avplayer/SyncClock.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace avplayer {

namespace {

constexpr int kSlowReadMs = 5000;
// The sound's distance behind the live edge (what was received and not
// heard yet, in seconds) is kept near the usual: above kCatchUpFrom (a
// server or network that stalled and then delivered what it held, a device
// slower than the stream; not the unevenness of a busy machine's reads,
// which comes and goes by a few tenths of a second) the sound plays
// kCatchUpSpeed times as fast, at its pitch, until it is back at
// kUsualBacklog: nothing said is lost, and a short while of faster sound
// disturbs less than a long one. More than kSkipBacklog behind, 5 s over
// the usual distance and a second's room for the unevenness of a burst (a
// stall of 5 s comes back as up to about 5.3 s behind), it skips to the
// live edge at once. The audio decoder always holds its decode thread back
// while its frame queue is full: the backlog waits as packets, where the
// skip can take it.
constexpr double kUsualBacklog = 0.3;
constexpr double kCatchUpFrom = 1.0;
constexpr double kCatchUpSpeed = 1.5;
constexpr double kSkipBacklog = 6.0;
constexpr double kNoBacklogLimit = 1e9;
// The video decoder drops pictures only beyond this backlog (a machine too
// slow to show every picture, pictures the sound skipped past): short of
// it, they wait to follow the sound as it catches up.
constexpr double kMaxPictureBacklog = kSkipBacklog;
static_assert((kSkipBacklog - kUsualBacklog) / (kCatchUpSpeed - 1.0) < 15.0,
              "a backlog that is not skipped is caught up well within half a minute, on a slow device too");


// Logs the start of a step when made and its duration when it goes.
class StepTimer {
public:
    explicit StepTimer(const char* name) : m_name(name), m_start(std::chrono::steady_clock::now())
    {
        log(AvLogInfo, "avplayer::StepTimer::StepTimer", "<< %s", m_name);
    }
    ~StepTimer()
    {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
        log(AvLogInfo, "avplayer::StepTimer::~StepTimer", "%s >> %lld ms", m_name, static_cast<long long>(ms));
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    const char* m_name;
    std::chrono::steady_clock::time_point m_start;
};

long long objectId(const void* p) { return static_cast<long long>(reinterpret_cast<intptr_t>(p)); }

// An end the server announced is reported within this even when a render
// thread cannot play out what came before it (it waits for a master that
// never starts).
constexpr int64_t kEndPlayOutUs = 2000000;
constexpr int kPausedWaitMs = 10;

// The sound tap's end of the tap decoder's render: the decoded sound in the
// tap's format goes to the tap as it is converted.
class TapOutput : public IAudioFrameCallback {
public:
    explicit TapOutput(RtmpPlayer::AudioTap tap) : m_tap(std::move(tap)) {}
    void onAudioFrame(const void* samples, int count, int64_t pts) override
    {
        if (count > 0)
            m_tap(static_cast<const int16_t*>(samples), count, pts);
    }
    void clear() override {}
    std::string name() override { return "sound tap"; }

private:
    const RtmpPlayer::AudioTap m_tap;  // set by the constructor; the tap thread calls it
};

}  // namespace

RtmpPlayer::RtmpPlayer()
{
    avformat_network_init();
    // Pictures that stop while the sound goes on (a camera turned off) and
    // come back later are a gap in the pictures, not a jump of the clock.
    m_videoPackets.setCompanion(&m_audioPackets);
    m_audioPackets.setCompanion(&m_videoPackets);
}

RtmpPlayer::~RtmpPlayer()
{
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        m_onStopped = nullptr;
    }
    log(AvLogInfo, "avplayer::RtmpPlayer::~RtmpPlayer", "~RtmpPlayer");
    {
        // The stop thread uses this object: it must end before we do.
        std::lock_guard<std::mutex> lock(m_stopLock);
        if (m_stopThread.joinable())
            m_stopThread.join();
    }
    close();
    avformat_network_deinit();
}

void RtmpPlayer::setRenderWindow(void* window)
{
    log(AvLogInfo, "avplayer::RtmpPlayer::setRenderWindow", "set render window:%p", window);
    m_renderWindow.store(window);
}

void RtmpPlayer::setFlag(bool flag) { m_flag.store(flag); }

void RtmpPlayer::setReadErrorCallback(std::function<void(int)> onReadError)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_onReadError = std::move(onReadError);
}

void RtmpPlayer::setStreamEndCallback(std::function<void(bool)> onStreamEnd)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_onStreamEnd = std::move(onStreamEnd);
}

void RtmpPlayer::setVideoFrameCallback(std::function<void(void*, int, int)> onVideoFrame)
{
    m_onVideoFrame = std::move(onVideoFrame);
}

void RtmpPlayer::play(const std::string& url, std::function<void(bool, int)> onOpened)
{
    log(AvLogInfo, "avplayer::RtmpPlayer::play", "start pull stream:%s", url.c_str());
    if (coresEnding()) {
        // The application ends: nothing starts that its end would wait for.
        log(AvLogInfo, "avplayer::RtmpPlayer::play", "not started: the application ends");
        return;
    }
    std::lock_guard<std::mutex> closeLock(m_closeLock);
    // Whatever an earlier play left ends before the new threads start.
    closeLocked();
    m_input.reset();
    m_demuxStop.store(false);
    m_decodeStop.store(false);
    m_url = url;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        m_onOpened = std::move(onOpened);
    }
    m_endPending.store(false);
    m_resumeAfterEnd.store(false);
    resetDecoder();
    setStatus(MediaStatus::Loading);
    startThreads();
}

void RtmpPlayer::stop(std::function<void(bool, int)> onStopped)
{
    log(AvLogInfo, "avplayer::RtmpPlayer::stop", "stop");
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        m_onStopped = std::move(onStopped);
    }
    // Unblock a read at once, so that the stop thread ends quickly.
    m_input.abort();
    std::lock_guard<std::mutex> lock(m_stopLock);
    if (m_stopThread.joinable())
        m_stopThread.join();  // an earlier stop; it has (nearly) finished
    m_stopThread = std::thread([this] {
        close();
        std::function<void(bool, int)> done;
        {
            std::lock_guard<std::mutex> lock(m_callbackLock);
            done = m_onStopped;
        }
        // A requested stop that closed everything is a success.
        if (done)
            done(true, 0);
    });
}

void RtmpPlayer::close()
{
    std::lock_guard<std::mutex> lock(m_closeLock);
    closeLocked();
}

void RtmpPlayer::closeLocked()
{
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        m_onOpened = nullptr;
    }
    m_input.abort();
    if (m_demuxThread.joinable()) {
        m_demuxStop.store(true);
        m_demuxThread.join();
    }
    m_decodeStop.store(true);
    m_videoPackets.wake();
    m_audioPackets.wake();
    m_tapPackets.wake();
    // A decode thread may wait for room in its decoder's frame queue.
    if (m_videoDecoder)
        m_videoDecoder->releaseWaiters();
    if (m_audioDecoder)
        m_audioDecoder->releaseWaiters();
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audioThread.joinable())
        m_audioThread.join();
    if (m_tapThread.joinable())
        m_tapThread.join();
    if (m_syncClock)
        m_syncClock->abort();
    // The video decoder reads the audio decoder's clock: it goes first.
    std::shared_ptr<H264Decoder> video;
    std::shared_ptr<AACDecoder> audio;
    {
        std::lock_guard<std::mutex> lock(m_decoderLock);
        video.swap(m_videoDecoder);
        audio.swap(m_audioDecoder);
    }
    video.reset();
    audio.reset();
    m_tapDecoder.reset();
    m_syncClock.reset();
    m_videoPackets.clear();
    m_audioPackets.clear();
    m_tapPackets.clear();
    m_input.close();
}

void RtmpPlayer::resetDecoder()
{
    log(AvLogInfo, "avplayer::RtmpPlayer::resetDecoder", "reset decoder");
    auto video = m_pictureSink ? std::make_shared<H264Decoder>(m_pictureSink)
                               : std::make_shared<H264Decoder>(m_onVideoFrame);
    auto audio = std::make_shared<AACDecoder>();
    for (DecoderBase* decoder : {static_cast<DecoderBase*>(video.get()), static_cast<DecoderBase*>(audio.get())}) {
        decoder->setMarkerCallback([this](int) { onEndReached(); });
        decoder->setPaused(m_paused.load());
    }
    video->setFirstFrameCallback([this] { onFirstFrame(true); });
    audio->setFirstFrameCallback([this] { onFirstFrame(false); });
    audio->setSpeed(m_speed.load());
    // The tap's decoder renders nothing itself and is never held back: the
    // tap takes each frame as it is decoded, and the frames it queues are
    // let go at once (tapThread).
    std::shared_ptr<AACDecoder> tapDecoder;
    if (m_audioTap) {
        auto tap = std::make_shared<AudioRender>(kTapRate, 1, new TapOutput(m_audioTap));
        tapDecoder = std::make_shared<AACDecoder>(nullptr, false);
        tapDecoder->setBackPressure(false);
        tapDecoder->setDecodedHook([tap](const AVFrame* frame) { tap->render(const_cast<AVFrame*>(frame)); });
    }
    m_tapDecoder = std::move(tapDecoder);
    {
        std::lock_guard<std::mutex> lock(m_decoderLock);
        m_videoDecoder = std::move(video);
        m_audioDecoder = std::move(audio);
    }
    m_syncClock = std::make_shared<SyncClock>();
    m_syncClock->setLive(true);
    AACDecoder* master = m_audioDecoder.get();  // outlives every reader: released after the video decoder
    m_syncClock->setMasterClock([master] { return master->currentClock(); });
    m_videoDecoder->setSyncClock(m_syncClock);
    m_audioDecoder->setSyncClock(m_syncClock);
    m_videoIndex.store(-1);
    m_audioIndex.store(-1);
    m_masterType.store(-1);
    m_videoExpected.store(false);
}

void RtmpPlayer::startThreads()
{
    m_demuxThread = std::thread(&RtmpPlayer::demuxThread, this);
    m_videoThread = std::thread(&RtmpPlayer::decodeThread, this, &m_videoPackets, m_videoDecoder.get(),
                                kMaxPictureBacklog);
    m_audioThread = std::thread(&RtmpPlayer::decodeThread, this, &m_audioPackets, m_audioDecoder.get(),
                                kNoBacklogLimit);
    if (m_tapDecoder)
        m_tapThread = std::thread(&RtmpPlayer::tapThread, this);
}

int RtmpPlayer::resetContext()
{
    StepTimer timer("rtmp play");
    if (m_url.empty()) {
        log(AvLogWarn, "avplayer::RtmpPlayer::resetContext", "Rtmp url is empty!");
        return -1;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    // A live stream starts at once: decide from its first key frame instead
    // of reading seconds of it (a stream of one kind is known within 1 s).
    av_dict_set(&options, "fpsprobesize", "0", 0);
    av_dict_set(&options, "analyzeduration", "1000000", 0);
    av_dict_set(&options, "tcp_nodelay", "1", 0);
    // RTMP always carries FLV: naming it saves probing, which would wait
    // for the first kilobytes of a slow (audio-only so far) stream.
    // Plain RTMP goes over a connection that hears the server end the
    // stream; the other RTMP kinds through FFmpeg's own.
    const bool rtmp = m_url.compare(0, 4, "rtmp") == 0;
    const bool session = m_url.compare(0, 7, "rtmp://") == 0;
    int ret = session ? m_input.openRtmp(m_url, &options, [this](RtmpSession::Event event) { onSessionEvent(event); })
                      : m_input.open(m_url, &options, rtmp ? "flv" : nullptr);
    av_dict_free(&options);
    if (ret < 0) {
        log(AvLogWarn, "avplayer::RtmpPlayer::resetContext", "Cann't open rtmp url:%s ret %d",
                                m_url.c_str(), ret);
        return -2;
    }
    av_format_inject_global_side_data(m_input.context());
    ret = m_input.findStreamInfo();
    if (ret < 0) {
        log(AvLogWarn, "avplayer::RtmpPlayer::resetContext", "Cann't find stream info url:%s ret %d",
                                m_url.c_str(), ret);
        m_input.close();
        return -3;
    }
    log(AvLogInfo, "avplayer::RtmpPlayer::resetContext", "rtmp find stream size %d",
                            int(m_input.context()->nb_streams));
    return 0;
}

int RtmpPlayer::openStream(unsigned index)
{
    AVStream* stream = m_input.context()->streams[index];
    const AVMediaType type = stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && m_videoIndex.load() < 0) {
        if (m_videoDecoder->openAVCodecContext(stream) != 0) {
            log(AvLogWarn, "avplayer::RtmpPlayer::demuxThread",
                                    "rtmp palyer open video decoder context failed!");
            return -2;
        }
        m_videoIndex.store(int(index));
    } else if (type == AVMEDIA_TYPE_AUDIO && m_audioIndex.load() < 0) {
        if (m_audioDecoder->openAVCodecContext(stream) != 0 ||
            (m_tapDecoder && m_tapDecoder->openAVCodecContext(stream) != 0)) {
            log(AvLogWarn, "avplayer::RtmpPlayer::demuxThread",
                                    "rtmp palyer open audio decoder context failed!");
            return -2;
        }
        m_audioIndex.store(int(index));
    }
    return 0;
}

int RtmpPlayer::openDecoders()
{
    for (unsigned i = 0; i < m_input.context()->nb_streams; ++i)
        if (openStream(i) != 0)
            return -2;
    if (m_videoIndex.load() < 0 && m_audioIndex.load() < 0) {
        log(AvLogWarn, "avplayer::RtmpPlayer::demuxThread", "rtmp palyer found no audio or video");
        return -2;
    }
    // A stream whose pictures are still to come (its first key frame) has
    // said so in its metadata.
    m_videoExpected.store(m_videoIndex.load() >= 0 || m_input.videoAnnounced());
    // Without audio the video paces itself against the wall clock.
    const int master = m_audioIndex.load() >= 0 ? SyncClock::Audio : SyncClock::Video;
    m_syncClock->setMasterType(master);
    m_masterType.store(master);
    return 0;
}

void RtmpPlayer::reportOpened(bool ok, int code)
{
    std::function<void(bool, int)> onOpened;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        onOpened.swap(m_onOpened);  // reported once
    }
    if (onOpened)
        onOpened(ok, code);
}

void RtmpPlayer::reportStreamEnd(bool ended)
{
    std::function<void(bool)> onStreamEnd;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        onStreamEnd = m_onStreamEnd;
    }
    if (onStreamEnd)
        onStreamEnd(ended);
}

void RtmpPlayer::setStatus(MediaStatus status)
{
    std::lock_guard<std::mutex> lock(m_statusLock);
    if (m_status.exchange(status) != status && m_onStatus)
        m_onStatus(status);
}

void RtmpPlayer::onFirstFrame(bool video)
{
    // Shown: the first picture; without pictures, the first sound.
    if (!video && (m_videoIndex.load() >= 0 || m_videoExpected.load()))
        return;
    std::lock_guard<std::mutex> lock(m_statusLock);
    const MediaStatus now = m_status.load();
    if (now != MediaStatus::Loading && now != MediaStatus::Loaded && now != MediaStatus::Buffering)
        return;
    m_status.store(MediaStatus::Buffered);
    if (m_onStatus)
        m_onStatus(MediaStatus::Buffered);
}

void RtmpPlayer::onSessionEvent(RtmpSession::Event event)
{
    if (event == RtmpSession::Event::Resumed) {
        // A new publish, reported after the old one's end: by finishEnd
        // when that end is still being played out.
        m_resumeAfterEnd.store(true);
        if (m_endPending.load() || !m_resumeAfterEnd.exchange(false))
            return;
        setStatus(MediaStatus::Buffering);
        reportStreamEnd(false);
        return;
    }
    // The server ended the stream: what came before the end plays out first;
    // a marker behind the last packets of each stream tells when.
    const bool video = m_videoIndex.load() >= 0;
    const bool audio = m_audioIndex.load() >= 0;
    m_endWaiting.store(int(video) + int(audio));
    m_endDeadline.store(av_gettime_relative() + kEndPlayOutUs);
    m_resumeAfterEnd.store(false);
    m_endPending.store(true);
    if (!video && !audio) {
        finishEnd();
        return;
    }
    if (video)
        m_videoPackets.pushMarker(PacketQueue::Marker::End);
    if (audio) {
        m_audioPackets.pushMarker(PacketQueue::Marker::End);
        if (m_tapDecoder)
            m_tapPackets.pushMarker(PacketQueue::Marker::End);
    }
}

void RtmpPlayer::onEndReached()
{
    if (m_endWaiting.fetch_sub(1) == 1)
        finishEnd();
}

void RtmpPlayer::checkEndDeadline()
{
    if (m_endPending.load() && av_gettime_relative() > m_endDeadline.load()) {
        log(AvLogWarn, "avplayer::RtmpPlayer::checkEndDeadline", "the end of %s did not play out in time",
            m_url.c_str());
        finishEnd();
    }
}

void RtmpPlayer::finishEnd()
{
    if (!m_endPending.exchange(false))
        return;
    setStatus(MediaStatus::EndOfMedia);
    reportStreamEnd(true);
    if (m_resumeAfterEnd.exchange(false)) {
        setStatus(MediaStatus::Buffering);
        reportStreamEnd(false);
    }
}

void RtmpPlayer::setSpeed(double speed)
{
    std::lock_guard<std::mutex> lock(m_speedLock);
    m_speed.store(speed);
    if (std::shared_ptr<AACDecoder> audio = audioDecoder())
        audio->setSpeed(speed * m_catchUp.load());
}

void RtmpPlayer::keepUpWithLive()
{
    const int64_t behindMs = bufferedMs();
    const double behind = double(behindMs) / 1000.0;
    if (behind > kSkipBacklog) {
        const double skipped = m_audioPackets.skip(kUsualBacklog);
        if (skipped > 0)
            log(AvLogWarn, "avplayer::RtmpPlayer::keepUpWithLive",
                "sound %lld ms behind the live edge: %lld ms of it skipped to catch up at once",
                static_cast<long long>(behindMs), static_cast<long long>(skipped * 1000.0));
    }
    const double was = m_catchUp.load();
    double catchUp = was;
    if (behind > kCatchUpFrom)
        catchUp = kCatchUpSpeed;
    else if (behind <= kUsualBacklog)
        catchUp = 1.0;
    if (catchUp == was)
        return;
    log(AvLogInfo, "avplayer::RtmpPlayer::keepUpWithLive", "sound %lld ms behind the live edge: played at %.2f",
        static_cast<long long>(behindMs), catchUp);
    std::lock_guard<std::mutex> lock(m_speedLock);
    m_catchUp.store(catchUp);
    if (std::shared_ptr<AACDecoder> audio = audioDecoder())
        audio->setSpeed(m_speed.load() * catchUp);
}

void RtmpPlayer::setPaused(bool paused)
{
    m_paused.store(paused);
    if (std::shared_ptr<H264Decoder> video = videoDecoder())
        video->setPaused(paused);
    if (std::shared_ptr<AACDecoder> audio = audioDecoder())
        audio->setPaused(paused);
}

std::shared_ptr<H264Decoder> RtmpPlayer::videoDecoder() const
{
    std::lock_guard<std::mutex> lock(m_decoderLock);
    return m_videoDecoder;
}

std::shared_ptr<AACDecoder> RtmpPlayer::audioDecoder() const
{
    std::lock_guard<std::mutex> lock(m_decoderLock);
    return m_audioDecoder;
}

int64_t RtmpPlayer::bufferedMs() const
{
    // Behind the clock's master: its packets, its decoded frames and, for
    // sound, what the device still holds.
    double seconds = 0;
    if (m_audioIndex.load() >= 0) {
        seconds = m_audioPackets.span();
        if (std::shared_ptr<AACDecoder> audio = audioDecoder()) {
            seconds += audio->queuedSeconds();
            const double device = audio->outputPending();
            if (device > 0)
                seconds += device;
        }
    } else if (m_videoIndex.load() >= 0) {
        seconds = m_videoPackets.span();
        if (std::shared_ptr<H264Decoder> video = videoDecoder())
            seconds += video->queuedSeconds();
    }
    return int64_t(seconds * 1000.0);
}

int64_t RtmpPlayer::positionMs() const
{
    if (m_audioIndex.load() >= 0) {
        if (std::shared_ptr<AACDecoder> audio = audioDecoder())
            return int64_t(std::max(0.0, audio->currentClock()) * 1000.0);
    } else if (std::shared_ptr<H264Decoder> video = videoDecoder()) {
        return int64_t(std::max(0.0, video->currentClock()) * 1000.0);
    }
    return 0;
}

void RtmpPlayer::demuxThread()
{
    log(AvLogInfo, "avplayer::RtmpPlayer::demuxThread", "enter func : %s ,obj id = %lld",
                            "avplayer::RtmpPlayer::demuxThread", objectId(this));
    if (resetContext() < 0) {
        if (!m_demuxStop.load() && !m_input.aborted()) {  // a stop is not a failure
            log(AvLogWarn, "avplayer::RtmpPlayer::demuxThread", "rtmp palyer resetContext failed!");
            setStatus(MediaStatus::InvalidMedia);
            reportOpened(false, -1);
        }
        return;
    }
    if (openDecoders() != 0) {
        setStatus(MediaStatus::InvalidMedia);
        reportOpened(false, -2);
        return;
    }
    log(AvLogInfo, "avplayer::RtmpPlayer::demuxThread", "rtmp palyer resetContext successed!");
    setStatus(MediaStatus::Buffering);
    reportOpened(true, 0);

    std::vector<unsigned> tried;  // streams that came after the open and were looked at
    while (!m_demuxStop.load()) {
        PacketPtr packet = makePacket();
        if (!packet)
            break;
        const auto start = std::chrono::steady_clock::now();
        const int ret = m_input.read(packet.get());
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (ms > kSlowReadMs)
            log(AvLogWarn, "avplayer::RtmpPlayer::demuxThread",
                                    "av_read_frame duration is too long, duration = %d ms ", int(ms));
        if (ret < 0) {
            if (m_demuxStop.load() || m_input.aborted())
                break;  // closing: not a read error
            log(AvLogInfo, "avplayer::RtmpPlayer::demuxThread", "read rtmp stream fail:%d", ret);
            // No more data comes on this connection, whatever ended it.
            setStatus(MediaStatus::Stalled);
            std::function<void(int)> onReadError;
            {
                std::lock_guard<std::mutex> lock(m_callbackLock);
                onReadError = m_onReadError;
            }
            if (onReadError)
                onReadError(ret);
            break;
        }
        if (packet->stream_index != m_videoIndex.load() && packet->stream_index != m_audioIndex.load()) {
            // A live stream may start one kind late (video waits for its
            // first key frame): its decoder opens when its first packet comes.
            const unsigned index = unsigned(packet->stream_index);
            const bool seen = std::find(tried.begin(), tried.end(), index) != tried.end();
            if (!seen)
                tried.push_back(index);
            if (seen || index >= m_input.context()->nb_streams || openStream(index) != 0 ||
                (packet->stream_index != m_videoIndex.load() && packet->stream_index != m_audioIndex.load())) {
                continue;  // data streams and streams without a decoder: dropped
            }
            log(AvLogInfo, "avplayer::RtmpPlayer::demuxThread", "late stream %d opened",
                                    packet->stream_index);
        }
        packet->time_base = m_input.context()->streams[packet->stream_index]->time_base;
        if (packet->stream_index == m_videoIndex.load() && (packet->flags & AV_PKT_FLAG_KEY) && m_onKeyFrame) {
            KeyFramePacket key;
            key.data = packet->data;
            key.size = packet->size;
            key.pts = packet->pts;
            key.duration = packet->duration;
            m_onKeyFrame(key);
        }
        if (packet->stream_index == m_videoIndex.load()) {
            m_videoPackets.push(std::move(packet));
            continue;
        }
        if (m_tapDecoder) {
            PacketPtr copy(av_packet_clone(packet.get()));
            if (copy) {
                copy->time_base = packet->time_base;
                m_tapPackets.push(std::move(copy));
            }
        }
        m_audioPackets.push(std::move(packet));
    }
    log(AvLogInfo, "avplayer::RtmpPlayer::demuxThread", "leave func : %s ,obj id = %lld",
                            "avplayer::RtmpPlayer::demuxThread", objectId(this));
}

void RtmpPlayer::decodeThread(PacketQueue* packets, DecoderBase* decoder, double maxBacklog)
{
    log(AvLogInfo, "avplayer::RtmpPlayer::decodeThread", "enter func : %s ,obj id = %lld",
                            "avplayer::RtmpPlayer::decodeThread", objectId(this));
    while (!m_decodeStop.load()) {
        checkEndDeadline();
        if (m_paused.load()) {
            // What comes waits in the queue meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPausedWaitMs));
            continue;
        }
        double backlog = 0.0;
        PacketQueue::Marker marker = PacketQueue::Marker::None;
        PacketPtr packet = packets->pop(100, &backlog, &marker);
        if (marker == PacketQueue::Marker::End) {
            // The stream ended: what the decoder holds back comes out, and it
            // starts the next publish afresh (from that one's key frame).
            decoder->setBackPressure(true);
            decoder->drain();
            decoder->pushMarker(DecoderBase::kEndMarker);
            continue;
        }
        if (!packet)
            continue;
        if (packets == &m_audioPackets)
            keepUpWithLive();
        decoder->setBackPressure(backlog < maxBacklog);
        decoder->decode(packet.get());
    }
    log(AvLogInfo, "avplayer::RtmpPlayer::decodeThread", "leave func : %s ,obj id = %lld",
                            "avplayer::RtmpPlayer::decodeThread", objectId(this));
}

void RtmpPlayer::tapThread()
{
    while (!m_decodeStop.load()) {
        if (m_paused.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPausedWaitMs));
            continue;
        }
        PacketQueue::Marker marker = PacketQueue::Marker::None;
        PacketPtr packet = m_tapPackets.pop(100, nullptr, &marker);
        if (marker == PacketQueue::Marker::End)
            m_tapDecoder->drain();  // what it holds back goes to the tap; the next publish starts afresh
        else if (packet)
            m_tapDecoder->decode(packet.get());
        while (DecodedFrame* frame = m_tapDecoder->popFrame())
            freeDecodedFrame(frame);
    }
}

int64_t RtmpPlayer::audioFramesRendered() const
{
    const std::shared_ptr<AACDecoder> audio = audioDecoder();
    return audio ? audio->renderedFrames() : 0;
}

int64_t RtmpPlayer::videoFramesRendered() const
{
    const std::shared_ptr<H264Decoder> video = videoDecoder();
    return video ? video->renderedFrames() : 0;
}

namespace {

// Players released and not yet freed, oldest first. The releasing thread
// leaves one here and only then asks the cores' pool for a thread; that
// thread takes the oldest one, each under the lock: the pool's own queue is
// Qt's, and what goes through it (a task that carries nothing) says only
// that a player waits, so every hand-off of a player is ours and the thread
// sanitizer sees it. Made once, never freed: a thread of the pool may still
// take one at the process's end.
struct ReleasedPlayers {
    std::mutex lock;
    std::deque<IRtmpPlayer*> players;  // guarded by lock; owned
};

ReleasedPlayers& releasedPlayers()
{
    static ReleasedPlayers* released = new ReleasedPlayers;
    return *released;
}

// Destroys the oldest player released, on a thread of the cores' pool, so
// that the caller never waits while the player joins its threads and closes
// its sound device.
void freeOldestReleased()
{
    IRtmpPlayer* player = nullptr;
    {
        ReleasedPlayers& released = releasedPlayers();
        std::lock_guard<std::mutex> lock(released.lock);
        if (released.players.empty())
            return;
        player = released.players.front();
        released.players.pop_front();
    }
    log(AvLogInfo, "freeOldestReleased", "release rtmp player start %lld", objectId(player));
    delete player;  // virtual destructor: any implementation
    log(AvLogInfo, "freeOldestReleased", "release rtmp player finished %lld", objectId(player));
}

}  // namespace

}  // namespace avplayer

std::shared_ptr<IRtmpPlayer> createRtmpPlayer()
{
    return std::shared_ptr<IRtmpPlayer>(new avplayer::RtmpPlayer, &releaseRtmpPlayer);
}

void releaseRtmpPlayer(IRtmpPlayer* player)
{
    avplayer::log(avplayer::AvLogInfo, "releaseRtmpPlayer", "enter releaseRtmpPlayer %p", static_cast<void*>(player));
    if (player) {
        {
            avplayer::ReleasedPlayers& released = avplayer::releasedPlayers();
            std::lock_guard<std::mutex> lock(released.lock);
            released.players.push_back(player);
        }
        avplayer::corePool()->start([] { avplayer::freeOldestReleased(); });
    }
    avplayer::log(avplayer::AvLogInfo, "releaseRtmpPlayer", "leave releaseRtmpPlayer %p", static_cast<void*>(player));
}
