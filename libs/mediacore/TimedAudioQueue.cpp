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

int64_t TimedAudioQueue::followWindowWithLock() const
{
    return std::max<int64_t>(int64_t(m_rate) * 3, 4 * m_longestBlock);
}

void TimedAudioQueue::noteStampWithLock(int64_t arrival, int64_t captured, int64_t blockLength)
{
    m_longestBlock = std::max(m_longestBlock, blockLength);
    const double n = m_count;
    m_points.push_back({n, double(captured - m_runStamp) - n, arrival});
    while (m_points.size() > 1 && n - m_points.front().n > double(kFitSeconds) * m_rate)
        m_points.pop_front();
    // Fitted again as stamps come, a few times a second at most once the
    // window holds many: between, the line stands.
    if (m_fittedAt == kUnknown || m_points.size() < 256 || arrival - m_fittedAt >= m_rate / 8) {
        fitWithLock();
        m_fittedAt = arrival;
    }
}

void TimedAudioQueue::fitWithLock()
{
    // The slope: of the lower hull of the stamps, where it passes the
    // window's middle (the line below every stamp that lies highest there):
    // a stamp is never earlier than its block's capture, and late ones, a
    // burst's stamped as they were read among them, lie above the hull and
    // do not tilt it. Stamps far below the line fitted before (a piece
    // stamped early, the server's latency overstated) are left out. Taken
    // once the window is long enough to tell a rate.
    double slope = 0;
    const size_t count = m_points.size();
    if (count >= 8 && m_points.back().n - m_points.front().n >= double(kSlopeSeconds) * m_rate) {
        const double early = double(m_rate) * kEarlyMs / 1000;
        m_hull.clear();
        double middle = 0;
        for (const ClockPoint& p : m_points) {
            middle += p.n;
            if (p.r - (m_lineAt + m_slope * p.n) < -early)
                continue;
            auto turnsLeft = [&p](const ClockPoint& a, const ClockPoint& b) {
                return (b.n - a.n) * (p.r - a.r) - (b.r - a.r) * (p.n - a.n) > 0;
            };
            while (m_hull.size() >= 2 && !turnsLeft(m_hull[m_hull.size() - 2], m_hull.back()))
                m_hull.pop_back();
            m_hull.push_back(p);
        }
        middle /= double(count);
        for (size_t i = 0; i + 1 < m_hull.size(); ++i) {
            if (m_hull[i + 1].n >= middle && m_hull[i + 1].n > m_hull[i].n) {
                slope = (m_hull[i + 1].r - m_hull[i].r) / (m_hull[i + 1].n - m_hull[i].n);
                break;
            }
        }
        slope = std::clamp(slope, -kMaxCorrection, kMaxCorrection);
    }
    // The line goes along the earliest stamps: in the first second a tenth
    // of them lie at or below it (a stamp or two told early do not move it);
    // from then on a tenth of the earliest stamps of each second of the
    // source's samples: a busy machine hands whole runs of blocks over late,
    // stamped so, and a share of all the stamps would follow how many came
    // late (the line went 10 to 50 ms late while the machine was busier and
    // back after, and a capture begun beside a busy machine lay 15 ms late
    // for its first ten seconds); most seconds still hold a block read in
    // time.
    m_scratch.clear();
    const bool bySeconds = m_points.back().n - m_points.front().n >= double(m_rate);
    int64_t second = std::numeric_limits<int64_t>::min();
    for (const ClockPoint& p : m_points) {
        const double r = p.r - slope * p.n;
        const int64_t of = int64_t(std::floor(p.n / m_rate));
        if (!bySeconds || of != second || m_scratch.empty()) {
            m_scratch.push_back(r);
            second = of;
        } else if (r < m_scratch.back()) {
            m_scratch.back() = r;
        }
    }
    const size_t nth = m_scratch.size() / 10;
    std::nth_element(m_scratch.begin(), m_scratch.begin() + long(nth), m_scratch.end());
    m_lineAt = m_scratch[nth];
    if (bySeconds && nth == 0 && m_scratch.size() >= 3 && !m_placedRun) {
        // The earliest second alone: one far below all the others was told
        // early (a device's server overstated its latency), not by the clock.
        const double next = *std::min_element(m_scratch.begin() + 1, m_scratch.end());
        if (m_lineAt < next - double(m_rate) * kEarlyMs / 1000)
            m_lineAt = next;
    }
    m_slope = slope;
}

