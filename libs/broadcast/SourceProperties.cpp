// The source properties: each is bound to a source by name and reaches the
// engine that exists at the moment of the call.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "libs/broadcast/WindowList.h"

#include <algorithm>
#include <cstdio>

namespace broadcast {

namespace {

// Runs fn on the current engine, def without one. No lock is held around
// fn: a microphone opened again on one thread never holds up the remote
// sound pushed on another.
template <typename R, typename Fn>
R withEngine(R def, Fn fn)
{
    BroadcastEngine::PropertyCall call;
    return call.engine() ? fn(*call.engine()) : def;
}

template <typename Fn>
void withEngine(Fn fn)
{
    BroadcastEngine::PropertyCall call;
    if (call.engine())
        fn(*call.engine());
}

// A source's device, as the audio and the camera properties list, set and read it.
class SourceDevice {
public:
    SourceDevice(std::string name, Broadcast::ESourceType kind) : m_name(std::move(name)), m_kind(kind) {}
    void enumDevices(const DeviceCallback& cb) const
    {
        const auto devices = withEngine(std::vector<mediacore::DeviceInfo>(),
                                        [&](BroadcastEngine& e) { return e.devicesOf(m_name, m_kind); });
        for (const auto& d : devices)
            if (!cb(d.name.c_str(), d.id.c_str()))
                break;
    }
    void takeListing(const std::vector<std::string>& ids) const
    {
        withEngine([&](BroadcastEngine& e) { e.takeListing(m_name, m_kind, ids); });
    }
    bool setDevice(const char* id, bool apply) const
    {
        return id && withEngine(false, [&](BroadcastEngine& e) { return e.setDevice(m_name, m_kind, id, apply); });
    }
    void currentDevice(const CurrentDeviceCallback& cb) const
    {
        const auto d = withEngine(mediacore::DeviceInfo(), [&](BroadcastEngine& e) { return e.currentDevice(m_name, m_kind); });
        if (!d.id.empty())
            cb(d.name.c_str(), d.id.c_str());
    }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    Broadcast::ESourceType m_kind;
};

class AudioSourceProperty : public IAudioSourceProperty {
public:
    explicit AudioSourceProperty(const std::string& name)
        : m_device(name, name == "standard_audio_output_device" ? Broadcast::kSourceAudioOutput
                                                                : Broadcast::kSourceAudioInput)
    {
    }
    void EnumDevices(const DeviceCallback& cb) override { m_device.enumDevices(cb); }
    void TakeListing(const std::vector<std::string>& ids) override { m_device.takeListing(ids); }
    bool SetDevice(const char* id, bool apply) override { return m_device.setDevice(id, apply); }
    void GetCurrentDevice(const CurrentDeviceCallback& cb) override { m_device.currentDevice(cb); }
    int GetVolume() override
    {
        return withEngine(100, [&](BroadcastEngine& e) { return e.settings(m_device.name()).volume; });
    }
    void SetVolume(int volume) override
    {
        volume = std::clamp(volume, 0, 100);
        withEngine([&](BroadcastEngine& e) {
            e.changeSettings(m_device.name(), [volume](SourceSettings& s) { s.volume = volume; }, false);
        });
    }
    void SetMuted(bool muted) override
    {
        // A muted device is not captured: the change opens or closes it.
        withEngine([&](BroadcastEngine& e) {
            const bool change = e.settings(m_device.name()).muted != muted;
            e.changeSettings(m_device.name(), [muted](SourceSettings& s) { s.muted = muted; }, change);
        });
    }
    bool IsMuted() override
    {
        return withEngine(false, [&](BroadcastEngine& e) { return e.settings(m_device.name()).muted; });
    }

private:
    SourceDevice m_device;
};

class VideoSourceProperty : public IVideoSourceProperty {
public:
    explicit VideoSourceProperty(const std::string& name) : m_device(name, Broadcast::kSourceCamera) {}
    void EnumDevices(const DeviceCallback& cb) override { m_device.enumDevices(cb); }
    void TakeListing(const std::vector<std::string>& ids) override { m_device.takeListing(ids); }
    bool SetDevice(const char* id, bool apply) override { return m_device.setDevice(id, apply); }
    void GetCurrentDevice(const CurrentDeviceCallback& cb) override { m_device.currentDevice(cb); }

private:
    SourceDevice m_device;
};

class WindowCaptureProperty : public IAppWindowCaptureSourceProperty {
public:
    explicit WindowCaptureProperty(std::string name) : m_name(std::move(name)) {}
    void SetCaptureCursor(bool capture) override
    {
        withEngine([&](BroadcastEngine& e) {
            e.changeSettings(m_name, [capture](SourceSettings& s) { s.captureCursor = capture; }, true);
        });
    }
    bool IsCaptureCursor() override
    {
        return withEngine(true, [&](BroadcastEngine& e) { return e.settings(m_name).captureCursor; });
    }
    bool IsCompatibility() override
    {
        return withEngine(false, [&](BroadcastEngine& e) { return e.settings(m_name).compatibility; });
    }
    void SetCompatibility(bool on) override
    {
        withEngine([&](BroadcastEngine& e) {
            e.changeSettings(m_name, [on](SourceSettings& s) { s.compatibility = on; }, false);
        });
    }
    void EnumWindows(const DeviceCallback& cb) override
    {
        for (const ListedWindow& w : listWindows()) {
            char id[32];
            std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(w.id));
            if (!cb(w.listed().c_str(), id))
                break;
        }
    }
    bool SetWindow(const char* title) override
    {
        return title && withEngine(false, [&](BroadcastEngine& e) { return e.setWindow(m_name, title); });
    }
    bool GetCaptureRegion(SceneRect* region) override
    {
        return region && withEngine(false, [&](BroadcastEngine& e) { return e.captureRegion(m_name, region); });
    }

private:
    std::string m_name;
};

static_assert(IMulAudioSourceProperty::kMostLateMs == BroadcastEngine::kMostLateMs,
              "a user told as late as the recording waits is waited for so long");

class MulAudioSourceProperty : public IMulAudioSourceProperty {
public:
    explicit MulAudioSourceProperty(std::string name) : m_name(std::move(name)) {}
    bool PushAudioData(int64_t userId, const void* data, int bitsPerSample, int sampleRate, int channels, int frames,
                       int timestampMs, int flags) override
    {
        const bool ended = flags & kSourceEnded;
        if (ended && frames == 0)
            return withEngine(false, [&](BroadcastEngine& e) { return e.endAudio(m_name, userId); });
        if (bitsPerSample != 16)
            return false;
        int64_t captureMs = -1;
        if (flags & kCaptureStamped) {
            // The stamp's low 32 bits against the clock's: the nearest time.
            const int64_t now = mediacore::monotonicMs();
            captureMs = now - int64_t(int32_t(uint32_t(uint64_t(now)) - uint32_t(timestampMs)));
        }
        const int lateMs = std::max(0, flags >> kLatenessShift);
        const bool onItsClock = (flags & kCaptureStamped) && (flags & kSourceClock);
        return withEngine(false, [&](BroadcastEngine& e) {
            return e.pushAudio(m_name, userId, static_cast<const int16_t*>(data), frames, channels, sampleRate,
                               captureMs, lateMs, onItsClock) &&
                   (!ended || e.endAudio(m_name, userId));
        });
    }

private:
    std::string m_name;
};

std::string nameOf(const char* name)
{
    return name ? name : "";
}

}  // namespace

}  // namespace broadcast

using namespace broadcast;

std::shared_ptr<IAudioSourceProperty> IAudioSourceProperty::create(const char* sourceName)
{
    return std::make_shared<AudioSourceProperty>(nameOf(sourceName));
}

std::shared_ptr<IVideoSourceProperty> IVideoSourceProperty::create(const char* sourceName, bool)
{
    return std::make_shared<VideoSourceProperty>(nameOf(sourceName));
}

std::shared_ptr<IMonitorCaptureSourceProperty> IMonitorCaptureSourceProperty::create(const char* sourceName, bool)
{
    return std::make_shared<WindowCaptureProperty>(nameOf(sourceName));
}

std::shared_ptr<IAppWindowCaptureSourceProperty> IAppWindowCaptureSourceProperty::create(const char* sourceName, bool)
{
    return std::make_shared<WindowCaptureProperty>(nameOf(sourceName));
}

std::shared_ptr<IMulAudioSourceProperty> IMulAudioSourceProperty::create(const char* sourceName)
{
    return std::make_shared<MulAudioSourceProperty>(nameOf(sourceName));
}
