// Encoders (made when the first output starts, freed when the last ends),
// publishing over RTMP and recording to a file, fed by the same packets.
#include "libs/broadcast/BroadcastEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>
#include <sys/stat.h>

using namespace mediacore;

namespace broadcast {

namespace {
constexpr int kAudioKbps = 96;
// The longest a stopped recording waits for its first picture and for the
// picture under way (an encoder that has stopped working gives none). Its
// finisher waits, never the caller of the stop.
constexpr int kStopWaitMs = 5000;
// Then, with the sound not handed over, the sound delivered up to the stop
// is taken at once; it comes out of the mix within this.
constexpr int kTakeDeliveredMs = 1000;
// The encoder going on, a frame of the sound up to a stop comes out this
// long after the mix has passed it.
constexpr int64_t kEncoderTailMs = 100;
std::atomic<int> g_slowEncodeMs{0};  // for tests: see slowVideoEncodeForTests
// For tests: see holdRecordingFinishForTests.
std::mutex g_holdLock;
std::condition_variable g_holdReleased;  // with g_holdLock
bool g_holdFinish = false;               // guarded by g_holdLock

const char* stopText(int code)
{
    switch (code) {
    case Broadcast::kStopOk: return "";
    case Broadcast::kStopBadUrl: return "invalid address";
    case Broadcast::kStopConnectFailed: return "cannot connect to the server";
    case Broadcast::kStopRefused: return "the server refused the stream";
    case Broadcast::kStopError: return "unexpected error";
    case Broadcast::kStopDisconnected: return "disconnected from the server";
    default: return "";
    }
}
}  // namespace

bool BroadcastEngine::ensureEncodersWithOutputLock(bool live, std::string* error)
{
    // A recording's sound encoder ends with its stop, the publish's with
    // the publish; the picture encoder goes on for the outputs that still run.
    std::shared_ptr<AudioEncoder>& sound = live ? m_liveAudioEncoder : m_audioEncoder;
    if (!sound) {
        auto audio = std::make_unique<AudioEncoder>();
        if (!audio->open(kSampleRate, 1, kAudioKbps, error))
            return false;
        sound = std::shared_ptr<AudioEncoder>(std::move(audio));
    }
    if (m_videoEncoder)
        return true;
    VideoSettings v;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        v.width = m_outW;
        v.height = m_outH;
        v.kbps = m_kbps;
    }
    v.fps = kFps;
    v.preset = "veryfast";
    auto video = std::make_unique<VideoEncoder>();
    if (!video->open(v, error))
        return false;
    m_videoEncoder = std::shared_ptr<VideoEncoder>(std::move(video));
    return true;
}

void BroadcastEngine::releaseEncodersIfIdleWithOutputLock()
{
    // An encoder's close joins its threads and gives its buffers back, tens
    // of milliseconds on a busy machine: the finisher does it, not the caller
    // (a stop asked from the GUI thread). A thread encoding with one holds it
    // until its encode ends.
    std::vector<std::shared_ptr<void>> idle;
    if (!m_link && m_liveAudioEncoder)
        idle.push_back(std::move(m_liveAudioEncoder));
    if (!m_recorder && m_stopped.empty() && m_audioEncoder)
        idle.push_back(std::move(m_audioEncoder));
    if (!m_link && !m_recorder && m_stopped.empty() && m_videoEncoder)
        idle.push_back(std::move(m_videoEncoder));
    if (!idle.empty())
        m_finisher.post([idle]() mutable { idle.clear(); });
}

std::shared_ptr<void> BroadcastEngine::outputStarting()
{
    outputsChanged(+1);
    return std::shared_ptr<void>(nullptr, [this](void*) { outputsChanged(-1); });
}

namespace {

// The packets of one encode, kept until they are handed to the outputs.
struct Packets {
    std::vector<PacketPtr> list;
    PacketSink sink()
    {
        return [this](AVPacket* pkt) {
            if (AVPacket* copy = av_packet_clone(pkt))
                list.emplace_back(copy);
        };
    }
};

}  // namespace

