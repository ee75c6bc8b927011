#include "libs/mediacore/TimedAudioQueue.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace mediacore {

TimedAudioQueue::TimedAudioQueue(int rate, int keepMs, int stallMs, int channels)
    : m_rate(std::max(rate, 1)), m_channels(std::clamp(channels, 1, 8)), m_keep(int64_t(m_rate) * std::max(keepMs, 100) / 1000),
      m_stall(int64_t(m_rate) * std::max(stallMs, 1) / 1000)
{
}

TimedAudioQueue::~TimedAudioQueue() = default;

bool TimedAudioQueue::convertWithLock(const int16_t* samples, int frames, int channels, int rate)
{
    if (!m_swr || rate != m_inRate || channels != m_inChannels) {
        AVChannelLayout in, out;
        av_channel_layout_default(&in, channels);
        av_channel_layout_default(&out, m_channels);
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, m_rate, &in, AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
            !swr) {
            swr_free(&swr);
            return false;
        }
        // Always through the resampler, also at the same rate: the drift is
        // followed by its compensation.
        av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
        // A channel mix never clips: the channels are averaged.
        av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
        if (swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        m_swr.reset(swr);
        m_inRate = rate;
        m_inChannels = channels;
    }
    const int most = swr_get_out_samples(m_swr.get(), frames);
    if (most < 0)
        return false;
    m_converted.resize((size_t(most) + 1) * size_t(m_channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_converted.data())};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int got = swr_convert(m_swr.get(), out, most, in, frames);
    if (got < 0)
        return false;
    m_converted.resize(size_t(got) * size_t(m_channels));
    return true;
}

void TimedAudioQueue::followWithLock(int64_t arrival, int64_t deviation, int64_t blockLength)
{
    // The window holds a few of the longest blocks, and 3 s at least: its
    // lowest deviation is a block that came without delay.
    m_longestBlock = std::max(m_longestBlock, blockLength);
    const int64_t window = std::max<int64_t>(int64_t(m_rate) * 3, 4 * m_longestBlock);
    m_deviations.emplace_back(arrival, deviation);
    while (m_deviations.size() > 1 && arrival - m_deviations.front().first > window)
        m_deviations.pop_front();
    const int64_t lowest = edgeWithLock();
    // A source whose samples lie early on the line (its stamps later than
    // their places: it runs slow) is stretched, one that runs fast squeezed,
    // so that the error is followed out over about kFollowSeconds.
    m_correction = std::clamp(double(lowest) / (kFollowSeconds * m_rate), -kMaxCorrection, kMaxCorrection);
    const int distance = int(std::max<int64_t>(blockLength, m_rate));
    const int delta = int(std::lround(m_correction * distance));
    swr_set_compensation(m_swr.get(), delta, delta ? distance : 0);
    m_stats.ratio = 1.0 + m_correction;
}

bool TimedAudioQueue::push(const int16_t* samples, int frames, int channels, int rate, int64_t arrival,
                           int64_t captured)
{
    if (!samples || frames <= 0 || channels <= 0 || channels > 8 || rate <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    const int64_t length = int64_t(frames) * m_rate / rate;
    if (captured == kUnknown)
        captured = arrival - length;
    int64_t following = endWithLock();
    int64_t at = captured;
    bool newRun = following == kUnknown || rate != m_inRate || channels != m_inChannels;
    if (!newRun && captured - following > m_stall) {
        // The source stalled: it resumes where its stamps say.
        ++m_stats.gaps;
        m_stats.gapSamples += captured - following;
        newRun = true;
    }
    // Before anything of it is taken, the sound lies where its latest stamps
    // say (a first burst is stamped roughly until it has all been read);
    // once taken from, only a large error moves it (a small one is followed).
    const int64_t backAfter = m_taken == kUnknown ? 0 : std::min(m_stall, int64_t(m_rate) * kBackMs / 1000);
    if (!newRun && following - captured > backAfter && m_start != kUnknown) {
        // Laid far later than the stamps say (a first burst whose stamps
        // only its last pieces told right): what is laid and not yet taken
        // moves back to its time.
        following -= moveBackWithLock(following - captured);
    }
    if (!newRun)
        at = following;
    if (!newRun && m_lastArrival != kUnknown)
        m_longestQuiet = std::max(m_longestQuiet, arrival - m_lastArrival);
    if (newRun) {
        m_runArrival = arrival;
        m_longestQuiet = 0;
        m_deviations.clear();
        m_longestBlock = 0;
        if (m_swr) {
            // What the resampler still holds ends the run before (it would
            // otherwise begin the new one), and it starts afresh.
            std::vector<float> tail(64 * size_t(m_channels));
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(tail.data())};
            const int got = swr_convert(m_swr.get(), out, 64, nullptr, 0);
            if (got > 0 && following != kUnknown && (m_taken == kUnknown || following >= m_taken))
                layWithLock(following, tail.data(), size_t(got));
            m_swr.reset();
        }
    }
    if (!convertWithLock(samples, frames, channels, rate))
        return false;
    followWithLock(arrival, captured - at, length);
    ++m_stats.blocks;
    m_lastArrival = arrival;
    m_lateness.emplace_back(arrival, arrival - at);
    while (!m_lateness.empty() && arrival - m_lateness.front().first > int64_t(m_rate) * kHoldMs / 1000)
        m_lateness.pop_front();
    const int64_t count = int64_t(m_converted.size()) / m_channels;
    if (m_taken != kUnknown && at < m_taken) {
        // The mix has passed this place already: what came too late is let
        // go and the source stays on its time (the mix's latency grows to
        // what it needed, so it does not come too late again).
        const int64_t late = std::min(m_taken - at, count);
        m_stats.lateSamples += late;
        if (late == count) {
            m_buffer.clear();
            m_head = 0;
            m_start = at + count;
            return true;
        }
        layWithLock(at + late, m_converted.data() + late * m_channels, size_t(count - late));
        return true;
    }
    layWithLock(at, m_converted.data(), size_t(count));
    return true;
}

