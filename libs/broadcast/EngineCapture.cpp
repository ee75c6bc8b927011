// Capture of each source, the video tick that encodes the canvas, and the
// audio mix that meters the microphone and encodes the scene's sound.
#include "libs/broadcast/BroadcastEngine.h"

#include "libs/broadcast/WindowList.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>

using namespace mediacore;

namespace broadcast {

namespace {
constexpr int kMixBlock = BroadcastEngine::kSampleRate / 50;        // 20 ms
constexpr int64_t kMs = BroadcastEngine::kSampleRate / 1000;         // samples in a millisecond
// The margin the mix keeps beyond the latency its sources need.
constexpr int64_t kMixMarginMs = 60;
// The publish's latency is what its sources needed over this last while: it
// comes back as soon as a late source is on time again.
constexpr int64_t kLiveHoldMs = 1000;
// The most of its sound the recording mixes in one round of the mix while
// it catches up with a late source (see runAudioMix).
constexpr int64_t kCatchUpSliceMs = 100;
// A mix thread held up (the machine suspended) this far beyond the longest
// the recording waits goes on from the present.
constexpr int64_t kFarBehindMs = 3000;
// The longest the sound's start waits for a device opened to deliver: a
// source with 2 s blocks delivers its first a little after 2 s.
constexpr int64_t kFirstSoundWaitMs = BroadcastEngine::kMaxMixLatencyMs + 1000;
constexpr int kHandOverMs = 1000;     // the longest a replaced capture waits for the new one's data
constexpr int kSettleDeliveries = 5;  // deliveries of a replacing capture that are let go
constexpr int64_t kMeterEveryMs = 20; // the microphone's level is told at most this often
std::atomic<int> g_slowPictureOpenMs{0};  // for tests: see slowPictureOpenForTests
std::atomic<int> g_slowComposeMs{0};      // for tests: see slowComposeForTests

// The mix's clock: samples of the monotonic clock at the mix's rate.
int64_t mixClock()
{
    using namespace std::chrono;
    return TimedAudioQueue::samplesAt(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(),
                                      BroadcastEngine::kSampleRate);
}

const char* internName(const std::string& name)
{
    static std::mutex lock;
    static std::set<std::string> names;  // guarded by lock; never shrinks
    std::lock_guard<std::mutex> guard(lock);
    return names.insert(name).first->c_str();
}

std::string displayName()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d ? d : ":0";
}
}  // namespace

bool BroadcastEngine::CaptureGate::pass()
{
    const bool through = passes();
    if (through)
        passedMs = monotonicMs();
    return through;
}

bool BroadcastEngine::CaptureGate::passes()
{
    int s = state.load();
    if (s == kWaiting && settle > 0) {
        --settle;
        return false;
    }
    if (s == kWaiting && state.compare_exchange_strong(s, kOpen)) {
        if (auto before = previous.lock())
            before->state = kClosed;
        return true;
    }
    return s == kOpen;
}

bool BroadcastEngine::deliversWithStateLock(const std::string& name) const
{
    constexpr int64_t kDeliversMs = 1000;
    constexpr int64_t kStartingMs = 2000;  // a sound server may take this long to deliver a new capture's first sound
    auto it = m_captures.find(name);
    auto settings = m_settings.find(name);
    if (it == m_captures.end() || settings == m_settings.end() || !it->second.soundDevice ||
        it->second.deviceId != settings->second.deviceId || it->second.capture->ended())
        return false;
    const CaptureGate& gate = *it->second.gate;
    const int64_t now = monotonicMs();
    return (gate.state == CaptureGate::kOpen && now - gate.passedMs < kDeliversMs) ||
           (gate.state == CaptureGate::kWaiting && !gate.previous.lock() && now - gate.armedMs < kStartingMs);
}

void BroadcastEngine::slowPictureOpenForTests(int ms)
{
    g_slowPictureOpenMs = ms;
}

void BroadcastEngine::slowComposeForTests(int ms)
{
    g_slowComposeMs = ms;
}

void BroadcastEngine::onDeviceThread(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        m_deviceJobs.push_back(std::move(job));
    }
    m_deviceWake.notify_all();
}

void BroadcastEngine::runDeviceThread()
{
    m_deviceThreadId = std::this_thread::get_id();
    for (;;) {
        std::function<void()> job;
        {
            // A job first (what a caller asked for now wins); else the
            // device that failed to open next, when its time has come.
            int64_t dueMs = -1;
            for (const auto& [name, failed] : m_failedOpens)
                dueMs = dueMs < 0 ? failed.dueMs : std::min(dueMs, failed.dueMs);
            std::unique_lock<std::mutex> lock(m_deviceLock);
            const auto ready = [this] { return m_deviceStop || !m_deviceJobs.empty(); };
            if (dueMs < 0)
                m_deviceWake.wait(lock, ready);
            else
                m_deviceWake.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, dueMs - monotonicMs())),
                                      ready);
            if (m_deviceJobs.empty() && m_deviceStop)
                return;  // stopped, every job done
            if (!m_deviceJobs.empty()) {
                job = std::move(m_deviceJobs.front());
                m_deviceJobs.pop_front();
            }
        }
        if (job)
            job();
        else
            reopenFailed();
    }
}

void BroadcastEngine::reopenFailed()
{
    const int64_t now = monotonicMs();
    std::vector<std::string> due;
    for (const auto& [name, failed] : m_failedOpens)
        if (failed.dueMs <= now)
            due.push_back(name);
    for (const std::string& name : due) {
        bool wanted = false;
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            auto start = m_wantedCapture.find(name);
            wanted = m_capturing && start != m_wantedCapture.end() && start->second == m_failedOpens[name].start &&
                     !m_captures.count(name) && mayOpenWithStateLock(name);
        }
        if (wanted)
            startCaptureNow(name);  // tells how it went, and notes it again when it fails
        else
            m_failedOpens.erase(name);
    }
}

