#include "libs/mediacore/DeviceWatch.h"

#include "libs/mediacore/PulseClient.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace mediacore {

namespace {

// How soon a sound server that went, or was not there, is asked for again.
constexpr pa_usec_t kRetryUs = 1000000;

bool isVideoNode(const char* name) { return std::strncmp(name, "video", 5) == 0; }

}  // namespace

// Everything below but `hears` belongs to the loop's thread, and to the
// owner's thread while it holds the loop's lock (making and ending it).
struct DeviceWatch::Loop {
    Changed changed;
    LogSink log;
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;  // the connection to the sound server, or being made
    pa_time_event* retry = nullptr;  // a new connection is due
    pa_io_event* cameraEvents = nullptr;
    int inotifyFd = -1;
    bool toldAbsent = false;  // the log has told that no server is heard
    std::atomic<bool> hears{false};  // atomic: read by any thread

    void connect()
    {
        context = pa_context_new(api, "veltora-device-watch");
        if (!context) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(context, &Loop::onState, this);
        pa_context_set_subscribe_callback(context, &Loop::onEvent, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            scheduleRetry();
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void scheduleRetry()
    {
        if (retry)
            return;
        timeval at;
        pa_gettimeofday(&at);
        pa_timeval_add(&at, kRetryUs);
        retry = api->time_new(api, &at, &Loop::onRetry, this);
    }

    void tell(unsigned kinds)
    {
        if (changed)
            changed(kinds);
    }

    static void onRetry(pa_mainloop_api* api, pa_time_event* e, const timeval*, void* self)
    {
        auto* me = static_cast<Loop*>(self);
        api->time_free(e);
        me->retry = nullptr;
        me->dropContext();
        me->connect();
    }

    static void onState(pa_context* context, void* self)
    {
        auto* me = static_cast<Loop*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                     PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* asked = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(asked);
            me->hears = true;
            me->toldAbsent = false;
            logLine(me->log, "device watch: hears the sound server");
            // A server that came (back) may have other devices than the
            // last one had.
            me->tell(kMicrophones | kSpeakers);
            return;
        }
        if (PA_CONTEXT_IS_GOOD(state))
            return;
        // Failed or ended: the context is dropped by the retry, outside its
        // own callback.
        if (me->hears) {
            me->hears = false;
            logLine(me->log, "device watch: the sound server went; asked for again every second");
            me->toldAbsent = true;
            me->tell(kMicrophones | kSpeakers);
        } else if (!me->toldAbsent) {
            logLine(me->log, "device watch: no sound server to hear; asked for again every second");
            me->toldAbsent = true;
        }
        me->scheduleRetry();
    }

    // Devices that come or go, and the server's defaults changed; a
    // device's own changes (its volume, running or idle) are no news here.
    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self)
    {
        auto* me = static_cast<Loop*>(self);
        const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const unsigned what = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool comesOrGoes = what == PA_SUBSCRIPTION_EVENT_NEW || what == PA_SUBSCRIPTION_EVENT_REMOVE;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && comesOrGoes)
            me->tell(kMicrophones);
        else if (facility == PA_SUBSCRIPTION_EVENT_SINK && comesOrGoes)
            me->tell(kSpeakers);
        else if (facility == PA_SUBSCRIPTION_EVENT_SERVER)
            me->tell(kMicrophones | kSpeakers);
    }

    static void onCameraNode(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
    {
        auto* me = static_cast<Loop*>(self);
        alignas(inotify_event) char buffer[4096];
        bool cameras = false;
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // A lost queue may have held anything.
                if ((e->mask & IN_Q_OVERFLOW) || (e->len > 0 && isVideoNode(e->name)))
                    cameras = true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (cameras)
            me->tell(kCameras);
    }
};

DeviceWatch::DeviceWatch(Changed changed, LogSink log, const std::string& cameraFolder) : m_loop(new Loop)
{
    Loop& l = *m_loop;
    l.changed = std::move(changed);
    l.log = std::move(log);
    preparePulseClient();
    l.loop = pa_threaded_mainloop_new();
    if (!l.loop) {
        logLine(l.log, "device watch: no event loop could be made: devices are heard only when listed");
        return;
    }
    l.api = pa_threaded_mainloop_get_api(l.loop);
    // A node made (a camera plugged in), removed, or given its rights (made
    // usable a moment after it was made).
    l.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (l.inotifyFd < 0 ||
        inotify_add_watch(l.inotifyFd, cameraFolder.c_str(),
                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        logLine(l.log, "device watch: %s is not watched (%s): cameras are heard only when listed",
                cameraFolder.c_str(), std::strerror(errno));
    } else {
        l.cameraEvents = l.api->io_new(l.api, l.inotifyFd, PA_IO_EVENT_INPUT, &Loop::onCameraNode, &l);
    }
    l.connect();
    if (pa_threaded_mainloop_start(l.loop) < 0)
        logLine(l.log, "device watch: its thread could not start: devices are heard only when listed");
}

DeviceWatch::~DeviceWatch()
{
    Loop& l = *m_loop;
    if (l.loop) {
        pa_threaded_mainloop_lock(l.loop);
        if (l.retry)
            l.api->time_free(l.retry);
        l.retry = nullptr;
        if (l.cameraEvents)
            l.api->io_free(l.cameraEvents);
        l.cameraEvents = nullptr;
        l.dropContext();
        pa_threaded_mainloop_unlock(l.loop);
        pa_threaded_mainloop_stop(l.loop);
        pa_threaded_mainloop_free(l.loop);
    }
    if (l.inotifyFd >= 0)
        close(l.inotifyFd);
}

bool DeviceWatch::hearsSoundServer() const { return m_loop->hears; }

}  // namespace mediacore