int64_t TimedAudioQueue::edgeWithLock() const
{
    // A tenth of the window's blocks lie at or below it: one piece whose
    // stamp came out early (the server's latency overstated) does not move
    // the source's clock.
    m_edgeScratch.clear();
    for (const auto& d : m_deviations)
        m_edgeScratch.push_back(d.second);
    const size_t nth = m_edgeScratch.size() / kEdgeShare;
    std::nth_element(m_edgeScratch.begin(), m_edgeScratch.begin() + long(nth), m_edgeScratch.end());
    return m_edgeScratch[nth];
}

int64_t TimedAudioQueue::moveBackWithLock(int64_t back)
{
    const int64_t room = m_taken == kUnknown ? back : std::max<int64_t>(0, m_start - m_taken);
    back = std::min(back, room);
    if (back <= 0 || m_start == kUnknown)
        return 0;
    m_start -= back;
    return back;
}

void TimedAudioQueue::settleOnStamps()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_deviations.empty())
        return;
    const int64_t lowest = edgeWithLock();
    if (lowest >= 0)
        return;
    const int64_t back = moveBackWithLock(-lowest);
    // The stamps seen so far lie that much later against the sound's places.
    for (auto& d : m_deviations)
        d.second += back;
    // Nothing left to follow out: the ratio starts from 1 again.
    m_correction = 0;
    if (m_swr)
        swr_set_compensation(m_swr.get(), 0, 0);
    m_stats.ratio = 1.0;
}

int64_t TimedAudioQueue::runSpan() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_runArrival == kUnknown ? kUnknown : m_lastArrival - m_runArrival;
}

int64_t TimedAudioQueue::longestQuiet() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_longestQuiet;
}

void TimedAudioQueue::layWithLock(int64_t at, const float* samples, size_t count)
{
    const size_t ch = size_t(m_channels);
    const size_t held = (m_buffer.size() - m_head) / ch;
    int64_t following = m_start == kUnknown ? kUnknown : m_start + int64_t(held);
    if (following == kUnknown || at - following > m_keep || (held == 0 && at != following)) {
        m_buffer.clear();
        m_head = 0;
        m_start = at;
        following = at;
    }
    if (at > following)
        m_buffer.insert(m_buffer.end(), size_t(at - following) * ch, 0.f);
    m_buffer.insert(m_buffer.end(), samples, samples + count * ch);
    // Nobody takes the sound (the mix is held up): the oldest goes.
    const int64_t newest = endWithLock();
    if (newest - m_start > m_keep)
        trimWithLock(newest - m_keep, true);
}

void TimedAudioQueue::trimWithLock(int64_t before, bool unheard)
{
    if (m_start == kUnknown || before <= m_start)
        return;
    const size_t held = (m_buffer.size() - m_head) / size_t(m_channels);
    const size_t n = size_t(std::min<int64_t>(before - m_start, int64_t(held)));
    m_head += n * size_t(m_channels);
    m_start += int64_t(n);
    if (unheard)
        m_stats.droppedSamples += int64_t(n);
    if (m_head > 65536 && m_head * 2 > m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(m_head));
        m_head = 0;
    }
}

