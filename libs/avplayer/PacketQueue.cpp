#include "libs/avplayer/PacketQueue.h"

#include "libs/avplayer/AvLog.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include <chrono>
#include <cmath>

namespace avplayer {

double PacketQueue::seconds(const AVPacket* packet)
{
    const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (ts == AV_NOPTS_VALUE || packet->time_base.den <= 0)
        return -1.0;
    return double(ts) * av_q2d(packet->time_base);
}

void PacketQueue::push(PacketPtr packet)
{
    if (!packet)
        return;
    const PacketQueue* companion = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        companion = m_companion;
    }
    // Where the input's other media are now (the companion takes its own
    // lock: never both at once).
    const double elsewhere = companion ? companion->newestTime() : -1.0;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const double raw = seconds(packet.get());
        StreamTimes& t = m_streams[packet->stream_index];
        double steady = -1.0;
        if (raw >= 0) {
            if (t.last >= 0) {
                const double step = raw - t.last;
                const bool restart = t.restart;
                t.restart = false;
                const bool far = step > kJump || step < -kJump;
                if (far && !restart && elsewhere >= 0 && std::fabs(raw + t.shift - elsewhere) < kJump) {
                    // The other media went on meanwhile and this stream
                    // lands where they are: a gap in it alone, its time
                    // kept.
                    log(AvLogInfo, "avplayer::PacketQueue::push", "stream %d resumes after a gap of %.3f s",
                        packet->stream_index, step);
                } else if (restart || far) {
                    // A jump: the stream goes on one usual step after its
                    // last packet.
                    t.shift += t.last - raw + t.step;
                    log(AvLogInfo, "avplayer::PacketQueue::push", "stream %d time jumps by %.3f s",
                        packet->stream_index, step);
                } else if (step > 0) {
                    t.step = step;
                }
            }
            t.last = raw;
            steady = raw + t.shift;
            t.newest = steady;
            m_newest = steady;
        }
        m_packets.push_back(Entry{std::move(packet), steady});
        n = m_packets.size();
    }
    if (n > 500 && n % 100 == 0)
        log(AvLogInfo, "avplayer::PacketQueue::push", "packet queue holds %d packets", int(n));
    m_cond.notify_one();
}

void PacketQueue::pushMarker(Marker marker)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto& stream : m_streams)
            stream.second.restart = true;
        m_packets.push_back(Entry{nullptr, -1.0, marker});
    }
    m_cond.notify_one();
}

double PacketQueue::span() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Entry& entry : m_packets) {
        if (!entry.packet)
            continue;
        if (entry.steady < 0)
            return 0.0;
        const auto t = m_streams.find(entry.packet->stream_index);
        return t != m_streams.end() && t->second.newest >= entry.steady ? t->second.newest - entry.steady : 0.0;
    }
    return 0.0;
}

double PacketQueue::skip(double keep)
{
    std::lock_guard<std::mutex> hold(m_lock);
    double first = -1.0;
    double last = -1.0;
    while (!m_packets.empty()) {
        const Entry& entry = m_packets.front();
        if (!entry.packet || entry.steady < 0)
            break;
        const auto t = m_streams.find(entry.packet->stream_index);
        if (t == m_streams.end() || t->second.newest - entry.steady <= keep)
            break;
        if (first < 0)
            first = entry.steady;
        last = entry.steady;
        m_packets.pop_front();
    }
    if (first < 0)
        return 0.0;
    // Up to the packet now at the front (the last one dropped lasted until it).
    const Entry* next = m_packets.empty() ? nullptr : &m_packets.front();
    return (next && next->packet && next->steady >= last ? next->steady : last) - first;
}

PacketPtr PacketQueue::pop(int waitMs, double* backlog, Marker* marker)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_packets.empty() && waitMs > 0)
        m_cond.wait_for(hold, std::chrono::milliseconds(waitMs), [this] { return !m_packets.empty() || m_woken; });
    m_woken = false;
    if (backlog)
        *backlog = 0.0;
    if (marker)
        *marker = Marker::None;
    if (m_packets.empty())
        return nullptr;
    if (!m_packets.front().packet && !marker)
        return nullptr;  // a marker waits for a consumer that takes markers
    Entry entry = std::move(m_packets.front());
    m_packets.pop_front();
    if (!entry.packet) {
        *marker = entry.marker;
        return nullptr;
    }
    if (backlog && entry.steady >= 0) {
        const StreamTimes& t = m_streams[entry.packet->stream_index];
        if (t.newest >= 0)
            *backlog = t.newest - entry.steady;
    }
    return std::move(entry.packet);
}

void PacketQueue::setCompanion(const PacketQueue* companion)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_companion = companion;
}

double PacketQueue::newestTime() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_newest;
}

void PacketQueue::clear()
{
    std::deque<Entry> gone;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        gone.swap(m_packets);
        m_streams.clear();
        m_newest = -1.0;
    }
}

void PacketQueue::wake()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_woken = true;
    }
    m_cond.notify_all();
}

size_t PacketQueue::size() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_packets.size();
}

}  // namespace avplayer
