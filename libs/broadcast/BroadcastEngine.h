#pragma once
// The broadcast engine's one implementation. Declared once, implemented by
// concern:
//   BroadcastEngine.cpp  sources, scenes, start and stop, the engine registry
//   EngineCapture.cpp    capture of each source, the video tick, the audio mix
//   EngineOutputs.cpp    encoders, publishing and recording
//   EngineSettings.cpp   what the source properties read and change
// Threads: API calls on any thread (the caller's); one capture thread per
// running source; the video tick and the audio mix threads while started;
// the device thread, which opens and closes the devices (a stalled sound
// server or a slow camera holds up only that thread, never a caller); the publish
// link's sender thread; the event thread that calls the observer; one paint
// thread per view; the finisher thread that closes stopped recordings and
// ends stopped recorded publishes, and one writer thread per recording
// file. Devices are opened and closed outside every lock, so the tick, the
// mix and pushed audio never wait for a device.
//
// Sound carries time: every source of the mix (each sound device, each
// remote user's pushed sound) goes through a TimedAudioQueue, which follows
// the source's own clock, and the mix takes each one's samples by time. The
// recording is as far behind the clock as its latest remote user needs,
// and stays so for the file, and waits for each source that still has sound
// to deliver until it has delivered (up to kMostLateMs: what a source
// delivered late is recorded all the same, in its place). The publish reads
// the same mix ahead of the recording, as far behind the clock as its
// sources need now and kMaxMixLatencyMs at most: a source late once does not
// hold up the live sound after it is on time again, and one later than that
// is left out of the publish only. A publish that is only recorded (the
// server keeps it as a file, SetPublishRecorded) is no live sound: it is
// handed the recording's blocks as they are mixed, at the recording's
// position, and so waits for a late source as the recording does. Each has
// its own sound encoder. A recorded publish stopped is handed its sound up
// to the stop as a stopped recording is (the same wait for its sources, at
// most as long), its pictures end at the stop, and then its link ends; a
// live one, and one whose link failed, ends at once.
//
// Sources capture only while something needs their pictures or sound: a
// view whose window is on screen, a publish or a recording. Otherwise they
// keep their settings and hold no device; the tick and the mix sleep. A
// capture no longer needed runs on for kLingerMs (a preview made again on
// each resize does not reopen every device), then the tick closes it. While
// the captures linger nothing opens: a source added or changed meanwhile
// (a window that sets its source back as its recording stops) opens at the
// next need, so an ended need never grabs a screen or opens a device.
//
// Locks, in the order they are taken: a thread holding one may take only
// those below it.
//   the registry's  the engine the source properties reach; held only to
//                   find it, never around a call into it
//   m_outputLock    the encoders' pointers and the outputs (not held while
//                   encoding)
//   m_stateLock     scenes, sources, settings, captures and what needs them
//   m_viewLock, m_frameLock, m_audioLock, m_meterLock, m_deviceLock
//                   leaves: nothing else is taken while one is held
// (the event queue, the publish link and the recorder lock only their own
// state below these). A function whose name ends in WithStateLock or
// WithOutputLock is called with that lock held.
#include "libs/broadcast/Compositor.h"
#include "libs/broadcast/FileRecorder.h"
#include "libs/broadcast/IBroadcastEngine.h"

#include "libs/mediacore/AudioEncoder.h"
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/DeviceList.h"
#include "libs/mediacore/EventQueue.h"
#include "libs/mediacore/LevelMeter.h"
#include "libs/mediacore/PublishLink.h"
#include "libs/mediacore/TimedAudioQueue.h"
#include "libs/mediacore/VideoEncoder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace broadcast {

class SceneViewImpl;
struct MixInput;

// What a source's properties set; kept by name, also before the source exists.
struct SourceSettings {
    std::string deviceId;
    bool captureCursor = true;
    bool compatibility = false;
    uint64_t windowId = 0;
    int volume = 100;
    bool muted = false;
    bool placed = false;  // rect was set; else the source fills the canvas
    SceneRect rect;       // canvas pixels
};

