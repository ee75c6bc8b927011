#pragma once
// A private PulseAudio server for tests: a null sink "veltora_null_sink" and
// a null source "veltora_null_source", reachable only through its own unix
// socket in a temporary folder (server()). Started with fork/exec, stopped by
// its pid; nothing of the user's sound set-up is touched.
#include "SoundContent.h"
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/types.h>

namespace testsupport {

class PulseFixture {
public:
    PulseFixture() = default;
    ~PulseFixture();
    PulseFixture(const PulseFixture&) = delete;
    PulseFixture& operator=(const PulseFixture&) = delete;

    // False (with error()) when pulseaudio is missing or does not come up
    // within a few seconds.
    bool start();
    void stop();

    bool installed() const;
    // The server's pid (0 when not running), for stalling it with SIGSTOP.
    int pid() const { return m_pid; }
    const std::string& error() const { return m_error; }
    // "unix:<socket>", for PULSE_SERVER or a libpulse server string.
    std::string server() const { return "unix:" + socketPath(); }
    std::string socketPath() const { return m_dir.path() + "/native"; }
    // Adds a microphone named sourceName (shown as description) that hears
    // what is played into the null sink; the module's id for
    // "pactl unload-module", empty when it could not be added.
    std::string addSinkMicrophone(const std::string& sourceName, const std::string& description) const;
    // Adds a microphone named sourceName (shown as description) that hears
    // exactly the 16-bit samples (interleaved when channels > 1) written
    // into the FIFO made at fifoPath, as they are written (a writer paces
    // them); the module's id, empty when it could not be added.
    std::string addPipeMicrophone(const std::string& sourceName, const std::string& description,
                                  const std::string& fifoPath, int rate = 48000, int channels = 1) const;
    // Adds a microphone named sourceName that hears a steady tone of hz
    // (amplitude 1/8, played in real time for up to seconds) and nothing
    // else, in place of the null source: the server's only and default
    // input. With a probe, the probe's bursts sound over the tone from the
    // start. The player's pid (end it with stopChild), <= 0 when the
    // microphone could not be made.
    int addToneMicrophone(const std::string& sourceName, int hz, int seconds,
                          const PulseProbe* probe = nullptr) const;
    // The capture streams of clients (a module's own stream, such as a
    // microphone added above, has none) on the source named source, or on
    // every source when source is empty; -1 when the server cannot be asked
    // or has no such source.
    int clientCaptures(const std::string& source = std::string()) const;
    // The tone players started after this (playTone, addToneMicrophone)
    // have the server hold at most ms of their sound, so that a microphone
    // hearing them brings its first sound within that, as a real one does;
    // 0 (at first): the server's default, which lets such a microphone
    // bring its first sound up to 2 s after it is opened. A short hold is
    // cut by a player that is not let run that long.
    void setPlayersBufferMs(int ms) { m_playerBufferMs = ms; }
    // A child playing a tone of hz (amplitude 1/8) into the null sink for up
    // to seconds; its pid (end it with stopChild), <= 0 when not started.
    int playTone(int seconds, int hz = 440) const;
    // Adds a microphone named sourceName that hears a sine of hz made by the
    // server itself (module-sine-source: it delivers its sound in blocks of
    // 2 s). The module's id, empty when it could not be added.
    std::string addSineMicrophone(const std::string& sourceName, int hz) const;

    // A teacher's two microphones: "Headset" (kHeadsetSource, hearing what
    // is played into the null sink) and the built-in one (kBuiltinSource,
    // hearing a steady tone of builtinHz for up to seconds), which is the
    // server's default. Headset is listed first unless headsetFirst is false.
    struct HeadsetAndBuiltin {
        std::string headset;  // Headset's module id for "pactl unload-module"; empty when not added
        int builtinTone = 0;  // the tone's player (end it with stopChild); <= 0 when not made
    };
    HeadsetAndBuiltin addHeadsetAndBuiltin(int builtinHz, int seconds, bool headsetFirst = true) const;

    static constexpr const char* kSink = "veltora_null_sink";
    static constexpr const char* kSource = "veltora_null_source";
    static constexpr const char* kHeadsetSource = "veltora_headset";
    static constexpr const char* kBuiltinSource = "veltora_builtin";

private:
    TempDir m_dir;
    int m_pid = 0;
    std::string m_error;
    int m_playerBufferMs = 0;
};

// Stops a sound server (SIGSTOP) at once and lets it go on (SIGCONT) after
// ms, on a thread of its own, whatever the test does meanwhile: a test that
// fails or waits too long still leaves the server answering. onThaw runs on
// that thread just before the server goes on, with the time of the thaw.
// The end waits for the thaw.
class ServerFreeze {
public:
    using SteadyClock = std::chrono::steady_clock;
    ServerFreeze(pid_t pid, int ms, std::function<void(SteadyClock::time_point)> onThaw = {})
        : m_stopped(::kill(pid, SIGSTOP) == 0)
    {
        m_thread = std::thread([this, pid, ms, onThaw = std::move(onThaw)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            m_thawAt = SteadyClock::now();
            if (onThaw)
                onThaw(m_thawAt);
            ::kill(pid, SIGCONT);
            m_thawed = true;
        });
    }
    ~ServerFreeze() { join(); }
    ServerFreeze(const ServerFreeze&) = delete;
    ServerFreeze& operator=(const ServerFreeze&) = delete;

    // The server was stopped.
    bool stopped() const { return m_stopped; }
    // It goes on again (thawAt is set).
    bool thawed() const { return m_thawed; }
    // When it went on; read once thawed() holds.
    SteadyClock::time_point thawAt() const { return m_thawAt; }
    // Waits for the thaw.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    const bool m_stopped;
    SteadyClock::time_point m_thawAt;  // written by the thread before m_thawed is set
    std::atomic<bool> m_thawed{false};
    std::thread m_thread;
};

}  // namespace testsupport

// Starts a private sound server for the test, or skips the test where none
// is installed; PULSE_SERVER points at it until the scope ends.
#define START_PULSE(pulse)                                                      \
    testsupport::PulseFixture pulse;                                            \
    if (!pulse.installed())                                                     \
        GTEST_SKIP() << "pulseaudio is not installed";                          \
    ASSERT_TRUE(pulse.start()) << pulse.error();                                \
    testsupport::ScopedEnv pulse##Server("PULSE_SERVER", pulse.server())

// In a test: a private sound server named pulse with the teacher's two
// microphones (the built-in one hearing 1000 Hz for two minutes), named to
// this process until the test ends; headset and builtinTone as
// addHeadsetAndBuiltin makes them. Skips the test without pulseaudio.
#define START_HEADSET_AND_BUILTIN(pulse, headset, builtinTone)                 \
    START_PULSE(pulse);                                                         \
    auto [headset, builtinTone] = pulse.addHeadsetAndBuiltin(1000, 120);        \
    ASSERT_FALSE(headset.empty());                                              \
    ASSERT_GT(builtinTone, 0)
