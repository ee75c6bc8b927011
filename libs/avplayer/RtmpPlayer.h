#pragma once
// The own pull player for live streams (RTMP, or any address FFmpeg opens).
// A demux thread opens the input and reads packets into one queue per media
// type; a decode thread per type hands them to its decoder (a picture that
// waits for its time never holds the sound back, so few decoded pictures
// need to wait); each decoder paces and renders its frames on its own thread
// against a shared clock (audio is the
// master when the stream has audio, else the video). Audio plays through
// SDL; pictures leave as BGRA through the frame callback. With a sound tap,
// a tap thread decodes a copy of every audio packet as it comes, apart from
// the sound that plays.
//
// When the server ends the stream (its publisher stopped), what was received
// is played out first; the end is reported once the last of it has been
// rendered, and a new publish on the same connection starts over from its
// own first frames (the decoders are emptied at the end, so nothing of the
// old stream shows after it).
//
// A player plays one stream: an owner makes a new player for every start.
#include "libs/avplayer/IRtmpPlayer.h"
#include "libs/avplayer/MediaInput.h"
#include "libs/avplayer/PlayerTypes.h"

#include "libs/avplayer/PacketQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVPacket;

namespace avplayer {

class AACDecoder;
class DecoderBase;
class H264Decoder;
class PictureSink;
class SyncClock;

class RtmpPlayer : public IRtmpPlayer {
public:
    RtmpPlayer();
    ~RtmpPlayer() override;

    void setRenderWindow(void* window) override;
    void play(const std::string& url, std::function<void(bool, int)> onOpened) override;
    void stop(std::function<void(bool, int)> onStopped) override;
    void setReadErrorCallback(std::function<void(int)> onReadError) override;
    void setFlag(bool flag) override;
    void setVideoFrameCallback(std::function<void(void*, int, int)> onVideoFrame) override;
    // An rtmp:// stream is read over a connection that hears the server:
    // onStreamEnd(true) when the server has ended the stream (its publisher
    // stopped) and what came before the end has been played, and
    // onStreamEnd(false) when a new publish plays on after it. One of the
    // player's threads calls it.
    void setStreamEndCallback(std::function<void(bool ended)> onStreamEnd);
    // Each change of the media's state, on one of the player's threads:
    // Loading while the input opens, Buffering while connected and waiting
    // for the first picture (for the first sound, when the stream has and
    // announces no pictures: a camera's first key frame may come seconds
    // after its sound, and the server sends no picture before it), Buffered
    // once it shows, EndOfMedia when the server ended the stream (Buffering
    // again at a new publish), Stalled when reading broke off (a stall past
    // the time-out, a connection the server closed), InvalidMedia when the
    // input could not be opened. Set before play.
    void setStatusCallback(std::function<void(MediaStatus)> onStatus) { m_onStatus = std::move(onStatus); }
    MediaStatus status() const { return m_status.load(); }
    // Every video key-frame packet as read (the demux thread). Set before play.
    void setKeyFrameHook(std::function<void(const KeyFramePacket&)> hook) { m_onKeyFrame = std::move(hook); }
    // Every sound sample received, once and in order, as signed 16-bit mono
    // at kTapRate, as it comes: a decoder of its own takes each packet as
    // the input hands it over, so neither the speaker's pace, its catch-up
    // nor its skip hold the tap back or leave any of it out (a mix that
    // takes a live stream's sound must not wait on a player that runs
    // late). At the stream's own speed, with where the block lies on the
    // stream (us; its time stamps, IAudioFrameCallback::kNoPts when it had
    // none). The tap thread calls it. Set before play.
    using AudioTap = std::function<void(const int16_t* samples, int count, int64_t streamUs)>;
    void setAudioTap(AudioTap tap) { m_audioTap = std::move(tap); }
    static constexpr int kTapRate = 48000;
    // Plays the sound (and the pictures that follow it) speed times as fast.
    // Sound that falls behind the live edge plays faster still, at its
    // pitch, until it is back at its usual distance; sound more than 5 s
    // beyond it skips to the live edge at once (logged).
    void setSpeed(double speed);
    double speed() const { return m_speed.load(); }
    // Paused: nothing is decoded or rendered, what comes waits. Any thread.
    void setPaused(bool paused);
    bool paused() const { return m_paused.load(); }
    // The stream time received and not heard (seen, without sound) yet, in
    // ms; any thread.
    int64_t bufferedMs() const;
    // The time being heard (seen), in ms of the stream; any thread.
    int64_t positionMs() const;
    // Pictures are converted straight into the sink's buffers instead of
    // going through the frame callback; set it before play.
    void setPictureSink(std::shared_ptr<PictureSink> sink) { m_pictureSink = std::move(sink); }

    // Stops the threads, frees what is left and closes the input. Safe to
    // call any number of times, from any thread but the player's own.
    void close();