// A visual source of the current scene where it stands on the canvas.
struct PlacedSource {
    std::string name;
    Broadcast::ESourceType type;
    SceneRect rect;
};

class BroadcastEngine : public IBroadcastEngine {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kFps = 15;

    explicit BroadcastEngine(IBroadcastEngineObserver* observer);
    ~BroadcastEngine() override;

    static constexpr int kLingerMs = 1500;
    // When the sources start capturing, the canvas waits this long at most
    // for every picture source's first picture: a publish or a recording
    // does not begin with the black of sources still opening.
    static constexpr int kFirstPicturesWaitMs = 1500;
    // The mix's latency: at least kMinMixLatencyMs behind the clock, so that
    // a remote user's longer block (a change of the room's master) finds its
    // place. A live publish waits for a late source up to kMaxMixLatencyMs
    // behind the clock (a source with 2 s blocks is heard whole), then goes
    // on without it.
    static constexpr int kMinMixLatencyMs = 200;
    static constexpr int kMaxMixLatencyMs = 2500;
    // The recording (and a recorded publish, which is handed the
    // recording's sound) waits this long at most for a source that still has
    // sound to deliver (a device quiet in a hiccup, a remote user that
    // stalled and catches up), and its latency grows this far at most: a
    // file can wait, and nothing a source delivered within that is let go.
    // What comes later still is (the log says so); each source holds this
    // much sound meanwhile.
    static constexpr int kMostLateMs = 30000;
    // The mix's latency now (ms) and what its sources' queues did so far
    // (summed), for tests and the benchmark.
    int mixLatencyMs() const { return m_mixLatencyMs; }
    // How far behind the clock the mix handed over its last sound (ms): the
    // recording's delay now, and the publish's.
    int mixDelayMs() const { return m_mixDelayMs; }
    int publishDelayMs() const { return m_publishDelayMs; }
    // Whether the last publish started is a recorded one (SetPublishRecorded),
    // for tests. Any thread.
    bool publishRecorded();
    mediacore::TimedAudioStats mixStats();

    // The engine the source properties reach, held for one property call:
    // IBroadcastEngine::release waits for the calls under way to end, so the
    // call itself runs outside the registry lock.
    class PropertyCall {
    public:
        PropertyCall();
        ~PropertyCall();
        PropertyCall(const PropertyCall&) = delete;
        PropertyCall& operator=(const PropertyCall&) = delete;
        BroadcastEngine* engine() const { return m_engine; }

    private:
        BroadcastEngine* m_engine;
    };
    // The properties reach engine from now on.
    static void makeCurrent(BroadcastEngine* engine);
    // The properties no longer reach engine; returns once the property calls
    // on it have ended.
    static void retire(BroadcastEngine* engine);

    int Initialize() override;
    bool Start() override;
    void Stop() override;
    bool AddSource(Broadcast::ESourceType type, const char* source, const char* scene) override;
    bool RemoveSource(const char* source) override;
    bool HasSource(const char* source) override;
    void EnumSources(const std::function<bool(Broadcast::ESourceType type, const char* name)>& cb) override;
    bool SetSourceOrder(const char* source, int order) override;
    std::shared_ptr<ISceneCollection> GetScenes() override;
    bool StartStreaming(const char* url, const char* key) override;
    void StopStreaming(int code) override;
    void SetPublishRecorded(bool recorded) override;
    bool SetVideoOutput(int width, int height, int kbitsPerSecond) override;
    void SetRecordPath(const char* path) override;
    std::string GetRecordPath() override;
    bool SetRecordFormat(const char* format) override;
    bool StartRecording() override;
    void StopRecording() override;
    bool GetSourceRect(const char* source, SceneRect* rect) override;
    bool SetSourceRect(const char* source, const SceneRect& rect) override;