void BroadcastEngine::startCapture(const std::string& name)
{
    bool device = false;
    bool muted = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        auto it = m_sources.find(name);
        if (!m_capturing || it == m_sources.end())
            return;
        device = isAudioDevice(it->second.type);
        muted = m_settings[name].muted;
        if (!muted && !mayOpenWithStateLock(name))
            return;
        // A device applied again while it delivers is not opened again: a
        // new capture would only interrupt it.
        if (device && !muted && deliversWithStateLock(name))
            return;
    }
    if (std::this_thread::get_id() == m_deviceThreadId.load()) {
        startCaptureNow(name);
        return;
    }
    // The mix waits for the device's first sound from now on (a device
    // replacing another goes on with its queue).
    if (device && !muted)
        queueOf(name, true, true);
    // A camera or a screen grab opens there too (an open may take a second,
    // and a capture replacing another waits for its first picture): a
    // settings window that switches its camera, or reopens the area grab at
    // a recording's stop, never waits for a device.
    onDeviceThread([this, name] { startCaptureNow(name); });
}

void BroadcastEngine::startCaptureNow(const std::string& name)
{
    Source source;
    SourceSettings settings;
    uint64_t start = 0;
    std::map<std::string, Running> silenced;
    bool muted = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        auto it = m_sources.find(name);
        if (!m_capturing || it == m_sources.end())
            return;
        source = it->second;
        settings = m_settings[name];
        muted = settings.muted && isAudioDevice(source.type);
        if (muted) {
            // A muted sound device is not captured at all: the sound server
            // shows no capture of it, and unmuting opens it again.
            m_wantedCapture.erase(name);
            auto running = m_captures.find(name);
            if (running != m_captures.end())
                silenced.insert(m_captures.extract(running));
        } else {
            if (!mayOpenWithStateLock(name))
                return;
            start = ++m_captureStarts;
            m_wantedCapture[name] = start;
        }
    }
    if (muted) {
        if (!silenced.empty())
            log("source " + name + " is muted: its device closes");
        endCaptures(std::move(silenced));
        // Its level falls once its capture has stopped (the closing runs on
        // the device thread before this).
        if (source.type == Broadcast::kSourceAudioInput)
            onDeviceThread([this] { meterSilence(); });
        return;
    }
    // This start replaces a failed open's next try, and carries its count.
    int triedBefore = 0;
    if (auto failed = m_failedOpens.find(name); failed != m_failedOpens.end()) {
        triedBefore = failed->second.tries;
        m_failedOpens.erase(failed);
    }
    auto gate = std::make_shared<CaptureGate>();
    if (const int slow = g_slowPictureOpenMs; slow > 0 && isVisual(source.type))
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    std::string failure;
    std::unique_ptr<CaptureSource> capture = openCapture(name, source, settings, gate, &failure);
    Running old;
    bool placed = false;
    const bool opened = capture != nullptr;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        auto wanted = m_wantedCapture.find(name);
        if (m_capturing && m_sources.count(name) && wanted != m_wantedCapture.end() && wanted->second == start) {
            placed = true;
            auto running = m_captures.find(name);
            if (running != m_captures.end()) {
                old = std::move(running->second);
                m_captures.erase(running);
            }
            if (capture) {
                gate->previous = old.gate;
                gate->settle = old.gate && isAudio(source.type) ? kSettleDeliveries : 0;
                gate->armedMs = monotonicMs();
                gate->state = CaptureGate::kWaiting;
                m_captures[name] = Running{std::move(capture), gate, isAudioDevice(source.type), settings.deviceId};
            }
        }
    }
    if (!placed) {
        if (capture)
            capture->stop();  // a newer start or a stop came in between
        return;
    }
    if (!failure.empty()) {
        // Tried again from the device thread until it opens: the mix, the
        // tick and the outputs go on meanwhile with the other sources.
        m_failedOpens[name] = FailedOpen{start, monotonicMs() + kReopenMs, triedBefore + 1};
        if (triedBefore == 0)
            log("source " + name + ": " + failure + "; it is silent and its device is tried again every " +
                std::to_string(kReopenMs) + " ms until it opens");
    } else if (triedBefore > 0) {
        log(opened ? "source " + name + ": its sound device opened after " + std::to_string(triedBefore) +
                         " failed tries"
                   : "source " + name + ": no longer tried again");
    }
    if (opened && isAudioDevice(source.type)) {
        queueOf(name, true, false);  // opened: the mix waits for its first sound
    } else if (isAudioDevice(source.type)) {
        // No device to wait for: the mix does not.
        std::lock_guard<std::mutex> lock(m_audioLock);
        auto input = m_inputs.find(name);
        if (input != m_inputs.end() && input->second.queue->end() == TimedAudioQueue::kUnknown)
            m_inputs.erase(input);
    }
    if (!old.capture)
        return;
    // The old capture goes once the new one delivers (or has had its time).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverMs);
    while (gate->state == CaptureGate::kWaiting && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    old.gate->state = CaptureGate::kClosed;
    old.capture->stop();
}