void BroadcastEngine::slowVideoEncodeForTests(int ms)
{
    g_slowEncodeMs = ms;
}

void BroadcastEngine::holdRecordingFinishForTests(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_holdFinish = hold;
    }
    g_holdReleased.notify_all();
}

bool BroadcastEngine::beginPicture()
{
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (!m_videoEncoder)
            return false;
        ++m_videoEncodes;
    }
    return true;
}

void BroadcastEngine::endPicture()
{
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        ++m_videoEncoded;
    }
    m_handedOver.notify_all();
}

void BroadcastEngine::encodeVideo(const AVFrame* picture, int64_t captureMs, bool counted)
{
    std::shared_ptr<VideoEncoder> encoder;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        encoder = m_videoEncoder;
        if (!encoder) {
            if (counted)
                ++m_videoEncoded;  // the outputs it was begun for ended meanwhile
        } else if (!counted) {
            ++m_videoEncodes;  // an output began during its compose
        }
    }
    if (!encoder) {
        m_handedOver.notify_all();
        return;
    }
    Packets packets;
    encoder->encode(picture, captureMs - m_originMs, packets.sink());
    if (const int slow = g_slowEncodeMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        ++m_videoEncoded;
        if (m_videoEncoder == encoder) {  // else the outputs it served ended meanwhile
            for (const PacketPtr& pkt : packets.list)
                deliver(pkt.get(), true, VideoEncoder::kTimeBase, captureMs);
        }
    }
    m_handedOver.notify_all();
}

void BroadcastEngine::encodeAudio(const int16_t* samples, int frames, int64_t startSamples, SoundTo to)
{
    constexpr int64_t kMs = kSampleRate / 1000;
    const bool live = to != SoundTo::Recordings;
    const bool recorded = to == SoundTo::RecordedPublish;
    std::shared_ptr<AudioEncoder> encoder;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        // A block mixed for a publish that ended meanwhile is not the next
        // one's (which may be of the other kind, reading another position).
        if (!live)
            encoder = m_audioEncoder;
        else if (m_link && m_linkRecorded == recorded)
            encoder = m_liveAudioEncoder;
    }
    if (live && !encoder)
        return;
    // Sound is stamped by when it was captured, as pictures are: on the
    // monotonic clock from the engine's start, sample by sample.
    Packets packets;
    AVRational tb{1, kSampleRate};
    if (encoder) {
        tb = encoder->context()->time_base;
        encoder->encodeAt(samples, frames, 1, kSampleRate, startSamples - m_originMs * kMs, packets.sink());
    }
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (live) {
            // A recorded publish being stopped is sent the frames whose
            // sound begins before its stop.
            const int64_t stop = m_publishStop ? (m_publishStop->soundEndMs - m_originMs) * kMs : INT64_MAX;
            if (m_link && m_liveAudioEncoder == encoder && m_linkRecorded == recorded)
                for (const PacketPtr& pkt : packets.list)
                    if (av_rescale_q(pkt->pts, tb, AVRational{1, kSampleRate}) < stop)
                        m_link->push(pkt.get(), false, tb,
                                     m_originMs + av_rescale_q(pkt->pts, tb, AVRational{1, 1000}));
            return;
        }
        m_mixedMs = (startSamples + frames) / kMs;
        if (encoder && m_audioEncoder == encoder) {
            // Each packet by the time of its own sound: the encoder hands a
            // frame out a frame or two after its samples came in.
            for (const PacketPtr& pkt : packets.list)
                deliverToRecordings(pkt.get(), false, tb, m_originMs + av_rescale_q(pkt->pts, tb, AVRational{1, 1000}));
        }
    }
    m_handedOver.notify_all();  // a stop waits for the sound up to its time too
}

bool BroadcastEngine::endingSoundWithLock() const
{
    return !m_recorder && m_audioEncoder && !m_stopped.empty() && !m_stopped.back()->soundDone &&
           m_mixedMs >= m_stopped.back()->soundEndMs;
}

