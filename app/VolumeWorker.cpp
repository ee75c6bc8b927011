#include "app/VolumeWorker.h"

#include "app/CMixerInfo.h"
#include "app/DeviceChoice.h"
#include "app/SystemInfo.h"

#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

// What the worker and its thread share: the requests not yet taken, and what
// the thread read, left for the worker while it is there.
struct VolumeWorker::Link {
    std::mutex lock;
    VolumeWorker* owner = nullptr;         // guarded by lock: null once the worker has gone
    bool running = false;                  // guarded by lock: a thread takes the requests
    VolumeAccess access;                   // guarded by lock: the latest engine's; the thread calls a copy
    bool reads[kKinds] = {};               // guarded by lock: reads asked, not yet taken
    std::optional<int> sets[kKinds];       // guarded by lock: the latest change of each kind, not yet taken
    std::vector<std::pair<int, int>> read; // guarded by lock: (kind, volume) read, not yet taken by the worker
};

VolumeAccess systemVolumes()
{
    VolumeAccess access;
    access.get = [](int kind) { return kind == DeviceChoice::kSpeaker ? GetVolume() : GetMicVolume(); };
    access.set = [](int kind, int volume) {
        if (kind == DeviceChoice::kSpeaker)
            SetVolume(volume);
        else
            SetMicVolume(volume);
    };
    return access;
}

VolumeWorker::VolumeWorker(QObject* parent) : VolumeWorker(nullptr, parent) {}

VolumeWorker::VolumeWorker(std::function<IMediaEngine*()> engine, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_link(std::make_shared<Link>())
{
    m_link->owner = this;
}

VolumeWorker::~VolumeWorker()
{
    // A thread still running finds no worker when it ends; a hand-off it
    // posted already dies with this object's posted events.
    std::lock_guard<std::mutex> lk(m_link->lock);
    m_link->owner = nullptr;
}

bool VolumeWorker::busy() const
{
    std::lock_guard<std::mutex> lk(m_link->lock);
    return m_link->running;
}

void VolumeWorker::read(int kind)
{
    if (kind < 0 || kind >= kKinds)
        return;
    IMediaEngine* engine = nullptr;
    const VolumeAccess access = this->access(&engine);
    if (!access) {
        if (engine)
            emit volumeRead(kind, kind == DeviceChoice::kSpeaker ? engine->getOutputAudioVolume()
                                                                  : engine->getInputAudioVolume());
        return;
    }
    m_readAsked[kind] = true;
    {
        std::lock_guard<std::mutex> lk(m_link->lock);
        m_link->reads[kind] = true;
    }
    kick(access);
}

void VolumeWorker::set(int kind, int volume)
{
    if (kind < 0 || kind >= kKinds)
        return;
    IMediaEngine* engine = nullptr;
    const VolumeAccess access = this->access(&engine);
    if (!access) {
        if (engine && kind == DeviceChoice::kSpeaker)
            engine->setOutputAudioVolume(volume);
        else if (engine)
            engine->setInputAudioVolume(volume);
        return;
    }
    m_readAsked[kind] = false;
    {
        std::lock_guard<std::mutex> lk(m_link->lock);
        m_link->sets[kind] = volume;
    }
    kick(access);
}

VolumeAccess VolumeWorker::access(IMediaEngine** engine) const
{
    if (!m_engine)
        return systemVolumes();
    *engine = m_engine();
    return *engine ? (*engine)->volumeAccess() : VolumeAccess();
}

void VolumeWorker::kick(const VolumeAccess& access)
{
    {
        std::lock_guard<std::mutex> lk(m_link->lock);
        m_link->access = access;
        if (m_link->running)
            return;
        m_link->running = true;
    }
    std::thread([link = m_link] {
        pthread_setname_np(pthread_self(), "Volumes");
        for (;;) {
            VolumeAccess access;
            bool reads[kKinds] = {};
            std::optional<int> sets[kKinds];
            {
                std::lock_guard<std::mutex> lk(link->lock);
                bool any = false;
                for (int k = 0; k < kKinds; ++k) {
                    reads[k] = std::exchange(link->reads[k], false);
                    sets[k].swap(link->sets[k]);
                    any = any || reads[k] || sets[k];
                }
                if (!any) {
                    link->running = false;
                    return;
                }
                access = link->access;
            }
            for (int k = 0; k < kKinds; ++k) {
                if (sets[k])
                    access.set(k, *sets[k]);
            }
            std::vector<std::pair<int, int>> read;
            for (int k = 0; k < kKinds; ++k) {
                if (reads[k])
                    read.emplace_back(k, access.get(k));
            }
            if (read.empty())
                continue;
            std::lock_guard<std::mutex> lk(link->lock);
            if (VolumeWorker* owner = link->owner) {
                // Left under the lock; the worker is only woken.
                link->read.insert(link->read.end(), read.begin(), read.end());
                QMetaObject::invokeMethod(owner, "takeRead", Qt::QueuedConnection);
            }
        }
    }).detach();
}

void VolumeWorker::takeRead()
{
    std::vector<std::pair<int, int>> read;
    {
        std::lock_guard<std::mutex> lk(m_link->lock);
        read.swap(m_link->read);
    }
    for (const auto& [kind, volume] : read) {
        if (!std::exchange(m_readAsked[kind], false))
            continue;  // changed by the teacher meanwhile, or told already
        emit volumeRead(kind, volume);
    }
}
