#include "libs/broadcast/BroadcastEngine.h"

#include "libs/broadcast/SceneCollectionImpl.h"
#include "libs/broadcast/SceneViewImpl.h"

#include <condition_variable>
#include <cstdio>
#include <new>

namespace broadcast {

namespace {
std::mutex g_registryLock;
std::condition_variable g_callEnded;  // with g_registryLock
BroadcastEngine* g_current = nullptr;  // guarded by g_registryLock
}  // namespace

BroadcastEngine::PropertyCall::PropertyCall()
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    m_engine = g_current;
    if (m_engine)
        ++m_engine->m_propertyCalls;
}

BroadcastEngine::PropertyCall::~PropertyCall()
{
    if (!m_engine)
        return;
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (--m_engine->m_propertyCalls == 0)
        g_callEnded.notify_all();
}

void BroadcastEngine::makeCurrent(BroadcastEngine* engine)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_current = engine;
}

void BroadcastEngine::retire(BroadcastEngine* engine)
{
    std::unique_lock<std::mutex> lock(g_registryLock);
    if (g_current == engine)
        g_current = nullptr;
    g_callEnded.wait(lock, [engine] { return engine->m_propertyCalls == 0; });
}

BroadcastEngine::BroadcastEngine(IBroadcastEngineObserver* observer) : m_observer(observer)
{
    m_deviceThread = std::thread([this] { runDeviceThread(); });
}

BroadcastEngine::~BroadcastEngine()
{
    // Views left by their makers paint from the engine: they end first.
    std::set<ISceneView*> views;
    {
        std::lock_guard<std::mutex> lock(m_viewLock);
        views.swap(m_views);
    }
    for (ISceneView* view : views)
        delete view;
    Stop();
    {
        // The devices still closing close before the engine goes.
        std::lock_guard<std::mutex> lock(m_deviceLock);
        m_deviceStop = true;
    }
    m_deviceWake.notify_all();
    m_deviceThread.join();
    m_events.flush();
}

ISceneView* BroadcastEngine::createView(uint64_t nativeWindow)
{
    if (!nativeWindow)
        return nullptr;
    auto* view = new SceneViewImpl(this, nativeWindow);
    std::lock_guard<std::mutex> lock(m_viewLock);
    m_views.insert(view);
    return view;
}

void BroadcastEngine::destroyView(ISceneView* view)
{
    {
        std::lock_guard<std::mutex> lock(m_viewLock);
        if (!view || !m_views.erase(view))
            return;  // not one of this engine's views (or already ended)
    }
    delete view;
}

bool BroadcastEngine::isVisual(Broadcast::ESourceType type)
{
    return type == Broadcast::kSourceCamera || type == Broadcast::kSourceDesktop ||
           type == Broadcast::kSourceAppWindow || type == Broadcast::kSourceArea;
}

bool BroadcastEngine::isScreen(Broadcast::ESourceType type)
{
    return type == Broadcast::kSourceDesktop || type == Broadcast::kSourceAppWindow || type == Broadcast::kSourceArea;
}

bool BroadcastEngine::isAudioDevice(Broadcast::ESourceType type)
{
    return type == Broadcast::kSourceAudioInput || type == Broadcast::kSourceAudioOutput;
}

bool BroadcastEngine::isAudio(Broadcast::ESourceType type)
{
    return type == Broadcast::kSourceAudioInput || type == Broadcast::kSourceAudioOutput ||
           type == Broadcast::kSourceMulAudioInput;
}

void BroadcastEngine::log(const std::string& line)
{
    std::fprintf(stderr, "broadcast: %s\n", line.c_str());
}

void BroadcastEngine::post(std::function<void(IBroadcastEngineObserver*)> call)
{
    if (!m_observer)
        return;
    m_events.post([this, call = std::move(call)] { call(m_observer); });
}

int BroadcastEngine::Initialize()
{
    return 0;
}

bool BroadcastEngine::Start()
{
    std::vector<std::string> names;
    bool screen = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (m_started)
            return true;
        m_started = true;
        m_running = true;
        m_originMs = mediacore::monotonicMs();
        // Views left on screen over a stop need their sources again.
        m_capturing = neededWithStateLock();
        if (m_capturing)
            awaitDevicesWithStateLock();
        for (const auto& [name, source] : m_sources) {
            screen = screen || isScreen(source.type);
            if (m_capturing)
                names.push_back(name);
        }
    }
    if (screen)
        learnScreenSize();
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_picturesCome = true;
    }
    m_tickThread = std::thread([this] { runVideoTick(); });
    m_mixThread = std::thread([this] { runAudioMix(); });
    for (const std::string& name : names)
        startCapture(name);
    post([](IBroadcastEngineObserver* o) { o->OnSceneInitialled(); });
    return true;
}