    // Scenes (through ISceneCollection).
    bool selectScene(const std::string& name);
    bool addScene(const std::string& name);
    bool hasScene(const std::string& name);
    // The composed canvas a preview shows (a new reference; null before
    // the first tick) and the canvas size.
    AVFrame* previewPicture(int* canvasW, int* canvasH);
    // The current scene's visual sources, bottom first, where they stand.
    // pictures: when given, receives each one's last picture (or null).
    std::vector<PlacedSource> placedSources(std::vector<mediacore::FramePtr>* pictures = nullptr);
    // Places a visual source; apply: an area source captures its new region
    // now (while a drag goes on only the canvas follows).
    bool placeSource(const std::string& name, SceneRect rect, bool apply);
    bool captureRegion(const std::string& name, SceneRect* region);
    void notifySelection(const std::string& name, bool selected);
    // A view's window went on or off the screen (its paint thread tells;
    // call without a lock). The sources capture while one is on screen.
    void viewShown(bool shown);
    // Bytes of the canvases and scaling buffers the video tick keeps from one
    // canvas to the next (none while nothing needs the sources).
    size_t keptCanvasBytes() const { return m_keptCanvasBytes; }
    // Views (through ISceneCollection); the engine ends those left at its end.
    ISceneView* createView(uint64_t nativeWindow);
    void destroyView(ISceneView* view);
    // For tests only: every picture's encode takes ms longer, as an encoder
    // lagging on a busy machine does (0: as fast as it can). Any thread.
    static void slowVideoEncodeForTests(int ms);
    // For tests only: every canvas's compose takes ms longer, as on a busy
    // machine (0: as fast as it can). Any thread.
    static void slowComposeForTests(int ms);
    // For tests only: every opening of a picture source (a camera, a screen
    // grab) takes ms longer, as a slow camera's does (0: as fast as it can).
    // Any thread.
    static void slowPictureOpenForTests(int ms);
    // For tests only: while held, a stopped recording's file is left as it
    // is (written up to its stop, its end not yet written) and its stop is
    // not reported; a release lets the finishing go on. Any thread.
    static void holdRecordingFinishForTests(bool hold);

    // Source settings (through the properties). kind: the property's idea of
    // the source's type when the source does not exist yet.
    std::vector<mediacore::DeviceInfo> devicesOf(const std::string& name, Broadcast::ESourceType kind);
    // ids, listed by the caller, as the latest list of the source's kind.
    void takeListing(const std::string& name, Broadcast::ESourceType kind, const std::vector<std::string>& ids);
    bool setDevice(const std::string& name, Broadcast::ESourceType kind, const std::string& id, bool apply);
    mediacore::DeviceInfo currentDevice(const std::string& name, Broadcast::ESourceType kind);
    SourceSettings settings(const std::string& name);
    void changeSettings(const std::string& name, const std::function<void(SourceSettings&)>& change, bool restart);
    bool setWindow(const std::string& name, const std::string& title);
    // captureMs: where the first sample lies on the monotonic clock, -1: by
    // when it came; lateMs: how late the user's blocks may come. onItsClock:
    // captureMs is the block's place on the user's own clock (on a fixed
    // offset from the monotonic one), which the user's queue maps to the
    // mix's clock (TimedAudioQueue::push's placed).
    bool pushAudio(const std::string& name, int64_t userId, const int16_t* samples, int frames, int channels,
                   int rate, int64_t captureMs = -1, int lateMs = 0, bool onItsClock = false);
    // The user's sound has ended (IMulAudioSourceProperty::kSourceEnded):
    // the mix waits for it no more; its queue goes once taken. false
    // without such a source.
    bool endAudio(const std::string& name, int64_t userId);

private:
    struct Source {
        Broadcast::ESourceType type;
        std::string scene;
        int order = 0;
    };
    // Lets a capture's data through. A capture that replaces another opens
    // its gate with its first data, which closes the other's: the sound goes
    // on from one device to the next without a gap or a doubled block.
    struct CaptureGate {
        static constexpr int kUnarmed = -1, kWaiting = 0, kOpen = 1, kClosed = 2;
        std::atomic<int> state{kUnarmed};
        std::weak_ptr<CaptureGate> previous;  // written before state leaves kUnarmed, then read only
        // A replacing sound capture's first deliveries are let go: a device
        // just opened starts unsteadily, while the capture it replaces still
        // delivers the real thing.
        int settle = 0;  // set before the gate is armed, then the capture's thread only
        std::atomic<int64_t> passedMs{0};  // monotonic time data last went through
        int64_t armedMs = 0;  // set before the gate is armed: when its capture was put in place
        bool pass();
        bool passes();
    };
    struct Running {
        std::unique_ptr<mediacore::CaptureSource> capture;
        std::shared_ptr<CaptureGate> gate;
        bool soundDevice = false;  // a sound device (opened on the device thread)
        std::string deviceId;      // the device asked for (a sound device's)
    };
    struct StoppedRecording;
    // A running sound capture of the device asked for now, that delivers or
    // is still starting: applying the device again changes nothing. Call
    // with m_stateLock.
    bool deliversWithStateLock(const std::string& name) const;
    static bool isVisual(Broadcast::ESourceType type);
    static bool isAudio(Broadcast::ESourceType type);
    static bool isAudioDevice(Broadcast::ESourceType type);  // a microphone or a speaker's sound
    static bool isScreen(Broadcast::ESourceType type);
    void log(const std::string& line);
    void post(std::function<void(IBroadcastEngineObserver*)> call);

