// The media core's connections to a sound server that goes away while they
// are being made (a server restarted, killed or ended) answer within their
// own time-outs: listings and captures come back, again and again, and the
// program can end. The server's shared ring buffer, offered while a
// connection is being made, left the sound server's library spinning
// forever in its clean-up when the server went at that moment.
// test-labels: e2e
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/DeviceList.h"

#include "ChildProcess.h"
#include "PulseFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace mediacore;

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A thread that connects again and again; beat is when its last connection
// came back. Shared with the thread, which may outlive a failed test.
struct Connector {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> beat{0};
    std::atomic<int> rounds{0};
};

}  // namespace

TEST(PulseClient, ConnectionsToAServerThatGoesWhileTheyAreMadeAlwaysComeBack)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    // Every round's server listens on the same socket: set once, before any
    // thread reads the environment.
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);

    std::vector<std::shared_ptr<Connector>> connectors;
    std::vector<std::thread> threads;
    auto run = [&](std::function<void()> connect) {
        auto c = std::make_shared<Connector>();
        c->beat = nowMs();
        connectors.push_back(c);
        threads.emplace_back([c, connect] {
            while (!c->stop) {
                connect();
                c->beat = nowMs();
                ++c->rounds;
            }
        });
    };
    for (int i = 0; i < 3; ++i)
        run([] {
            listAudioSourcesAnswered();
            listAudioSinks();
        });
    run([] {
        auto capture = makePulseCapture({"pulse", "", {}}, 48000, 1, [](int16_t*, int, int, int, int64_t) {}, nullptr);
        if (capture->start())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        capture->stop();
    });

    // A connection takes at most its time-outs (a few seconds each); one
    // that has not come back for far longer never will.
    constexpr int64_t kStuckMs = 30000;
    auto stuck = [&] {
        for (const auto& c : connectors)
            if (nowMs() - c->beat > kStuckMs)
                return true;
        return false;
    };
    unsigned seed = 7;
    bool held = false;
    for (int round = 0; round < 60 && !held; ++round) {
        if (round > 0) {
            ASSERT_TRUE(pulse.start()) << pulse.error();
        }
        // The server goes at a moment of its start-up or its first answers.
        seed = seed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (seed >> 16) % 300));
        if (round % 2)
            kill(pulse.pid(), SIGKILL);
        pulse.stop();
        held = stuck();
    }
    // Whatever was under way when the last server went comes back too.
    const int64_t until = nowMs() + kStuckMs;
    while (!held && nowMs() < until) {
        bool allAfter = true;
        for (const auto& c : connectors)
            allAfter = allAfter && c->rounds > 0 && nowMs() - c->beat < 2000;
        if (allAfter)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held = stuck();
    }
    for (const auto& c : connectors)
        c->stop = true;
    if (held) {
        // A connection that never comes back cannot be joined.
        for (std::thread& t : threads)
            t.detach();
        FAIL() << "a connection to the sound server never came back";
    }
    for (std::thread& t : threads)
        t.join();
    unsetenv("PULSE_SERVER");
}