void BroadcastEngine::Stop()
{
    StopStreaming(Broadcast::kStopOk);
    StopRecording();
    std::map<std::string, Running> captures;
    bool started;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        started = m_started;
        if (started) {
            m_started = false;
            m_running = false;
            m_capturing = false;
            m_wantedCapture.clear();
            m_deferredStarts.clear();
            captures.swap(m_captures);
        }
    }
    if (started) {
        m_wake.notify_all();
        // A recording keeps its sound up to the stop: the mix hands over
        // what its sources delivered up to there before it ends, and only
        // then do their queues go. It waits for none of them (a sound
        // server that does not answer holds up no caller).
        if (m_mixThread.joinable())
            m_mixThread.join();
        endCaptures(std::move(captures));
        if (m_tickThread.joinable())
            m_tickThread.join();
    }
    picturesEnded();
    // A recording still being finished is complete when the engine stops:
    // closing the program loses nothing of it.
    m_finisher.flush();
    m_events.flush();
}

bool BroadcastEngine::AddSource(Broadcast::ESourceType type, const char* source, const char* scene)
{
    if (!source || !*source || !scene)
        return false;
    bool started;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (m_sources.count(source) || !m_scenes.count(scene))
            return false;
        int top = 0;
        for (const auto& [name, s] : m_sources)
            top = std::max(top, s.order + 1);
        m_sources[source] = Source{type, scene, top};
        m_settings[source];  // settings made before the source stay
        started = m_started;
    }
    // The screen's size is asked on the device thread, where screen grabs
    // open: asked here, the caller (a settings window, which goes back to
    // the area grab at a recording's stop) waited through a connection to
    // the display server, 60 ms beside a busy machine's other work.
    if (isScreen(type) && started)
        onDeviceThread([this] { learnScreenSize(); });
    startCapture(source);
    if (isAudio(type)) {
        const std::string name = source;
        post([name](IBroadcastEngineObserver* o) { o->OnActivateAudioSource(name.c_str()); });
    }
    return true;
}

bool BroadcastEngine::RemoveSource(const char* source)
{
    if (!source)
        return false;
    Broadcast::ESourceType type;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        auto it = m_sources.find(source);
        if (it == m_sources.end())
            return false;
        type = it->second.type;
        m_sources.erase(it);
        m_wantedCapture.erase(source);
    }
    stopCapture(source);
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        m_latest.erase(source);
    }
    if (isAudio(type)) {
        const std::string name = source;
        post([name](IBroadcastEngineObserver* o) { o->OnDeactivateAudioSource(name.c_str()); });
    }
    return true;
}

bool BroadcastEngine::HasSource(const char* source)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return source && m_sources.count(source);
}

void BroadcastEngine::EnumSources(const std::function<bool(Broadcast::ESourceType type, const char* name)>& cb)
{
    std::vector<std::pair<Broadcast::ESourceType, std::string>> list;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        for (const auto& [name, s] : m_sources)
            list.emplace_back(s.type, name);
    }
    for (const auto& [type, name] : list)
        if (!cb(type, name.c_str()))
            break;
}

bool BroadcastEngine::SetSourceOrder(const char* source, int order)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    auto it = source ? m_sources.find(source) : m_sources.end();
    if (it == m_sources.end())
        return false;
    it->second.order = order;
    return true;
}

std::shared_ptr<ISceneCollection> BroadcastEngine::GetScenes()
{
    return std::make_shared<SceneCollectionImpl>(this);
}

bool BroadcastEngine::SetVideoOutput(int width, int height, int kbitsPerSecond)
{
    if (width < 16 || height < 16 || width > 4096 || height > 4096 || kbitsPerSecond <= 0)
        return false;
    width &= ~1;
    height &= ~1;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        changed = width != m_outW || height != m_outH;
        m_outW = width;
        m_outH = height;
        m_kbps = kbitsPerSecond;
    }
    if (changed)
        post([width, height](IBroadcastEngineObserver* o) { o->OnOutputSizeChange(width, height); });
    return true;
}

bool BroadcastEngine::selectScene(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (!m_scenes.count(name))
        return false;
    m_currentScene = name;
    return true;
}

bool BroadcastEngine::addScene(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (name.empty() || !m_scenes.insert(name).second)
        return false;
    if (m_currentScene.empty())
        m_currentScene = name;
    return true;
}

bool BroadcastEngine::hasScene(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_scenes.count(name) > 0;
}

AVFrame* BroadcastEngine::previewPicture(int* canvasW, int* canvasH)
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        *canvasW = m_outW;
        *canvasH = m_outH;
    }
    std::lock_guard<std::mutex> lock(m_frameLock);
    return m_canvas ? av_frame_clone(m_canvas.get()) : nullptr;
}

void BroadcastEngine::notifySelection(const std::string& name, bool selected)
{
    post([name, selected](IBroadcastEngineObserver* o) { o->OnSourceSelectionChange(name.c_str(), selected); });
}

}  // namespace broadcast

IBroadcastEngine* IBroadcastEngine::create(IBroadcastEngineObserver* observer)
{
    auto* engine = new (std::nothrow) broadcast::BroadcastEngine(observer);
    if (engine)
        broadcast::BroadcastEngine::makeCurrent(engine);
    return engine;
}

void IBroadcastEngine::programEnds()
{
    broadcast::FileRecorder::setProgramEnding(true);
}

void IBroadcastEngine::release(IBroadcastEngine* engine)
{
    if (!engine)
        return;
    auto* own = static_cast<broadcast::BroadcastEngine*>(engine);
    broadcast::BroadcastEngine::retire(own);
    delete own;
}