    // EngineCapture.cpp
    // Opens the source's input outside every lock and then puts it in place
    // of the one running (which runs until then); a newer start or a stop in
    // between wins. Does nothing while the sources do not capture. Call
    // without a lock.
    // Every capture (a sound device, a camera, a screen grab) is opened on
    // the device thread: the call returns at once.
    void startCapture(const std::string& name);
    void startCaptureNow(const std::string& name);
    // Runs job on the device thread, in order (any thread).
    void onDeviceThread(std::function<void()> job);
    // The device thread: runs the jobs, and between them tries again the
    // sound devices whose open failed (see m_failedOpens).
    void runDeviceThread();
    // The device thread: opens again each sound device whose time has come
    // and that is still wanted; forgets the others.
    void reopenFailed();
    // Opens the source's input (none: a source that stays silent or empty).
    // failure: set when a sound device's open failed in a way that may pass
    // (the sound server did not answer, or did not take the capture); the
    // caller tells it. Other failures are told here.
    std::unique_ptr<mediacore::CaptureSource> openCapture(const std::string& name, const Source& source,
                                                          const SourceSettings& settings,
                                                          const std::shared_ptr<CaptureGate>& gate,
                                                          std::string* failure);
    void stopCapture(const std::string& name);
    // The outputs started or ended (starting: +1 as one begins to start,
    // -1 once it started or failed): the sources capture while one runs or
    // starts. Call without a lock; a need that comes opens the sources'
    // devices before this returns, the last one to go leaves them to the tick.
    void outputsChanged(int starting = 0);
    // An output starts until the returned guard goes: its sources open
    // first, so that it begins with their pictures and sound.
    std::shared_ptr<void> outputStarting();
    // Notes that the sources capture when something needs them; names gets
    // the sources to start (outside the lock, by startCaptures).
    bool captureIfNeededWithStateLock(std::vector<std::string>* names);
    // The sound devices about to be opened: the mix's sound waits for them.
    void awaitDevicesWithStateLock();
    void startCaptures(const std::vector<std::string>& names);
    // Something needs the sources (their captures stay), and something
    // may open them: a preview, a publish or a recording not stopped.
    bool neededWithStateLock() const;
    bool openingWithStateLock() const;
    // Whether a capture of name may open now: only while a preview, a
    // publish or a recording needs the sources. Lingering, or while only
    // stopped outputs take what their sources delivered up to their stop,
    // it is noted in m_deferredStarts instead.
    bool mayOpenWithStateLock(const std::string& name);
    // Ends captures taken out of m_captures and forgets what they left.
    // Call without a lock.
    void endCaptures(std::map<std::string, Running> captures);
    // Learns the screen's size for the screen sources (an X query): a
    // started engine does when one comes (on the device thread), and each
    // capture of one. Call without a lock.
    void learnScreenSize();
    // The screen standing on the canvas (fit, aspect kept).
    SceneRect screenBoxWithStateLock() const;
    SceneRect areaRegionWithStateLock(const SourceSettings& settings) const;
    void runVideoTick();
    void runAudioMix();
    // How far behind the clock the mix's sources need it to be, and whether
    // the sound's start waits for a device.
    struct MixNeeds {
        int64_t recording = 0;  // the recording's (samples): as late as its sources come
        int64_t starting = 0;   // before the sound begins: how long it waited for devices opened
        int64_t publish = 0;    // the publish's: over the last kLiveHoldMs only
        bool awaiting = false;  // a device opened has not delivered yet
    };
    // The mix thread: the sources' sound of this turn (a remote user quiet
    // for long whose sound was all taken is let go), with what they need.
    // position: the recording's (TimedAudioQueue::kUnknown before the
    // sound begins).
    std::vector<MixInput> mixInputs(int64_t now, int64_t position, MixNeeds* needs);
    // The mix thread: how far the recording's mix goes (until at least)
    // while a stopped recording or recorded publish takes its sound up to
    // its stop (ending: the engine stops, and no source is waited for).
    int64_t drainedUntil(const std::vector<MixInput>& inputs, int64_t now, int64_t until, int64_t latency,
                         bool ending);
    // A block of a source's sound (key: the source's name, or "name\nuser"
    // for a remote user's), captured at captureMs (monotonic; -1: unknown),
    // or placed there on the source's own clock (onItsClock).
    void onAudio(const std::string& key, const int16_t* samples, int frames, int channels, int rate,
                 int64_t captureMs, bool onItsClock = false);
    // The queue of key, made when missing (null when it cannot be).
    std::shared_ptr<mediacore::TimedAudioQueue> queueOf(const std::string& key, bool awaiting, bool opening = false);
    // Reports the microphone's level for sound its device delivered, or
    // silence once when it is muted (a muted microphone captures nothing:
    // its bar falls). A device that delivers nothing reports nothing.
    void meter(const int16_t* samples, int count);
    void meterSilence();
    void postLevel(const mediacore::SoundLevel& level);

