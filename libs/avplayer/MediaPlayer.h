#pragma once
// A seekable, pausable player of one address (a live stream or a media file)
// for the program's widget players. A demux thread opens the input and reads
// packets ahead into a queue (the key-frame hook sees every video key frame
// there); a play thread decodes them and presents each frame against the
// player's own clock, which stands still while paused or buffering and runs
// at the chosen speed. Playing starts once the buffer holds the buffer time
// (or the input has ended). Sound goes to an SDL device of the player's own,
// so that two players sound at once; a tap may take it as well.
//
// Seeks are numbered (seek() answers the number; 0 before the first). Every
// report of what plays (status, position, buffer progress, picture) carries
// the number of the seek it belongs to, so that an owner that hands reports
// on later can drop those of an older seek. Once seek() has returned, nothing
// of the old position goes out any more: no picture, no sound to the device
// or the tap, no position (positionMs() reads the seek's target at once).
//
// The tap takes every decoded sample of the current seek, in order and once,
// at the pace of the player's clock, whatever the device does; the device
// may drop sound it cannot take in time.
//
// One player plays one address once: an owner makes a new player for every
// start. Every callback runs on one of the player's threads.
#include "libs/avplayer/AvHolders.h"
#include "libs/avplayer/MediaInput.h"
#include "libs/avplayer/PlayerTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class AudioRender;

namespace avplayer {

class AACDecoder;
class H264Decoder;

class MediaPlayer {
public:
    // seek: the number of the seek the report belongs to. Only onBuffered
    // and onKeyFrame may call seek(): the others may run while it waits.
    struct Callbacks {
        std::function<void(MediaStatus, int seek)> onStatus;            // each change, and after each seek
        std::function<void()> onStarted;                                // the first time playing starts
        std::function<void(const std::string&)> onError;                // opening or reading failed
        std::function<void(int64_t ms, int seek)> onPosition;           // every notify interval while playing
        std::function<void(double progress, int seek)> onBufferProgress;  // 0..1 while buffering, then 1
        std::function<void(int64_t ms)> onBuffered;                     // each change of bufferedMs()
        std::function<void(const KeyFramePacket&)> onKeyFrame;          // demux thread, as each is read
        // BGRA rows of width * 4.
        std::function<void(void* pixels, int width, int height, int seek)> onPicture;
        // Signed 16-bit mono blocks at kTapRate: every sample decoded, as the
        // clock reaches it.
        std::function<void(const int16_t* samples, int count)> onAudioTap;
    };
    static constexpr int kTapRate = 48000;
    static constexpr int kOutputRate = 48000;

    explicit MediaPlayer(Callbacks callbacks);
    ~MediaPlayer();  // stops and joins the threads
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Before play: how much to buffer before playing, how often to report
    // the position, whether sound goes to a device, the read time-out.
    void setBufferMs(int64_t ms) { m_bufferMs.store(ms > 0 ? ms : 1); }
    int64_t bufferMs() const { return m_bufferMs.load(); }
    void setNotifyIntervalMs(int ms) { m_notifyMs.store(ms > 0 ? ms : 1); }
    int notifyIntervalMs() const { return m_notifyMs.load(); }
    void setAudioOutput(bool on) { m_audioOutput.store(on); }
    void setReadTimeoutUs(int64_t us) { m_readTimeoutUs.store(us); }

    // Starts the threads; once only.
    void play(const std::string& url);
    // Ends reading and playing (the destructor does it too).
    void stop();

    void setPaused(bool paused) { m_paused.store(paused); }
    bool paused() const { return m_paused.load(); }
    // Moves to ms from the start of the media (files; a live stream, and a
    // player not open yet, ignore it). Answers the seek's number (the
    // current one when ignored).
    int seek(int64_t ms);
    void setSpeed(double speed) { m_speed.store(speed > 0.1 ? speed : 0.1); }
    double speed() const { return m_speed.load(); }

    // Any thread:
    MediaStatus status() const { return m_status.load(); }
    int64_t positionMs() const { return m_positionMs.load(); }
    int64_t durationMs() const { return m_durationMs.load(); }
    // Media time read but not played yet.
    int64_t bufferedMs() const { return m_bufferedMs.load(); }
    int videoStream() const { return m_videoIndex.load(); }
    int audioStream() const { return m_audioIndex.load(); }
    int64_t picturesShown() const { return m_pictures.load(); }

private:
    // Every seek asked starts a new read position with a number of its own;
    // each packet and each decoded frame carries the number it was read
    // under, so that what a seek left behind is told apart from the new
    // position's data however the threads interleave.
    struct Queued {
        PacketPtr packet;
        int64_t ms = 0;  // its time in ms of the media's clock
        int serial = 0;  // the read position it came from
    };
    struct Pending {
        void* frame = nullptr;  // DecodedFrame*
        int64_t ms = 0;
        int serial = 0;  // that of the packets it was decoded from
    };

