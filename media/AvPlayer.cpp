#include "media/AvPlayer.h"

#include "app/Logger.h"
#include "libs/avplayer/CorePool.h"
#include "libs/avplayer/IAudioFrameCallback.h"
#include "media/LivePictureSlots.h"
#include "media/PooledImage.h"
#include "media/VideoRenderWidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPalette>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

namespace {

// A live stream's pictures have stopped (a camera turned off) once none came
// for this long while its sound played on; well above the gap between two
// pictures of any camera.
constexpr qint64 kPicturesGoneMs = 500;
// How often a live play's pictures are looked at.
constexpr int kPictureWatchMs = 100;
// Sound whose frames did not grow for this long plays no more (a stall).
constexpr qint64 kSoundStillMs = 300;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hands the live cores' starts and releases to the cores' pool from a thread
// of its own, so that the pool makes its threads there and never on the GUI
// thread: making a thread waits for the process's memory map, which a busy
// process (a player being freed, the encoders) holds for tens of ms at a
// time. Its thread is made when a job comes and none runs (once per room,
// usually: that one costs the GUI thread what the pool would have) and ends
// after a while without jobs and without a core alive; the application's end
// (its post routine, before the cores' pool is waited for, for a while at
// most) hands on what is left and ends it. After that a job runs on the
// caller's thread.
class CoreHandOff {
public:
    static void post(std::function<void()> job)
    {
        CoreHandOff& self = instance();
        {
            std::lock_guard<std::mutex> lock(self.m_lock);
            if (!self.m_finished) {
                if (!self.m_thread.joinable())
                    self.m_thread = std::thread([&self] { self.run(); });
                self.m_jobs.push_back(std::move(job));
                self.m_wake.notify_one();
                return;
            }
        }
        job();
    }
    static void hold(std::chrono::milliseconds span)
    {
        CoreHandOff& self = instance();
        std::lock_guard<std::mutex> lock(self.m_lock);
        self.m_holdUntil = std::max(self.m_holdUntil, std::chrono::steady_clock::now() + span);
    }

private:
    static CoreHandOff& instance()
    {
        static CoreHandOff* self = [] {
            // The pool's own end is registered first: the application's end
            // runs its routines last first, so this one hands on before it.
            avplayer::corePool();
            qAddPostRoutine(&CoreHandOff::finish);
            return new CoreHandOff;  // lives as long as the process: posts may come after the end
        }();
        return *self;
    }
    static void finish()
    {
        CoreHandOff& self = instance();
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(self.m_lock);
            self.m_finished = true;
            self.m_wake.notify_one();
            thread.swap(self.m_thread);
        }
        if (thread.joinable())
            thread.join();  // it hands on every job posted before the end
    }
    void run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            if (!m_wake.wait_for(lock, kIdle, [this] { return m_finished || !m_jobs.empty(); })) {
                // Kept while a core lives (its release and a replay's start
                // come through here); idle without one, it ends and the next
                // job makes a new thread.
                if (AvPlayer::PlayerLinksAlive() > 0)
                    continue;
                m_thread.detach();
                return;
            }
            if (m_jobs.empty())
                return;  // finished, nothing left
            if (!m_finished && std::chrono::steady_clock::now() < m_holdUntil) {
                m_wake.wait_until(lock, m_holdUntil, [this] { return m_finished; });
                continue;
            }
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what it held goes here, not under the lock
            lock.lock();
        }
    }

    static constexpr std::chrono::seconds kIdle{2};

    std::mutex m_lock;                         // guards the four below and the start of m_thread
    std::condition_variable m_wake;            // signalled under m_lock: a job, or the end
    std::deque<std::function<void()>> m_jobs;  // guarded by m_lock
    bool m_finished = false;                   // guarded by m_lock: the application's end has come
    std::chrono::steady_clock::time_point m_holdUntil;  // guarded by m_lock: no job runs before (but at the end)
    std::thread m_thread;                      // guarded by m_lock; joined by finish, or detached by itself when idle
};