    // EngineOutputs.cpp
    // The picture encoder and the sound encoder of the publish (live) or of
    // the recordings.
    bool ensureEncodersWithOutputLock(bool live, std::string* error);
    void releaseEncodersIfIdleWithOutputLock();
    // Video tick thread only. A picture is under way from its compose on: a
    // recording stopped meanwhile waits for it. beginPicture counts it when
    // an encoder is there (and says so); encodeVideo or endPicture ends it.
    bool beginPicture();
    void encodeVideo(const AVFrame* picture, int64_t captureMs, bool counted);
    void endPicture();
    // Where a block of the mix goes: to the recordings, or to the publish,
    // read ahead of the recording for a live one or the recording's own
    // block for a recorded one.
    enum class SoundTo { Recordings, LivePublish, RecordedPublish };
    // startSamples: where the block lies on the mix's time line (samples of
    // the monotonic clock at kSampleRate). A publish's block goes to it only
    // while a publish of that kind runs.
    void encodeAudio(const int16_t* samples, int frames, int64_t startSamples, SoundTo to);
    // The mix thread, after each round: notes the stopped recordings whose
    // sound up to their stop was handed over; when nothing but they take the
    // sound any more and the mix has reached their stops, the sound encoder
    // ends, handing them its last frames (a new output makes a new one).
    void endStoppedSound();
    // Whether the sound encoder is about to end (see endStoppedSound); with m_outputLock held.
    bool endingSoundWithLock() const;
    // Where the sound delivered so far ends, from `stopMs` on (monotonic ms).
    int64_t deliveredSoundEndMs(int64_t stopMs);
    // The mix thread: how many samples of the sound that follows a stop the
    // ending encoder still takes to make its last frame whole (0: none).
    int stoppedSoundToFill();
    void deliver(AVPacket* packet, bool video, AVRational timeBase, int64_t captureMs);
    // To the recordings only (deliver hands to the publish too).
    void deliverToRecordings(AVPacket* packet, bool video, AVRational timeBase, int64_t captureMs);
    // Ends the publish (its link on the finisher) and reports code; only:
    // when given, the publish ends only while it holds (with m_outputLock).
    void endPublishing(int code, const std::string& text, const std::function<bool()>& only = {});
    // A recorded publish whose stop was asked is ended on the finisher's
    // thread once the mix handed it the sound up to its stop (or it waited
    // for that as a stopped recording does).
    struct PublishStop;
    void finishPublishing(const std::shared_ptr<PublishStop>& stop);
    // The mix thread, after each round: once the mix has handed a stopped
    // recorded publish its sound up to the stop, its sound encoder ends,
    // handing the link its last frames (ending: the engine stops, the sound
    // ends where the mix is).
    void endStoppedPublishSound(bool ending);
    // The mix hands over the sound up to the latest stop still waited for
    // (m_drainToMs). Call with m_outputLock.
    void drainToStopsWithOutputLock();
    // The recording's file is finished on the finisher's thread: it waits
    // for the picture under way at the stop, then is closed and reported.
    void finishRecording(const std::shared_ptr<StoppedRecording>& stopped);
    // Stops the recording that runs (null: none does): it takes what was
    // captured before now, then its finisher ends it.
    std::shared_ptr<StoppedRecording> stopRecordingWithOutputLock();
    // No more pictures come (the video tick ended): a stopped recording
    // waits for none.
    void picturesEnded();
    // A file name in folder not taken yet: the time stamp, with "-2", "-3"
    // ... after it when a recording of the same second is there.
    static std::string freeRecordPath(const std::string& folder, const std::string& format);

