#pragma once
// Sound that carries time. A source's blocks, each stamped with when its
// first sample was captured on the mix's clock, are converted to the mix's
// format (its rate and channels, one by default, through a real resampler) and laid
// on the mix's time line, one after another. The source's clock is recovered
// from its stamps by a line fitted to them against the count of its samples
// over the last kFitSeconds, toward the earliest stamps (a block is never
// captured after its stamp; it may come, and be stamped, late), and once it
// spans a second toward the earliest stamp of each second: a busy
// machine's scheduling moves single stamps and whole runs of them, not the
// line. The sound follows the line by being resampled by the line's ratio
// and a small correction that takes its placement error out (over
// kCatchUpSeconds when it lies late, kFollowSeconds when early), never by
// dropping or padding blocks. A source that stalled (its stamps jump ahead) resumes
// where its stamps say, so it alone is silent, for the stall only, and so
// does one whose stamps stay ahead of the line over a whole follow window
// (it lost that sound, a little at a time or in a quiet shorter than a
// stall). A large block is laid where it belongs, whole. The mix takes each
// source's samples by time; what lies before the mix's position is let go.
//
// Times and positions are counted in samples of the mix's rate on the mix's
// clock (see samplesAt).
//
// Threads: one producer (push) and one consumer (take) on threads of their
// own; every member below the lock is guarded by m_lock.
#include "libs/mediacore/AvPtr.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace mediacore {

// What a queue did with its source's sound so far, in samples of the mix.
struct TimedAudioStats {
    int64_t blocks = 0;
    int64_t gaps = 0;           // times the source resumed after a stall
    int64_t gapSamples = 0;     // the silence those stalls left
    int64_t lateSamples = 0;    // came after the mix had passed their time: let go
    int64_t droppedSamples = 0; // let go unheard (nobody took them in time)
    double ratio = 1.0;         // output samples per input sample, drift followed
    // Sums the counts of another queue's (the ratio stays).
    TimedAudioStats& operator+=(const TimedAudioStats& other)
    {
        blocks += other.blocks;
        gaps += other.gaps;
        gapSamples += other.gapSamples;
        lateSamples += other.lateSamples;
        droppedSamples += other.droppedSamples;
        return *this;
    }
};

class TimedAudioQueue {
public:
    static constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min();
    // Stamps this far ahead of where the samples would follow say that the
    // source stalled: it resumes at its stamp. A source that never loses a
    // sample (a sound server delivers what it lost as silence) takes a
    // larger one: its stamps may be rough, its count of samples is right.
    static constexpr int kStallMs = 120;
    static constexpr int kDeviceStallMs = 1000;
    // A placement error this large is not followed out by resampling: sound
    // laid this much later than the line says moves back to its time (what
    // is not yet taken), and a line this much later than where the samples
    // follow, over a whole follow window, says the source lost that sound (it
    // goes on at its clock, silence before).
    static constexpr int kJumpMs = 200;
    // The most the ratio strays from 1 to follow a drifting clock (5000 ppm).
    static constexpr double kMaxCorrection = 0.005;
    // How long a placement error takes to be followed out, in seconds: sound
    // laid earlier than the line, and sound laid later (see followWithLock).
    static constexpr double kFollowSeconds = 30.0;
    static constexpr double kCatchUpSeconds = 5.0;
    // How much of the source's time its clock's line is fitted over, and
    // how much it must span before its slope is taken (until then the line
    // is level: a few seconds of stamps tell an offset, not a rate).
    static constexpr int kFitSeconds = 60;
    static constexpr int kSlopeSeconds = 10;
    // A stamp this much earlier than the source's clock had it is taken for
    // a wrong one (the server's latency overstated once), not for the clock;
    // so is a device's earliest second this much below all its others.
    static constexpr int kEarlyMs = 20;

    // rate and channels: the mix's; keepMs: the most it holds ahead of the
    // mix's position (older sound is let go); stallMs: see kStallMs.
    TimedAudioQueue(int rate, int keepMs, int stallMs = kStallMs, int channels = 1);
    ~TimedAudioQueue();
    TimedAudioQueue(const TimedAudioQueue&) = delete;
    TimedAudioQueue& operator=(const TimedAudioQueue&) = delete;

