#include "PipeVoice.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // F_SETPIPE_SZ
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <random>
#include <unistd.h>

namespace testsupport {

PipeVoice::PipeVoice(const std::string& fifo, int toneHz, int amplitude, const VoicePace& pace,
                     const std::optional<PulseProbe>& probe)
    : m_fd(open(fifo.c_str(), O_WRONLY | O_NONBLOCK)), m_deviceRate(pace.rate * (1.0 + pace.ppm * 1e-6))
{
    if (m_fd < 0 || pace.blocksMs.empty())
        return;
    if (pace.pipeBytes > 0)
        fcntl(m_fd, F_SETPIPE_SZ, pace.pipeBytes);
    m_thread = std::thread([=] { run(toneHz, amplitude, pace, probe); });
}

PipeVoice::~PipeVoice()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        close(m_fd);
}

int64_t PipeVoice::capturingMs() const
{
    const int64_t first = m_firstSampleUs;
    if (first == 0)
        return 0;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return (now - first) / 1000;
}

int64_t PipeVoice::capturedUs(int64_t sample) const
{
    const int64_t first = m_firstSampleUs;
    if (first == 0)
        return 0;
    int64_t heldUs = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto after = std::upper_bound(m_heldUs.begin(), m_heldUs.end(), sample,
                                      [](int64_t n, const std::pair<int64_t, int64_t>& h) { return n < h.first; });
        if (after != m_heldUs.begin())
            heldUs = std::prev(after)->second;
    }
    return first + int64_t(double(sample) * 1e6 / m_deviceRate) + heldUs;
}

bool PipeVoice::writeAll(const int16_t* samples, size_t count, bool dropWhenFull)
{
    // A lossy pipe that has not been read for this long counts as not read.
    constexpr auto kUnread = std::chrono::milliseconds(200);
    const char* bytes = reinterpret_cast<const char*>(samples);
    size_t left = count * 2;
    while (left > 0 && !m_stop) {
        const ssize_t n = write(m_fd, bytes, left);
        if (n > 0) {
            bytes += n;
            left -= size_t(n);
            m_fullSince.reset();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (errno == EPIPE)
                m_readerGone = true;
            return false;
        }
        int waitMs = 50;
        if (n < 0 && errno == EAGAIN && dropWhenFull) {
            const auto now = std::chrono::steady_clock::now();
            if (!m_fullSince)
                m_fullSince = now;
            if (now - *m_fullSince >= kUnread)
                return true;  // nobody reads it: the rest of the block is lost
            waitMs = 5;
        }
        // The pipe is full: the server takes it at its pace.
        pollfd p{m_fd, POLLOUT, 0};
        poll(&p, 1, waitMs);
    }
    return left == 0;
}

void PipeVoice::run(int toneHz, int amplitude, VoicePace pace, std::optional<PulseProbe> probe)
{
    // A reader that closes its end (a capture that stops before its voice
    // does) makes the next write fail with EPIPE and ends this writer; it
    // must not raise SIGPIPE, which would end the whole test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    using Clock = std::chrono::steady_clock;
    std::mt19937 random(pace.seed);
    const int shortest = std::max(pace.blocksMs.front(), 1);
    std::uniform_real_distribution<double> logLength(std::log(double(shortest)),
                                                     std::log(double(std::max(pace.randomUpToMs, shortest))));
    const double deviceRate = m_deviceRate;  // the device's samples per second of the system's
    Clock::time_point begin = Clock::now();
    m_firstSampleUs = std::chrono::duration_cast<std::chrono::microseconds>(begin.time_since_epoch()).count();
    auto at = [&](int64_t samples) {  // when the device's clock has made this many
        return begin + std::chrono::microseconds(int64_t(double(samples) * 1e6 / deviceRate));
    };
    const int kRate = pace.rate;  // the device's samples per second of its own clock
    const int64_t every = int64_t(pace.hiccupEveryMs) * kRate / 1000;
    const int64_t hiccup = int64_t(pace.hiccupMs) * kRate / 1000;
    int64_t written = 0;
    std::vector<int16_t> block;
    for (size_t b = 0; !m_stop; ++b) {
        const int blockMs = pace.randomUpToMs > 0 ? int(std::lround(std::exp(logLength(random))))
                                                  : pace.blocksMs[b % pace.blocksMs.size()];
        int64_t due = written + int64_t(blockMs) * kRate / 1000;
        if (every > 0) {
            // Within a hiccup the device holds its sound back: all of it comes at its end.
            const int64_t inPeriod = due % every;
            if (due >= every && inPeriod < hiccup) {
                due += hiccup - inPeriod;
                ++m_hiccups;
            }
        }
        while (!m_stop && Clock::now() < at(due))
            std::this_thread::sleep_for(std::min<Clock::duration>(at(due) - Clock::now(), std::chrono::milliseconds(50)));
        if (pace.clockFollowsWrites && !m_stop) {
            // Held up past the block's end: the device's clock waited too.
            const Clock::duration held = Clock::now() - at(due);
            if (held > Clock::duration::zero()) {
                begin += held;
                std::lock_guard<std::mutex> guard(m_lock);
                const int64_t before = m_heldUs.empty() ? 0 : m_heldUs.back().second;
                m_heldUs.emplace_back(written, before + std::chrono::duration_cast<std::chrono::microseconds>(held).count());
            }
        }
        const size_t channels = size_t(std::max(pace.channels, 1));
        block.resize(size_t(due - written) * channels);
        for (size_t i = 0; i < block.size() / channels; ++i) {
            const double t = double(written + int64_t(i)) / kRate;
            double v = std::sin(2 * M_PI * toneHz * t);
            if (probe && probe->on(t))
                v += std::sin(2 * M_PI * probe->hz * t);
            std::fill_n(block.begin() + long(i * channels), channels, int16_t(std::lround(amplitude * v)));
        }
        if (!writeAll(block.data(), block.size(), pace.lossy))
            return;
        written = due;
    }
}

}  // namespace testsupport