    IBroadcastEngineObserver* m_observer;
    mediacore::EventQueue m_events;  // calls the observer, in order

    int m_propertyCalls = 0;  // guarded by the registry's lock: property calls under way on this engine

    std::mutex m_stateLock;  // guards the members down to m_recordFormat
    std::set<std::string> m_scenes;
    std::string m_currentScene;
    std::map<std::string, Source> m_sources;
    std::map<std::string, SourceSettings> m_settings;
    std::map<std::string, Running> m_captures;
    std::map<std::string, uint64_t> m_wantedCapture;  // the start that may put its capture in place
    uint64_t m_captureStarts = 0;
    int m_screenW = 0, m_screenH = 0;  // learned by learnScreenSize (0: not yet)
    bool m_started = false;
    bool m_capturing = false;  // the sources capture (m_started and needed, or lingering)
    int m_shownViews = 0;      // views whose window is on screen
    bool m_publishing = false;  // m_link is set (noted under m_outputLock too)
    bool m_publishRecorded = false;  // m_link is a recorded publish (noted under m_outputLock too)
    bool m_nextPublishRecorded = false;  // the kind the next publish starts as (SetPublishRecorded)
    bool m_recording = false;   // m_recorder is set or m_stopped holds one (noted under m_outputLock too)
    bool m_liveOutput = false;  // a publish or a recording not stopped (noted under m_outputLock too)
    int m_outputsStarting = 0;  // outputs being started
    int64_t m_unneededMs = 0;  // monotonic time the last need went
    std::set<std::string> m_deferredStarts;  // sources added or changed while the captures lingered
    std::condition_variable m_wake;  // with m_stateLock: the capture starts, or the threads end
    int m_outW = 1920, m_outH = 1080, m_kbps = 2048;
    std::string m_recordFolder;
    std::string m_recordFile;
    std::string m_recordFormat = "flv";
    std::thread m_tickThread;
    std::thread m_mixThread;
    bool m_running = false;  // guarded by m_stateLock: the tick and mix threads run while set
    int64_t m_originMs = 0;              // set before the threads start

    std::mutex m_frameLock;
    std::map<std::string, mediacore::FramePtr> m_latest;  // guarded by m_frameLock: last picture per visual source
    mediacore::FramePtr m_canvas;                         // guarded by m_frameLock: the last composed canvas
    Compositor m_compositor;                              // tick thread only
    std::atomic<size_t> m_keptCanvasBytes{0};             // atomic: written by the tick thread

