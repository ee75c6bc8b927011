#include "tests/libs/rtmppush/PipeVoice.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // F_SETPIPE_SZ
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace mediatest {

namespace {
constexpr int kRate = 48000;  // the device's samples per second of its own clock
}

PipeVoice::PipeVoice(const std::string& fifo, int toneHz, const testsupport::PulseProbe& probe, VoicePace pace,
                     double amplitude)
    : m_fd(open(fifo.c_str(), O_WRONLY | O_NONBLOCK))
{
    if (m_fd < 0)
        return;
    if (pace.pipeBytes > 0)
        fcntl(m_fd, F_SETPIPE_SZ, pace.pipeBytes);
    m_thread = std::thread([=] { run(toneHz, probe, pace, amplitude); });
}

PipeVoice::~PipeVoice()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        close(m_fd);
}

bool PipeVoice::writeAll(const int16_t* samples, size_t count, bool dropWhenFull)
{
    const char* bytes = reinterpret_cast<const char*>(samples);
    size_t left = count * 2;
    while (left > 0 && !m_stop) {
        const ssize_t n = write(m_fd, bytes, left);
        if (n > 0) {
            bytes += n;
            left -= size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n < 0 && errno == EAGAIN && dropWhenFull)
            return true;
        // The pipe is full: the server takes it at its pace.
        pollfd p{m_fd, POLLOUT, 0};
        poll(&p, 1, 50);
    }
    return left == 0;
}

void PipeVoice::run(int toneHz, testsupport::PulseProbe probe, VoicePace pace, double amplitude)
{
    using Clock = std::chrono::steady_clock;
    std::mt19937 random(pace.seed);
    std::uniform_real_distribution<double> logLength(std::log(double(std::max(pace.minBlockMs, 1))),
                                                     std::log(double(std::max({pace.maxBlockMs, pace.minBlockMs, 1}))));
    // The device's samples per second of the system's clock.
    const double deviceRate = kRate * (1.0 + pace.ppm * 1e-6);
    const Clock::time_point begin = Clock::now();
    int64_t written = 0;
    double nextHiccup = pace.hiccupEveryMs > 0 ? pace.hiccupEveryMs / 1000.0 : -1;
    std::vector<int16_t> block;
    while (!m_stop) {
        const int blockMs = int(std::lround(std::exp(logLength(random))));
        const int64_t n = int64_t(kRate) * blockMs / 1000;
        // When the block's last sample has been captured, on the system's clock.
        double due = double(written + n) / deviceRate;
        if (nextHiccup >= 0 && due >= nextHiccup) {
            // Nothing for a while, then what the device held, all at once.
            due = std::max(due, nextHiccup + pace.hiccupMs / 1000.0);
            nextHiccup += pace.hiccupEveryMs / 1000.0;
            ++m_hiccups;
        }
        while (!m_stop) {
            const double left = due - std::chrono::duration<double>(Clock::now() - begin).count();
            if (left <= 0)
                break;
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.05)));
        }
        // Everything captured up to now goes, in one write.
        const double now = std::chrono::duration<double>(Clock::now() - begin).count();
        const int64_t upTo = std::max(written + n, int64_t(now * deviceRate));
        block.resize(size_t(upTo - written));
        for (int64_t i = written; i < upTo; ++i) {
            const double t = double(i) / kRate;
            double v = std::sin(2 * M_PI * toneHz * t);
            if (probe.on(t))
                v += std::sin(2 * M_PI * probe.hz * t);
            block[size_t(i - written)] = int16_t(std::lround(v * amplitude * 32767));
        }
        if (!writeAll(block.data(), block.size(), pace.pipeBytes > 0))
            return;
        written = upTo;
    }
}

}  // namespace mediatest
