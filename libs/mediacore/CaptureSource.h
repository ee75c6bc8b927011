#pragma once
// A running capture: a device opened through libavdevice (x11grab, v4l2,
// pulse) or a generated input (a moving test picture, silence), each on a
// thread of its own that hands every frame to the sinks.
#include "libs/mediacore/AvPtr.h"
#include "libs/mediacore/DeviceList.h"
#include "libs/mediacore/MediaLog.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace mediacore {

// A picture in any pixel format; captureMs on the monotonic clock.
using VideoSink = std::function<void(const AVFrame* frame, int64_t captureMs)>;
// Interleaved 16-bit samples; the sink may change them in place. captureMs:
// when the first sample was captured, on the monotonic clock.
using AudioSink = std::function<void(int16_t* samples, int frames, int channels, int sampleRate, int64_t captureMs)>;

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // false (with error()) when the input cannot be opened.
    virtual bool start() = 0;
    // Stops and joins the thread; no sink call after it returns.
    virtual void stop() = 0;
    // true once the input has ended by itself (device gone, read error);
    // a sound capture whose sound server went counts as ended until the
    // server is back and it reads again (see makePulseCapture).
    // Asked on the thread that starts and stops the capture.
    virtual bool ended() const { return m_ended; }
    const std::string& error() const { return m_error; }

protected:
    std::atomic<bool> m_ended{false};  // written by the capture thread
    std::string m_error;               // written before the thread starts
};

struct DeviceInput {
    std::string format;  // "x11grab", "v4l2", "pulse"
    std::string url;     // display, device path, PulseAudio source name
    std::map<std::string, std::string> options;
    // A "pulse" input's start that waits for the sound server asks it
    // again and again; true fails the start at once (see GiveUp).
    GiveUp giveUp = {};
};

// Factories. A device input delivers video or audio by its kind; a "pulse"
// input is read through libpulse, sample for sample. A sound device is
// captured once however many captures of it run in one format: the later
// ones read the running one (see SharedAudioCapture.h).
std::unique_ptr<CaptureSource> makeDeviceVideoCapture(const DeviceInput& input, VideoSink sink, LogSink log);
std::unique_ptr<CaptureSource> makeDeviceAudioCapture(const DeviceInput& input, int sampleRate, int channels,
                                                      AudioSink sink, LogSink log);
std::unique_ptr<CaptureSource> makePulseCapture(const DeviceInput& input, int sampleRate, int channels, AudioSink sink,
                                                LogSink log);
std::unique_ptr<CaptureSource> makePatternCapture(int width, int height, int fps, VideoSink sink);
std::unique_ptr<CaptureSource> makeSilenceCapture(int sampleRate, int channels, AudioSink sink);

// For tests, a camera that is slow to answer or never does: every generated
// picture capture calls hook(kOpening) in its start() and hook(kClosing) in
// the stop() of a started capture, on the thread that starts and stops it,
// before it starts or joins its own thread; the hook may wait as long as it
// likes. Any thread; an empty hook removes it.
enum class CameraStep { kOpening, kClosing };
void setGeneratedCameraHook(std::function<void(CameraStep)> hook);

}  // namespace mediacore