    std::mutex m_viewLock;
    std::set<ISceneView*> m_views;  // guarded by m_viewLock: made and not yet destroyed

    std::mutex m_audioLock;
    struct AudioInput {
        std::shared_ptr<mediacore::TimedAudioQueue> queue;
        // A device opened and not heard from yet: the mix's clock when it
        // was asked for (the mix waits for its first sound), else kUnknown.
        int64_t awaitingSince = mediacore::TimedAudioQueue::kUnknown;
        // Asked for and not opened yet (the device thread may be held up by
        // a stalled sound server): the mix waits for it only kOpeningWaitMs.
        bool opening = false;
        // The mix's clock when the queue's first sound came, else kUnknown.
        // A device's first delivery brings what it held before (a driver's
        // or a pipe's buffer) at once, stamped roughly until all of it has
        // been read: the mix takes nothing of a device for kFirstBurstMs
        // after (a sound that begins waits for it), so that its queue lays
        // the sound where the stamps since say before any of it is taken.
        // A sound that begins also waits until the device has delivered
        // for twice its longest quiet (up to kFirstPlaceMostMs): a busy
        // machine may hand its first blocks on late, stamped as new, and a
        // device that then holds its sound back tells where they lay only
        // with the blocks that come after its quiet.
        int64_t heardSince = mediacore::TimedAudioQueue::kUnknown;
        // A remote user's sound has ended (no more comes) until it
        // delivers again: it is not waited for.
        bool ended = false;
    };
    static constexpr int kFirstBurstMs = 200;
    static constexpr int kFirstPlaceMostMs = 1500;
    static constexpr int kOpeningWaitMs = 500;
    std::map<std::string, AudioInput> m_inputs;  // guarded by m_audioLock: key "name" or "name\nuser"
    mediacore::TimedAudioStats m_goneStats;       // guarded by m_audioLock: of queues let go
    std::atomic<int> m_mixLatencyMs{kMinMixLatencyMs};  // atomic: written by the mix thread
    std::atomic<int> m_mixDelayMs{0};                   // atomic: written by the mix thread
    std::atomic<int> m_publishDelayMs{0};               // atomic: written by the mix thread
    // atomic: a recording or a recorded publish stops at this time (monotonic ms; 0: none)
    std::atomic<int64_t> m_drainToMs{0};
    // atomic: the stop waited long enough; the mix takes what was delivered up to m_drainToMs
    std::atomic<bool> m_drainTakesDelivered{false};

    std::mutex m_meterLock;
    mediacore::LevelMeter m_micMeter;  // guarded by m_meterLock
    int64_t m_meterPostedMs = 0;       // guarded by m_meterLock: the last level told
    bool m_micMetered = false;         // guarded by m_meterLock: a level above silence was told last

    std::mutex m_deviceLock;
    std::condition_variable m_deviceWake;             // with m_deviceLock
    std::deque<std::function<void()>> m_deviceJobs;   // guarded by m_deviceLock
    bool m_deviceStop = false;                        // guarded by m_deviceLock
    std::thread m_deviceThread;                       // started by the constructor, joined by the destructor
    std::atomic<std::thread::id> m_deviceThreadId;    // atomic: set by the device thread at its start
    // A sound device wanted whose open failed in a way that may pass (a
    // sound server stopped or hung while it was opened): the device thread
    // tries it again every kReopenMs, between its jobs, until it opens or is
    // no longer wanted (a newer start, a stop, nothing needs the sources).
    // The failure is told once, and the open that follows. Device thread
    // only.
    struct FailedOpen {
        uint64_t start = 0;  // the start that failed (m_wantedCapture's)
        int64_t dueMs = 0;   // monotonic time it is tried again
        int tries = 0;       // opens failed in a row
    };
    static constexpr int kReopenMs = 500;
    std::map<std::string, FailedOpen> m_failedOpens;
    // Devices listed by the last device list of each kind (ids), so that a
    // device chosen from a list is taken without asking the sound server
    // again. Guarded by m_stateLock.
    std::map<int, std::set<std::string>> m_listedDevices;

