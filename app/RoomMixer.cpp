// Room: which remote participants' audio the broadcast engine mixes. Each
// speaker's blocks go on to the engine as they come, as a source of their
// own (under their user id): the engine's timed queue of each source lays
// its sound by its time, and its one mix takes each by its time. The room
// only says who is heard: up to six speakers, each in a slot of their own;
// a seventh is heard once a speaker has been quiet for the time-out (five
// of the master's frames). The first speaker is the master: their frames
// set the time-out; a master quiet for that long gives way to the next
// speaker. Nothing a speaker in a slot delivered is held back or let go
// here.
//
// A student's stream gives each block its place (its own time stamps): the
// block is handed on with that time, on a fixed offset per user that only
// brings it into the monotonic clock's range, flagged as on the user's own
// clock. The room keeps no estimate of that clock: the engine's queue of the
// user fits the one line from the stream's time to the machine's clock
// against when the blocks came (under every delivery: late ones and bursts
// do not tilt it), as it does a device's stamps, and follows its drift. So
// a burst after a pause in delivery lies where its samples were, not where
// it came, and a delivery late from the start is placed once on-time
// blocks show where the stream lies. Other sound (the client library's, the
// microphone's) carries no place: the engine lays it by when it came.
//
// A live stream may stall and catch up (a student's network held up): its
// blocks say they may come as late as the recording waits for any sound, so
// the recording waits for what it still has to deliver. When a user's sound
// ends here (their stream closes, their slot is given away, the room is
// left), the engine is told, and waits for them no more.
#include "app/Room.h"

#include "app/Logger.h"
#include "app/BroadcastAudioLink.h"
#include "common/Clock.h"

#include <QDateTime>

