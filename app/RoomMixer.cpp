// Room: the remote participants' audio mixed into one stream for the
// broadcast engine. Each speaker's sound is laid on the mix's time line,
// one block after another. A student's stream gives each block its place
// (its own time stamps, mapped onto the clock): a burst after a pause in
// delivery lies where its samples were, not where it came. Other sound (the
// client library's, the microphone's) carries no place: it follows on,
// and a speaker who comes in waits for the master's next frame. The first
// speaker is the master: its frames set the pace, each taking the mix up to
// where the master's sound ends. The mix waits for a stream's sound not come
// yet (a stream delivers all along, its silence too), up to a bound, so a
// busy machine delays a voice and does not lose it; a stream's sound that
// comes later still is let go, the stream stays on its time, and from then
// on the mix waits for it as late as it came (up to a bound). A slot whose
// speaker has been quiet for the time-out (for a stream, the wait) is
// freed once the mix has taken what of theirs waits (while the mix waits
// for a stream that fell behind, a quiet speaker's words wait with it). A
// new master's own sound that waited in its slot goes out at once, with
// its frame, so a change of master loses no sound and adds no lasting
// delay. While a stream is mixed, each block of the mix is handed on
// stamped with its place on the clock (monotonic), and how late it may
// come, so the broadcast engine lays it there and keeps room for it.
#include "app/Room.h"

#include "app/Logger.h"
#include "app/BroadcastAudioLink.h"
#include "common/Clock.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMixRate = 48000;
constexpr qint64 kPerMs = kMixRate / 1000;  // samples of the time line in a millisecond
constexpr int kMixSlots = 6;
constexpr int kTimeoutFrames = 5;  // a speaker this many frame durations quiet is dropped
// A stream's sound this far after where its last ended: the stream paused
// and goes on where its stamp says. Sound that carries no place is taken to
// lose no sample: it goes on where the last ended unless it paused this long.
constexpr qint64 kStallMs = 120;
constexpr qint64 kPlacelessPauseMs = 1000;
// A stream's sound this far before where its last ended lies too late: what
// of it waits moves back towards its place.
constexpr qint64 kBackMs = 5;
// The mix waits for a stream's sound this long; a stream whose sound came
// later still is waited for as late as it came, up to the longest wait
// (the engine keeps room for that and its own margin within its bound).
// The margin of a block's lateness the engine is told beyond the wait.
constexpr qint64 kMostWaitMs = 600;
constexpr qint64 kLongestWaitMs = 2000;
constexpr qint64 kWaitMarginMs = 20;
// A stream that came later than the mix waited is waited for this much longer still.
constexpr qint64 kLateMarginMs = 100;
// A stream's place on the clock is its least delayed delivery over this window.
constexpr qint64 kStreamWindowMs = 10000;
// The most a slot holds (a speaker whose sound comes faster than the master's).
constexpr qint64 kKeepMs = 2000;

// Milliseconds of the time line, rounded down.
qint64 placeMs(qint64 place) { return place >= 0 ? place / kPerMs : -((-place + kPerMs - 1) / kPerMs); }

}  // namespace

qint64 Room::NowMs() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

qint64 Room::MixClockMs() const { return m_clock ? m_clock() : ::Clock::system().nowMs(); }

void Room::MixSlot::Reset(const QString& user)
{
    userId = user;
    pending.clear();
    start = kNoPlace;
    streamNext = kNoPlace;
    stream = false;
    offsets.clear();
    waitMs = kMostWaitMs;
}

qint64 Room::MixWaitMs(const MixSlot& slot)
{
    // A stream delivers all along, its silence too: its sound not come yet
    // is late. Another speaker sends while they speak.
    return slot.stream ? std::max(kMostWaitMs, slot.waitMs) : 0;
}