int64_t TimedAudioQueue::heldWithLock() const
{
    return m_swr ? swr_get_delay(m_swr.get(), m_rate) : 0;
}

double TimedAudioQueue::lineAtWithLock(double n) const
{
    return double(m_runStamp) + n + m_lineAt + m_slope * n;
}

void TimedAudioQueue::followWithLock(int64_t following)
{
    // The samples go at the source's rate, and what lies later than the
    // line says is squeezed out over about kCatchUpSeconds, what lies
    // earlier stretched out over kFollowSeconds: a stamp is never earlier
    // than its capture, so a line that went earlier was shown where the
    // clock is (the first seconds' stamps, on a busy machine, were all
    // late), while one that went later may only follow the machine's noise.
    const double error = double(following + heldWithLock()) - lineAtWithLock(m_count);
    const double over = error > 0 ? kCatchUpSeconds : kFollowSeconds;
    const double correction = std::clamp(m_slope - error / (over * m_rate), -kMaxCorrection, kMaxCorrection);
    if (m_swr) {
        const int distance = int(std::max<int64_t>(m_longestBlock, m_rate));
        const int delta = int(std::lround(correction * distance));
        swr_set_compensation(m_swr.get(), delta, delta ? distance : 0);
    }
    m_stats.ratio = 1.0 + correction;
}

int64_t TimedAudioQueue::lostWithLock()
{
    if (m_points.empty())
        return 0;
    const int64_t window = followWindowWithLock();
    const int64_t last = m_points.back().arrival;
    int64_t oldest = last;
    m_scratch.clear();
    for (auto p = m_points.rbegin(); p != m_points.rend() && last - p->arrival <= window; ++p) {
        m_scratch.push_back(p->r - (m_lineAt + m_slope * p->n));
        oldest = p->arrival;
    }
    // Stamps that came in one burst (a device's hiccup, its sound all
    // brought at once) say nothing of the kind: they span no window. Of
    // those that do, the third earliest tells (a stamp or two on the old
    // line, a piece stamped early, do not hide the loss; what the source
    // delivered on time before a burst does).
    if (last - oldest < window / 2)
        return 0;
    const size_t nth = std::min<size_t>(m_scratch.size() / 10, 2);
    std::nth_element(m_scratch.begin(), m_scratch.begin() + long(nth), m_scratch.end());
    return m_scratch[nth] > 0 ? int64_t(m_scratch[nth]) : 0;
}