std::unique_ptr<CaptureSource> BroadcastEngine::openCapture(const std::string& name, const Source& source,
                                                            const SourceSettings& settings,
                                                            const std::shared_ptr<CaptureGate>& gate,
                                                            std::string* failure)
{
    LogSink logSink = [this](const std::string& l) { log(l); };
    std::unique_ptr<CaptureSource> capture;
    VideoSink video = [this, name, gate](const AVFrame* frame, int64_t) {
        if (!gate->pass())
            return;
        FramePtr copy(av_frame_clone(frame));
        std::lock_guard<std::mutex> lock(m_frameLock);
        m_latest[name] = std::move(copy);
    };
    const bool mic = source.type == Broadcast::kSourceAudioInput;
    AudioSink audio = [this, name, gate, mic](int16_t* s, int frames, int channels, int rate, int64_t captureMs) {
        if (!gate->pass())
            return;
        onAudio(name, s, frames, channels, rate, captureMs);
        if (mic)
            meter(s, frames * channels);
    };
    switch (source.type) {
    case Broadcast::kSourceCamera: {
        const DeviceInfo camera = pickDevice(listCameras(), settings.deviceId);
        if (!camera.id.empty()) {
            capture = makeDeviceVideoCapture({"v4l2", camera.id, {}}, video, logSink);
            if (!capture->start()) {
                log("camera " + camera.id + ": " + capture->error());
                capture.reset();
            }
        }
        if (!capture) {
            log("no camera: source " + name + " shows a generated picture");
            capture = makePatternCapture(1280, 720, kFps, video);
            capture->start();
        }
        break;
    }
    case Broadcast::kSourceDesktop:
    case Broadcast::kSourceArea:
    case Broadcast::kSourceAppWindow: {
        DeviceInput input{"x11grab", displayName(),
                          {{"framerate", std::to_string(kFps)}, {"draw_mouse", settings.captureCursor ? "1" : "0"}}};
        learnScreenSize();
        if (source.type == Broadcast::kSourceAppWindow) {
            if (!settings.windowId) {
                log("source " + name + ": no window chosen");
                break;
            }
            input.options["window_id"] = std::to_string(settings.windowId);
        } else if (source.type == Broadcast::kSourceArea) {
            SceneRect region;
            {
                std::lock_guard<std::mutex> lock(m_stateLock);
                region = areaRegionWithStateLock(settings);
            }
            input.options["video_size"] = std::to_string(region.w) + "x" + std::to_string(region.h);
            input.options["grab_x"] = std::to_string(region.x);
            input.options["grab_y"] = std::to_string(region.y);
        }
        capture = makeDeviceVideoCapture(input, video, logSink);
        if (!capture->start()) {
            log("screen capture " + input.url + ": " + capture->error() + "; source " + name +
                " shows a generated picture");
            capture = makePatternCapture(1280, 720, kFps, video);
            capture->start();
        }
        break;
    }
    case Broadcast::kSourceAudioInput:
    case Broadcast::kSourceAudioOutput: {
        const bool input = source.type == Broadcast::kSourceAudioInput;
        // A server that does not answer (stopped, hung) is not one without
        // devices: the open is tried again.
        const std::optional<std::vector<DeviceInfo>> devices =
            input ? listAudioSourcesAnswered() : listAudioSinksAnswered();
        if (!devices) {
            *failure = "the sound server does not answer";
            break;
        }
        const DeviceInfo device = pickDevice(*devices, settings.deviceId);
        if (device.id.empty()) {
            log("no sound device for " + name + ": it is silent");
            break;
        }
        const std::string id = input ? device.id : device.id + ".monitor";
        capture = makeDeviceAudioCapture(
            {"pulse", id, {{"sample_rate", std::to_string(kSampleRate)}, {"channels", "1"}, {"fragment_size", "1920"}}},
            kSampleRate, 1, audio, logSink);
        if (!capture->start()) {
            *failure = "sound device " + id + ": " + capture->error();
            capture.reset();
        }
        break;
    }
    case Broadcast::kSourceMulAudioInput:
        break;  // fed by PushAudioData
    }
    return capture;
}

void BroadcastEngine::stopCapture(const std::string& name)
{
    std::map<std::string, Running> captures;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_wantedCapture.erase(name);
        auto it = m_captures.find(name);
        if (it == m_captures.end())
            return;
        captures.insert(m_captures.extract(it));
    }
    endCaptures(std::move(captures));
}

void BroadcastEngine::endCaptures(std::map<std::string, Running> captures)
{
    std::vector<std::unique_ptr<CaptureSource>> devices;
    for (auto& [name, running] : captures) {
        running.gate->state = CaptureGate::kClosed;
        devices.push_back(std::move(running.capture));
    }
    if (!devices.empty()) {
        // A capture closes on the device thread: a stalled sound server, or
        // a screen grab under way that its thread finishes before it ends,
        // holds up no caller (a settings window switching its source at a
        // recording's stop). Its gate lets nothing more through.
        auto closing = std::make_shared<std::vector<std::unique_ptr<CaptureSource>>>(std::move(devices));
        onDeviceThread([closing] {
            for (auto& capture : *closing)
                capture->stop();
        });
    }
    {
        // Pictures of closed captures are not shown again later.
        std::lock_guard<std::mutex> lock(m_frameLock);
        for (const auto& [name, running] : captures)
            m_latest.erase(name);
    }
    std::lock_guard<std::mutex> lock(m_audioLock);
    for (auto it = m_inputs.begin(); it != m_inputs.end();) {
        const std::string name = it->first.substr(0, it->first.find('\n'));
        if (captures.count(name))
            it = m_inputs.erase(it);
        else
            ++it;
    }
}

void BroadcastEngine::awaitDevicesWithStateLock()
{
    // Before the mix wakes: its sound starts once these have delivered.
    for (const auto& [name, source] : m_sources) {
        auto settings = m_settings.find(name);
        if (isAudioDevice(source.type) && (settings == m_settings.end() || !settings->second.muted))
            queueOf(name, true, true);
    }
}

bool BroadcastEngine::neededWithStateLock() const
{
    return openingWithStateLock() || m_publishing || m_recording;
}

bool BroadcastEngine::openingWithStateLock() const
{
    // A stopped recording, or a recorded publish stopped, takes the sound
    // its sources delivered up to the stop: it keeps the captures it has
    // and opens none (the broadcast window sets the area grab back at the
    // stop: opened then, it grabbed the screen while the window repainted).
    return m_shownViews > 0 || m_liveOutput || m_outputsStarting > 0;
}

bool BroadcastEngine::mayOpenWithStateLock(const std::string& name)
{
    if (openingWithStateLock())
        return true;
    m_deferredStarts.insert(name);
    return false;
}

bool BroadcastEngine::captureIfNeededWithStateLock(std::vector<std::string>* names)
{
    if (!neededWithStateLock()) {
        m_unneededMs = monotonicMs();
        return false;  // the tick closes the devices once the linger is over
    }
    if (!m_started)
        return false;
    if (m_capturing) {
        // A need come back while the captures lingered: what changed
        // meanwhile opens now, the rest captures on.
        if (!openingWithStateLock())
            return false;
        names->assign(m_deferredStarts.begin(), m_deferredStarts.end());
        m_deferredStarts.clear();
        return !names->empty();
    }
    m_deferredStarts.clear();  // every source opens now
    awaitDevicesWithStateLock();
    m_capturing = true;
    // The pictures first: the device thread opens one after another, and a
    // sound server that does not answer holds up only what comes after it.
    for (const bool visual : {true, false})
        for (const auto& [name, source] : m_sources)
            if (isVisual(source.type) == visual)
                names->push_back(name);
    return true;
}

