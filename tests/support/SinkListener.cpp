#include "SinkListener.h"

#include "ChildProcess.h"
#include "TestPaths.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kRate = 48000;
constexpr int kLoud = 3000;           // of 32767: a beep (1/8 of full scale), not the noise floor
constexpr int kLoudInBand = 2000;     // half a beep's height: the band-pass reaches it in about 2 ms
constexpr double kQuietBefore = 0.3;  // seconds of quiet that make the next loud sample a beep's start
constexpr double kBandQ = 10;         // the band-pass: about 100 Hz wide at 1 kHz

// A second-order band-pass (0 dB at its centre); pass-through without a pitch.
class BandPass {
public:
    explicit BandPass(int hz)
    {
        if (hz <= 0)
            return;
        const double w0 = 2 * M_PI * hz / kRate;
        const double alpha = std::sin(w0) / (2 * kBandQ);
        const double a0 = 1 + alpha;
        m_on = true;
        m_b0 = alpha / a0;
        m_b2 = -alpha / a0;
        m_a1 = -2 * std::cos(w0) / a0;
        m_a2 = (1 - alpha) / a0;
    }
    double operator()(double x)
    {
        if (!m_on)
            return x;
        const double y = m_b0 * x + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    bool m_on = false;
    double m_b0 = 1, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

// How long count samples play.
std::chrono::microseconds samplesDuration(int64_t count) { return std::chrono::microseconds(count * 1000000 / kRate); }

}  // namespace

bool SinkListener::start(const PulseFixture& pulse, int beepHz)
{
    const std::string parec = findProgram("parec");
    int fds[2];
    if (parec.empty() || pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const std::string server = "--server=" + pulse.server();
    const std::string device = std::string("--device=") + PulseFixture::kSink + ".monitor";
    m_pid = fork();
    if (m_pid == 0) {
        prepareChild();
        dup2(fds[1], STDOUT_FILENO);
        execl(parec.c_str(), "parec", server.c_str(), device.c_str(), "--format=s16le", "--rate=48000",
              "--channels=1", "--latency-msec=5", "--raw", nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        m_pid = 0;
        return false;
    }
    m_fd = fds[0];
    m_thread = std::thread([this, beepHz] {
        BandPass band(beepHz);
        const double loudness = beepHz > 0 ? kLoudInBand : kLoud;
        std::vector<int16_t> block(4096);
        int64_t given = 0;        // samples parec gave so far
        int64_t quietSince = -1;  // the sample quiet began at; -1 while loud (or before any)
        while (!m_stop.load()) {
            pollfd in{m_fd, POLLIN, 0};
            if (poll(&in, 1, 50) <= 0)
                continue;
            const ssize_t n = read(m_fd, block.data(), block.size() * 2);
            if (n <= 0)
                break;
            const Clock::time_point at = Clock::now();
            const size_t count = size_t(n) / 2;
            std::lock_guard<std::mutex> lock(m_lock);
            for (size_t i = 0; i < count; ++i) {
                const int64_t sample = given + int64_t(i);
                const bool loud = std::fabs(band(block[i])) > loudness;
                if (loud && quietSince >= 0 && sample - quietSince > int64_t(kQuietBefore * kRate))
                    m_beepSamples.push_back(sample);
                if (loud)
                    quietSince = -1;
                else if (quietSince < 0)
                    quietSince = sample;
            }
            given += int64_t(count);
            // Every sample read had played by the time it came: the sink's
            // first sample played no later than this read less all it gave.
            // The read held up least tells it closest.
            const Clock::time_point origin = at - samplesDuration(given);
            if (!m_originKnown || origin < m_origin)
                m_origin = origin;
            m_originKnown = true;
        }
    });
    return true;
}

SinkListener::~SinkListener()
{
    m_stop = true;
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        close(m_fd);
}

std::vector<SinkListener::Clock::time_point> SinkListener::beeps() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Clock::time_point> beeps;
    beeps.reserve(m_beepSamples.size());
    for (int64_t sample : m_beepSamples)
        beeps.push_back(m_origin + samplesDuration(sample));
    return beeps;
}

int SinkListener::missedBeeps(const std::vector<Clock::time_point>& beeps, double period)
{
    // Counted gap by gap: the whole span's count would take beeps that
    // each came a little late (a speaker held up now and then, never
    // catching up) for one missed.
    long missed = 0;
    for (size_t i = 1; i < beeps.size(); ++i) {
        const double gap = std::chrono::duration<double>(beeps[i] - beeps[i - 1]).count();
        missed += std::max<long>(0, std::lround(gap / period) - 1);
    }
    return int(missed);
}

std::string SinkListener::gapsLongerThan(const std::vector<Clock::time_point>& beeps, double seconds)
{
    std::ostringstream out;
    for (size_t i = 1; i < beeps.size(); ++i) {
        const double gap = std::chrono::duration<double>(beeps[i] - beeps[i - 1]).count();
        if (gap > seconds)
            out << " " << gap << " s ending " << std::chrono::duration<double>(beeps[i] - beeps.front()).count()
                << " s after the first;";
    }
    return out.str();
}

}  // namespace testsupport