void TimedAudioQueue::newRunWithLock(int64_t arrival, int64_t following, int64_t at)
{
    m_runArrival = arrival;
    m_longestQuiet = 0;
    m_points.clear();
    m_runStamp = at;
    m_count = 0;
    m_lineAt = m_slope = 0;
    m_fittedAt = kUnknown;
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

bool TimedAudioQueue::push(const int16_t* samples, int frames, int channels, int rate, int64_t arrival,
                           int64_t captured, int64_t placed)
{
    if (!samples || frames <= 0 || channels <= 0 || channels > 8 || rate <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    const double exact = double(frames) * m_rate / rate;
    const int64_t length = int64_t(std::lround(exact));
    const bool onItsClock = placed != kUnknown;
    if (captured == kUnknown || onItsClock)
        captured = arrival - length;
    int64_t following = endWithLock();
    int64_t at = captured;
    int64_t skipped = 0;  // a gap in a placed source's time: silence before the block
    bool newRun = following == kUnknown || rate != m_inRate || channels != m_inChannels;
    if (!newRun && onItsClock) {
        // Its place says where it lies, however late it came: the stamps
        // of a late delivery lie above the line and move nothing.
        const double gap = double(placed - m_runPlace) - m_count;
        const double slack = double(m_rate) * kPlaceSlackMs / 1000;
        if (gap < -slack || gap > double(m_keep)) {
            newRun = true;  // the source began again
        } else if (gap > slack) {
            skipped = int64_t(std::lround(gap));
            m_count += gap;
        }
    } else if (!newRun && captured - following > m_stall) {
        // The source stalled: it resumes where its stamps say.
        ++m_stats.gaps;
        m_stats.gapSamples += captured - following;
        newRun = true;
    }
    if (!newRun) {
        noteStampWithLock(arrival, captured, length);
        // (A placed source's place tells what it lost, not its stamps.)
        const int64_t lost = onItsClock ? 0 : lostWithLock();
        if (lost > int64_t(m_rate) * kJumpMs / 1000) {
            // Even the earliest stamps of a whole follow window lie later
            // than the source's clock had them, by more than following them
            // out takes: the source lost that sound (its capture was moved
            // to another device and back, or it resumed after a quiet that
            // its stamps only told a little at a time). It goes on at its
            // clock, silence before.
            ++m_stats.gaps;
            m_stats.gapSamples += lost;
            newRun = true;
            at = following + lost;
        }
    }
    if (!newRun) {
        // Laid later than the source's clock says (a first burst whose
        // stamps only its last pieces told right, a placed stream's first
        // block that came late): before anything of it is taken, what is
        // laid moves back to its time; once taken from, only a large error
        // moves it (a small one is followed out). A placed stream's sound
        // counts as not taken while the mix's position has not reached it
        // (the mix reads it from the start, before it lies there).
        const double late = double(following + heldWithLock()) - lineAtWithLock(m_count);
        const bool untaken = m_taken == kUnknown || (onItsClock && m_start != kUnknown && m_taken < m_start);
        const double backAfter = untaken ? 0.0 : double(m_rate) * kJumpMs / 1000;
        if (late > backAfter && m_start != kUnknown)
            following -= moveBackWithLock(int64_t(late));
        at = following + skipped;
        if (m_lastArrival != kUnknown)
            m_longestQuiet = std::max(m_longestQuiet, arrival - m_lastArrival);
    } else {
        newRunWithLock(arrival, following, at);
        m_runPlace = onItsClock ? placed : 0;
        m_placedRun = onItsClock;
        noteStampWithLock(arrival, captured, length);
    }
    m_count += exact;
    if (!convertWithLock(samples, frames, channels, rate))
        return false;
    followWithLock(at + int64_t(m_converted.size()) / m_channels);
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
    const int64_t end = endWithLock();
    if (m_points.empty() || end == kUnknown)
        return;
    const double late = double(end + heldWithLock()) - lineAtWithLock(m_count);
    if (late <= 0)
        return;
    moveBackWithLock(int64_t(late));
    followWithLock(endWithLock());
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

TimedAudioStream::TimedAudioStream(int rate, int channels, int stallMs, bool followsAnother)
    : m_queue(rate, 2500 + kSettleMostMs, stallMs, channels), m_rate(std::max(rate, 1)),
      m_channels(std::clamp(channels, 1, 8)), m_follows(followsAnother)
{
}

void TimedAudioStream::continueFrom(const TimedAudioStream& before)
{
    m_follows = false;
    m_next = before.m_next;
    if (m_next == TimedAudioQueue::kUnknown && m_settled)
        m_next = m_queue.firstHeld();
}

void TimedAudioStream::push(const int16_t* samples, int frames, int channels, int rate, int64_t arrival,
                            int64_t captured, const Sink& sink)
{
    if (!m_queue.push(samples, frames, channels, rate, arrival, captured))
        return;
    if (!m_settled) {
        const int64_t longest = std::max(m_queue.longestBlock(), m_queue.longestQuiet());
        const int64_t settle = std::clamp<int64_t>(2 * longest, int64_t(m_rate) * kSettleMs / 1000,
                                                   int64_t(m_rate) * kSettleMostMs / 1000);
        if (m_queue.runSpan() < settle)
            return;
        m_queue.settleOnStamps();
        m_settled = true;
        if (m_next == TimedAudioQueue::kUnknown && !m_follows)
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