void BroadcastEngine::startCaptures(const std::vector<std::string>& names)
{
    log("the sources capture");
    m_wake.notify_all();
    for (const std::string& name : names)
        startCapture(name);
}

void BroadcastEngine::viewShown(bool shown)
{
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_shownViews += shown ? 1 : -1;
        if (!captureIfNeededWithStateLock(&names))
            return;
    }
    startCaptures(names);
}

void BroadcastEngine::outputsChanged(int starting)
{
    std::vector<std::string> names;
    {
        // Read and noted under both locks: calls racing from different
        // threads leave the need as the outputs are.
        std::lock_guard<std::mutex> outputs(m_outputLock);
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_outputsStarting += starting;
        m_publishing = m_link != nullptr;
        m_publishRecorded = m_link != nullptr && m_linkRecorded;
        m_recording = m_recorder != nullptr || !m_stopped.empty();
        m_liveOutput = (m_link != nullptr && !m_publishStop) || m_recorder != nullptr;
        if (!captureIfNeededWithStateLock(&names))
            return;
    }
    startCaptures(names);
}

void BroadcastEngine::learnScreenSize()
{
    int screenW = 0, screenH = 0;
    if (!screenSize(&screenW, &screenH))
        return;
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_screenW = screenW;
    m_screenH = screenH;
}

std::shared_ptr<TimedAudioQueue> BroadcastEngine::queueOf(const std::string& key, bool awaiting, bool opening)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    AudioInput& input = m_inputs[key];
    if (!input.queue) {
        // A sound device's every sample comes (the server fills what it
        // lost): stamps that jump ahead by less than the recording waits for
        // it are a late delivery (a USB microphone's hiccup, whose first
        // piece may come stamped as new), its samples following one another.
        // A remote user's sound may stop and go on at any time. Each holds
        // what the recording may not have taken yet while it waits.
        const bool device = key.find('\n') == std::string::npos;
        input.queue = std::make_shared<TimedAudioQueue>(kSampleRate, kMostLateMs + kMaxMixLatencyMs + 5000,
                                                        device ? kMostLateMs : TimedAudioQueue::kStallMs);
    }
    if (awaiting && input.queue->end() == TimedAudioQueue::kUnknown) {
        if (input.awaitingSince == TimedAudioQueue::kUnknown || input.opening != opening)
            input.awaitingSince = mixClock();
        input.opening = opening;
    }
    return input.queue;
}

void BroadcastEngine::onAudio(const std::string& key, const int16_t* samples, int frames, int channels, int rate,
                              int64_t captureMs, bool onItsClock)
{
    const int64_t now = mixClock();
    std::shared_ptr<TimedAudioQueue> queue = queueOf(key, false);
    const int64_t stamp = captureMs >= 0 ? captureMs * kMs : TimedAudioQueue::kUnknown;
    if (!queue->push(samples, frames, channels, rate, now, onItsClock ? TimedAudioQueue::kUnknown : stamp,
                     onItsClock ? stamp : TimedAudioQueue::kUnknown))
        return;
    std::lock_guard<std::mutex> lock(m_audioLock);
    auto it = m_inputs.find(key);
    if (it == m_inputs.end())
        return;
    if (it->second.heardSince == TimedAudioQueue::kUnknown)
        it->second.heardSince = now;
    it->second.ended = false;  // a user's sound that ended begins again
}

TimedAudioStats BroadcastEngine::mixStats()
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    TimedAudioStats all = m_goneStats;
    for (const auto& [key, input] : m_inputs)
        all += input.queue->stats();
    return all;
}

