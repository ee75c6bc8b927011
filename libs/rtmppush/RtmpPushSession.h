#pragma once
// The push library's one RTMPHoster: a camera (or generated picture) and a
// microphone (or generated silence) captured on threads of their own, encoded
// there (x264, AAC) and handed to a reconnecting RTMP link; the events are
// reported in order from the session's event thread. Pictures and sound are
// both stamped by when they were captured, on the monotonic clock: the sound
// follows it through a TimedAudioStream, so a microphone whose clock drifts
// stays with the pictures.
//
// A microphone named while pushing is listed and opened on the session's
// device thread, never on the caller's: the one pushed goes on until the new
// one delivers its first block, which takes over where the sound had got to,
// so the stream's time goes on without a cut.
#include "libs/rtmppush/RTMPHoster.h"

#include "libs/mediacore/AudioEncoder.h"
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/EventQueue.h"
#include "libs/mediacore/PublishLink.h"
#include "libs/mediacore/TimedAudioQueue.h"
#include "libs/mediacore/VideoEncoder.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RtmpPushSession : public RTMPHoster {
public:
    explicit RtmpPushSession(RTMPHosterEvent& events);
    ~RtmpPushSession() override;

    void SetVideoMode(int mode) override;
    void EnableVideo(bool enable) override;
    void SetVideoDevice(const char* name) override;
    void SetAudioDevice(const char* name) override;
    void SetVideoRender(RTMPVideoRender* render) override;
    void SetMicCapture(bool capture) override;
    void SetAudioFormat(int sampleRate, int channels, bool external) override;
    int StartRtmpStream(const char* url) override;
    void StopRtmpStream() override;
    void SetTimestamp(int offsetMs) override;

    // Picture size, rate and bit rate of a capture mode (0..3).
    static mediacore::VideoSettings videoSettingsOf(int mode);
    // How far a microphone's stamps may run ahead of where its samples
    // follow before its sound is taken to have stalled and is laid at its
    // stamps, silence between. The sound server loses no sample of a
    // device, but what a device holds back in a hiccup and then delivers at
    // once may be stamped as it arrives, up to a hiccup late (USB and
    // Bluetooth microphones hold back 1.5 s and more): only a longer silence
    // of the device is a stall, and the pushed sound stays continuous.
    static constexpr int kMicrophoneStallMs = 3000;

private:
    void log(const std::string& line);
    void stopLocked();
    bool startVideo(std::string* error);
    bool startAudio(std::string* error);
    // Lists and opens the microphone named (or the generated silence when
    // there is none) as capture number id, which takes over the push at its
    // first block; no capture when nothing could start. Touches only the log
    // and, under m_audioLock, what waits to take over: runs on the caller's
    // or the device thread.
    struct OpenedAudio {
        std::unique_ptr<mediacore::CaptureSource> capture;
        bool fromMic = false;
    };
    OpenedAudio openAudio(const std::string& name, int rate, int channels, bool micCapture, uint64_t id);
    // The device thread: the microphone named takes over the running push.
    void switchMicrophone(const std::string& name);
    void onVideoFrame(const AVFrame* frame, int64_t captureMs);
    void onAudioBlock(uint64_t captureId, int16_t* samples, int frames, int channels, int sampleRate,
                      int64_t captureMs);
    // Makes the capture waiting to take over the one that is pushed.
    void takeOverWithAudioLock();
    void sendPreview(const AVFrame* frame);

    RTMPHosterEvent& m_events;
    mediacore::EventQueue m_queue;  // runs every callback but OnAudioData

    std::mutex m_lock;               // guards the settings and start/stop
    int m_videoMode = 1;             // guarded by m_lock
    bool m_videoEnabled = true;      // guarded by m_lock
    std::string m_videoDevice;       // guarded by m_lock
    std::string m_audioDevice;       // guarded by m_lock
    bool m_micCapture = true;        // guarded by m_lock
    int m_sampleRate = 48000;        // guarded by m_lock
    int m_channels = 1;              // guarded by m_lock
    bool m_running = false;          // guarded by m_lock
    uint64_t m_captureCount = 0;     // guarded by m_lock: numbers the audio captures
    std::atomic<int> m_offsetMs{0};

    std::mutex m_renderLock;
    RTMPVideoRender* m_render = nullptr;  // guarded by m_renderLock (held while a frame is handed over)

    // Made by StartRtmpStream before the threads start, freed after they end.
    int64_t m_originMs = 0;
    std::unique_ptr<mediacore::VideoEncoder> m_videoEncoder;  // video capture thread while running
    std::unique_ptr<mediacore::AudioEncoder> m_audioEncoder;  // fed under m_audioLock while running
    std::unique_ptr<mediacore::PublishLink> m_link;           // thread-safe push
    std::unique_ptr<mediacore::CaptureSource> m_videoCapture;  // guarded by m_lock
    std::unique_ptr<mediacore::CaptureSource> m_audioCapture;  // guarded by m_lock: the one pushed (or about to be replaced)

    // One block at a time reaches the sound's time line and its encoder,
    // from whichever capture is pushed; OnAudioData is called under it.
    std::mutex m_audioLock;
    // The sound laid on the capture clock the pictures are stamped by: its
    // stamps follow that clock, not the count of the device's samples.
    std::unique_ptr<mediacore::TimedAudioStream> m_audioTimeline;  // guarded by m_audioLock while running
    bool m_audioOpen = false;        // guarded by m_audioLock: the encoder takes blocks (between start and stop)
    uint64_t m_heardCapture = 0;     // guarded by m_audioLock: the capture whose blocks are pushed (0: none)
    uint64_t m_nextCapture = 0;      // guarded by m_audioLock: one that takes over at its first block (0: none)
    bool m_nextFromMic = false;      // guarded by m_audioLock: whether that one is a microphone
    bool m_fromMic = false;          // guarded by m_audioLock: whether the pushed one is
    mediacore::FramePtr m_heldPicture;      // video capture thread only
    mediacore::SwsPtr m_previewSws;         // video capture thread only
    int m_previewW = 0, m_previewH = 0, m_previewFmt = -1;  // video capture thread only
    std::vector<uint8_t> m_previewPixels;   // video capture thread only

    // Lists and opens microphones named while pushing. Last: it ends (after
    // what it still has to do) before the members its work uses.
    mediacore::EventQueue m_devices;
};
