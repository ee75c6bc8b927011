#pragma once
// A teacher speaking into a microphone device that a sound server reads
// from a pipe (module-pipe-source, 16-bit mono, 48000 samples a second of
// the device's clock): a steady tone with a probe's bursts over it, written
// as a real device delivers it. The device's clock may run slow or fast
// against the system's; it delivers in blocks of varying length, and it may
// hiccup: nothing for a while, then all it held at once. No sample the
// device captured is lost, so whatever reads the server hears it whole.
#include "SoundContent.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace mediatest {

struct VoicePace {
    double ppm = 0;            // the device's clock against the system's (negative: slow)
    int minBlockMs = 20;       // blocks vary between these lengths (equal: a fixed size)
    int maxBlockMs = 20;
    int hiccupEveryMs = 0;     // 0: no hiccups
    int hiccupMs = 1500;       // how long each one holds the sound back
    unsigned seed = 1;
    // > 0: the pipe holds only about this many bytes and what does not fit is
    // lost, as a device that nobody reads loses its sound (a sound server
    // does not read a pipe source that nobody records). 0: nothing is lost.
    int pipeBytes = 0;
};

class PipeVoice {
public:
    // Opens the pipe at fifo (the server must have it open for reading) and
    // starts writing at once. amplitude: the tone's and the bursts' peak, of
    // full scale.
    PipeVoice(const std::string& fifo, int toneHz, const testsupport::PulseProbe& probe, VoicePace pace,
              double amplitude = 0.125);
    ~PipeVoice();  // stops writing (the pipe stays open until then)
    PipeVoice(const PipeVoice&) = delete;
    PipeVoice& operator=(const PipeVoice&) = delete;

    bool ok() const { return m_fd >= 0; }
    // How many hiccups the device has had so far.
    int hiccups() const { return m_hiccups; }

private:
    void run(int toneHz, testsupport::PulseProbe probe, VoicePace pace, double amplitude);
    bool writeAll(const int16_t* samples, size_t count, bool dropWhenFull);

    int m_fd;                          // set by the constructor, closed by the destructor after the thread
    std::atomic<bool> m_stop{false};   // set by the owner, read by the writing thread
    std::atomic<int> m_hiccups{0};     // written by the writing thread
    std::thread m_thread;
};

}  // namespace mediatest
