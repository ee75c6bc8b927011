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
            // Sample i of the block was heard (count - i) samples before it came.
            for (size_t i = 0; i < count; ++i) {
                const bool loud = std::fabs(band(block[i])) > loudness;
                const Clock::time_point when = at - std::chrono::microseconds(int64_t((count - i) * 1000000 / kRate));
                if (loud && m_quietSince != Clock::time_point{} &&
                    std::chrono::duration<double>(when - m_quietSince).count() > kQuietBefore)
                    m_beeps.push_back(when);
                if (loud)
                    m_quietSince = Clock::time_point{};
                else if (m_quietSince == Clock::time_point{})
                    m_quietSince = when;
            }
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
    return m_beeps;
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