int TimedAudioQueue::take(int64_t from, int count, float gain, float* out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    int heard = 0;
    if (m_start != kUnknown && count > 0) {
        const int64_t following = endWithLock();
        // What lies before from was never taken: the mix's position moved past it.
        if (from > m_start)
            m_stats.droppedSamples += std::min(from, following) - m_start;
        heard = addWithLock(from, count, gain, out);
        trimWithLock(std::min(from + count, following), false);
    }
    if (count > 0 && (m_taken == kUnknown || from + count > m_taken))
        m_taken = from + count;
    return heard;
}

int TimedAudioQueue::peek(int64_t from, int count, float gain, float* out) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_start != kUnknown && count > 0 ? addWithLock(from, count, gain, out) : 0;
}

int TimedAudioQueue::addWithLock(int64_t from, int count, float gain, float* out) const
{
    const int64_t first = std::max<int64_t>(from, m_start);
    const int64_t last = std::min<int64_t>(from + count, endWithLock());
    const size_t ch = size_t(m_channels);
    for (int64_t pos = first; pos < last; ++pos)
        for (size_t c = 0; c < ch; ++c)
            out[size_t(pos - from) * ch + c] += gain * m_buffer[m_head + size_t(pos - m_start) * ch + c];
    return int(std::max<int64_t>(0, last - first));
}

int64_t TimedAudioQueue::endWithLock() const
{
    return m_start == kUnknown ? kUnknown : m_start + int64_t((m_buffer.size() - m_head) / size_t(m_channels));
}

int64_t TimedAudioQueue::end() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return endWithLock();
}

int64_t TimedAudioQueue::longestBlock() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_longestBlock;
}

int64_t TimedAudioQueue::firstHeld() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_start == kUnknown || m_head == m_buffer.size() ? kUnknown : m_start;
}

int64_t TimedAudioQueue::lastArrival() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastArrival;
}

void TimedAudioQueue::expectLateness(int64_t samples)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_expectedLateness = std::max<int64_t>(0, samples);
}

int64_t TimedAudioQueue::neededLatency() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::max(m_expectedLateness, neededLatencyWithLock(kUnknown));
}

int64_t TimedAudioQueue::neededLatencySince(int64_t since) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return neededLatencyWithLock(since);
}

int64_t TimedAudioQueue::neededLatencyWithLock(int64_t since) const
{
    int64_t most = 0;
    for (const auto& l : m_lateness)
        if (l.first >= since)
            most = std::max(most, l.second);
    return most;
}

TimedAudioStats TimedAudioQueue::stats() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stats;
}

TimedAudioStream::TimedAudioStream(int rate, int channels, int stallMs)
    : m_queue(rate, 2500 + kSettleMostMs, stallMs, channels), m_rate(std::max(rate, 1)),
      m_channels(std::clamp(channels, 1, 8))
{
}

void TimedAudioStream::push(const int16_t* samples, int frames, int channels, int rate, int64_t arrival,
                            int64_t captured, const Sink& sink)
{
    if (!m_queue.push(samples, frames, channels, rate, arrival, captured))
        return;
    if (m_next == TimedAudioQueue::kUnknown) {
        const int64_t longest = std::max(m_queue.longestBlock(), m_queue.longestQuiet());
        const int64_t settle = std::clamp<int64_t>(2 * longest, int64_t(m_rate) * kSettleMs / 1000,
                                                   int64_t(m_rate) * kSettleMostMs / 1000);
        if (m_queue.runSpan() < settle)
            return;
        m_queue.settleOnStamps();
        m_next = m_queue.firstHeld();
    }
    const int64_t end = m_queue.end();
    if (m_next == TimedAudioQueue::kUnknown || end <= m_next)
        return;
    const int n = int(end - m_next);
    m_mixed.assign(size_t(n) * size_t(m_channels), 0.f);
    m_queue.take(m_next, n, 1.f, m_mixed.data());
    m_out.resize(m_mixed.size());
    for (size_t i = 0; i < m_mixed.size(); ++i)
        m_out[i] = int16_t(std::lround(std::clamp(m_mixed[i], -1.f, 1.f) * 32767.f));
    sink(m_out.data(), n, m_next);
    m_next = end;
}

}  // namespace mediacore
