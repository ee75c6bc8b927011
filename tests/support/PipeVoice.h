#pragma once
// A teacher speaking into a microphone device that a sound server reads
// from a pipe (module-pipe-source, 16-bit, mono at 48000 samples a second
// of the device's clock unless the pace says otherwise): a steady tone, the
// same in every channel, optionally with a probe's bursts over
// it, written as a real device delivers it. The device's clock may run slow
// or fast against the system's; it delivers in blocks of fixed or varying
// length, and it may hiccup: nothing for a while, then all it held at once.
// Unless the pipe is lossy, no sample the device captured is lost, so
// whatever reads the server hears it whole.
#include "SoundContent.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct VoicePace {
    int rate = 48000;  // the device's samples a second of its own clock
    int channels = 1;  // the same sound in each
    double ppm = 0;                 // the device's clock against the system's (negative: slow)
    std::vector<int> blocksMs{20};  // the blocks' lengths (ms), over and over
    // > 0: each block's length is drawn at random instead, between
    // blocksMs.front() and this, short ones as likely as long ones on a
    // logarithmic scale; seed makes the run repeatable.
    int randomUpToMs = 0;
    unsigned seed = 1;
    int hiccupEveryMs = 0;  // of the device's time; 0: no hiccups
    int hiccupMs = 1500;    // how long each one holds the sound back
    int pipeBytes = 0;      // > 0: the pipe holds about this many bytes; 0: the system's default
    // What does not fit in a pipe that has not been read for a fifth of a
    // second is lost, as a device that nobody reads loses its sound (a
    // sound server does not read a pipe source that nobody records); a
    // server merely late to read, as a busy machine's is, loses nothing.
    // Otherwise the writer waits for the server to read however long.
    bool lossy = false;
    // A device's clock keeps running however busy the machine is, but the
    // thread that feeds the pipe may be held up. true: when it is, the
    // device counts as having held still for as long (each block's samples
    // are captured just before the block enters the pipe, and the next
    // blocks follow on from there), so that capturedUs() says when each
    // sample was really there to be read. false: the samples keep their
    // times on the clock and a late block enters the pipe late.
    bool clockFollowsWrites = false;

    // A device on the system's clock that delivers blocks of blockMs.
    static VoicePace fixedBlocks(int blockMs)
    {
        VoicePace pace;
        pace.blocksMs = {blockMs};
        return pace;
    }
};

class PipeVoice {
public:
    // Opens the pipe at fifo (the server must have it open for reading) and
    // starts writing at once: a tone of toneHz, with probe's bursts over it
    // when there is one, each at amplitude (of 32767).
    PipeVoice(const std::string& fifo, int toneHz, int amplitude, const VoicePace& pace,
              const std::optional<PulseProbe>& probe = std::nullopt);
    ~PipeVoice();  // stops writing (the pipe stays open until then)
    PipeVoice(const PipeVoice&) = delete;
    PipeVoice& operator=(const PipeVoice&) = delete;

    bool ok() const { return m_fd >= 0; }
    // How many hiccups the device has had so far.
    int hiccups() const { return m_hiccups; }
    // When the device's clock made its first sample (the steady clock's
    // microseconds; 0 until it has): sample n was captured n samples of the
    // device's clock later, and written to the pipe at the end of its block.
    int64_t firstSampleUs() const { return m_firstSampleUs; }
    // How long the device has been capturing (ms of the steady clock since
    // its first sample; 0 until it has one).
    int64_t capturingMs() const;
    // When the device captured its sample n (the steady clock's
    // microseconds; 0 until the first one): n samples of its clock after
    // the first, later by every hold-up of the writer before n's block
    // when the pace's clock follows the writes.
    int64_t capturedUs(int64_t sample) const;
    // Whether the device stopped writing because nobody reads the pipe any
    // more (its reader closed it).
    bool readerGone() const { return m_readerGone; }

private:
    void run(int toneHz, int amplitude, VoicePace pace, std::optional<PulseProbe> probe);
    bool writeAll(const int16_t* samples, size_t count, bool dropWhenFull);

    int m_fd;                         // set by the constructor, closed by the destructor after the thread
    std::atomic<bool> m_stop{false};  // set by the owner, read by the writing thread
    std::atomic<int> m_hiccups{0};    // written by the writing thread
    std::atomic<int64_t> m_firstSampleUs{0};  // written by the writing thread
    std::atomic<bool> m_readerGone{false};    // written by the writing thread
    double m_deviceRate = 0;                  // set by the constructor before the thread starts
    // The writing thread only: since when the pipe has been full (a lossy
    // pipe's writes are dropped once that is long ago).
    std::optional<std::chrono::steady_clock::time_point> m_fullSince;
    mutable std::mutex m_lock;
    // From which sample on the device's clock lies how much later (us) than
    // its first sample's count: the writer's hold-ups so far, in order.
    std::vector<std::pair<int64_t, int64_t>> m_heldUs;  // guarded by m_lock
    std::thread m_thread;
};

}  // namespace testsupport
