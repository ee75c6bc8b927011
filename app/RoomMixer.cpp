// Room: the remote participants' audio mixed into one stream for the
// broadcast engine. The first speaker is the master: its frames set the pace;
// the others wait in their slots until the master's next frame mixes them in.
// A slot whose speaker has been quiet for the time-out is freed, whether or
// not a frame of theirs waits. A new master's own frames that waited in its
// slot go out at once, with its frame, so a change of master loses no sound
// and adds no lasting delay (the broadcast engine lays each block by when it
// came, its length before).
#include "app/Room.h"

#include "app/Logger.h"
#include "app/BroadcastAudioLink.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMixRate = 48000;
constexpr int kMixSlots = 6;
constexpr int kTimeoutFrames = 5;  // a speaker this many frame durations quiet is dropped

}  // namespace

qint64 Room::NowMs() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

void Room::ResetMixer()
{
    std::lock_guard<std::mutex> lk(m_mixLock);
    m_mixSlots.clear();
    m_mixMaster.clear();
    m_mixTimeoutMs = 0;
    m_mixLastMs = 0;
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
                         int frames, int timestamp, int flags)
{
    if (sampleRate != kMixRate || channels != 1 || bitsPerSample != 16 || frames <= 0 || !data)
        return;
    const char* func = "Room::OnAudioDataBC";
    std::lock_guard<std::mutex> lk(m_mixLock);
    const qint64 now = NowMs();
    if (m_mixTimeoutMs != 0 && now - m_mixLastMs >= m_mixTimeoutMs) {
        Logger::instance()->Log(LOG_WARN, func, "mix userid %s, timeout %lld ms, frame %d",
                                m_mixMaster.toUtf8().constData(), now - m_mixLastMs, frames);
        m_mixMaster.clear();
    }
    const size_t samples = static_cast<size_t>(frames);
    if (m_mixMaster.isEmpty())
        m_mixMaster = userId;
    if (m_mixSlots.size() != kMixSlots) {
        m_mixSlots.clear();
        for (int i = 0; i < kMixSlots; ++i)
            m_mixSlots[i];
    }

    MixSlot* slot = nullptr;
    for (auto& entry : m_mixSlots) {
        if (entry.second.userId == userId) {
            slot = &entry.second;
            break;
        }
    }
    if (!slot) {
        for (auto& entry : m_mixSlots) {
            if (entry.second.userId.isEmpty()) {
                slot = &entry.second;
                slot->userId = userId;
                slot->pending.clear();
                break;
            }
        }
    }
    if (!slot) {
        // A speaker quiet for the time-out gives their slot up.
        for (auto& entry : m_mixSlots) {
            MixSlot& s = entry.second;
            if (m_mixTimeoutMs != 0 && now - s.timeMs > m_mixTimeoutMs) {
                Logger::instance()->Log(LOG_INFO, func, "mix userid %s, init timeout %lldms, frame %d",
                                        s.userId.toUtf8().constData(), now - s.timeMs, int(s.pending.size()));
                slot = &s;
                slot->userId = userId;
                slot->pending.clear();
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
    const qint16* in = static_cast<const qint16*>(data);
    slot->pending.insert(slot->pending.end(), in, in + samples);
    // A speaker ahead of the master keeps at most the time-out's worth and
    // two frames: the oldest goes, so it does not fall ever further behind,
    // and what came since the master's last frame is all kept when it is
    // replaced after the time-out.
    const size_t most = std::max(samples, size_t(kMixRate) * size_t(std::max<qint64>(m_mixTimeoutMs, 1)) / 1000 +
                                              2 * samples);
    if (slot->pending.size() > most)
        slot->pending.erase(slot->pending.begin(), slot->pending.end() - long(most));
    slot->timeMs = now;

    if (userId != m_mixMaster)
        return;
    m_mixLastMs = now;
    // The master's own frames that waited (it was not the master yet) go out
    // with this one: the block is as long as all it holds.
    const size_t length = slot->pending.size();
    if (m_mixBuffer.size() < length)
        m_mixBuffer.resize(length, 0);
    m_mixTaken.resize(kMixSlots);
    std::vector<const qint16*> taken;
    size_t index = 0;
    for (auto& entry : m_mixSlots) {
        MixSlot& s = entry.second;
        if (!s.pending.empty()) {
            // Each takes the block's length; a speaker with less counts as
            // silence after its end.
            std::vector<qint16>& part = m_mixTaken[index++];
            part.assign(length, 0);
            const size_t n = std::min(length, s.pending.size());
            std::copy(s.pending.begin(), s.pending.begin() + long(n), part.begin());
            s.pending.erase(s.pending.begin(), s.pending.begin() + long(n));
            taken.push_back(part.data());
        }
        // A speaker quiet for the time-out leaves their slot (what they
        // left still counts in this mix).
        if (!s.userId.isEmpty() && now - s.timeMs > m_mixTimeoutMs) {
            Logger::instance()->Log(LOG_INFO, func, "mix userid %s, init timeout %lldms, frame %d",
                                    s.userId.toUtf8().constData(), now - s.timeMs, int(s.pending.size()));
            s.userId.clear();
            s.pending.clear();
        }
    }
    const void* output = taken.empty() ? data : taken.front();
    if (taken.size() >= 2) {
        MixAudioFrames(taken, m_mixBuffer.data(), int(length) * 2);
        output = m_mixBuffer.data();
    }
    BroadcastAudioLink::instance().MixAudioData(userId, output, 16, kMixRate, 1, taken.empty() ? frames : int(length),
                                                timestamp, flags);
}
