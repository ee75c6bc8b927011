#include "media/AvPlayer.h"

#include "libs/avplayer/IAudioFrameCallback.h"
#include "media/LivePictureSlots.h"
#include "media/VideoRenderWidget.h"

#include <QImage>
#include <QMetaObject>
#include <QPalette>

AvPlayer::AvPlayer(QObject* parent) : QObject(parent), m_renderer(new VideoRenderWidget)
{
    m_renderer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Black around a picture of another shape than the display.
    QPalette black = m_renderer->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_renderer->setPalette(black);
    m_renderer->setAutoFillBackground(true);
}

AvPlayer::~AvPlayer()
{
    stop();  // joins the core's threads before anything they reach goes
    delete m_renderer.data();
}

QWidget* AvPlayer::renderer() const { return m_renderer.data(); }

void AvPlayer::post(int generation, int seek, std::function<void()> fn)
{
    // The core's threads are joined before this object goes, so it lives here.
    QMetaObject::invokeMethod(
        this,
        [this, generation, seek, fn] {
            if (generation == m_generation && (seek == kAnySeek || seek == m_seek))
                fn();
        },
        Qt::QueuedConnection);
}

void AvPlayer::play(const QString& url)
{
    stop();
    const int generation = ++m_generation;
    m_seek = 0;
    m_pictures = 0;
    m_paused = false;
    if (m_renderer)
        m_renderer->setPicture(QImage());
    if (isLiveUrl(url))
        playLive(url, generation);
    else
        playFile(url, generation);
}

void AvPlayer::playLive(const QString& url, int generation)
{
    auto live = std::make_shared<avplayer::RtmpPlayer>();
    live->setStatusCallback([this, generation](MediaStatus status) {
        post(generation, kAnySeek, [this, status] { onLiveStatus(status); });
    });
    live->setReadErrorCallback([this, generation](int code) {
        const QString message = QString("read failed %1").arg(code);
        post(generation, kAnySeek, [this, message] { emit error(message); });
    });
    live->setKeyFrameHook(m_keyFrameHook);
    live->setAudioTap(m_audioTap);
    live->setPictureSink(std::make_shared<LivePictureSlots>([this, generation](std::shared_ptr<LivePictureSlots> pictures) {
        post(generation, kAnySeek, [this, pictures] { showPicture(pictures->take()); });
    }));
    if (m_readTimeoutUs != 0)
        live->setInterruptTimeout(m_readTimeoutUs);
    live->setSpeed(m_speed);
    m_liveStarted = false;
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        m_live = live;
    }
    live->play(url.toStdString(), nullptr);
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
    } else if (status == MediaStatus::EndOfMedia && m_renderer) {
        // Its last pictures have been shown: an ended stream leaves no
        // frozen picture behind.
        m_renderer->setPicture(QImage());
    }
}

void AvPlayer::showPicture(const QImage& picture)
{
    if (picture.isNull())
        return;
    ++m_pictures;
    if (m_renderer)
        m_renderer->setPicture(picture);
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
    avplayer::MediaPlayer::Callbacks cb;
    cb.onStatus = [this, generation](MediaStatus status, int seek) {
        post(generation, seek, [this, status] { emit mediaStatusChanged(int(status)); });
    };
    cb.onStarted = [this, generation] { post(generation, kAnySeek, [this] { emit started(); }); };
    cb.onError = [this, generation](const std::string& text) {
        const QString message = QString::fromStdString(text);
        post(generation, kAnySeek, [this, message] { emit error(message); });
    };
    cb.onPosition = [this, generation](int64_t ms, int seek) {
        post(generation, seek, [this, ms] { emit positionChanged(ms); });
    };
    cb.onBufferProgress = [this, generation](double progress, int seek) {
        post(generation, seek, [this, progress] { emit bufferProgressChanged(progress); });
    };
    cb.onBuffered = [this](int64_t ms) { m_buffered.store(ms); };
    cb.onKeyFrame = m_keyFrameHook;
    if (m_audioTap)  // a file's sound is handed on as it plays: no place on a stream
        cb.onAudioTap = [tap = m_audioTap](const int16_t* samples, int count) {
            tap(samples, count, IAudioFrameCallback::kNoPts);
        };
    cb.onPicture = [this, generation](void* pixels, int width, int height, int seek) {
        const QImage picture = QImage(static_cast<const uchar*>(pixels), width, height, width * 4,
                                      QImage::Format_ARGB32)
                                   .copy();
        post(generation, seek, [this, picture] { showPicture(picture); });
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
    m_engine.reset();
    if (m_live) {
        m_live->close();  // its threads end here; a reader's copy only frees it
        std::lock_guard<std::mutex> lock(m_liveLock);
        m_live.reset();
    }
    m_buffered.store(0);
    m_paused = false;
    m_speed = 1.0;
    if (m_renderer)
        m_renderer->setPicture(QImage());
    emit stopped();
}

void AvPlayer::pause(bool paused)
{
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
    if (m_live)
        return m_live->status();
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