    // A block of interleaved 16-bit samples of any rate and channel count.
    // arrival: the mix's clock when it came; captured: when its first sample
    // was captured, or kUnknown (then its arrival less its length). False
    // when it cannot be converted (it is dropped).
    //
    // placed: where its first sample lies on the source's own clock
    // (samples of the mix's rate, from any origin; a stream's time), or
    // kUnknown: its samples follow one another (a device). A block with its
    // place is laid by the source's clock as the line fits those places
    // against when they came (captured is then its arrival less its length:
    // it is never heard before it came): a late delivery lies where its
    // place says, never resumes a run as a stall does; a gap in the
    // source's time (more than kPlaceSlackMs) is silence; a place that goes
    // back, or ahead by more than the queue keeps, begins the source anew.
    bool push(const int16_t* samples, int frames, int channels, int rate, int64_t arrival,
              int64_t captured = kUnknown, int64_t placed = kUnknown);
    // Places within this of where the samples before ended are taken for
    // theirs (a stream's time comes in whole milliseconds).
    static constexpr int kPlaceSlackMs = 2;
    // Adds gain times the samples laid on [from, from + count) to out (count
    // frames of interleaved channels) and
    // lets go of everything before from + count. Returns how many of those
    // positions held the source's sound.
    int take(int64_t from, int count, float gain, float* out);
    // Adds gain times the samples laid on [from, from + count) to out as
    // take does, and lets nothing go: a second reader, ahead of the one that
    // takes (what comes later than it is still laid for the one that takes).
    int peek(int64_t from, int count, float gain, float* out) const;

    // The position after the last sample laid (kUnknown before the first),
    // and of the first sample held (kUnknown when it holds none).
    int64_t end() const;
    int64_t firstHeld() const;
    // The mix's clock when the last block came (kUnknown before the first).
    int64_t lastArrival() const;
    // The longest block of the current run (how long its source may be
    // quiet between deliveries).
    int64_t longestBlock() const;
    // How long after its place on the time line a block came at most over
    // the last kHoldMs: the latency a mix needs to hear this source whole.
    int64_t neededLatency() const;
    // How late the blocks that came since `since` (the mix's clock) came at
    // most, as measured only: what a reader that waits only as long as the
    // source is late now needs.
    int64_t neededLatencySince(int64_t since) const;
    // The source's word on how late its blocks may come (samples; 0: it
    // says nothing): neededLatency is at least that, so a mix waits for a
    // block that late before it ever came so (neededLatencySince is not).
    void expectLateness(int64_t samples);
    TimedAudioStats stats() const;
    // How long the current run has been delivering (samples of the mix's
    // clock from its first block's arrival to its last one's; kUnknown
    // before the first).
    int64_t runSpan() const;
    // The longest time between two deliveries of the current run (samples
    // of the mix's clock): how long the source may hold its sound back, to
    // bring it all at once after.
    int64_t longestQuiet() const;
    // Moves what is laid and not yet taken back to where the source's clock
    // says it lies: a run's first block may have been stamped later than
    // the ones that followed it show (it waited in the device); a stream
    // that has handed nothing on yet starts on its time so.
    void settleOnStamps();

    static constexpr int kHoldMs = 10000;
    // Converts a time in microseconds to a count of samples at rate.
    static int64_t samplesAt(int64_t micros, int rate) { return micros * rate / 1000000; }

private:
    // A stamp against the count of samples before its block: (n, r) with n
    // the source's samples of the run so far (in samples of the mix's rate)
    // and r the stamp less the run's first stamp less n.
    struct ClockPoint {
        double n;
        double r;
        int64_t arrival;
    };
    bool convertWithLock(const int16_t* samples, int frames, int channels, int rate);
    // Notes the block's stamp and fits the source's clock again.
    void noteStampWithLock(int64_t arrival, int64_t captured, int64_t blockLength);
    void fitWithLock();
    // Where the line puts the source's sample n of the run (the mix's clock).
    double lineAtWithLock(double n) const;
    // The samples the resampler holds, not yet laid (the mix's rate).
    int64_t heldWithLock() const;
    // Resamples by the line's ratio and what takes out the error of laying
    // the next sample at `following`.
    void followWithLock(int64_t following);
    // How far back (arrival) a run of stamps all ahead of the line says the
    // source lost sound.
    int64_t followWindowWithLock() const;
    // How far the stamps that came over the last follow window lie ahead of
    // the line (all but the two earliest of them), when they span it (0:
    // they do not, or they lie on it).
    int64_t lostWithLock();
    // Starts a run (a stall, a lost stretch, a change of format) whose first
    // sample lies at `at`; following: the end of what the run before laid.
    void newRunWithLock(int64_t arrival, int64_t following, int64_t at);
    void layWithLock(int64_t at, const float* samples, size_t count);
    // Lets go of what lies before `before`; unheard: it was never taken.
    void trimWithLock(int64_t before, bool unheard);
    // Moves the laid sound not yet taken back by up to `back` samples;
    // returns how far it went.
    int64_t moveBackWithLock(int64_t back);
    int64_t endWithLock() const;
    // Adds what is laid on [from, from + count) to out; how many of those
    // positions hold sound.
    int addWithLock(int64_t from, int count, float gain, float* out) const;
    int64_t neededLatencyWithLock(int64_t since) const;