namespace {

constexpr int kMixRate = 48000;
constexpr int kMixSlots = 6;
constexpr int kTimeoutFrames = 5;  // a speaker this many of the master's frame durations quiet gives their slot up

// Floor division (times before the clock's origin round down as well).
qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

qint64 Room::NowMs() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

qint64 Room::MixClockMs() const { return m_clock ? m_clock() : ::Clock::system().nowMs(); }

void Room::ResetMixer()
{
    std::vector<QString> ended;
    {
        std::lock_guard<std::mutex> lk(m_mixLock);
        for (const auto& entry : m_mixSlots)
            if (!entry.second.userId.isEmpty())
                ended.push_back(entry.second.userId);
        m_mixSlots.clear();
        m_mixMaster.clear();
        m_mixTimeoutMs = 0;
        m_mixLastMs = 0;
        m_streamOffsets.clear();
    }
    for (const QString& userId : ended)
        BroadcastAudioLink::instance().EndMixAudio(userId);
}

void Room::EndUserSound(const QString& userId)
{
    {
        std::lock_guard<std::mutex> lk(m_mixLock);
        for (auto& entry : m_mixSlots)
            if (entry.second.userId == userId)
                entry.second = MixSlot();
        if (m_mixMaster == userId)
            m_mixMaster.clear();
    }
    Logger::instance()->Log(LOG_INFO, "Room::EndUserSound", "mix userid %s, sound ended",
                            userId.toUtf8().constData());
    BroadcastAudioLink::instance().EndMixAudio(userId);
}

void Room::MixAudioFrames(const std::vector<const qint16*>& buffers, qint16* out, int byteLength)
{
    const int samples = byteLength / 2;
    double gain = 1.0;
    for (int i = 0; i < samples; ++i) {
        qint64 sum = 0;
        for (const qint16* b : buffers)
            sum += b[i];
        qint64 v = static_cast<qint64>(sum * gain);
        if (v > 32767) {
            gain = 32767.0 / v;
            v = 32767;
        } else if (v < -32768) {
            gain = -32768.0 / v;
            v = -32768;
        }
        if (gain < 1.0)
            gain += (1.0 - gain) / 32;
        out[i] = static_cast<qint16>(v);
    }
}

void Room::OnAudioDataBC(QString userId, const void* data, int bitsPerSample, int sampleRate, int channels,
                         int frames, int, int)
{
    OnAudioDataAt(userId, data, bitsPerSample, sampleRate, channels, frames, kNoStreamTime);
}

qint64 Room::StreamStampWithLock(const QString& userId, qint64 streamUs, qint64 frames, int sampleRate,
                                 qint64 nowMs)
{
    // The first block's end where it came: the stamps start near the
    // clock, and keep the stream's own steps (a stream that begins again
    // steps back, and the engine starts it afresh).
    const auto offset =
        m_streamOffsets.try_emplace(userId, nowMs * 1000 - (streamUs + frames * 1000000 / sampleRate)).first;
    return floorDiv(streamUs + offset->second, 1000);
}

Room::MixSlot* Room::TakeMixSlotWithLock(const QString& userId, qint64 now, QString* gaveUp)
{
    const char* func = "Room::OnAudioDataAt";
    if (m_mixSlots.size() != kMixSlots) {
        m_mixSlots.clear();
        for (int i = 0; i < kMixSlots; ++i)
            m_mixSlots[i];
    }
    for (auto& entry : m_mixSlots)
        if (entry.second.userId == userId)
            return &entry.second;
    for (auto& entry : m_mixSlots) {
        if (entry.second.userId.isEmpty()) {
            entry.second = MixSlot{userId, now};
            return &entry.second;
        }
    }
    // A speaker quiet for the time-out gives their slot up.
    for (auto& entry : m_mixSlots) {
        MixSlot& s = entry.second;
        if (m_mixTimeoutMs != 0 && now - s.timeMs > m_mixTimeoutMs) {
            Logger::instance()->Log(LOG_INFO, func, "mix userid %s, init timeout %lldms, frame %d",
                                    s.userId.toUtf8().constData(), now - s.timeMs, 0);
            *gaveUp = s.userId;
            s = MixSlot{userId, now};
            return &s;
        }
    }
    return nullptr;
}

void Room::OnAudioDataAt(const QString& userId, const void* data, int bitsPerSample, int sampleRate, int channels,
                         int frames, qint64 streamUs)
{
    if (sampleRate != kMixRate || channels != 1 || bitsPerSample != 16 || frames <= 0 || !data)
        return;
    const char* func = "Room::OnAudioDataAt";
    int stamp = 0;
    int flags = 0;
    QString gaveUp;  // a speaker whose slot this one takes: their sound ends here
    {
        std::lock_guard<std::mutex> lk(m_mixLock);
        const qint64 now = MixClockMs();
        if (m_mixTimeoutMs != 0 && !m_mixMaster.isEmpty() && now - m_mixLastMs >= m_mixTimeoutMs) {
            Logger::instance()->Log(LOG_WARN, func, "mix userid %s, timeout %lld ms, frame %d",
                                    m_mixMaster.toUtf8().constData(), now - m_mixLastMs, frames);
            m_mixMaster.clear();
        }
        if (m_mixMaster.isEmpty())
            m_mixMaster = userId;
        MixSlot* slot = TakeMixSlotWithLock(userId, now, &gaveUp);
        if (!slot)
            return;  // six others speak already: this frame is not heard
        slot->timeMs = now;
        // The time-out is five of the master's frames: speakers whose frames
        // differ in length would otherwise change it (and log it) at every frame.
        const qint64 timeout = (qint64(frames) * 1000 / kMixRate) * kTimeoutFrames;
        if ((userId == m_mixMaster || m_mixTimeoutMs == 0) && timeout != m_mixTimeoutMs) {
            m_mixTimeoutMs = timeout;
            Logger::instance()->Log(LOG_INFO, func, "mix userid %s, init timeout %lld ms, frame %d",
                                    userId.toUtf8().constData(), timeout, frames);
        }
        if (userId == m_mixMaster)
            m_mixLastMs = now;
        if (streamUs != kNoStreamTime) {
            stamp = BroadcastAudioLink::stampOf(StreamStampWithLock(userId, streamUs, frames, sampleRate, now));
            flags = BroadcastAudioLink::onSourceClockFlags(BroadcastAudioLink::kMostLateMs);
        }
    }
    // Handed on outside the mix's lock: one speaker's thread does not hold
    // up another's while the engine takes a block.
    if (!gaveUp.isEmpty())
        BroadcastAudioLink::instance().EndMixAudio(gaveUp);
    BroadcastAudioLink::instance().MixAudioData(userId, data, 16, sampleRate, 1, frames, stamp, flags);
}