void BroadcastEngine::runVideoTick()
{
    auto next = std::chrono::steady_clock::now();
    // The sources began capturing then, and not all of them have shown a
    // picture since (0: they have, or the wait is over).
    int64_t awaitingPicturesSince = monotonicMs();
    // The canvas last composed and the sources placed on it: when the scene's
    // pictures are all replaced by sources still opening (the settings
    // window swaps its one capture for another), that canvas is shown until
    // they come, as at the start, rather than black. Video tick thread only.
    FramePtr lastCanvas;
    std::set<std::string> placedBefore;
    for (;;) {
        int width, height;
        std::map<std::string, Running> closing;
        bool closed = false;
        {
            std::unique_lock<std::mutex> lock(m_stateLock);
            if (m_capturing && !neededWithStateLock() && monotonicMs() - m_unneededMs >= kLingerMs) {
                closed = true;
                m_capturing = false;
                m_wantedCapture.clear();
                m_deferredStarts.clear();  // every source opens at the next need
                closing.swap(m_captures);
            }
            if (!m_capturing && m_running) {
                lock.unlock();
                if (closed) {
                    log("nothing needs the sources: their devices close");
                    endCaptures(std::move(closing));
                    {
                        std::lock_guard<std::mutex> frames(m_frameLock);
                        m_canvas.reset();
                    }
                    // No canvas is drawn until a need comes: the canvases and
                    // the sources' scaling buffers go meanwhile.
                    lastCanvas.reset();
                    placedBefore.clear();
                    m_compositor.release();
                    m_keptCanvasBytes = m_compositor.keptBytes();
                    std::lock_guard<std::mutex> audio(m_audioLock);
                    m_inputs.clear();  // the remote users' sound too
                }
                lock.lock();
                m_wake.wait(lock, [this] { return m_capturing || !m_running; });
                next = std::chrono::steady_clock::now();
                awaitingPicturesSince = monotonicMs();
            }
            if (!m_running)
                break;
            width = m_outW;
            height = m_outH;
        }
        // The picture is taken at its compose's start: a recording stopped
        // while it is composed waits for it, and it is stamped by when its
        // sources' pictures were taken.
        const bool counted = beginPicture();
        const int64_t captureMs = monotonicMs();
        FramePtr canvas;
        {
            std::vector<FramePtr> pictures;
            const std::vector<PlacedSource> placed = placedSources(&pictures);
            const auto shown = [](const FramePtr& p) { return p != nullptr; };
            const bool none = std::none_of(pictures.begin(), pictures.end(), shown);
            const bool added = std::any_of(placed.begin(), placed.end(),
                                           [&](const PlacedSource& p) { return !placedBefore.count(p.name); });
            if (awaitingPicturesSince == 0 && lastCanvas && !placed.empty() && none && added)
                awaitingPicturesSince = monotonicMs();
            placedBefore.clear();
            for (const PlacedSource& p : placed)
                placedBefore.insert(p.name);
            if (awaitingPicturesSince != 0) {
                const bool all = std::all_of(pictures.begin(), pictures.end(), shown);
                if (all || monotonicMs() - awaitingPicturesSince >= kFirstPicturesWaitMs)
                    awaitingPicturesSince = 0;
            }
            if (awaitingPicturesSince != 0) {
                if (lastCanvas && lastCanvas->width == width && lastCanvas->height == height)
                    canvas.reset(av_frame_clone(lastCanvas.get()));
            } else {
                std::vector<CanvasLayer> layers;
                for (size_t i = 0; i < placed.size(); ++i)
                    layers.push_back({placed[i].name, placed[i].rect, pictures[i].get()});
                canvas = m_compositor.compose(width, height, layers);
                m_keptCanvasBytes = m_compositor.keptBytes();
                if (canvas)
                    lastCanvas.reset(av_frame_clone(canvas.get()));
                if (const int slow = g_slowComposeMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(slow));
            }
        }
        // The sources' pictures went back before the encoder's long step: a
        // screen capture hands out its shared-memory buffers from a pool
        // that grows by a whole screen for each picture held at once.
        if (canvas) {
            {
                std::lock_guard<std::mutex> lock(m_frameLock);
                m_canvas.reset(av_frame_clone(canvas.get()));
            }
            encodeVideo(canvas.get(), captureMs, counted);
        } else if (counted) {
            endPicture();
        }
        next += std::chrono::microseconds(1000000 / kFps);
        const auto now = std::chrono::steady_clock::now();
        if (next < now - std::chrono::milliseconds(500))
            next = now;
        std::this_thread::sleep_until(next);
    }
}

// One source's sound as the mix sees it in a turn.
struct MixInput {
    std::string key;
    std::shared_ptr<TimedAudioQueue> queue;
    bool device;   // a sound device's (else a remote user's)
    bool settled;  // its sound may be taken (see AudioInput::heardSince)
    bool ended;    // a remote user's sound that ended: not waited for
};