// The live cores' deleter: freed on a thread of the cores' pool, handed on
// from the hand-off's.
void releaseLiveCore(avplayer::RtmpPlayer* player)
{
    CoreHandOff::post([player] { releaseRtmpPlayer(player); });
}

// A stopped file core: its threads are joined and its sound device closed,
// and it is freed, on a thread of the cores' pool, handed on from the
// hand-off's.
void releaseFileCore(avplayer::MediaPlayer* player)
{
    CoreHandOff::post([player] { avplayer::corePool()->start([player] { delete player; }); });
}

}  // namespace

AvPlayer::AvPlayer(QObject* parent) : QObject(parent), m_renderer(new VideoRenderWidget)
{
    m_renderer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Black around a picture of another shape than the display.
    QPalette black = m_renderer->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_renderer->setPalette(black);
    m_renderer->setAutoFillBackground(true);
    connect(&m_pictureWatch, &QTimer::timeout, this, &AvPlayer::watchPictures);
}

AvPlayer::~AvPlayer()
{
    stop();  // joins the core's threads before anything they reach goes
    delete m_renderer.data();
}

QWidget* AvPlayer::renderer() const { return m_renderer.data(); }

struct AvPlayer::Link {
    Link() { s_alive.fetch_add(1); }
    ~Link() { s_alive.fetch_sub(1); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Taken only for a moment, by a core thread that posts and by the GUI
    // thread that takes what was posted, never across a call out.
    std::mutex lock;
    AvPlayer* target = nullptr;  // guarded by lock; null once cut
    // Guarded by lock: the calls posted and not yet taken (takePosted).
    std::vector<Posted> posted;
    // Held while a core thread runs the tap or the hook (the room's mix may
    // take long on a busy machine): only the cut waits for it, never the
    // GUI thread's taking of what was posted.
    std::mutex callLock;
    bool cut = false;  // guarded by callLock: no tap or hook call starts once set
    static std::atomic<int> s_alive;  // atomic: links not freed yet (each held by a core player)
};

std::atomic<int> AvPlayer::Link::s_alive{0};

int AvPlayer::PlayerLinksAlive() { return Link::s_alive.load(); }

void AvPlayer::HoldCoreReleases(int ms) { CoreHandOff::hold(std::chrono::milliseconds(std::max(ms, 0))); }

std::shared_ptr<AvPlayer::Link> AvPlayer::newLink()
{
    cutLink();
    m_link = std::make_shared<Link>();
    m_link->target = this;
    return m_link;
}

void AvPlayer::cutLink()
{
    if (!m_link)
        return;
    {
        // Waits for a tap or hook call under way: none starts after this.
        std::lock_guard<std::mutex> calls(m_link->callLock);
        m_link->cut = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_link->lock);
        m_link->target = nullptr;
        // Calls posted before the cut are still run (their wake is queued).
        for (Posted& p : m_link->posted)
            m_cutPosted.push_back(std::move(p));
        m_link->posted.clear();
    }
    m_link.reset();
}

void AvPlayer::post(const std::shared_ptr<Link>& link, int generation, int seek, std::function<void(AvPlayer*)> fn)
{
    std::lock_guard<std::mutex> lock(link->lock);
    AvPlayer* target = link->target;
    if (!target)
        return;
    // The call is left in the link, under its lock, and the target only
    // woken: nothing of it travels in Qt's queue. A wake still queued when
    // the target goes is dropped with it.
    const bool wake = link->posted.empty();
    link->posted.push_back(Posted{generation, seek, std::move(fn)});
    if (wake)
        QMetaObject::invokeMethod(target, "takePosted", Qt::QueuedConnection);
}

void AvPlayer::takePosted()
{
    std::vector<Posted> taken;
    taken.swap(m_cutPosted);
    if (m_link) {
        std::lock_guard<std::mutex> lock(m_link->lock);
        for (Posted& p : m_link->posted)
            taken.push_back(std::move(p));
        m_link->posted.clear();
    }
    // A call may end this object (its owner hears of the play's end).
    const QPointer<AvPlayer> alive(this);
    for (const Posted& p : taken) {
        if (!alive)
            return;
        if (p.generation == m_generation && (p.seek == kAnySeek || p.seek == m_seek))
            p.fn(this);
    }
}