    std::mutex m_outputLock;  // guards the encoders' pointers and the outputs
    // Guarded by m_outputLock. Each is encoded with by one thread only (the
    // tick, the mix), outside the lock: the pointer is copied under it, and
    // the packets are handed to the outputs under it afterwards. A 1080p
    // picture's encode on a busy machine no longer holds up the sound's.
    std::shared_ptr<mediacore::VideoEncoder> m_videoEncoder;
    std::shared_ptr<mediacore::AudioEncoder> m_audioEncoder;      // the recordings' sound
    std::shared_ptr<mediacore::AudioEncoder> m_liveAudioEncoder;  // the publish's sound
    std::unique_ptr<mediacore::PublishLink> m_link;
    bool m_linkRecorded = false;  // guarded by m_outputLock: m_link (or the last one) is a recorded publish
    bool m_publishConnected = false;  // event thread only (link events are posted there)
    // Guarded by m_outputLock: the recording that takes what is captured now.
    std::unique_ptr<FileRecorder> m_recorder;
    // A recording whose stop was asked. It still takes what was captured
    // before its stop, the picture under way at it, and its first picture
    // whenever that comes; then the finisher closes its file. The recorder
    // is handed packets under m_outputLock while m_stopped holds it, and is
    // closed by the finisher once taken out; the other fields are set
    // before it is shared and only read afterwards.
    struct StoppedRecording {
        std::unique_ptr<FileRecorder> recorder;
        std::string path;
        int64_t stopMs = 0;     // monotonic time the stop was asked
        // Where the sound its sources delivered before the stop ends (monotonic
        // ms, from stopMs on): a voice that came in a burst after a stall is
        // laid up to its stall's length ahead of the clock.
        int64_t soundEndMs = 0;
        uint64_t underWay = 0;  // pictures under way (composed or encoded) at the stop
        // Guarded by m_outputLock: the sound encoder handed over every packet
        // of the sound up to the stop (written by the mix thread).
        bool soundDone = false;
    };
    // A recorded publish whose stop was asked: m_link stays until the mix
    // has handed it the sound its sources delivered before the stop (its
    // pictures end at the stop), then the finisher ends it. The fields are
    // set before it is shared, then only read, but those marked.
    struct PublishStop {
        int code = 0;
        std::string text;
        int64_t stopMs = 0;      // monotonic time the stop was asked
        int64_t soundEndMs = 0;  // where the sound delivered before the stop ends (see StoppedRecording)
        // Guarded by m_outputLock: the sound encoder handed the link every
        // packet of the sound up to the stop (written by the mix thread).
        bool soundDone = false;
        // Guarded by m_outputLock: the publish's sound encoder, ended, kept
        // until the link that reads its settings has ended.
        std::shared_ptr<mediacore::AudioEncoder> sound;
    };
    std::shared_ptr<PublishStop> m_publishStop;  // guarded by m_outputLock: m_link is being stopped
    // Guarded by m_outputLock:
    std::vector<std::shared_ptr<StoppedRecording>> m_stopped;  // stopped, not yet taken by the finisher
    uint64_t m_videoEncodes = 0;  // pictures begun (their compose or encode)
    uint64_t m_videoEncoded = 0;  // of those, pictures whose packets were handed over (or let go)
    bool m_picturesCome = false;  // the video tick runs: a stopped recording may wait for a picture
    int64_t m_mixedMs = 0;        // monotonic time up to which the mix's sound was handed over
    // With m_outputLock: pictures or sound were handed over (m_videoEncoded
    // or m_mixedMs grew, a stopped recording's or recorded publish's sound is
    // done), a stopped publish ended, or the tick ended.
    std::condition_variable m_handedOver;

    // Finishes stopped recordings (and ends stopped recorded publishes), one
    // after another, on its own thread: a stop never waits for a picture,
    // the sound up to it or the disk.
    // Declared last, so that it ends before anything its work uses.
    mediacore::EventQueue m_finisher;
};

}  // namespace broadcast
