#pragma once
// The push library's one RTMPHoster: a camera (or generated picture) and a
// microphone (or generated silence) captured on threads of their own, encoded
// there (x264, AAC) and handed to a reconnecting RTMP link; the events are
// reported in order from the session's event thread. Pictures and sound are
// both stamped by when they were captured, on the monotonic clock: the sound
// follows it through a TimedAudioStream, so a microphone whose clock drifts
// stays with the pictures.
//
// Every device is listed, opened and closed on the session's device thread,
// never on the caller's: StartRtmpStream and StopRtmpStream only hand the
// start and the end to it, and the lock the callers take (m_lock) is never
// held while a device or the sound server is waited for. A microphone named
// while pushing is opened there too: the one pushed goes on until the new
// one's sound has shown where its stamps lie, and the new one's sound goes
// on from where the pushed sound had got to, each piece at its own time:
// the stream's time goes on without a cut, no sound is put in twice, and it
// stays as far behind its pictures as before.
#include "libs/rtmppush/RTMPHoster.h"

#include "libs/mediacore/AudioEncoder.h"
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/DeviceList.h"
#include "libs/mediacore/EventQueue.h"
#include "libs/mediacore/PublishLink.h"
#include "libs/mediacore/TimedAudioQueue.h"
#include "libs/mediacore/VideoEncoder.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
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
    // What a push is started with: the settings as StartRtmpStream found them.
    struct Plan {
        std::string address;
        int videoMode = 1;
        bool videoEnabled = true;
        std::string videoDevice;
        int sampleRate = 48000;
        int channels = 1;
        bool micCapture = true;
    };
    void log(const std::string& line);
    // The device thread: the encoders and the link are made, then the
    // camera and the microphone are opened; a stop meanwhile ends it early.
    void begin(const Plan& plan);
    // The device thread: the captures stop and what the push made is freed.
    void finish();
    // Started and not stopped since (any thread; takes m_lock).
    bool running();
    // The push stopped, or another microphone was named since choice (any
    // thread; takes m_lock): a wait for the sound server on its behalf is
    // given up, so a stop never waits for a server that does not answer.
    bool superseded(uint64_t choice);
    // Lists and opens the camera named (a generated picture when there is
    // none or it cannot be opened); null when nothing could start. Device
    // thread only.
    std::unique_ptr<mediacore::CaptureSource> openVideo(const Plan& plan);
    // The microphones the sound server lists, asked again while it does not
    // answer for as long as the push runs and choice (m_micNamed) is the
    // microphone named last; nothing once that no longer holds (a listing
    // under way is given up then). Device thread only.
    std::optional<std::vector<mediacore::DeviceInfo>> listMicrophones(uint64_t choice);
    // Lists and opens the microphone named as choice (or the generated
    // silence when there is none) as capture number id, which takes over the
    // push at its first block; no capture when nothing could start, or when
    // the push stopped or another one was named while it waited for the
    // sound server (superseded: the wait is given up at once). Touches only the log and, under m_audioLock,
    // what waits to take over: device thread only.
    struct OpenedAudio {
        std::unique_ptr<mediacore::CaptureSource> capture;
        bool fromMic = false;
        bool superseded = false;
    };
    OpenedAudio openAudio(const std::string& name, int rate, int channels, bool micCapture, uint64_t id,
                          uint64_t choice);
    // The device thread: the microphone named last takes over the running
    // push, unless the one pushed already is that one.
    void switchMicrophone();
    void onVideoFrame(const AVFrame* frame, int64_t captureMs);
    void onAudioBlock(uint64_t captureId, int16_t* samples, int frames, int channels, int sampleRate,
                      int64_t captureMs);
    // A time line for the capture waiting to take over (its kind's).
    std::unique_ptr<mediacore::TimedAudioStream> makeTimelineWithAudioLock(bool followsAnother) const;
    // Makes the capture waiting to take over the one that is pushed: its
    // sound goes on where the pushed one's got to.
    void takeOverWithAudioLock();
    void sendPreview(const AVFrame* frame);

    RTMPHosterEvent& m_events;
    mediacore::EventQueue m_queue;  // runs every callback but OnAudioData

    std::mutex m_lock;               // guards the settings and start/stop; never held across a device's wait
    int m_videoMode = 1;             // guarded by m_lock
    bool m_videoEnabled = true;      // guarded by m_lock
    std::string m_videoDevice;       // guarded by m_lock
    std::string m_audioDevice;       // guarded by m_lock
    bool m_micCapture = true;        // guarded by m_lock
    int m_sampleRate = 48000;        // guarded by m_lock
    int m_channels = 1;              // guarded by m_lock
    bool m_running = false;          // guarded by m_lock: started and not stopped
    uint64_t m_captureCount = 0;     // guarded by m_lock: numbers the audio captures
    uint64_t m_micNamed = 0;         // guarded by m_lock: counts the microphones named while pushing
    uint64_t m_micOpened = 0;        // guarded by m_lock: the last of them the device thread has taken
    std::atomic<int> m_offsetMs{0};

    std::mutex m_renderLock;
    RTMPVideoRender* m_render = nullptr;  // guarded by m_renderLock (held while a frame is handed over)

    // Made on the device thread before the captures start, freed there
    // after they have stopped.
    int64_t m_originMs = 0;                                   // read by the capture threads
    std::unique_ptr<mediacore::VideoEncoder> m_videoEncoder;  // video capture thread while running
    std::unique_ptr<mediacore::AudioEncoder> m_audioEncoder;  // fed under m_audioLock while running
    std::unique_ptr<mediacore::PublishLink> m_link;           // thread-safe push
    std::unique_ptr<mediacore::CaptureSource> m_videoCapture;  // device thread only
    std::unique_ptr<mediacore::CaptureSource> m_audioCapture;  // device thread only: the one pushed (or about to be replaced)

    // One block at a time reaches the sound's time line and its encoder,
    // from whichever capture is pushed; OnAudioData is called under it.
    std::mutex m_audioLock;
    // The sound laid on the capture clock the pictures are stamped by: its
    // stamps follow that clock, not the count of the device's samples.
    std::unique_ptr<mediacore::TimedAudioStream> m_audioTimeline;  // guarded by m_audioLock while running
    // Guarded by m_audioLock: the sound of the capture waiting to take over,
    // laid by its own stamps until it has shown where it lies.
    std::unique_ptr<mediacore::TimedAudioStream> m_nextTimeline;
    bool m_audioOpen = false;        // guarded by m_audioLock: the encoder takes blocks (between start and stop)
    uint64_t m_heardCapture = 0;     // guarded by m_audioLock: the capture whose blocks are pushed (0: none)
    uint64_t m_nextCapture = 0;      // guarded by m_audioLock: one that is to take over (0: none)
    bool m_nextFromMic = false;      // guarded by m_audioLock: whether that one is a microphone
    bool m_fromMic = false;          // guarded by m_audioLock: whether the pushed one is
    mediacore::FramePtr m_heldPicture;      // video capture thread only
    mediacore::SwsPtr m_previewSws;         // video capture thread only
    int m_previewW = 0, m_previewH = 0, m_previewFmt = -1;  // video capture thread only
    std::vector<uint8_t> m_previewPixels;   // video capture thread only

    // Starts and ends the pushes and opens the microphones named while
    // pushing, one after the other. Last: it ends (after what it still has
    // to do) before the members its work uses.
    mediacore::EventQueue m_devices;
};