namespace {

// The audio sources of the current scene, by name, with their settings.
using MixSources = std::map<std::string, std::pair<Broadcast::ESourceType, SourceSettings>>;

// How long the recording waits for a source that still has sound to deliver
// and is quiet: a sound device delivers every sample it captured, however
// late (a block of most of a second after a run of short ones, or a USB
// microphone's hiccup: nothing for seconds, then all of it at once), and is
// waited for up to kMostLateMs; a remote user as late as it says its sound
// may come or came so far, and as a device is by the publish at least, up to
// kMostLateMs too (a live stream says kMostLateMs: it may stall and catch
// up). A file can wait: nothing a source delivered within that is let go.
// A remote user whose sound ended has nothing more to deliver.
int64_t recordingWait(const MixInput& input)
{
    if (input.ended)
        return 0;
    if (input.device)
        return BroadcastEngine::kMostLateMs * kMs;
    return std::clamp<int64_t>(input.queue->neededLatency(), BroadcastEngine::kMaxMixLatencyMs * kMs,
                               BroadcastEngine::kMostLateMs * kMs);
}

// How long the publish waits for a late source: a device up to
// kMaxMixLatencyMs, a remote user as late as it may come, no longer (one
// that ended not at all). What comes later is left out of the publish only
// (the recording has it).
int64_t publishWait(const MixInput& input)
{
    if (input.ended)
        return 0;
    const int64_t most = BroadcastEngine::kMaxMixLatencyMs * kMs;
    return input.device ? most : std::min(input.queue->neededLatency(), most);
}

// How far the mix may go (until at most): it waits for each source of the
// scene (and each sound device) that delivered within its wait and has not
// yet delivered up to until, at its end, never further back than its wait
// behind the clock; once a source has delivered, the mix goes on as soon as
// it has (the publish is held up only while a source is late). A source
// quiet for longer than its wait is not waited for.
//
// The live publish (left: its sources it went on without, by key; live: its
// position) waits for a source it went on without again only once that
// source's sound reaches its position again: what the source brings after
// its long quiet (a device's hiccup, seconds of sound at once) lies behind
// the publish and is the recording's alone, and the publish does not stand
// still while that is handed in.
int64_t awaitLate(const std::vector<MixInput>& inputs, const MixSources& sources, int64_t now, int64_t until,
                  bool publish, int64_t live = TimedAudioQueue::kUnknown, std::set<std::string>* left = nullptr)
{
    std::set<std::string> stillLeft;
    for (const MixInput& input : inputs) {
        if (!input.device && !sources.count(input.key.substr(0, input.key.find('\n'))))
            continue;
        const int64_t most = publish ? publishWait(input) : recordingWait(input);
        const int64_t end = input.queue->end();
        const int64_t arrived = input.queue->lastArrival();
        const bool due = arrived != TimedAudioQueue::kUnknown && now - arrived <= most;
        if (left && live != TimedAudioQueue::kUnknown && end != TimedAudioQueue::kUnknown && end < live &&
            (!due || left->count(input.key))) {
            stillLeft.insert(input.key);
            continue;
        }
        if (end != TimedAudioQueue::kUnknown && due && end < until)
            until = std::max(end, now - most);
    }
    if (left)
        left->swap(stillLeft);
    return until;
}

// Tells, once a quiet spell, each source the recording goes on without
// (quiet for longer than it is waited for, its sound ending before until):
// what it brings later is let go.
void tellNotWaitedFor(const std::vector<MixInput>& inputs, const MixSources& sources, int64_t now, int64_t position,
                      int64_t until, std::map<std::string, int64_t>* told, const std::function<void(const std::string&)>& log)
{
    std::map<std::string, int64_t> kept;
    for (const MixInput& input : inputs) {
        auto was = told->find(input.key);
        if (was != told->end())
            kept.insert(*was);
        const std::string name = input.key.substr(0, input.key.find('\n'));
        if (position == TimedAudioQueue::kUnknown || input.ended || (!input.device && !sources.count(name)))
            continue;
        const int64_t end = input.queue->end();
        const int64_t arrived = input.queue->lastArrival();
        if (end == TimedAudioQueue::kUnknown || arrived == TimedAudioQueue::kUnknown || end >= until ||
            now - arrived <= recordingWait(input) || kept[input.key] == arrived)
            continue;
        kept[input.key] = arrived;
        std::string who = name;
        if (input.key.size() > name.size())
            who += " (user " + input.key.substr(name.size() + 1) + ")";
        log("mix: " + who + " delivered nothing for " + std::to_string((now - arrived) / kMs) +
            " ms: the recording goes on without it");
    }
    told->swap(kept);
}

// The mix thread's buffers, a block each.
struct MixBuffers {
    std::vector<float> mix = std::vector<float>(kMixBlock);
    std::vector<float> unheard = std::vector<float>(kMixBlock);
    std::vector<int16_t> out = std::vector<int16_t>(kMixBlock);
};

// Mixes n samples (at most a block) from `from` into out: read for the
// publish, taken for the recording.
void mixInto(const std::vector<MixInput>& inputs, const MixSources& sources, int64_t from, int n, bool publish,
             MixBuffers& b)
{
    std::fill(b.mix.begin(), b.mix.begin() + n, 0.f);
    for (const MixInput& input : inputs) {
        if (!input.settled)
            continue;
        const std::string name = input.key.substr(0, input.key.find('\n'));
        auto it = sources.find(name);
        if (it == sources.end()) {
            if (!publish)
                input.queue->take(from, n, 0.f, b.unheard.data());
            continue;
        }
        const SourceSettings& st = it->second.second;
        const float gain = st.muted ? 0.f : float(st.volume) / 100.f;
        if (publish)
            input.queue->peek(from, n, gain, b.mix.data());
        else
            input.queue->take(from, n, gain, b.mix.data());
    }
    for (int i = 0; i < n; ++i)
        b.out[size_t(i)] = int16_t(std::lround(std::clamp(b.mix[size_t(i)], -1.f, 1.f) * 32767.f));
}

// How far behind the clock the sound is handed over: the publish's delay
// and the recording's, told once a minute.
class MixDelays {
public:
    explicit MixDelays(int64_t now) : m_toldAt(now) {}
    // The line to log once a minute has passed ("" before).
    std::string note(int64_t now, int64_t delay, int64_t recorded)
    {
        m_longestDelay = std::max(m_longestDelay, delay);
        m_longestRecorded = std::max(m_longestRecorded, recorded);
        m_delaySum += delay;
        m_recordedSum += recorded;
        ++m_count;
        if (now - m_toldAt < 60 * BroadcastEngine::kSampleRate)
            return "";
        const std::string line =
            "mix: sound handed over up to " + std::to_string(m_longestDelay / kMs) +
            " ms behind the clock in the last minute, " + std::to_string(m_delaySum / m_count / kMs) +
            " ms on average (now " + std::to_string(delay / kMs) + " ms); the recording's up to " +
            std::to_string(m_longestRecorded / kMs) + " ms, " + std::to_string(m_recordedSum / m_count / kMs) +
            " ms on average (now " + std::to_string(recorded / kMs) + " ms)";
        m_longestDelay = m_longestRecorded = 0;
        m_delaySum = m_recordedSum = m_count = 0;
        m_toldAt = now;
        return line;
    }

private:
    int64_t m_longestDelay = 0;     // the publish's longest delay since it was last told
    int64_t m_longestRecorded = 0;  // the recording's
    int64_t m_delaySum = 0, m_recordedSum = 0, m_count = 0;  // for their averages over that while
    int64_t m_toldAt;
};

}  // namespace