int BroadcastEngine::stoppedSoundToFill()
{
    std::lock_guard<std::mutex> lock(m_outputLock);
    return endingSoundWithLock() ? m_audioEncoder->samplesToWholeFrame() : 0;
}

void BroadcastEngine::endStoppedSound()
{
    std::shared_ptr<AudioEncoder> last;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        // The encoder ends once its last frame is whole (the mix fills it
        // with what follows the stop), or has waited for that long enough.
        if (endingSoundWithLock() &&
            (m_audioEncoder->samplesToWholeFrame() == 0 || m_mixedMs >= m_stopped.back()->soundEndMs + kEncoderTailMs))
            last = std::move(m_audioEncoder);
        bool done = false;
        if (!last) {
            for (const auto& stopped : m_stopped)
                if (!stopped->soundDone && m_mixedMs >= stopped->soundEndMs + kEncoderTailMs)
                    done = stopped->soundDone = true;
            if (done)
                m_handedOver.notify_all();
            return;
        }
    }
    // The mix thread alone encodes sound: the encoder is flushed outside the lock.
    Packets packets;
    last->flush(packets.sink());
    const AVRational tb = last->context()->time_base;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        // What the flush hands out is taken as the encoder's other frames
        // were (deliverToRecordings): the frames whose sound begins before
        // the stop. Those after it were not taken when they came out before
        // the flush (a recording must not jump over them), and the last one
        // is filled up with silence.
        for (const auto& stopped : m_stopped) {
            if (stopped->soundDone)
                continue;
            const int64_t stop = (stopped->soundEndMs - m_originMs) * (kSampleRate / 1000);
            for (const PacketPtr& pkt : packets.list) {
                if (av_rescale_q(pkt->pts, tb, AVRational{1, kSampleRate}) < stop)
                    stopped->recorder->write(pkt.get(), false, tb);
            }
            stopped->soundDone = true;
        }
    }
    m_handedOver.notify_all();
}

void BroadcastEngine::endStoppedPublishSound(bool ending)
{
    std::shared_ptr<PublishStop> stop;
    std::shared_ptr<AudioEncoder> last;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        stop = m_publishStop;
        if (!stop || stop->soundDone)
            return;
        // The mix goes on after the stop: the encoder ends once the frame
        // the stop falls in is whole, or has waited for that long enough.
        if (!ending && (m_mixedMs < stop->soundEndMs ||
                        (m_liveAudioEncoder && m_liveAudioEncoder->samplesToWholeFrame() != 0 &&
                         m_mixedMs < stop->soundEndMs + kEncoderTailMs)))
            return;
        last = std::move(m_liveAudioEncoder);
    }
    // The mix thread alone encodes sound: the encoder is flushed outside the lock.
    Packets packets;
    AVRational tb{1, kSampleRate};
    if (last) {
        last->flush(packets.sink());
        tb = last->context()->time_base;
    }
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (m_publishStop == stop && m_link) {
            const int64_t end = (stop->soundEndMs - m_originMs) * (kSampleRate / 1000);
            for (const PacketPtr& pkt : packets.list)
                if (av_rescale_q(pkt->pts, tb, AVRational{1, kSampleRate}) < end)
                    m_link->push(pkt.get(), false, tb, m_originMs + av_rescale_q(pkt->pts, tb, AVRational{1, 1000}));
        }
        stop->soundDone = true;
        stop->sound = std::move(last);  // its settings are read by the link until it ends
    }
    m_handedOver.notify_all();
}

void BroadcastEngine::deliver(AVPacket* packet, bool video, AVRational timeBase, int64_t captureMs)
{
    // A recorded publish being stopped takes no picture after its stop.
    if (m_link && !(video && m_publishStop && captureMs > m_publishStop->stopMs))
        m_link->push(packet, video, timeBase, captureMs);
    deliverToRecordings(packet, video, timeBase, captureMs);
}