AvPlayer::AudioTap AvPlayer::linkedTap(const std::shared_ptr<Link>& link, AudioTap tap)
{
    if (!tap)
        return nullptr;
    return [link, tap](const int16_t* samples, int count, int64_t streamUs) {
        std::lock_guard<std::mutex> calls(link->callLock);
        if (!link->cut)
            tap(samples, count, streamUs);
    };
}

AvPlayer::KeyFrameHook AvPlayer::linkedHook(const std::shared_ptr<Link>& link, KeyFrameHook hook)
{
    if (!hook)
        return nullptr;
    return [link, hook](const avplayer::KeyFramePacket& packet) {
        std::lock_guard<std::mutex> calls(link->callLock);
        if (!link->cut)
            hook(packet);
    };
}

void AvPlayer::play(const QString& url)
{
    stop();
    const int generation = ++m_generation;
    m_seek = 0;
    m_pictures = 0;
    m_paused = false;
    if (m_renderer) {
        // A live stream shows the placeholder until its first picture.
        if (isLiveUrl(url))
            m_renderer->setPlaying(true);
        else
            m_renderer->setPicture(QImage());
    }
    if (isLiveUrl(url))
        playLive(url, generation);
    else
        playFile(url, generation);
}

void AvPlayer::playLive(const QString& url, int generation)
{
    const std::shared_ptr<Link> link = newLink();
    // Its last reference frees it on a pool thread (stop: the GUI thread
    // never waits for its sound device and threads to end).
    std::shared_ptr<avplayer::RtmpPlayer> live(new avplayer::RtmpPlayer, &releaseLiveCore);
    live->setStatusCallback([link, generation](MediaStatus status) {
        post(link, generation, kAnySeek, [status](AvPlayer* self) { self->onLiveStatus(status); });
    });
    live->setReadErrorCallback([link, generation](int code) {
        const QString message = QString("read failed %1").arg(code);
        post(link, generation, kAnySeek, [message](AvPlayer* self) { emit self->error(message); });
    });
    live->setKeyFrameHook(linkedHook(link, m_keyFrameHook));
    live->setAudioTap(linkedTap(link, m_audioTap));
    live->setPictureSink(std::make_shared<LivePictureSlots>([link, generation](std::shared_ptr<LivePictureSlots> pictures) {
        post(link, generation, kAnySeek, [pictures](AvPlayer* self) { self->showPicture(pictures->take()); });
    }));
    if (m_readTimeoutUs != 0)
        live->setInterruptTimeout(m_readTimeoutUs);
    live->setSpeed(m_speed);
    m_liveStarted = false;
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        m_live = live;
    }
    m_pictureAtMs = -1;
    m_soundSeen = -1;
    m_pictureWatch.start(kPictureWatchMs);
    // Its threads start on a pool thread too (handed on as its release is):
    // the GUI thread makes none.
    std::function<void()> start = [live, link, url = url.toStdString()] {
        bool wanted = false;
        {
            std::lock_guard<std::mutex> lock(link->lock);
            wanted = link->target != nullptr;
        }
        // Stopped meanwhile: it never starts (this copy may be its last).
        if (wanted)
            live->play(url, nullptr);
    };
    CoreHandOff::post([start] { avplayer::corePool()->start(start); });
}

void AvPlayer::onLiveStatus(MediaStatus status)
{
    emit mediaStatusChanged(int(status));
    if (status == MediaStatus::Buffered) {
        // Shown: what a file's full buffer means to the widget player.
        emit bufferProgressChanged(1.0);
        if (!m_liveStarted) {
            m_liveStarted = true;
            emit started();
        }
    }
    if (!m_renderer)
        return;
    if (status == MediaStatus::EndOfMedia) {
        // Its last pictures have been shown: an ended stream leaves no
        // frozen picture behind, and says it has ended.
        m_renderer->setPicture(QImage());
        m_pictureAtMs = -1;
        m_renderer->setEnded(true);
    } else if (status == MediaStatus::Buffering || status == MediaStatus::Buffered) {
        // A new publish on the same connection plays.
        m_renderer->setEnded(false);
    }
}

