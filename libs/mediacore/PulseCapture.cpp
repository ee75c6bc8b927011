// Capture from a PulseAudio source through libpulse: every sample the
// server records is delivered, in blocks of the wanted size, each
// stamped with when its first sample was captured (what waits behind it, in
// this process and, by the server's last account, in the server and the
// device, says how long ago that was at least), and never before the block
// handed on before it. The pieces read are handed on at the server's next
// account of the stream, which tells when the last of them had been captured
// however late this side came to read them. A source that delivers large
// blocks (a virtual or a network source) arrives as a burst with the real
// times of its samples.
// A piece read tells only of itself and what is already here behind it:
// the first of a burst still coming (the first sound, the first after the
// server moved the capture to another microphone, the first after a sound
// server that stood still hands over what it held) would be stamped as late
// as the rest of the burst is long. So after the start, a move, or a piece
// that lies further after the samples before it than a stream's pieces do,
// the pieces are held, and every piece and account of the server's that
// follows says how early the first held sample was captured at the latest;
// once none has told an earlier time for kHeldQuietUs they are handed on,
// stamped from the earliest. What a move lost between the two microphones
// is silence in its place, so that the samples go on counting the time.
// The stream asks for the wanted block size as its latency, so a device
// that can deliver small blocks does.
// When the sound server itself goes (a desktop's server restarted), the
// capture asks for it again every second and, once one answers, records the
// microphone named again, as after a move.
// When its microphone goes (a headset unplugged), the server moves the
// capture to its default microphone; when the microphone named comes back,
// the capture moves back to it by itself, as its reader asked for it. That
// undoes only the server's own move of this stream: which microphone is
// meant is decided by whoever opens the capture (the program's device
// choice, which lists as soon as the server tells of a device that came or
// went, and reopens on a change it lists); a headset out and back before
// that listing is a change only the capture itself sees.
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/PulseClient.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mediacore {

namespace {

constexpr int kConnectMs = 5000;  // the longest the server may take to take the capture
// The server's account of the stream is taken for no longer than this.
constexpr int64_t kTimingKeptUs = 2000000;
constexpr int64_t kNoAccount = INT64_MIN;  // no stamp of the server's is this
// A piece that lies this much later than the samples before it say begins
// a hold: either the device lost that much, or the server held it (a sound
// server that stood still) and the pieces behind it will tell.
constexpr int64_t kJumpHeldUs = 200000;
// Held pieces are handed on once nothing told an earlier time for this long,
// or once they were held this long in all.
constexpr int64_t kHeldQuietUs = 100000;
constexpr int64_t kMostHeldUs = 3000000;
// A time told counts as earlier when it is earlier by more than this.
constexpr int64_t kEarlierUs = 2000;
// Held sound stamped this much earlier than its first piece came is told
// in the log (a sound server or a device that stood still; a device's
// long blocks, which come a piece at a time, are held as a matter of
// course).
constexpr int64_t kToldHeldUs = 1000000;
constexpr int64_t kNoStamp = INT64_MIN;  // nothing held yet
// A move's loss longer than this is not filled in: the stamps tell it.
constexpr int64_t kMostFilledUs = 5000000;
// How soon a sound server that went is asked for again.
constexpr pa_usec_t kReconnectUs = 1000000;

int optionOr(const DeviceInput& input, const char* key, int fallback)
{
    auto it = input.options.find(key);
    if (it == input.options.end())
        return fallback;
    const int v = std::atoi(it->second.c_str());
    return v > 0 ? v : fallback;
}

class PulseCapture : public CaptureSource {
public:
    PulseCapture(DeviceInput input, AudioSink sink, int rate, int channels, LogSink log)
        : m_input(std::move(input)), m_sink(std::move(sink)), m_rate(rate), m_channels(channels), m_log(std::move(log))
    {
    }
    ~PulseCapture() override { stop(); }

    bool start() override
    {
        pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(m_rate), uint8_t(m_channels)};
        if (!pa_sample_spec_valid(&spec)) {
            m_error = "invalid sample format";
            return false;
        }
        const int fragment = optionOr(m_input, "fragment_size", m_rate / 50 * 2 * m_channels);
        m_block = std::max(1, fragment / (2 * m_channels));
        preparePulseClient();
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "veltora");
        if (!m_loop || !m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0) {
            m_error = "pulse: no sound server";
            release();
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        const bool connected = waitWithLock([this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
        });
        bool opened = false;
        if (connected) {
            m_fragment = fragment;
            // Running from the moment the stream is asked for: once it is
            // ready its pieces come, and the timer that ends their hold
            // fires, on the loop's thread, while this thread may still wait
            // for a processor to take the loop's lock back (a busy machine
            // lets it wait longer than a hold). A timer that found the
            // capture not yet running was lost, and the hold with it: the
            // sound came seconds late.
            m_running = true;
            if (!openStream()) {
                m_error = "pulse " + m_input.url + ": " + pa_strerror(pa_context_errno(m_context));
            } else if (!waitWithLock([this] {
                           const pa_stream_state_t s = pa_stream_get_state(m_stream);
                           return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
                       })) {
                m_error = "pulse " + m_input.url + ": " + pa_strerror(pa_context_errno(m_context));
            } else {
                opened = true;
                followServer();
            }
        } else {
            m_error = "pulse: the sound server does not answer";
        }
        pa_threaded_mainloop_unlock(m_loop);
        if (!opened) {
            release();
            return false;
        }
        logLine(m_log, "capture pulse %s opened", m_input.url.c_str());
        return true;
    }

    void stop() override { release(); }

private:
    // Waits until ready() answers 1 (ready) or -1 (failed), with the loop's
    // lock held; false when it failed, took too long or was given up.
    template <typename Ready>
    bool waitWithLock(Ready ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectMs);
        while (std::chrono::steady_clock::now() < deadline && !(m_input.giveUp && m_input.giveUp())) {
            const int r = ready();
            if (r != 0)
                return r > 0;
            pa_threaded_mainloop_unlock(m_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pa_threaded_mainloop_lock(m_loop);
        }
        return false;
    }

    // Makes the stream on m_context and asks the server to record into it
    // (with the loop's lock held); false when the server refused at once.
    bool openStream()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(m_rate), uint8_t(m_channels)};
        m_stream = pa_stream_new(m_context, "capture", &spec, nullptr);
        if (!m_stream)
            return false;
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(m_fragment);
        pa_stream_set_read_callback(m_stream, &PulseCapture::onRead, this);
        pa_stream_set_state_callback(m_stream, &PulseCapture::onState, this);
        pa_stream_set_moved_callback(m_stream, &PulseCapture::onMoved, this);
        pa_stream_set_latency_update_callback(m_stream, &PulseCapture::onAccount, this);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
        return pa_stream_connect_record(m_stream, m_input.url.empty() ? nullptr : m_input.url.c_str(), &attr, flags) >=
               0;
    }

    // Once the stream reads: told of the server's end, and of microphones
    // that come (one this capture was moved away from, plugged back).
    void followServer()
    {
        pa_context_set_state_callback(m_context, &PulseCapture::onServerState, this);
        pa_context_set_subscribe_callback(m_context, &PulseCapture::onServerEvent, this);
        if (pa_operation* asked = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(asked);
    }

    // The stream and the connection are let go (the loop's lock held).
    void dropConnection()
    {
        if (m_stream) {
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }

    // The sound server went (it ended, or was restarted): what was held is
    // handed on, the capture counts as ended, and it asks for the server
    // again every second until one answers and records the microphone named
    // again; then it no longer counts as ended and its sound resumes where
    // the stamps say. An owner that stops a capture once it ended (a level
    // meter that tells the device was lost) stops its asking too.
    static void onServerState(pa_context* context, void* self)
    {
        auto* me = static_cast<PulseCapture*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (!me->m_running || context != me->m_context)
            return;
        if (state == PA_CONTEXT_READY && me->m_reconnecting) {
            // A server answers again: the stream is made anew on it.
            if (!me->openStream()) {
                logLine(me->m_log, "capture %s: the sound server came back without it: asked again",
                        me->m_input.url.c_str());
                me->scheduleReconnect();
            }
            return;
        }
        if (PA_CONTEXT_IS_GOOD(state))
            return;
        if (!me->m_reconnecting) {
            logLine(me->m_log, "capture %s: the sound server went: asked for again every second",
                    me->m_input.url.c_str());
            me->m_reconnecting = true;
            me->m_ended = true;  // until it is read again
            me->endHold(nowUs());
            me->stopHoldTimer();
        }
        me->scheduleReconnect();
    }

    void scheduleReconnect()
    {
        if (m_reconnect)
            return;
        timeval at;
        pa_gettimeofday(&at);
        pa_timeval_add(&at, kReconnectUs);
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        m_reconnect = api->time_new(api, &at, &PulseCapture::onReconnect, this);
    }

    static void onReconnect(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self)
    {
        auto* me = static_cast<PulseCapture*>(self);
        api->time_free(e);
        me->m_reconnect = nullptr;
        if (!me->m_running)
            return;
        me->dropConnection();
        me->m_context = pa_context_new(api, "veltora");
        if (!me->m_context) {
            me->scheduleReconnect();
            return;
        }
        pa_context_set_state_callback(me->m_context, &PulseCapture::onServerState, me);
        if (pa_context_connect(me->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            me->scheduleReconnect();
    }

    void stopHoldTimer()
    {
        if (m_holdTimer)
            pa_threaded_mainloop_get_api(m_loop)->time_restart(m_holdTimer, nullptr);
    }

    void release()
    {
        if (!m_loop)
            return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        pa_threaded_mainloop_lock(m_loop);
        m_running = false;
        for (pa_time_event** timer : {&m_holdTimer, &m_reconnect}) {
            if (*timer)
                api->time_free(*timer);
            *timer = nullptr;
        }
        dropConnection();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    static void onState(pa_stream* stream, void* self)
    {
        auto* me = static_cast<PulseCapture*>(self);
        const pa_stream_state_t s = pa_stream_get_state(stream);
        if (!me->m_running || stream != me->m_stream)
            return;
        if (me->m_reconnecting) {
            if (s == PA_STREAM_READY) {
                // Recording again on a server that came back: what was lost
                // in between is silence (up to a few seconds: beyond, the
                // stamps tell it), and the first pieces are held until they
                // have shown where they lie, as after a move.
                me->m_reconnecting = false;
                me->followServer();
                me->m_away = false;
                me->m_timingAsked = false;
                me->m_accountStampUs = kNoAccount;
                me->beginHold();
                me->m_fillLoss = me->m_delivered;
                me->m_ended = false;
                logLine(me->m_log, "capture %s read again: the sound server came back", me->m_input.url.c_str());
            } else if (!PA_STREAM_IS_GOOD(s) && pa_context_get_state(me->m_context) == PA_CONTEXT_READY) {
                me->scheduleReconnect();  // not there (yet) on the server that came back
            }
            return;
        }
        if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) {
            logLine(me->m_log, "capture %s ended", me->m_input.url.c_str());
            me->m_ended = true;
        }
    }

    // The server moved the capture: away from the microphone named (it went,
    // or someone moved it), or back to it.
    static void onMoved(pa_stream* stream, void* self)
    {
        auto* me = static_cast<PulseCapture*>(self);
        const char* now = pa_stream_get_device_name(stream);
        const std::string device = now ? now : "";
        me->m_away = !me->m_input.url.empty() && device != me->m_input.url;
        // The last account was of the stream on the microphone before: what
        // it counted may never come, and the next sound is the new one's.
        me->m_accountStampUs = kNoAccount;
        me->endHold(nowUs());
        me->beginHold();
        me->m_fillLoss = me->m_delivered;
        if (me->m_away)
            logLine(me->m_log, "capture %s moved to %s by the sound server", me->m_input.url.c_str(), device.c_str());
        else
            logLine(me->m_log, "capture %s back on its microphone", me->m_input.url.c_str());
    }

    // A microphone came: when it is the one named and the capture was moved
    // away from it, the capture goes back (the server does not move it back
    // by itself). Asking for a move to a name the server lacks only fails.
    static void onServerEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* self)
    {
        auto* me = static_cast<PulseCapture*>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE ||
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW || !me->m_away || !me->m_stream)
            return;
        if (pa_operation* asked = pa_context_move_source_output_by_name(
                context, pa_stream_get_index(me->m_stream), me->m_input.url.c_str(), nullptr, nullptr))
            pa_operation_unref(asked);
    }

    static void onRead(pa_stream* stream, size_t, void* self) { static_cast<PulseCapture*>(self)->read(stream); }

    static void onTiming(pa_stream*, int, void* self) { static_cast<PulseCapture*>(self)->m_timingAsked = false; }

    void askAccount(pa_stream* stream)
    {
        if (m_timingAsked)
            return;
        if (pa_operation* asked = pa_stream_update_timing_info(stream, &PulseCapture::onTiming, this)) {
            m_timingAsked = true;
            pa_operation_unref(asked);
        }
    }

    // A fresh account of the stream came. The server stamps it with the wall
    // clock: its age as it comes is read on the wall clock over that short
    // while only, and the account placed on the monotonic clock at once, so
    // that a step of the wall clock later (the system's time set, a time
    // server's correction) moves no stamp. Sound time is the monotonic
    // clock's.
    static void onAccount(pa_stream* stream, void* self)
    {
        auto* me = static_cast<PulseCapture*>(self);
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (!timing)
            return;
        using namespace std::chrono;
        const int64_t steadyUs = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        const int64_t wallUs = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        const int64_t stampUs = int64_t(timing->timestamp.tv_sec) * 1000000 + int64_t(timing->timestamp.tv_usec);
        const bool fresh = stampUs != me->m_accountStampUs;
        me->m_accountStampUs = stampUs;
        me->m_accountUs = steadyUs - std::clamp<int64_t>(wallUs - stampUs, 0, kTimingKeptUs);
        // What the server counted may tell that the pieces held were
        // captured earlier than they said.
        const size_t readable = pa_stream_readable_size(stream);
        if (readable == size_t(-1))
            return;
        if (!fresh)
            return;
        const size_t held = me->m_pending.size() - me->m_heldFrom;
        if (!me->m_holding)
            me->tellRead(me->lastReadCapturedUs(stream, timing, readable, steadyUs), steadyUs);
        else if (me->m_heldUs != kNoStamp && held > 0)
            me->heldMayLieAt(held - size_t(me->m_channels), me->lastReadCapturedUs(stream, timing, readable, steadyUs),
                             steadyUs);
    }

    // The samples (of each channel) the server's account counted that this
    // side has not read yet (its reads since count against it).
    int64_t unreadCounted(const pa_timing_info* timing) const
    {
        if (timing->write_index_corrupt || timing->read_index_corrupt)
            return 0;
        return (timing->write_index - timing->read_index) / (2 * m_channels);
    }

    // When the last sample read was captured, at the latest, by a fresh
    // account (timing, answered at m_accountUs). Every piece read before it
    // came had reached the server when it answered (its answer follows
    // them on the way), so the last sample read had been captured by then,
    // earlier by all the server and the device held behind it. Unlike the
    // time a piece is read at, the time of an answer does not move with
    // this side's delays (a reader that a busy machine let wait, a burst
    // read piece by piece).
    int64_t lastReadCapturedUs(pa_stream* stream, const pa_timing_info* timing, size_t readable, int64_t now) const
    {
        // A monitor's sound still waits in its sink's buffer to be played.
        const int64_t behindUs = unreadCounted(timing) * 1000000 / m_rate + int64_t(timing->source_usec) -
                                 int64_t(timing->sink_usec);
        return std::min(m_accountUs - std::max<int64_t>(behindUs, 0), oldestCapturedUs(stream, readable, now)) -
               samplesUs(size_t(m_channels));
    }

    // The pieces read since the last account are handed on, the last
    // sample read captured at lastUs at the latest: a block read late is
    // not stamped as late as it was read, to be followed by one read in
    // time and stamped before it.
    void tellRead(int64_t lastUs, int64_t now)
    {
        if (m_pending.empty())
            return;
        m_pendingUs = std::min(m_pendingUs, lastUs - samplesUs(m_pending.size() - size_t(m_channels)));
        m_untoldSinceUs = kNoStamp;
        deliver(now, [](size_t) { return kNoStamp; });
    }

    // When the oldest sample waiting to be read was captured, at the latest:
    // all that waits behind it was captured after it and before now. What
    // this side holds says as much; the server's last account of the stream
    // says more while it and the device still held some of it (a burst read
    // piece by piece, or a reader that a busy machine let wait): every
    // sample it counted had been captured when it answered. Neither guesses
    // at what the device may have captured since, so a block is never
    // stamped earlier than it was captured (the server's own estimate of
    // the latency adds the time its answer took to be read, which a busy
    // machine makes long).
    int64_t oldestCapturedUs(pa_stream* stream, size_t readable, int64_t nowUs) const
    {
        const int64_t frameBytes = 2 * m_channels;
        int64_t captured = nowUs - int64_t(readable) / frameBytes * 1000000 / m_rate;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (!timing || timing->write_index_corrupt || timing->read_index_corrupt)
            return captured;
        // When the server answered, on the monotonic clock (see onAccount).
        const int64_t stampUs = int64_t(timing->timestamp.tv_sec) * 1000000 + int64_t(timing->timestamp.tv_usec);
        if (stampUs != m_accountStampUs)
            return captured;
        const int64_t answeredUs = m_accountUs;
        // What the server had recorded for this stream and this side has not
        // read yet (this side's reads since count against it). Only while
        // some of that is left does the account tell of the oldest sample
        // waiting: a stream that held nothing when the server answered (a
        // monitor of speakers that played nothing, a microphone the capture
        // was just moved to) may bring its next sound any time after, and the
        // device's latency then says nothing of when it was captured.
        const int64_t unread = unreadCounted(timing);
        if (unread <= 0)
            return captured;
        // A monitor's sound still waits in its sink's buffer to be played.
        const int64_t heldUs =
            unread * 1000000 / m_rate + int64_t(timing->source_usec) - int64_t(timing->sink_usec);
        if (heldUs > 0 && answeredUs <= nowUs && nowUs - answeredUs < kTimingKeptUs)
            captured = std::min(captured, answeredUs - heldUs);
        return captured;
    }

    static int64_t nowUs()
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

    int64_t samplesUs(size_t samples) const { return int64_t(samples / size_t(m_channels)) * 1000000 / m_rate; }
    // The pieces from here on are held (nothing of them yet).
    void beginHold()
    {
        m_holding = true;
        m_heldFrom = m_pending.size();
        m_heldUs = kNoStamp;
        m_told.clear();
    }

    // A piece or an account says the sample `samples` after the first held
    // was captured at atUs at the latest, and so was each before it, a
    // sample's time earlier each. A time for the first held sample earlier
    // than told so far keeps the pieces held kHeldQuietUs more.
    void heldMayLieAt(size_t samples, int64_t atUs, int64_t now)
    {
        const int64_t firstUs = atUs - samplesUs(samples);
        m_told.push_back({samples, firstUs});
        if (m_heldUs != kNoStamp && firstUs >= m_heldUs - kEarlierUs) {
            m_heldUs = std::min(m_heldUs, firstUs);
            return;
        }
        if (m_heldUs == kNoStamp) {
            m_heldSinceUs = now;
            m_firstToldUs = firstUs;
        }
        m_heldUs = firstUs;
        const pa_usec_t due = pa_rtclock_now() + pa_usec_t(kHeldQuietUs);
        if (m_holdTimer)
            pa_context_rttime_restart(m_context, m_holdTimer, due);
        else
            m_holdTimer = pa_context_rttime_new(m_context, due, &PulseCapture::onHeldQuiet, this);
    }

    static void onHeldQuiet(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* me = static_cast<PulseCapture*>(self);
        if (me->m_running)
            me->endHold(nowUs());
    }

    // The pieces held are handed on, each block stamped from the earliest
    // time told of a sample at or after its first (a device may have
    // stood still in between: a time told of a sample before it says
    // nothing of when it was captured).
    void endHold(int64_t now)
    {
        if (!m_holding) {
            // Pieces read since the last account keep the time they were read at.
            m_untoldSinceUs = kNoStamp;
            deliver(now, [](size_t) { return kNoStamp; });
            return;
        }
        if (m_heldUs == kNoStamp)
            return;
        m_holding = false;
        if (m_holdTimer)
            pa_context_rttime_restart(m_context, m_holdTimer, PA_USEC_INVALID);
        // The last sample held was captured by now.
        const size_t heldSamples = m_pending.size() - m_heldFrom;
        if (heldSamples > 0)
            m_told.push_back({heldSamples - size_t(m_channels), now - samplesUs(heldSamples - size_t(m_channels))});
        // The earliest time told for the first held sample from each on.
        for (size_t j = m_told.size() - 1; j-- > 0;)
            m_told[j].firstUs = std::min(m_told[j].firstUs, m_told[j + 1].firstUs);
        const int64_t heldUs = m_told.front().firstUs;
        size_t from = m_heldFrom;
        bool leftOver = false;  // the samples before the held ones keep their time
        if (m_fillLoss) {
            // After a move: the time between the old microphone's last
            // sample and the new one's first is silence.
            m_fillLoss = false;
            leftOver = true;
            const int64_t lostUs = heldUs - (m_pendingUs + samplesUs(from));
            if (lostUs > 0 && lostUs <= kMostFilledUs) {
                const size_t lost = size_t(lostUs * m_rate / 1000000) * size_t(m_channels);
                m_pending.insert(m_pending.begin() + long(from), lost, 0);
                from += lost;
            }
        }
        if (m_firstToldUs - heldUs > kToldHeldUs)
            logLine(m_log, "capture %s: %lld ms of sound came held back, stamped %lld ms earlier than it came",
                    m_input.url.c_str(), static_cast<long long>(samplesUs(heldSamples) / 1000),
                    static_cast<long long>((m_firstToldUs - heldUs) / 1000));
        size_t told = 0;
        deliver(now, [&](size_t index) {
            if (index < from)
                return leftOver ? kNoStamp : heldUs - samplesUs(from - index);
            const size_t samples = index - from;
            while (told < m_told.size() && m_told[told].samples < samples)
                ++told;
            return told < m_told.size() ? m_told[told].firstUs + samplesUs(samples) : kNoStamp;
        });
        m_heldUs = kNoStamp;
        m_told.clear();
    }

    // Blocks of the size asked for, whatever the server's pieces; each
    // stamped by stampAt(its first sample's index in m_pending), or after
    // the block before it when that answers kNoStamp. What is left keeps
    // the time it would have had.
    // Every time told of samples is one by which they had been captured at
    // the latest, and a later one may be tighter than the one the block
    // before was stamped from by more than a block: the rest of a device's
    // backlog after its first piece, a hold's end after sound that waited
    // while this side was busy, the first blocks after a move or the
    // server's return. Taken as told, such a block would go back before
    // the one handed on before it (a time line lays it there; a recording
    // cut at a time keeps it after having let that one go). The later of
    // the two is still a time by which the block had been captured. The
    // times told of the samples left are kept as told, so what the next
    // pieces tell (and a jump they show) is read as before; and it keeps to
    // the block before's start, not its end, so the stamps come back to
    // their time by up to a block's length a block. Since pieces wait for
    // an account to tell their time (see tellRead), a block is seldom
    // stamped late enough for this to hold one after it.
    template <typename StampAt>
    void deliver(int64_t now, StampAt stampAt)
    {
        const size_t block = size_t(m_block) * size_t(m_channels);
        size_t done = 0;
        const int64_t blockUs = int64_t(m_block) * 1000000 / m_rate;
        for (;;) {
            const int64_t at = stampAt(done);
            if (at != kNoStamp)
                m_pendingUs = at;
            if (!m_running || m_pending.size() - done < block)
                break;
            // No block ends in the future, and none is stamped before the
            // one handed on before it.
            m_pendingUs = std::min(m_pendingUs, now - blockUs);
            m_handedUs = std::max(m_handedUs, m_pendingUs);
            m_sink(m_pending.data() + done, m_block, m_channels, m_rate, m_handedUs / 1000);
            m_delivered = true;
            done += block;
            m_pendingUs += blockUs;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(done));
    }

    void read(pa_stream* stream)
    {
        const size_t frameBytes = size_t(2 * m_channels);
        for (;;) {
            const size_t readable = pa_stream_readable_size(stream);
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            const int64_t now = nowUs();
            const size_t frames = bytes / frameBytes;
            const int64_t capturedUs = oldestCapturedUs(stream, std::max(readable, bytes), now);
            // The samples waiting lie just before this piece: each piece
            // tells their time anew, unless it lies further after them than
            // pieces do, which only the pieces behind it can tell apart from
            // a loss (those read before it keep the time they were read at).
            if (!m_holding && capturedUs - (m_pendingUs + samplesUs(m_pending.size())) > kJumpHeldUs) {
                endHold(now);
                beginHold();
            }
            const size_t at = m_pending.size();
            if (m_holding)
                heldMayLieAt(at - m_heldFrom, capturedUs, now);
            else
                m_pendingUs = capturedUs - samplesUs(at);
            m_pending.resize(at + frames * size_t(m_channels));
            if (data)
                std::memcpy(m_pending.data() + at, data, frames * frameBytes);
            else
                std::fill(m_pending.begin() + long(at), m_pending.end(), 0);  // a hole: what the server lost
            pa_stream_drop(stream);
            if (!m_holding) {
                // Handed on once an account tells their time; a server that
                // leaves the accounts unanswered holds them no longer than this.
                if (m_untoldSinceUs == kNoStamp)
                    m_untoldSinceUs = now;
                else if (now - m_untoldSinceUs >= kHeldQuietUs)
                    endHold(now);
            } else if (now - m_heldSinceUs >= kMostHeldUs)
                endHold(now);
        }
        // A fresh account of the stream for the next pieces.
        askAccount(stream);
    }

    DeviceInput m_input;
    AudioSink m_sink;
    int m_rate;
    int m_channels;
    LogSink m_log;
    // Made by start, freed by stop; the stream's callbacks run on the loop's
    // thread with its lock held, as do start's and stop's uses of them.
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_running = false;          // under the loop's lock: from when the stream is asked for to stop
    int m_block = 0;                 // frames a delivery; set before the stream starts
    std::vector<int16_t> m_pending;  // the loop's thread only: samples not yet delivered
    int64_t m_pendingUs = 0;         // the loop's thread only: when the first of them was captured
    bool m_timingAsked = false;      // the loop's thread only: an account of the stream is on its way
    int64_t m_accountStampUs = kNoAccount;  // the loop's thread only: the last account's stamp (the wall clock's)
    int64_t m_accountUs = 0;         // the loop's thread only: when it was answered, on the monotonic clock
    bool m_away = false;             // the loop's thread only: moved off the microphone named
    int m_fragment = 0;              // bytes a piece of the stream; set before the stream starts
    bool m_reconnecting = false;     // the loop's thread only: the server went, and is asked for again
    pa_time_event* m_reconnect = nullptr;  // the loop's thread only: the next ask for the server
    // The loop's thread only: pieces are held (from the start, a move or a
    // jump) from m_pending[m_heldFrom] on, the first of them captured at
    // m_heldUs at the latest (kNoStamp: none came yet); the first piece came
    // at m_heldSinceUs and told m_firstToldUs; m_holdTimer ends the hold.
    bool m_holding = true;
    size_t m_heldFrom = 0;
    int64_t m_heldUs = kNoStamp;
    struct Told {
        size_t samples;   // after the first held
        int64_t firstUs;  // the first held sample's time this tells
    };
    std::vector<Told> m_told;  // in the order of their samples
    int64_t m_heldSinceUs = 0;
    int64_t m_firstToldUs = 0;
    pa_time_event* m_holdTimer = nullptr;
    bool m_delivered = false;        // the loop's thread only: a block was handed on
    int64_t m_handedUs = kNoStamp;   // the loop's thread only: the stamp of the last block handed on (us)
    // The loop's thread only: when the first piece read that no account has
    // told the time of yet came (kNoStamp: none waits).
    int64_t m_untoldSinceUs = kNoStamp;
    bool m_fillLoss = false;         // the loop's thread only: the next piece follows a move
};

}  // namespace

std::unique_ptr<CaptureSource> makePulseCapture(const DeviceInput& input, int sampleRate, int channels, AudioSink sink,
                                                LogSink log)
{
    return std::make_unique<PulseCapture>(input, std::move(sink), sampleRate, channels, std::move(log));
}

}  // namespace mediacore