void BroadcastEngine::deliverToRecordings(AVPacket* packet, bool video, AVRational timeBase, int64_t captureMs)
{
    if (m_recorder) {
        m_recorder->write(packet, video, timeBase);
        // A recording whose disk failed (or took nothing for long) ends
        // here and says why; its finisher waits for nothing more.
        if (m_recorder->writeError())
            stopRecordingWithOutputLock();
    }
    // A recording being stopped takes what was captured before its stop
    // (the sound its sources delivered before it), and its first picture
    // whenever that comes.
    for (const auto& stopped : m_stopped) {
        if (captureMs > (video ? stopped->stopMs : stopped->soundEndMs) && !(video && !stopped->recorder->hasPicture()))
            continue;
        // The picture under way at the stop (a busy encoder may have begun it
        // seconds before) is stamped at the stop: the recording's pictures
        // last up to its stop, and the file ends with one.
        const int64_t earlyMs = video && stopped->recorder->hasPicture() ? stopped->stopMs - captureMs : 0;
        if (earlyMs <= 0) {
            stopped->recorder->write(packet, video, timeBase);
            continue;
        }
        PacketPtr atStop(av_packet_clone(packet));
        if (!atStop)
            continue;
        const int64_t shift = av_rescale_q(earlyMs, AVRational{1, 1000}, timeBase);
        atStop->pts += shift;
        atStop->dts += shift;
        stopped->recorder->write(atStop.get(), video, timeBase);
    }
}

bool BroadcastEngine::StartStreaming(const char* url, const char* key)
{
    std::string address = url ? url : "";
    const std::string streamKey = key ? key : "";
    if (!streamKey.empty()) {
        if (!address.empty() && address.back() != '/')
            address += '/';
        address += streamKey;
    }
    bool recorded = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (!m_started) {
            log("publishing needs a started engine");
            return false;
        }
        recorded = m_nextPublishRecorded;
    }
    if (!isRtmpAddress(address)) {
        log("publish address refused: " + address);
        post([](IBroadcastEngineObserver* o) {
            o->OnStopPublish(Broadcast::kStopBadUrl, stopText(Broadcast::kStopBadUrl));
        });
        return false;
    }
    const auto starting = outputStarting();
    // A recorded publish still sent its sound up to its stop ends at once
    // (without what it had still to be sent): the new one is on the server
    // now, as after a stop before this one.
    std::shared_ptr<PublishStop> stopping;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        stopping = m_publishStop;
    }
    if (stopping) {
        log("a new publish ends the last one at once, before its sound up to its stop was sent");
        endPublishing(stopping->code, stopping->text, [this, stopping] { return m_publishStop == stopping; });
    }
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (m_link)
            return false;
        std::string error;
        if (!ensureEncodersWithOutputLock(true, &error)) {
            releaseEncodersIfIdleWithOutputLock();
            log(error);
            post([](IBroadcastEngineObserver* o) { o->OnStopPublish(Broadcast::kStopError, stopText(Broadcast::kStopError)); });
            return false;
        }
        m_link = std::make_unique<PublishLink>();
        m_linkRecorded = recorded;
        PublishLink* link = m_link.get();
        LinkEvents events;
        events.connected = [this] {
            m_events.post([this] {
                const bool again = m_publishConnected;
                m_publishConnected = true;
                if (!m_observer)
                    return;
                if (again)
                    m_observer->OnReconnectStreamSuccess();
                else
                    m_observer->OnStartPublishSuccess();
            });
        };
        events.reconnecting = [this](int attempt) {
            if (attempt == 1)
                post([](IBroadcastEngineObserver* o) { o->OnReconnectStream(); });
        };
        events.failed = [this, link](OutputError code, bool final) {
            // Ends at once, a recorded publish being stopped too (unless
            // already stopped by a call).
            if (final)
                m_events.post([this, link, code] {
                    endPublishing(int(code), stopText(int(code)), [this, link] { return m_link.get() == link; });
                });
        };
        LinkPolicy policy;
        policy.retryFirstConnect = false;
        policy.maxReconnects = 3;
        policy.ioTimeoutMs = 4000;
        // The event thread's own: the last publish's stop may still be
        // reported there.
        m_events.post([this] { m_publishConnected = false; });
        m_link->start(address, m_videoEncoder->context(), m_liveAudioEncoder->context(), std::move(events), policy,
                      [this](const std::string& l) { log(l); });
        m_videoEncoder->requestKeyFrame();
    }
    log(std::string(recorded ? "publishing a recorded stream to " : "publishing to ") + address);
    return true;
}