void AvPlayer::showPicture(const QImage& picture)
{
    if (picture.isNull())
        return;
    ++m_pictures;
    m_pictureAtMs = steadyMs();
    if (m_renderer)
        m_renderer->setPicture(picture);
}

void AvPlayer::watchPictures()
{
    if (!m_live || !m_renderer)
        return;
    // Read off the counter the core keeps: nothing here waits for the sound
    // device.
    const qint64 now = steadyMs();
    const qint64 sound = m_live->audioFramesRendered();
    if (sound != m_soundSeen) {
        m_soundSeen = sound;
        m_soundMovedAtMs = now;
    }
    // Only while its sound plays: a stream that stalls as a whole keeps its
    // last picture until it goes on.
    if (m_pictureAtMs < 0 || m_paused || m_live->audioStream() < 0 || now - m_soundMovedAtMs > kSoundStillMs ||
        now - m_pictureAtMs < kPicturesGoneMs)
        return;
    Logger::instance()->Log(LOG_INFO, "AvPlayer::watchPictures", "no picture for %lld ms, sound plays on",
                            static_cast<long long>(now - m_pictureAtMs));
    m_pictureAtMs = -1;
    m_renderer->setPicture(QImage());
}

std::shared_ptr<avplayer::RtmpPlayer> AvPlayer::livePlayer() const
{
    std::lock_guard<std::mutex> lock(m_liveLock);
    return m_live;
}

qint64 AvPlayer::buffered() const
{
    if (std::shared_ptr<avplayer::RtmpPlayer> live = livePlayer())
        return live->bufferedMs();
    return m_buffered.load();
}

void AvPlayer::playFile(const QString& url, int generation)
{
    // The file core reaches this object only through the link, as a live
    // core does: it ends on a pool thread after its stop.
    const std::shared_ptr<Link> link = newLink();
    avplayer::MediaPlayer::Callbacks cb;
    cb.onStatus = [link, generation](MediaStatus status, int seek) {
        post(link, generation, seek, [status](AvPlayer* self) { emit self->mediaStatusChanged(int(status)); });
    };
    cb.onStarted = [link, generation] {
        post(link, generation, kAnySeek, [](AvPlayer* self) { emit self->started(); });
    };
    cb.onError = [link, generation](const std::string& text) {
        const QString message = QString::fromStdString(text);
        post(link, generation, kAnySeek, [message](AvPlayer* self) { emit self->error(message); });
    };
    cb.onPosition = [link, generation](int64_t ms, int seek) {
        post(link, generation, seek, [ms](AvPlayer* self) { emit self->positionChanged(ms); });
    };
    cb.onBufferProgress = [link, generation](double progress, int seek) {
        post(link, generation, seek, [progress](AvPlayer* self) { emit self->bufferProgressChanged(progress); });
    };
    cb.onBuffered = [link](int64_t ms) {
        std::lock_guard<std::mutex> lock(link->lock);
        if (link->target)
            link->target->m_buffered.store(ms);
    };
    cb.onKeyFrame = linkedHook(link, m_keyFrameHook);
    if (AudioTap tap = linkedTap(link, m_audioTap))  // a file's sound is handed on as it plays: no place on a stream
        cb.onAudioTap = [tap](const int16_t* samples, int count) { tap(samples, count, IAudioFrameCallback::kNoPts); };
    // The copies handed to the GUI thread, one per picture: from a pool that
    // goes with this play's engine.
    auto pictures = std::make_shared<common::BlockPool>();
    cb.onPicture = [link, generation, pictures](void* pixels, int width, int height, int seek) {
        QImage picture = PooledImage(*pictures, width, height, QImage::Format_ARGB32);
        if (picture.isNull())
            return;
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.scanLine(y), static_cast<const uchar*>(pixels) + size_t(y) * size_t(width) * 4,
                        size_t(width) * 4);
        post(link, generation, seek, [picture](AvPlayer* self) { self->showPicture(picture); });
    };
    m_engine = std::make_unique<avplayer::MediaPlayer>(std::move(cb));
    m_engine->setBufferMs(m_bufferMs);
    m_engine->setNotifyIntervalMs(m_notifyMs);
    m_engine->setSpeed(m_speed);
    m_engine->setPaused(false);
    if (m_readTimeoutUs != 0)
        m_engine->setReadTimeoutUs(m_readTimeoutUs);
    m_engine->play(url.toStdString());
}