    const int m_rate;
    const int m_channels;
    const int64_t m_keep;
    const int64_t m_stall;

    mutable std::mutex m_lock;
    std::vector<float> m_buffer;     // guarded by m_lock: laid frames, interleaved, m_buffer[m_head] at m_start
    size_t m_head = 0;               // guarded by m_lock
    int64_t m_start = kUnknown;      // guarded by m_lock
    int64_t m_taken = kUnknown;      // guarded by m_lock: the mix's position (what lies before is gone)
    int64_t m_lastArrival = kUnknown;  // guarded by m_lock
    int64_t m_runArrival = kUnknown;   // guarded by m_lock: the current run's first block's arrival
    int64_t m_longestQuiet = 0;        // guarded by m_lock: between two arrivals of the current run
    SwrPtr m_swr;                    // guarded by m_lock
    int m_inRate = 0, m_inChannels = 0;  // guarded by m_lock
    std::vector<float> m_converted;  // guarded by m_lock: the last block in the mix's format
    // Guarded by m_lock: the source's clock. The run's stamps over the last
    // kFitSeconds of its samples, the run's first stamp, its samples so far,
    // and the line fitted to them: r = m_lineAt + m_slope * n.
    std::deque<ClockPoint> m_points;
    int64_t m_runStamp = 0;
    double m_count = 0;
    int64_t m_runPlace = 0;  // the place of the run's first block on the source's clock (placed blocks)
    bool m_placedRun = false;  // the run's blocks come with their places (their stamps are their arrivals)
    double m_lineAt = 0;
    double m_slope = 0;
    int64_t m_fittedAt = kUnknown;          // guarded by m_lock: the arrival the line was last fitted at
    std::vector<double> m_scratch;          // guarded by m_lock
    std::vector<ClockPoint> m_hull;         // guarded by m_lock
    int64_t m_longestBlock = 0;      // guarded by m_lock: of the run
    std::deque<std::pair<int64_t, int64_t>> m_lateness;  // guarded by m_lock: (arrival, how late), kHoldMs
    int64_t m_expectedLateness = 0;  // guarded by m_lock
    TimedAudioStats m_stats;         // guarded by m_lock
};

// A source's sound handed on as it comes (to an encoder), laid on the
// capture clock by a TimedAudioQueue first: each piece is stamped with where
// it lies, so its time follows the clock the pictures are stamped by, not
// the count of the source's samples. A stall is handed on as silence.
//
// One thread only: the one that delivers the blocks.
class TimedAudioStream {
public:
    // samples: interleaved at the stream's rate and channels; start: where
    // the first lies (samples of the clock at the stream's rate).
    using Sink = std::function<void(const int16_t* samples, int frames, int64_t start)>;
    // followsAnother: the stream takes over from another one (see
    // continueFrom) and hands nothing on before it does.
    TimedAudioStream(int rate, int channels, int stallMs, bool followsAnother = false);
    // The first piece is handed on once the source has shown where its
    // stamps lie: after this long of its deliveries, or twice its longest
    // block or quiet between deliveries (up to kSettleMostMs), so the stream
    // starts where its sound belongs rather than where a first late stamp
    // put it. A busy machine hands a device's first block on late, stamped
    // as new; a device that then holds its sound back tells where that block
    // lay only with the blocks it brings after the quiet.
    static constexpr int kSettleMs = 500;
    static constexpr int kSettleMostMs = 1500;
    // Lays a block (arrival and captured as TimedAudioQueue::push takes
    // them) and hands what lies after the last piece handed on to sink.
    void push(const int16_t* samples, int frames, int channels, int rate, int64_t arrival, int64_t captured,
              const Sink& sink);
    TimedAudioStats stats() const { return m_queue.stats(); }
    // Whether the source has shown where its sound lies.
    bool settled() const { return m_settled; }
    // Goes on where before has got to: the first piece handed on begins
    // where before's last one ended (another source takes over the stream),
    // or, when before handed nothing on, where this one's stamps say. What
    // this source laid before that point is not handed on.
    void continueFrom(const TimedAudioStream& before);

private:
    TimedAudioQueue m_queue;
    const int m_rate;
    const int m_channels;
    bool m_follows;                                    // waits for continueFrom
    bool m_settled = false;                            // the source has shown where its sound lies
    int64_t m_next = TimedAudioQueue::kUnknown;        // where the next piece begins
    std::vector<float> m_mixed;
    std::vector<int16_t> m_out;
};

}  // namespace mediacore