void BroadcastEngine::endPublishing(int code, const std::string& text, const std::function<bool()>& only)
{
    std::unique_ptr<PublishLink> link;
    std::shared_ptr<AudioEncoder> sound;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (only && !only())
            return;
        link = std::move(m_link);
        if (m_publishStop) {
            sound = std::move(m_publishStop->sound);
            m_publishStop.reset();
            drainToStopsWithOutputLock();
        }
    }
    if (!link)
        return;
    m_handedOver.notify_all();  // a stop's finishing waits for it no more
    // The link's end (its sender woken and joined, its output closed) is
    // the finisher's, not the caller's (a stop asked from the GUI thread).
    // Its sender reads the encoders' settings until it ends: the encoders it
    // leaves idle are freed after it, by the finisher's next job (a stopped
    // publish's ended sound encoder with the job that ends it).
    m_finisher.post([ending = std::shared_ptr<PublishLink>(std::move(link)), sound] { ending->stop(); });
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        releaseEncodersIfIdleWithOutputLock();
    }
    outputsChanged();
    log("publishing stopped, code " + std::to_string(code));
    auto report = [this, code, text] {
        m_publishConnected = false;
        if (m_observer)
            m_observer->OnStopPublish(code, text.c_str());
    };
    if (m_events.onQueueThread())
        report();
    else
        m_events.post(report);
}

void BroadcastEngine::StopStreaming(int code)
{
    std::shared_ptr<PublishStop> stop;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (m_publishStop)
            return;  // it is sent its sound up to the first stop, then ends
        if (m_link && m_linkRecorded && m_liveAudioEncoder) {
            // The server keeps what it is sent as the class's recording:
            // as a stopped recording, it is sent the sound its sources
            // delivered before the stop, then its link ends.
            stop = std::make_shared<PublishStop>();
            stop->code = code;
            stop->text = stopText(code);
            stop->stopMs = monotonicMs();
            stop->soundEndMs = deliveredSoundEndMs(stop->stopMs);
            m_publishStop = stop;
            drainToStopsWithOutputLock();
            m_finisher.post([this, stop] { finishPublishing(stop); });
        }
    }
    if (stop) {
        log("publishing stops: the sound up to the stop is sent first");
        outputsChanged();
    } else {
        endPublishing(code, stopText(code));
    }
}

void BroadcastEngine::finishPublishing(const std::shared_ptr<PublishStop>& stop)
{
    {
        std::unique_lock<std::mutex> lock(m_outputLock);
        // As a stopped recording: the sound up to the stop comes out of the
        // mix as soon as its sources delivered it; a source that delivers
        // nothing more is not waited for past kStopWaitMs, what the sources
        // delivered is taken then.
        auto over = [&] { return !m_picturesCome || stop->soundDone || m_publishStop != stop; };
        m_handedOver.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), over);
        if (!over()) {
            log("publishing: a source delivered nothing up to the stop; the sound delivered is sent");
            m_drainTakesDelivered = true;
            m_handedOver.wait_for(lock, std::chrono::milliseconds(kTakeDeliveredMs), over);
            m_drainTakesDelivered = false;
        }
    }
    endPublishing(stop->code, stop->text, [this, stop] { return m_publishStop == stop; });
}

void BroadcastEngine::drainToStopsWithOutputLock()
{
    int64_t to = 0;
    for (const auto& stopped : m_stopped)
        to = std::max(to, stopped->soundEndMs);
    if (m_publishStop)
        to = std::max(to, m_publishStop->soundEndMs);
    m_drainToMs = to;
}

