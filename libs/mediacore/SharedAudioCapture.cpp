#include "libs/mediacore/SharedAudioCapture.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mediacore {

namespace {

// One user's sink and log: called by the capture thread until closed.
struct Receiver {
    std::mutex lock;  // held while the sink or the log is called, and to close
    bool open = true;  // guarded by lock
    AudioSink sink;    // set before the receiver is shared
    LogSink log;       // set before the receiver is shared
};

// The running capture of one device in one format.
struct Hub {
    explicit Hub(std::string k) : key(std::move(k)) {}
    ~Hub()
    {
        if (capture)
            capture->stop();
    }

    // Every receiver of a block gets it; more than one get copies.
    void deliver(int16_t* samples, int frames, int channels, int rate, int64_t captureMs)
    {
        {
            std::lock_guard<std::mutex> lk(receiversLock);
            snapshot = receivers;
        }
        const size_t count = size_t(std::max(frames, 0)) * size_t(std::max(channels, 0));
        for (const std::shared_ptr<Receiver>& r : snapshot) {
            std::lock_guard<std::mutex> lk(r->lock);
            if (!r->open || !r->sink)
                continue;
            if (snapshot.size() == 1) {
                r->sink(samples, frames, channels, rate, captureMs);
                continue;
            }
            copy.assign(samples, samples + count);
            r->sink(copy.data(), frames, channels, rate, captureMs);
        }
        snapshot.clear();
    }

    void log(const std::string& line)
    {
        std::vector<std::shared_ptr<Receiver>> now;
        {
            std::lock_guard<std::mutex> lk(receiversLock);
            now = receivers;
        }
        for (const std::shared_ptr<Receiver>& r : now) {
            std::lock_guard<std::mutex> lk(r->lock);
            if (r->open && r->log)
                r->log(line);
        }
    }

    // The capture can no longer be joined: it failed to open or ended.
    bool over() const
    {
        const CaptureSource* c = running.load();
        return failed.load() || (c && c->ended());
    }

    const std::string key;
    std::mutex openLock;                      // held while the device opens, and to stop it
    bool opened = false;                      // guarded by openLock
    std::string error;                        // guarded by openLock: why it could not open
    std::unique_ptr<CaptureSource> capture;   // guarded by openLock; its thread calls deliver
    std::atomic<const CaptureSource*> running{nullptr};  // the capture once it runs
    std::atomic<bool> failed{false};          // the device could not be opened
    int users = 0;                            // guarded by the registry's lock
    std::mutex receiversLock;
    std::vector<std::shared_ptr<Receiver>> receivers;     // guarded by receiversLock
    std::vector<std::shared_ptr<Receiver>> snapshot;      // capture thread only
    std::vector<int16_t> copy;                            // capture thread only
};

// The hubs by device and format.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<Hub>> hubs;  // guarded by lock
};

Registry& registry()
{
    static Registry* r = new Registry;  // used by capture threads to the process's end
    return *r;
}

class SharedAudioCapture : public CaptureSource {
public:
    SharedAudioCapture(const DeviceInput& input, int rate, int channels, AudioSink sink, LogSink log,
                       AudioOpener open)
        : m_key(input.format + '\n' + input.url + '\n' + std::to_string(rate) + '\n' + std::to_string(channels)),
          m_what(input.format + " " + input.url), m_open(std::move(open)), m_log(log),
          m_receiver(std::make_shared<Receiver>())
    {
        m_receiver->sink = std::move(sink);
        m_receiver->log = std::move(log);
    }
    ~SharedAudioCapture() override { stop(); }

    bool start() override
    {
        if (m_hub)
            return true;
        std::shared_ptr<Hub> hub;
        {
            Registry& reg = registry();
            std::lock_guard<std::mutex> lk(reg.lock);
            auto it = reg.hubs.find(m_key);
            if (it != reg.hubs.end())
                hub = it->second.lock();
            if (!hub || hub->over()) {
                hub = std::make_shared<Hub>(m_key);
                reg.hubs[m_key] = hub;
            }
            ++hub->users;
        }
        m_hub = hub;
        {
            std::lock_guard<std::mutex> lk(hub->receiversLock);
            hub->receivers.push_back(m_receiver);
        }
        bool joined = false;
        {
            std::lock_guard<std::mutex> lk(hub->openLock);
            joined = hub->opened;
            if (!hub->opened && !hub->failed) {
                Hub* h = hub.get();
                hub->capture = m_open([h](int16_t* s, int frames, int ch, int rate, int64_t ms) {
                    h->deliver(s, frames, ch, rate, ms);
                },
                                      [h](const std::string& line) { h->log(line); });
                if (hub->capture && hub->capture->start()) {
                    hub->opened = true;
                    hub->running = hub->capture.get();
                } else {
                    hub->error = hub->capture ? hub->capture->error() : "no capture for " + m_what;
                    hub->failed = true;
                }
            }
            if (hub->failed)
                m_error = hub->error;
        }
        if (!m_error.empty()) {
            stop();
            return false;
        }
        if (joined)
            logLine(m_log, "capture %s shared", m_what.c_str());
        return true;
    }

    void stop() override
    {
        std::shared_ptr<Hub> hub = std::move(m_hub);
        if (!hub)
            return;
        {
            // Waits for a call in progress: none comes after this.
            std::lock_guard<std::mutex> lk(m_receiver->lock);
            m_receiver->open = false;
        }
        {
            std::lock_guard<std::mutex> lk(hub->receiversLock);
            auto& rs = hub->receivers;
            rs.erase(std::remove(rs.begin(), rs.end(), m_receiver), rs.end());
        }
        bool last = false;
        {
            Registry& reg = registry();
            std::lock_guard<std::mutex> lk(reg.lock);
            last = --hub->users == 0;
            auto it = reg.hubs.find(m_key);
            if (last && it != reg.hubs.end() && it->second.lock() == hub)
                reg.hubs.erase(it);
        }
        if (last) {
            std::lock_guard<std::mutex> lk(hub->openLock);
            if (hub->capture)
                hub->capture->stop();
        }
    }

    // The owner's thread, as start and stop.
    bool ended() const override
    {
        const CaptureSource* c = m_hub ? m_hub->running.load() : nullptr;
        return c && c->ended();
    }

private:
    const std::string m_key;
    const std::string m_what;
    AudioOpener m_open;
    LogSink m_log;
    std::shared_ptr<Receiver> m_receiver;  // shared with the hub's capture thread
    std::shared_ptr<Hub> m_hub;            // the owner's thread: set while started
};

}  // namespace

std::unique_ptr<CaptureSource> makeSharedAudioCapture(const DeviceInput& input, int sampleRate, int channels,
                                                      AudioSink sink, LogSink log, AudioOpener open)
{
    return std::make_unique<SharedAudioCapture>(input, sampleRate, channels, std::move(sink), std::move(log),
                                                std::move(open));
}

}  // namespace mediacore
