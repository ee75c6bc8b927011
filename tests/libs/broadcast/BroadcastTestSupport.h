#pragma once
// An observer that records what the broadcast engine reports, for the tests.
#include "libs/broadcast/IBroadcastEngine.h"
#include "tests/libs/rtmppush/StreamProbe.h"

#include "SoundContent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace broadcasttest {

class RecordingObserver : public IBroadcastEngineObserver {
public:
    void OnActivateAudioSource(const char* name) override { log.add(std::string("activate:") + name); }
    void OnDeactivateAudioSource(const char* name) override { log.add(std::string("deactivate:") + name); }
    void OnAudioVolume(const char* name, float, float, float peakHold) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        lastVolumeName = name;  // the pointer stays valid: keep it, as a queued signal would
        lastPeakHold = peakHold;
        ++volumeReports;
    }
    float peakHold()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return lastPeakHold;
    }
    void OnSourceSelectionChange(const char* name, bool selected) override
    {
        log.add(std::string(selected ? "select:" : "unselect:") + name);
    }
    void OnSceneInitialled() override { log.add("scene"); }
    void OnOutputSizeChange(int w, int h) override { log.add("size:" + std::to_string(w) + "x" + std::to_string(h)); }
    void OnPublishStatistics(int, int) override {}
    void OnRecordStatistics(int, int) override {}
    void OnStartPublishSuccess() override { log.add("published"); }
    void OnStopPublish(int code, const char* text) override
    {
        if (atStopPublish)
            atStopPublish();
        // The text is kept before the stop is logged: a test that waits for
        // the log line reads the text next.
        {
            std::lock_guard<std::mutex> lock(m_lock);
            lastPublishText = text ? text : "";
        }
        log.add("stopPublish:" + std::to_string(code));
    }
    void OnReconnectStream() override { log.add("reconnect"); }
    void OnReconnectStreamSuccess() override { log.add("reconnected"); }
    void OnStartRecordSuccess() override { log.add("recording"); }
    void OnStopRecord(int code, const char* text) override
    {
        if (atStopRecord)
            atStopRecord();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            lastRecordText = text ? text : "";
        }
        log.add("stopRecord:" + std::to_string(code));
    }

    mediatest::EventLog log;
    std::mutex m_lock;
    const char* lastVolumeName = nullptr;  // guarded by m_lock
    int volumeReports = 0;                 // guarded by m_lock
    float lastPeakHold = -1.f;             // guarded by m_lock
    std::string lastPublishText;           // guarded by m_lock
    std::string lastRecordText;            // guarded by m_lock
    // Runs on the engine's event thread as a recording's stop is reported,
    // before it is logged. Set before the recording starts.
    std::function<void()> atStopRecord;
    // The same for a publish's stop. Set before the publish starts.
    std::function<void()> atStopPublish;
};

// An engine set up as the settings window sets it up: the scene, a 1080p
// canvas, the given audio sources, then one visual source on top (none when
// visualName is null). Stopped and released at the end.
struct Engine {
    static constexpr const char* kScene = "default_scene";
    static constexpr const char* kMic = "standard_audio_input_device";
    static constexpr const char* kSpeaker = "standard_audio_output_device";
    static constexpr const char* kRemote = "audio_mulinput_device";

    explicit Engine(Broadcast::ESourceType visual, const char* visualName,
                    const std::vector<const char*>& audio = {kMic, kSpeaker, kRemote});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Waits for count observer events of that name.
    bool waitFor(const std::string& event, int count = 1, int maxMs = 20000);
    // Records for about ms into folder; the file's path ("" when it failed).
    std::string record(const std::string& folder, int ms, const char* format = "mkv");

    RecordingObserver observer;
    IBroadcastEngine* engine = nullptr;
    int recordings = 0;
};

// An engine whose picture is its camera's, generated where there is none
// (sliding colour bars), on a small canvas that a busy machine encodes
// cheaply, with the remote users' sound: it needs no display and no sound
// server.
struct SmallEngine : Engine {
    SmallEngine();
};

constexpr int kRate = 48000;  // the engine's sound: 48 kHz
constexpr int kToneHz = 440;

// count samples of a tone of hz from its sample n on.
std::vector<int16_t> tone(int amplitude, int64_t n, size_t count, int hz = kToneHz);

// Pushes a tone of the given amplitude and pitch as a remote user's audio,
// in 10 ms blocks at the pace of real time (leadMs ahead of it), until
// stopped.
class RemoteTone {
public:
    explicit RemoteTone(int amplitude, int leadMs = 0, int hz = kToneHz);
    ~RemoteTone();
    RemoteTone(const RemoteTone&) = delete;
    RemoteTone& operator=(const RemoteTone&) = delete;
    // How much of the tone was pushed so far.
    int64_t pushedMs() const { return m_pushedMs; }

private:
    std::atomic<bool> m_stop{false};       // set by the owner, read by the pushing thread
    std::atomic<int64_t> m_pushedMs{0};    // written by the pushing thread
    std::thread m_thread;
};

// A picture decoded by the ffmpeg CLI, as 8-bit RGB.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::string rgb;
    bool empty() const { return rgb.size() < size_t(width) * size_t(height) * 3 || width <= 0; }
    // The pixel at x, y as 0xRRGGBB.
    uint32_t at(int x, int y) const;
    // How far the pixel at x, y is from 0xRRGGBB (the largest channel difference).
    int distance(int x, int y, uint32_t rgbColour) const;
};

// One video frame of a file or stream at its canvas size: the last frame of a
// file (last), else the first one. tailSeconds > 0: only the file's last
// seconds are decoded (a file of gigabytes).
RgbPicture pictureOf(const std::string& input, int width, int height, bool last = true, int tailSeconds = 0);
// A file's sound as 48 kHz mono 16-bit samples.
std::vector<int16_t> soundOf(const std::string& file);

// A pitch's level in a 48 kHz sound (soundOf's), millisecond by
// millisecond: each over a Hann window of 5 ms centred there (a pitch 500 Hz
// away is outside its main lobe), in dB against full scale (a full-scale
// sine: about 0 dB).
std::vector<double> pitchLevels(const std::vector<int16_t>& samples, int hz);

// Whether the engine holds a picture of its visual source of that name.
bool hasPicture(IBroadcastEngine* engine, const std::string& source);

// The engine's generated picture (sliding colour bars), where no camera is:
// several distinct colours across its upper half.
bool showsColourBars(const RgbPicture& picture);
// How far a file plays: the time of its last packet a player reads, in ms
// (-1: it does not open).
int64_t playsToMs(const std::string& file);
// A file's size in bytes, -1 when there is none.
int64_t fileSize(const std::string& path);
// A finished MP4 or Matroska file ends with its index (a regular MP4's
// "moov", a Matroska file's cues); other formats have none to end with.
bool endsWithIndex(const std::string& path);

}  // namespace broadcasttest