void BroadcastEngine::SetPublishRecorded(bool recorded)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nextPublishRecorded = recorded;
}

bool BroadcastEngine::publishRecorded()
{
    std::lock_guard<std::mutex> lock(m_outputLock);
    return m_linkRecorded;
}

void BroadcastEngine::SetRecordPath(const char* path)
{
    const std::string folder = path ? path : "";
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_recordFolder = folder;
    }
    // The files an ended process left unfinished there play again (a file
    // being finished is closed first: the finisher takes one job at a time).
    if (!folder.empty())
        m_finisher.post([this, folder] {
            for (const std::string& file : FileRecorder::mendUnfinished(folder))
                log("recording left unfinished, cut back to its last whole part: " + file);
        });
}

std::string BroadcastEngine::GetRecordPath()
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_recordFile.empty() ? m_recordFolder : m_recordFile;
}

bool BroadcastEngine::SetRecordFormat(const char* format)
{
    if (!format || !FileRecorder::muxerOf(format))
        return false;
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_recordFormat = format;
    return true;
}

std::string BroadcastEngine::freeRecordPath(const std::string& folder, const std::string& format)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm;
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &tm);
    const std::string base = folder + (folder.back() == '/' ? "" : "/") + stamp;
    std::string path = base + "." + format;
    struct stat st;
    // A recording of the same second may still be finished: never the same file.
    for (int n = 2; stat(path.c_str(), &st) == 0; ++n)
        path = base + "-" + std::to_string(n) + "." + format;
    return path;
}

bool BroadcastEngine::StartRecording()
{
    std::string folder, format;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (!m_started) {
            log("recording needs a started engine");
            return false;
        }
        folder = m_recordFolder;
        format = m_recordFormat;
    }
    auto fail = [this](int code, const std::string& text) {
        log("recording: " + text);
        post([code, text](IBroadcastEngineObserver* o) { o->OnStopRecord(code, text.c_str()); });
        return false;
    };
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(Broadcast::kStopBadUrl, "the recording folder does not exist: " + folder);
    const auto starting = outputStarting();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (m_recorder)
            return false;
        std::string error;
        if (!ensureEncodersWithOutputLock(false, &error)) {
            releaseEncodersIfIdleWithOutputLock();
            return fail(Broadcast::kStopError, error);
        }
        path = freeRecordPath(folder, format);
        auto recorder = std::make_unique<FileRecorder>();
        const int err = recorder->open(path, format, m_videoEncoder->context(), m_audioEncoder->context());
        if (err < 0) {
            releaseEncodersIfIdleWithOutputLock();
            return fail(Broadcast::kStopError, "cannot write " + path + ": " + avErrorText(err));
        }
        m_recorder = std::move(recorder);
        m_videoEncoder->requestKeyFrame();
        {
            std::lock_guard<std::mutex> settingsLock(m_stateLock);
            m_recordFile = path;
        }
    }
    log("recording to " + path);
    post([](IBroadcastEngineObserver* o) { o->OnStartRecordSuccess(); });
    return true;
}

void BroadcastEngine::StopRecording()
{
    std::shared_ptr<StoppedRecording> stopped;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        stopped = stopRecordingWithOutputLock();
    }
    if (stopped) {
        log("recording stops: " + stopped->path);
        outputsChanged();
    }
}

std::shared_ptr<BroadcastEngine::StoppedRecording> BroadcastEngine::stopRecordingWithOutputLock()
{
    if (!m_recorder)
        return nullptr;
    auto stopped = std::make_shared<StoppedRecording>();
    stopped->recorder = std::move(m_recorder);
    stopped->stopMs = monotonicMs();
    stopped->soundEndMs = deliveredSoundEndMs(stopped->stopMs);
    stopped->underWay = m_videoEncodes;
    {
        std::lock_guard<std::mutex> settingsLock(m_stateLock);
        stopped->path = m_recordFile;
    }
    m_stopped.push_back(stopped);
    // The mix hands over the sound up to the stop as soon as its sources
    // delivered it, not a whole mixing latency later.
    drainToStopsWithOutputLock();
    m_finisher.post([this, stopped] { finishRecording(stopped); });
    return stopped;
}