    // For tests: -1 disables the interrupt time-out.
    void setInterruptTimeout(int64_t us) { m_input.setTimeout(us); }
    int64_t interruptTimeout() const { return m_input.timeout(); }
    // Which sync type the clock follows (0 audio, 1 video); -1 before the
    // streams are known.
    int masterType() const { return m_masterType.load(); }
    bool hasVideo() const { return m_videoIndex.load() >= 0; }
    // The index of the stream played as video (sound), -1 without one.
    int videoStream() const { return m_videoIndex.load(); }
    int audioStream() const { return m_audioIndex.load(); }
    bool hasAudio() const { return m_audioIndex.load() >= 0; }
    // Frames rendered so far (a figure that grows while each plays); any
    // thread, without waiting for a start or a close under way.
    int64_t audioFramesRendered() const;
    int64_t videoFramesRendered() const;

private:
    void closeLocked();
    void resetDecoder();
    void startThreads();
    int resetContext();
    int openDecoders();
    int openStream(unsigned index);
    void demuxThread();
    // Decodes the packets of one queue with one decoder until stopped.
    void decodeThread(PacketQueue* packets, DecoderBase* decoder, double maxBacklog);
    // Decodes the sound for the tap as it comes, until stopped.
    void tapThread();
    void reportOpened(bool ok, int code);
    void reportStreamEnd(bool ended);
    void setStatus(MediaStatus status);
    // The server's word on the stream (demux thread).
    void onSessionEvent(RtmpSession::Event event);
    // An end marker reached a render thread; the last one ends the stream.
    void onEndReached();
    // The stream's end is reported (once per end), then a new publish that
    // came meanwhile.
    void finishEnd();
    // A decode thread's look at an end that takes too long to play out.
    void checkEndDeadline();
    void onFirstFrame(bool video);
    // Keeps the sound at its usual distance behind the live edge (the audio
    // decode thread, at each packet).
    void keepUpWithLive();
    // The decoders' shared pointers, for readers on other threads.
    std::shared_ptr<H264Decoder> videoDecoder() const;
    std::shared_ptr<AACDecoder> audioDecoder() const;

    mutable std::mutex m_callbackLock;                 // guards the four callbacks below
    std::function<void(bool, int)> m_onOpened;         // guarded by m_callbackLock
    std::function<void(bool, int)> m_onStopped;        // guarded by m_callbackLock
    std::function<void(int)> m_onReadError;            // guarded by m_callbackLock
    std::function<void(bool)> m_onStreamEnd;           // guarded by m_callbackLock
    std::string m_url;                                 // caller's thread; read by the demux thread it starts
    std::atomic<void*> m_renderWindow{nullptr};        // atomic; stored only
    std::atomic<bool> m_flag{false};                   // atomic; stored only
    avplayer::MediaInput m_input;                      // demux thread (abort(): any thread)
    std::thread m_demuxThread;                         // controlling thread (play, close)
    std::atomic<bool> m_demuxStop{false};              // atomic
    std::shared_ptr<H264Decoder> m_videoDecoder;       // made by play, released by close (threads joined); written under m_decoderLock
    std::shared_ptr<AACDecoder> m_audioDecoder;        // likewise
    std::shared_ptr<AACDecoder> m_tapDecoder;          // made by play (with a tap only), released by close (threads
                                                       // joined); opened by the demux thread, decodes on the tap thread
    std::shared_ptr<SyncClock> m_syncClock;            // made by play; abort() from close
    std::thread m_videoThread;                         // controlling thread (play, close): decodes m_videoPackets
    std::thread m_audioThread;                         // controlling thread (play, close): decodes m_audioPackets
    std::thread m_tapThread;                           // controlling thread (play, close): decodes m_tapPackets
    std::atomic<bool> m_decodeStop{false};             // atomic
    avplayer::PacketQueue m_videoPackets;              // its own lock: demux thread pushes, video thread pops
    avplayer::PacketQueue m_audioPackets;              // its own lock: demux thread pushes, audio thread pops
    avplayer::PacketQueue m_tapPackets;                // its own lock: demux thread pushes, tap thread pops
    std::function<void(void*, int, int)> m_onVideoFrame;  // caller's thread; copied into each video decoder
    std::shared_ptr<PictureSink> m_pictureSink;        // caller's thread; handed to each video decoder
    std::atomic<int> m_videoIndex{-1};                 // atomic: set by the demux thread before packets flow
    std::atomic<int> m_audioIndex{-1};                 // atomic: likewise
    std::atomic<int> m_masterType{-1};                 // atomic: likewise
    std::atomic<bool> m_videoExpected{false};          // atomic: likewise; the stream announced pictures
    std::function<void(MediaStatus)> m_onStatus;       // set before play, then read only
    std::function<void(const KeyFramePacket&)> m_onKeyFrame;  // set before play, then read only
    AudioTap m_audioTap;                               // set before play, then read only
    std::atomic<MediaStatus> m_status{MediaStatus::NoMedia};  // atomic
    std::mutex m_statusLock;                           // orders status changes and their reports
    std::mutex m_speedLock;                            // orders the decoder's speed changes
    std::atomic<double> m_speed{1.0};                  // atomic; written under m_speedLock: the owner's speed
    std::atomic<double> m_catchUp{1.0};                // atomic; written under m_speedLock by the audio decode
                                                       // thread: the factor that brings the sound back to live
    std::atomic<bool> m_paused{false};                 // atomic
    std::atomic<bool> m_endPending{false};             // atomic: the server ended the stream, not yet reported
    std::atomic<int> m_endWaiting{0};                  // atomic: render threads the end marker has still to reach
    std::atomic<int64_t> m_endDeadline{0};             // atomic: av_gettime_relative() by which the end is reported anyway
    std::atomic<bool> m_resumeAfterEnd{false};         // atomic: a new publish came before the end was reported
    mutable std::mutex m_decoderLock;                  // guards the decoder pointers' copies for other threads
    mutable std::mutex m_closeLock;                    // serialises play() and close(); guards the decoder pointers
    std::mutex m_stopLock;                             // guards m_stopThread
    std::thread m_stopThread;                          // guarded by m_stopLock; joined by the destructor
};

}  // namespace avplayer