std::vector<MixInput> BroadcastEngine::mixInputs(int64_t now, int64_t position, MixNeeds* needs)
{
    std::vector<MixInput> inputs;
    int64_t& needed = needs->recording;
    int64_t& neededNow = needs->publish;
    bool& awaiting = needs->awaiting;
    std::lock_guard<std::mutex> lock(m_audioLock);
    for (auto it = m_inputs.begin(); it != m_inputs.end();) {
        AudioInput& input = it->second;
        const int64_t arrived = input.queue->lastArrival();
        const bool device = it->first.find('\n') == std::string::npos;
        // A remote user quiet for longer than the recording waits for it
        // (at once when its sound ended), all of its sound taken, is let go
        // (users coming and going leave nothing behind).
        if (!device && input.awaitingSince == TimedAudioQueue::kUnknown && position != TimedAudioQueue::kUnknown &&
            arrived != TimedAudioQueue::kUnknown &&
            now - arrived > recordingWait({it->first, input.queue, false, true, input.ended}) &&
            input.queue->end() <= position) {
            m_goneStats += input.queue->stats();
            it = m_inputs.erase(it);
            continue;
        }
        if (input.awaitingSince != TimedAudioQueue::kUnknown) {
            // A device opened and not heard yet: the sound's start
            // waits for its first sound, as long as the most it
            // waits, and for the burst it brings to be read (once
            // the sound runs, a device that comes later is laid
            // where its sound belongs, or as near as the mix still is).
            if (now - input.awaitingSince > (input.opening ? kOpeningWaitMs : kFirstSoundWaitMs) * kMs ||
                (input.heardSince != TimedAudioQueue::kUnknown && now - input.heardSince >= kFirstBurstMs * kMs))
                input.awaitingSince = TimedAudioQueue::kUnknown;
            else if (position == TimedAudioQueue::kUnknown) {
                needs->starting = std::max(needs->starting, now - input.awaitingSince + kMixMarginMs * kMs);
                awaiting = true;
            }
        }
        // A remote user's sound that comes late comes late by more
        // or less: the margin grows with how late it comes. The
        // recording keeps room for as late as the user's sound came
        // (for the rest of the file); the publish only for as late as it
        // came over the last while. How late the user says it may come
        // is how long each waits for it (awaitLate), not room kept: a
        // live stream that may stall for long does not hold the file
        // back before it does. A sound device is waited for instead.
        if (!device) {
            const int64_t late = input.queue->neededLatencySince(TimedAudioQueue::kUnknown);
            needed = std::max(needed, late + std::max(kMixMarginMs * kMs, late / 10));
            const int64_t lateNow = input.queue->neededLatencySince(now - kLiveHoldMs * kMs);
            neededNow = std::max(neededNow, lateNow + std::max(kMixMarginMs * kMs, lateNow / 10));
        }
        bool settled = !device || (input.heardSince != TimedAudioQueue::kUnknown &&
                                   now - input.heardSince >= kFirstBurstMs * kMs);
        if (device && settled && position == TimedAudioQueue::kUnknown) {
            // Where the sound begins, the device's first blocks lie
            // where the stamps of those after its longest quiet say,
            // unless its first sound would fall out of the mix's reach.
            const int64_t held = input.queue->firstHeld();
            settled = input.queue->runSpan() >= std::max(kFirstBurstMs * kMs, 2 * input.queue->longestQuiet()) ||
                      now - input.heardSince >= kFirstPlaceMostMs * kMs ||
                      (held != TimedAudioQueue::kUnknown && now - held >= (kMaxMixLatencyMs - kFirstBurstMs) * kMs);
        }
        if (!settled && input.heardSince != TimedAudioQueue::kUnknown && position == TimedAudioQueue::kUnknown)
            awaiting = true;  // the sound begins with its first burst read
        inputs.push_back({it->first, input.queue, device, settled, input.ended});
        ++it;
    }
    return inputs;
}

int64_t BroadcastEngine::drainedUntil(const std::vector<MixInput>& inputs, int64_t now, int64_t until, int64_t latency,
                                      bool ending)
{
    // A recording (or a recorded publish) being stopped takes its sound up
    // to the stop as soon as every source that delivers has delivered up to it.
    // (to the end of the mix's block under way at the stop). At the
    // engine's own stop none is waited for: what was delivered is taken.
    const int64_t drainMs = m_drainToMs.load();
    if (drainMs <= 0 || drainMs * kMs + kMixBlock <= until)
        return until;
    int64_t ready = drainMs * kMs + kMixBlock;
    for (const MixInput& input : inputs) {
        if (ending || m_drainTakesDelivered.load())
            break;
        // A device is waited for as the recording waits for it at any
        // other time (a hiccup that holds its sound back across the stop
        // delivers it after the stop, and it is the recording's up to the
        // stop); the stop's finisher bounds the whole wait. A remote user
        // is waited for the recording's latency. One whose sound ended is
        // not.
        const int64_t end = input.queue->end();
        const int64_t arrived = input.queue->lastArrival();
        const bool due = input.device ? arrived != TimedAudioQueue::kUnknown && now - arrived <= recordingWait(input)
                                      : !input.ended && now < drainMs * kMs + latency;
        if (end != TimedAudioQueue::kUnknown && end < ready && due)
            ready = std::max(end, until);
    }
    return std::max(until, ready);
}