int64_t BroadcastEngine::deliveredSoundEndMs(int64_t stopMs)
{
    // A burst that follows a stall is laid after it by its count, so a
    // source's sound may lie ahead of the clock by about the stall's length;
    // what lies more than a second ahead is not taken for sound delivered
    // before the stop.
    constexpr int64_t kMostAheadMs = 1000;
    constexpr int64_t kMs = kSampleRate / 1000;
    int64_t endMs = stopMs;
    std::lock_guard<std::mutex> lock(m_audioLock);
    for (const auto& [key, input] : m_inputs) {
        const int64_t end = input.queue->end();
        if (end != TimedAudioQueue::kUnknown)
            endMs = std::max(endMs, std::min((end + kMs - 1) / kMs, stopMs + kMostAheadMs));
    }
    return endMs;
}

void BroadcastEngine::finishRecording(const std::shared_ptr<StoppedRecording>& stopped)
{
    FileRecorder* recorder = stopped->recorder.get();
    {
        std::unique_lock<std::mutex> lock(m_outputLock);
        // A recording ends with the picture under way at its stop, and holds
        // a picture however short it is: on a busy machine one picture's
        // compose and encode can take longer than the whole recording.
        // The sound captured up to the stop comes out of the mix its latency later.
        m_handedOver.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] {
            return !m_picturesCome || recorder->writeError() ||
                   (m_videoEncoded >= stopped->underWay && recorder->hasPicture() && stopped->soundDone);
        });
        if (m_picturesCome && !recorder->writeError() && !stopped->soundDone) {
            // A source the mix waits for (a student whose sound once came
            // seconds late) delivered nothing more: the file is not closed
            // where the mix stood, losing the class's last moments; what the
            // sources delivered up to the stop is taken, none waited for.
            log("recording: a source delivered nothing up to the stop; the sound delivered is taken");
            m_drainTakesDelivered = true;
            m_handedOver.wait_for(lock, std::chrono::milliseconds(kTakeDeliveredMs), [&] {
                return !m_picturesCome || recorder->writeError() || stopped->soundDone;
            });
            m_drainTakesDelivered = false;
        }
        if (!recorder->hasPicture())
            log("recording: no picture was encoded before its stop");
        m_stopped.erase(std::find(m_stopped.begin(), m_stopped.end(), stopped));
        drainToStopsWithOutputLock();
        releaseEncodersIfIdleWithOutputLock();
    }
    outputsChanged();
    {
        std::unique_lock<std::mutex> hold(g_holdLock);
        g_holdReleased.wait(hold, [] { return !g_holdFinish; });
    }
    const int err = recorder->close();
    const FileRecorder::Ending& ending = recorder->ending();
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (m_recordFile == stopped->path)
            m_recordFile.clear();  // else a new recording writes its own file meanwhile
    }
    // An MP4 that could not be made a regular one is kept as it was
    // written: it plays, and the stop is a normal one that says so.
    const int code = err < 0 ? Broadcast::kStopError : Broadcast::kStopOk;
    std::string text;
    if (err < 0)
        text = "recording " + stopped->path + " failed: " + (ending.why.empty() ? avErrorText(err) : ending.why);
    else if (ending.keptAsWritten)
        text = "recording " + stopped->path + " is kept as it was written, in fragments: it could not be made a "
               "regular MP4 (" + ending.why + ")";
    log(text.empty() ? "recording stopped: " + stopped->path : text);
    post([code, text](IBroadcastEngineObserver* o) { o->OnStopRecord(code, text.c_str()); });
}

void BroadcastEngine::picturesEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_picturesCome = false;
    }
    m_handedOver.notify_all();
}

}  // namespace broadcast