    void demuxThread();
    void playThread();
    int openInput();
    void readLoop();
    // force: report even when unchanged (a seek's first status).
    void setStatus(MediaStatus status, int serial, bool force = false);
    int64_t clockMs() const;                 // play thread
    void startClock(int64_t fromMs);         // play thread
    void holdClock();                        // play thread
    void flushForSeek(int serial, int64_t targetMs);  // play thread
    bool decodeDue(int64_t nowMs);           // play thread
    void presentDue(int64_t nowMs);          // play thread, holding m_presentLock
    void presentAudio(const Pending& p, int64_t nowMs);  // play thread, holding m_presentLock
    void updateBuffered();                   // play thread
    void dropPending();                      // play thread

    const Callbacks m_cb;                    // set by the constructor
    std::string m_url;                       // set by play before the threads start
    std::atomic<int64_t> m_bufferMs{1500};
    std::atomic<int> m_notifyMs{1000};
    std::atomic<bool> m_audioOutput{true};
    std::atomic<int64_t> m_readTimeoutUs{0};  // 0: the input's default
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::atomic<double> m_speed{1.0};
    std::atomic<MediaStatus> m_status{MediaStatus::NoMedia};
    std::atomic<int64_t> m_positionMs{0};    // atomic: written by seek and the play thread, holding m_presentLock
    std::atomic<int64_t> m_durationMs{0};
    std::atomic<int64_t> m_bufferedMs{0};
    std::atomic<int> m_videoIndex{-1};
    std::atomic<int> m_audioIndex{-1};
    std::atomic<int64_t> m_pictures{0};
    std::atomic<bool> m_live{false};          // set by the demux thread before m_opened
    std::atomic<int64_t> m_startMs{0};        // likewise: the media's first time

    // Held while anything of a position goes out (pictures, sound, positions,
    // the end) and by seek while it moves on: once seek() has returned, the
    // old position's data can no longer go out. Taken before m_lock, never
    // while holding it.
    std::mutex m_presentLock;
    std::mutex m_lock;                        // guards the members below up to the threads
    std::condition_variable m_cond;           // with m_lock: packets came, a seek or a stop was asked
    std::deque<Queued> m_queue;               // guarded by m_lock
    int64_t m_newestMs = -1;                  // guarded by m_lock: time of the newest packet read
    bool m_opened = false;                    // guarded by m_lock: decoders open (then fixed)
    bool m_ended = false;                     // guarded by m_lock: the input has no more packets
    bool m_readFailed = false;                // guarded by m_lock: reading broke off (not an end)
    int64_t m_seekTo = -1;                    // guarded by m_lock: asked, not yet made by the demux thread
    int m_serial = 0;                         // written under m_presentLock and m_lock, read under either:
                                              // the number of the seek asked last
    int64_t m_serialFromMs = -1;              // guarded by m_lock: where that seek goes (the media's clock)
    int m_readSerial = 0;                     // guarded by m_lock: the seek whose position the demux thread reads

    // Made by the demux thread before m_opened, then the play thread's only:
    std::unique_ptr<H264Decoder> m_video;
    std::unique_ptr<AACDecoder> m_audio;
    std::shared_ptr<AudioRender> m_audioRender;
    class AudioTee;
    AudioTee* m_tee = nullptr;                // owned by m_audioRender; seek clears its device too
    MediaInput m_input;                       // the demux thread's (abort(): any thread)

    // Play thread only:
    std::deque<Pending> m_pendingVideo;
    std::deque<Pending> m_pendingAudio;
    bool m_clockRunning = false;
    int64_t m_clockBaseMs = 0;
    int64_t m_clockWallUs = 0;
    double m_clockSpeed = 1.0;
    bool m_startedOnce = false;
    int64_t m_lastNotifyUs = 0;
    int64_t m_playedMs = -1;                  // time of the frame presented last
    int m_playSerial = 0;                     // the seek the decoders and the pending frames hold
    int64_t m_seekFromMs = -1;                // that seek's target (the media's clock); -1 before any

    std::thread m_demux;                      // owner's thread (play, stop)
    std::thread m_play;                       // owner's thread (play, stop)
};

}  // namespace avplayer