void BroadcastEngine::runAudioMix()
{
    MixBuffers buffers;
    // The mix is read at two positions on its time line: the recording's,
    // which waits for a late source and takes (lets go of) what it passed,
    // and the live publish's, never behind it, which waits only as long as
    // its sources are late now; a source's sound that comes after the
    // publish has passed its place is in the recording all the same. A
    // recorded publish is handed the recording's blocks: it lets go of
    // nothing the recording keeps.
    int64_t position = TimedAudioQueue::kUnknown;  // the recording's: where its next block lies
    int64_t live = TimedAudioQueue::kUnknown;      // the live publish's
    std::set<std::string> leftBehind;              // the sources the live publish went on without (awaitLate)
    int64_t latency = kMinMixLatencyMs * kMs;
    MixDelays delays(mixClock());
    // The sources the recording no longer waits for, by key, with the
    // arrival after which they went quiet (told once in the log).
    std::map<std::string, int64_t> quietTold;
    auto next = std::chrono::steady_clock::now();
    // The engine stops: one last round hands over the stopped recordings'
    // (and a stopped recorded publish's) sound up to their stops, with what
    // the sources delivered by now (none is waited for: the caller of the
    // stop waits for this round), then the mix ends.
    bool ending = false;
    for (;;) {
        MixSources sources;
        bool publishing = false;
        bool publishRecorded = false;  // the publish is a recorded one
        {
            std::unique_lock<std::mutex> lock(m_stateLock);
            if (!m_capturing && m_running) {
                m_wake.wait(lock, [this] { return m_capturing || !m_running; });
                next = std::chrono::steady_clock::now();
                position = live = TimedAudioQueue::kUnknown;  // the sound starts again from the present
                leftBehind.clear();
                latency = kMinMixLatencyMs * kMs;
            }
            if (!m_running) {
                if (ending)
                    break;
                ending = true;
            }
            publishing = m_publishing;
            publishRecorded = m_publishRecorded;
            for (const auto& [name, s] : m_sources)
                if (isAudio(s.type) && s.scene == m_currentScene)
                    sources[name] = {s.type, m_settings[name]};
        }
        const int64_t now = mixClock();
        MixNeeds needs;
        needs.recording = needs.publish = kMinMixLatencyMs * kMs;
        const std::vector<MixInput> inputs = mixInputs(now, position, &needs);
        // The recording's latency grows at once to what the sources need and
        // stays for the file (a source late once may be so late again); the
        // publish's is what they need now, no more than the recording's.
        latency = std::max(latency, std::min<int64_t>(needs.recording, kMostLateMs * kMs));
        m_mixLatencyMs = int(latency / kMs);
        if (position != TimedAudioQueue::kUnknown && position < now - kMostLateMs * kMs - latency - kFarBehindMs * kMs) {
            // The mix itself was held up (the machine slept) beyond all a
            // source may be waited for: on from the present.
            log("mix: held up " + std::to_string((now - position) / kMs) + " ms: the sound goes on from the present");
            position = TimedAudioQueue::kUnknown;
        }
        // The sound begins once the devices opened have delivered (or had
        // their time), where the first of it lies: a recording begins with
        // its sound, not with the time its devices took to open.
        // A device's first block may lie further back than the latency (a
        // source with 2 s blocks): the sound begins with it all the same.
        if (position == TimedAudioQueue::kUnknown && !needs.awaiting) {
            position = std::max(now - std::max(latency, std::min<int64_t>(needs.starting, kMaxMixLatencyMs * kMs)),
                                m_originMs * kMs);
            int64_t first = TimedAudioQueue::kUnknown;
            for (const MixInput& input : inputs) {
                const int64_t held = input.queue->firstHeld();
                if (held != TimedAudioQueue::kUnknown)
                    first = first == TimedAudioQueue::kUnknown ? held : std::min(first, held);
            }
            if (first != TimedAudioQueue::kUnknown)
                position = std::clamp(first, std::max(now - kMaxMixLatencyMs * kMs, m_originMs * kMs), now);
        }
        if (position != TimedAudioQueue::kUnknown && (live == TimedAudioQueue::kUnknown || live < position))
            live = position;
        int64_t until = awaitLate(inputs, sources, now, now - latency, false);
        tellNotWaitedFor(inputs, sources, now, position, until, &quietTold,
                         [this](const std::string& line) { log(line); });
        int64_t untilLive = awaitLate(inputs, sources, now,
                                      now - std::min(latency, std::min<int64_t>(needs.publish, kMaxMixLatencyMs * kMs)),
                                      true, live, &leftBehind);
        until = drainedUntil(inputs, now, until, latency, ending);
        // The publish reads first: the recording lets go of what it takes.
        untilLive = std::max(untilLive, until);
        while (live != TimedAudioQueue::kUnknown && live < untilLive) {
            const int n = int(std::min<int64_t>(kMixBlock, untilLive - live));
            if (publishing && !publishRecorded) {
                mixInto(inputs, sources, live, n, true, buffers);
                encodeAudio(buffers.out.data(), n, live, SoundTo::LivePublish);
            }
            live += n;
        }
        auto mixNext = [&](int n) {
            mixInto(inputs, sources, position, n, false, buffers);
            encodeAudio(buffers.out.data(), n, position, SoundTo::Recordings);
            if (publishing && publishRecorded)
                encodeAudio(buffers.out.data(), n, position, SoundTo::RecordedPublish);
            position += n;
        };
        // Seconds of sound a late source brought at once (a device's hiccup)
        // are mixed into the recording a slice a round, the next round at
        // once, so that the live publish is served between the slices and
        // never waits for the file to catch up. The engine's last round
        // takes all.
        const int64_t slice = ending || position == TimedAudioQueue::kUnknown
                                  ? until
                                  : std::min(until, position + kCatchUpSliceMs * kMs);
        while (position != TimedAudioQueue::kUnknown && position + kMixBlock <= slice)
            mixNext(kMixBlock);
        // The stopped recordings' last frame of sound is made whole with the
        // sound that follows their stop, not filled up with silence: a file
        // does not end quiet.
        // At the engine's stop that sound is what follows now (silence).
        for (int fill = stoppedSoundToFill(); fill > 0 && position != TimedAudioQueue::kUnknown &&
                                              (ending || position + std::min(fill, kMixBlock) <= slice);
             fill = stoppedSoundToFill())
            mixNext(std::min(fill, kMixBlock));
        endStoppedSound();
        endStoppedPublishSound(ending);
        if (position != TimedAudioQueue::kUnknown) {
            const int64_t recorded = now - position;
            const int64_t delay = publishing && publishRecorded ? recorded : now - live;
            m_publishDelayMs = int(delay / kMs);
            m_mixDelayMs = int(recorded / kMs);
            const std::string told = delays.note(now, delay, recorded);
            if (!told.empty())
                log(told);
        }
        if (ending)
            continue;
        const auto wall = std::chrono::steady_clock::now();
        if (position != TimedAudioQueue::kUnknown && position + kMixBlock <= until) {
            next = wall;  // the recording is still catching up: its next slice
            continue;
        }
        next += std::chrono::milliseconds(20);
        if (next < wall - std::chrono::milliseconds(500))
            next = wall;
        std::this_thread::sleep_until(next);
    }
}

void BroadcastEngine::meter(const int16_t* samples, int count)
{
    const int64_t now = monotonicMs();
    mediacore::SoundLevel level;
    {
        std::lock_guard<std::mutex> lock(m_meterLock);
        level = m_micMeter.measure(samples, count, now);
        if (now - m_meterPostedMs < kMeterEveryMs)
            return;
        m_meterPostedMs = now;
        m_micMetered = true;
    }
    postLevel(level);
}

void BroadcastEngine::meterSilence()
{
    {
        std::lock_guard<std::mutex> lock(m_meterLock);
        if (!m_micMetered)
            return;
        m_micMetered = false;
        m_micMeter = mediacore::LevelMeter();
    }
    postLevel(mediacore::SoundLevel());
}

void BroadcastEngine::postLevel(const mediacore::SoundLevel& level)
{
    std::string name;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        for (const auto& [n, s] : m_sources)
            if (s.type == Broadcast::kSourceAudioInput) {
                name = n;
                break;
            }
    }
    // Receivers may keep the name pointer past the call (a queued signal):
    // it points into a list of names that lives as long as the process.
    const char* stable = internName(name);
    post([stable, level](IBroadcastEngineObserver* o) {
        o->OnAudioVolume(stable, level.magnitude, level.peak, level.peakHold);
    });
}

}  // namespace broadcast