void Room::ResetMixer()
{
    std::lock_guard<std::mutex> lk(m_mixLock);
    m_mixSlots.clear();
    m_mixMaster.clear();
    m_mixTimeoutMs = 0;
    m_mixLastMs = 0;
    m_mixPos = kNoPlace;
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

void Room::LayWithLock(MixSlot& slot, const qint16* in, qint64 frames, qint64 captured, bool stamped, qint64 nowMs)
{
    const char* func = "Room::OnAudioDataBC";
    const qint64 following = slot.end();
    const qint64 pause = (stamped ? kStallMs : kPlacelessPauseMs) * kPerMs;
    const bool continuing = following != kNoPlace && captured - following <= pause;
    qint64 at = captured;
    if (continuing) {
        // One block after another; a stream's block laid later than its
        // place (it came in after the mix had gone on) moves back, with what
        // of it waits, as far as the mix has not passed.
        const qint64 behind = following - captured;
        if (stamped && behind > kBackMs * kPerMs) {
            const qint64 room = m_mixPos == kNoPlace ? behind : std::max<qint64>(0, slot.start - m_mixPos);
            slot.start -= std::min(behind, room);
        }
        at = slot.end();
    } else if (m_mixPos != kNoPlace && captured - m_mixPos <= pause) {
        // Comes in (or a stream goes on after a pause) about where the mix
        // stands: waits for the master's next frame, however late its thread
        // handed it over (a stream's place on the clock moves with it).
        if (stamped)
            for (auto& offset : slot.offsets)
                offset.second += m_mixPos - at;
        at = m_mixPos;
    }
    if (m_mixPos != kNoPlace && at < m_mixPos) {
        // Sound for a place the mix has passed (nothing of the speaker's
        // waits then). A stream going on came later than the mix waits: it
        // stays on its time, what came too late is let go. Other sound is
        // heard as soon as it can be.
        if (stamped && continuing) {
            const qint64 gone = std::min(m_mixPos - at, frames);
            // Once it has come that late, it is waited for as long.
            const qint64 wait = std::min(kLongestWaitMs, nowMs - placeMs(at) + kLateMarginMs);
            if (nowMs - slot.logMs >= 1000 || wait > slot.waitMs) {
                slot.logMs = nowMs;
                Logger::instance()->Log(LOG_WARN, func,
                                        "mix userid %s, %lld ms came after the mix went on: let go; waits %lld ms now",
                                        slot.userId.toUtf8().constData(), gone / kPerMs, std::max(wait, slot.waitMs));
            }
            slot.waitMs = std::max(slot.waitMs, wait);
            in += gone;
            frames -= gone;
            at += gone;
        } else {
            at = m_mixPos;
        }
    }
    if (slot.pending.empty()) {
        slot.start = at;
    } else if (at > slot.end()) {
        // A pause: silence up to where the sound goes on.
        const qint64 gap = at - slot.end();
        if (gap > kKeepMs * kPerMs) {
            Logger::instance()->Log(LOG_WARN, func, "mix userid %s, resumes %lld ms on: %d samples waiting let go",
                                    slot.userId.toUtf8().constData(), gap / kPerMs, int(slot.pending.size()));
            slot.pending.clear();
            slot.start = at;
        } else {
            slot.pending.insert(slot.pending.end(), size_t(gap), qint16(0));
        }
    }
    slot.pending.insert(slot.pending.end(), in, in + frames);
    const qint64 most = kKeepMs * kPerMs;
    if (qint64(slot.pending.size()) > most) {
        // Nobody takes it (its sound comes faster than the master's): the oldest goes.
        const qint64 drop = qint64(slot.pending.size()) - most;
        slot.pending.erase(slot.pending.begin(), slot.pending.begin() + long(drop));
        slot.start += drop;
        if (nowMs - slot.logMs >= 1000) {
            slot.logMs = nowMs;
            Logger::instance()->Log(LOG_WARN, func, "mix userid %s, %lld ms ahead of the mix: the oldest let go",
                                    slot.userId.toUtf8().constData(), most / kPerMs);
        }
    }
}

void Room::MixUpToWithLock(const QString& master, qint64 until, int lateMs)
{
    // The mix goes on from its place, or from the first sound waiting when
    // nothing lies before it (a stretch nobody spoke is not handed on).
    qint64 first = kNoPlace;
    for (const auto& entry : m_mixSlots) {
        const MixSlot& s = entry.second;
        if (!s.pending.empty())
            first = first == kNoPlace ? s.start : std::min(first, s.start);
    }
    if (first == kNoPlace)
        return;
    if (m_mixPos == kNoPlace || first > m_mixPos)
        m_mixPos = first;
    if (until <= m_mixPos)
        return;
    const size_t length = size_t(until - m_mixPos);
    if (m_mixBuffer.size() < length)
        m_mixBuffer.resize(length, 0);
    m_mixTaken.resize(kMixSlots);
    std::vector<const qint16*> taken;
    size_t index = 0;
    for (auto& entry : m_mixSlots) {
        MixSlot& s = entry.second;
        if (s.pending.empty() || s.start >= until)
            continue;
        if (s.start < m_mixPos) {  // laid before the mix's place: it cannot be, but is not mixed out of place
            const qint64 before = std::min<qint64>(m_mixPos - s.start, qint64(s.pending.size()));
            s.pending.erase(s.pending.begin(), s.pending.begin() + long(before));
            s.start += before;
            if (s.pending.empty())
                continue;
        }
        // Each takes the block's length; silence where a speaker has nothing.
        std::vector<qint16>& part = m_mixTaken[index++];
        part.assign(length, 0);
        const size_t n = size_t(std::min<qint64>(until - s.start, qint64(s.pending.size())));
        std::copy(s.pending.begin(), s.pending.begin() + long(n), part.begin() + long(s.start - m_mixPos));
        s.pending.erase(s.pending.begin(), s.pending.begin() + long(n));
        s.start += qint64(n);
        taken.push_back(part.data());
    }
    const qint64 place = m_mixPos;
    m_mixPos = until;
    if (taken.empty())
        return;
    const void* output = taken.front();
    if (taken.size() >= 2) {
        MixAudioFrames(taken, m_mixBuffer.data(), int(length) * 2);
        output = m_mixBuffer.data();
    }
    BroadcastAudioLink::instance().MixAudioData(master, output, 16, kMixRate, 1, int(length),
                                                BroadcastAudioLink::stampOf(placeMs(place)),
                                                BroadcastAudioLink::stampedFlags(lateMs));
}

void Room::OnAudioDataAt(const QString& userId, const void* data, int bitsPerSample, int sampleRate, int channels,
                         int frames, qint64 streamUs)
{
    if (sampleRate != kMixRate || channels != 1 || bitsPerSample != 16 || frames <= 0 || !data)
        return;
    const char* func = "Room::OnAudioDataBC";
    std::lock_guard<std::mutex> lk(m_mixLock);
    const qint64 now = MixClockMs();
    const qint64 nowPos = now * kPerMs;
    if (m_mixSlots.size() != kMixSlots) {
        m_mixSlots.clear();
        for (int i = 0; i < kMixSlots; ++i)
            m_mixSlots[i];
    }
    auto slotOf = [this](const QString& user) -> MixSlot* {
        for (auto& entry : m_mixSlots)
            if (entry.second.userId == user)
                return &entry.second;
        return nullptr;
    };
    if (m_mixTimeoutMs != 0 && !m_mixMaster.isEmpty()) {
        // A stream that is the master is waited for as long as any stream.
        const MixSlot* master = slotOf(m_mixMaster);
        const qint64 limit = std::max(m_mixTimeoutMs, master ? MixWaitMs(*master) : 0);
        if (now - m_mixLastMs >= limit) {
            Logger::instance()->Log(LOG_WARN, func, "mix userid %s, timeout %lld ms, frame %d",
                                    m_mixMaster.toUtf8().constData(), now - m_mixLastMs, frames);
            m_mixMaster.clear();
        }
    }
    if (m_mixMaster.isEmpty())
        m_mixMaster = userId;

    MixSlot* slot = slotOf(userId);
    if (!slot) {
        for (auto& entry : m_mixSlots) {
            if (entry.second.userId.isEmpty()) {
                slot = &entry.second;
                slot->Reset(userId);
                break;
            }
        }
    }
    if (!slot) {
        // A speaker quiet for the time-out gives their slot up.
        for (auto& entry : m_mixSlots) {
            MixSlot& s = entry.second;
            if (m_mixTimeoutMs != 0 && MixSlotIdleWithLock(s, now)) {
                Logger::instance()->Log(LOG_INFO, func, "mix userid %s, init timeout %lldms, frame %d",
                                        s.userId.toUtf8().constData(), now - s.timeMs, int(s.pending.size()));
                slot = &s;
                slot->Reset(userId);
                break;
            }
        }
    }
    if (!slot)
        return;  // six others speak already: this frame is dropped

    // The time-out is five of the master's frames: speakers whose frames
    // differ in length would otherwise change it (and log it) at every frame.
    const qint64 timeout = (qint64(frames) * 1000 / kMixRate) * kTimeoutFrames;
    if ((userId == m_mixMaster || m_mixTimeoutMs == 0) && timeout != m_mixTimeoutMs) {
        m_mixTimeoutMs = timeout;
        Logger::instance()->Log(LOG_INFO, func, "mix userid %s, init timeout %lld ms, frame %d",
                                userId.toUtf8().constData(), timeout, frames);
    }

    // Where the block belongs: by its stream's own time when it has one
    // (mapped onto the clock by the stream's least delayed delivery over the
    // last while), else by when it came.
    qint64 captured = nowPos - frames;
    const bool stamped = streamUs != kNoStreamTime;
    if (stamped) {
        slot->stream = true;
        const qint64 streamPos = streamUs * 6 / 125;  // us at 48 kHz
        const bool goesOn = slot->streamNext != kNoPlace && std::abs(streamPos - slot->streamNext) <= kStallMs * kPerMs;
        if (slot->streamNext != kNoPlace && !goesOn)
            slot->offsets.clear();  // the stream's time jumped (it began again): mapped afresh
        slot->streamNext = streamPos + frames;
        const qint64 offset = nowPos - slot->streamNext;
        while (!slot->offsets.empty() && slot->offsets.back().second >= offset)
            slot->offsets.pop_back();
        slot->offsets.emplace_back(now, offset);
        while (now - slot->offsets.front().first > kStreamWindowMs)
            slot->offsets.pop_front();
        captured = streamPos + slot->offsets.front().second;
        // A stream whose own time goes on is no later for its least delayed
        // delivery having fallen out of the window (it has come later since,
        // all of it): its sound goes on where it ended, not after a silence.
        if (goesOn && slot->start != kNoPlace && captured > slot->end())
            captured = slot->end();
    }
    LayWithLock(*slot, static_cast<const qint16*>(data), frames, captured, stamped, now);
    slot->timeMs = now;

    if (userId != m_mixMaster)
        return;
    m_mixLastMs = now;
    // A speaker quiet for the time-out (or their wait) leaves their slot,
    // before the mix (what of theirs lies too far back is not mixed in as
    // a stretch of silence up to now) and after it (what it took is heard).
    FreeIdleSlotsWithLock(now);
    // The mix goes up to where the master's sound ends (a stream that is the
    // master and falls behind the clock is waited for as long as any
    // stream, then the mix goes on by the clock), but not past where a
    // stream that came late may still lay its sound.
    qint64 until = slot->end();
    if (slot->stream)
        until = std::max(until, nowPos - MixWaitMs(*slot) * kPerMs);
    for (const auto& entry : m_mixSlots) {
        const MixSlot& s = entry.second;
        if (&s == slot || s.userId.isEmpty() || s.start == kNoPlace)
            continue;
        const qint64 wait = MixWaitMs(s);
        if (wait > 0)
            until = std::min(until, std::max(s.end(), nowPos - wait * kPerMs));
    }
    // The mix may come as late as it waits for a stream, and a frame more
    // (or as late as a speaker's sound without a place was held up): the
    // engine keeps room for that before it ever comes so late.
    qint64 longest = kMostWaitMs;
    for (const auto& entry : m_mixSlots)
        if (!entry.second.userId.isEmpty())
            longest = std::max(longest, MixWaitMs(entry.second));
    MixUpToWithLock(userId, until, int(longest + kWaitMarginMs));
    FreeIdleSlotsWithLock(now);
}

bool Room::MixSlotIdleWithLock(const MixSlot& s, qint64 now) const
{
    if (s.userId.isEmpty() || now - s.timeMs <= std::max(m_mixTimeoutMs, MixWaitMs(s)))
        return false;
    // What of theirs waits is still heard: the mix may be waiting for
    // another stream meanwhile. Only sound further back than any is waited
    // for no longer has a place.
    return s.pending.empty() || s.end() < (now - kLongestWaitMs) * kPerMs;
}

void Room::FreeIdleSlotsWithLock(qint64 now)
{
    for (auto& entry : m_mixSlots) {
        MixSlot& s = entry.second;
        if (MixSlotIdleWithLock(s, now)) {
            Logger::instance()->Log(LOG_INFO, "Room::OnAudioDataBC", "mix userid %s, init timeout %lldms, frame %d",
                                    s.userId.toUtf8().constData(), now - s.timeMs, int(s.pending.size()));
            s.Reset(QString());
        }
    }
}