void AvPlayer::stop()
{
    if (!isPlaying())
        return;
    ++m_generation;  // whatever the old play still posted is stale
    cutLink();       // nothing of the old play reaches this object any more
    if (m_engine) {
        // Silent at once; it ends and is freed on a pool thread (its sound
        // device may wait for a sound server that does not answer).
        m_engine->setPaused(true);
        releaseFileCore(m_engine.release());
    }
    std::shared_ptr<avplayer::RtmpPlayer> live;
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        live.swap(m_live);
    }
    if (live) {
        // Silent at once; it ends and is freed on a pool thread when the
        // last copy (this one, or a reader's) goes.
        live->setPaused(true);
        live.reset();
    }
    m_pictureWatch.stop();
    m_pictureAtMs = -1;
    m_buffered.store(0);
    m_paused = false;
    m_speed = 1.0;
    if (m_renderer) {
        m_renderer->setPicture(QImage());
        m_renderer->setPlaying(false);
    }
    emit stopped();
}

void AvPlayer::pause(bool paused)
{
    // The picture shown stays over a pause: its wait starts over.
    if (!paused && m_paused && m_pictureAtMs >= 0)
        m_pictureAtMs = steadyMs();
    m_paused = paused;
    if (m_engine)
        m_engine->setPaused(paused);
    if (m_live)
        m_live->setPaused(paused);
}

void AvPlayer::seek(qreal ratio)
{
    const qint64 total = duration();
    if (m_engine && total > 0)
        m_seek = m_engine->seek(qint64(double(total) * qBound(0.0, double(ratio), 1.0)));
}

qint64 AvPlayer::position() const
{
    if (m_live)
        return m_live->positionMs();
    return m_engine ? m_engine->positionMs() : 0;
}

qint64 AvPlayer::duration() const { return m_engine ? m_engine->durationMs() : 0; }

AvPlayer::MediaStatus AvPlayer::mediaStatus() const
{
    // A live core reports nothing until its start on the pool has run.
    if (m_live) {
        const MediaStatus status = m_live->status();
        return status == MediaStatus::NoMedia ? MediaStatus::Loading : status;
    }
    return m_engine ? m_engine->status() : MediaStatus::NoMedia;
}

int AvPlayer::currentVideoStream() const
{
    if (m_live)
        return m_live->videoStream();
    return m_engine ? m_engine->videoStream() : -1;
}

int AvPlayer::currentAudioStream() const
{
    if (m_live)
        return m_live->audioStream();
    return m_engine ? m_engine->audioStream() : -1;
}

qint64 AvPlayer::soundPlayed() const
{
    if (m_live)
        return m_live->audioFramesRendered();
    return m_engine && m_engine->audioStream() >= 0 ? m_engine->positionMs() : 0;
}

void AvPlayer::setBufferValue(qint64 ms)
{
    m_bufferMs = ms;
    if (m_engine)
        m_engine->setBufferMs(ms);
}

void AvPlayer::setSpeed(qreal speed)
{
    m_speed = speed;
    if (m_engine)
        m_engine->setSpeed(speed);
    if (m_live)
        m_live->setSpeed(speed);
}

void AvPlayer::setNotifyInterval(int ms)
{
    if (ms == m_notifyMs)
        return;
    m_notifyMs = ms;
    if (m_engine)
        m_engine->setNotifyIntervalMs(ms);
    emit notifyIntervalChanged();
}
