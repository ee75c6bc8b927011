#include "media/OwnRtmpLivePlayer.h"

#include "libs/avplayer/IRtmpPlayer.h"
#include "app/Logger.h"
#include "libs/avplayer/RtmpPlayer.h"
#include "libs/avplayer/H264Decoder.h"
#include "media/LivePictureSlots.h"
#include "media/PlayerCoreLog.h"
#include "media/VideoRenderWidget.h"

#include <QMetaObject>
#include <QPointer>

extern "C" {
#include <libavutil/error.h>
}

OwnRtmpLivePlayer::OwnRtmpLivePlayer() : m_link(std::make_shared<Link>())
{
    routePlayerCoreLogToProgram();
    m_link->target = this;
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_playing)
            startPlayer();
    });
}

OwnRtmpLivePlayer::~OwnRtmpLivePlayer()
{
    {
        std::lock_guard<std::mutex> lock(m_link->lock);
        m_link->target = nullptr;
        m_link->posted.clear();
    }
    StopTask();
}

bool OwnRtmpLivePlayer::StartTask()
{
    if (m_playing)
        StopTask();
    m_playing = true;
    m_failTimes = 0;
    m_pictures = 0;
    if (auto* widget = qobject_cast<VideoRenderWidget*>(m_playParam.renderWidget))
        widget->setPlaying(true);
    startPlayer();
    return true;
}

bool OwnRtmpLivePlayer::StopTask()
{
    m_playing = false;
    m_retry.stop();
    dropPlayer();
    if (auto* widget = qobject_cast<VideoRenderWidget*>(m_playParam.renderWidget))
        widget->setPlaying(false);
    return true;
}

void OwnRtmpLivePlayer::post(const std::shared_ptr<Link>& link, std::function<void(OwnRtmpLivePlayer*)> fn)
{
    std::lock_guard<std::mutex> lock(link->lock);
    OwnRtmpLivePlayer* target = link->target;
    if (!target)
        return;
    const bool wake = link->posted.empty();
    link->posted.push_back(std::move(fn));
    if (wake)
        QMetaObject::invokeMethod(target, "takePosted", Qt::QueuedConnection);
}

void OwnRtmpLivePlayer::takePosted()
{
    std::vector<std::function<void(OwnRtmpLivePlayer*)>> taken;
    {
        std::lock_guard<std::mutex> lock(m_link->lock);
        taken.swap(m_link->posted);
    }
    // A call may end this object (its owner hears of the stream's end).
    const QPointer<OwnRtmpLivePlayer> alive(this);
    for (const auto& fn : taken) {
        if (!alive)
            return;
        fn(this);
    }
}

void OwnRtmpLivePlayer::startPlayer()
{
    dropPlayer();
    const int generation = ++m_generation;
    std::shared_ptr<Link> link = m_link;
    m_player = createRtmpPlayer();
    m_playerShowed = false;
    m_ended = false;  // a new connection shows whatever it gets
    auto* own = static_cast<avplayer::RtmpPlayer*>(m_player.get());
    if (m_stallTimeoutUs != 0)
        own->setInterruptTimeout(m_stallTimeoutUs);
    m_player->setFlag(m_playParam.flag);
    m_player->setRenderWindow(m_playParam.renderWidget);
    if (!m_playParam.flag)
        own->setPictureSink(std::make_shared<LivePictureSlots>([link, generation](std::shared_ptr<LivePictureSlots> pictures) {
            post(link, [generation, pictures](OwnRtmpLivePlayer* self) {
                const QImage picture = pictures->take();
                if (!picture.isNull())
                    self->onPicture(generation, picture);
            });
        }));
    m_player->setReadErrorCallback([link, generation](int error) {
        post(link, [generation, error](OwnRtmpLivePlayer* self) { self->onReadError(generation, error); });
    });
    own->setStreamEndCallback([link, generation](bool ended) {
        post(link, [generation, ended](OwnRtmpLivePlayer* self) { self->onStreamEnd(generation, ended); });
    });
    m_player->play(m_playParam.playUrl.toStdString(), [link, generation](bool ok, int code) {
        post(link, [generation, ok, code](OwnRtmpLivePlayer* self) { self->onOpened(generation, ok, code); });
    });
}

void OwnRtmpLivePlayer::dropPlayer()
{
    ++m_generation;  // whatever the old player still reports is stale
    m_player.reset();  // destroyed on a pool thread
}

void OwnRtmpLivePlayer::onOpened(int generation, bool ok, int code)
{
    if (generation != m_generation || ok)
        return;
    failed(generation, QString("open failed %1").arg(code));
}

void OwnRtmpLivePlayer::onReadError(int generation, int error)
{
    if (!m_playing || generation != m_generation)
        return;
    // The server closed a connection that was playing: its publisher is
    // gone (a server that does not keep idle streams drops their players).
    // A new connection at once waits for the next publish; one that never
    // showed a picture counts as a failure, so that a server closing every
    // connection is not asked again and again without a pause.
    if (error == AVERROR_EOF && m_playerShowed) {
        streamEnded();
        startPlayer();
        return;
    }
    failed(generation, QString("read failed %1").arg(error));
}

void OwnRtmpLivePlayer::onStreamEnd(int generation, bool ended)
{
    if (!m_playing || generation != m_generation)
        return;
    if (ended) {
        streamEnded();
        return;
    }
    Logger::instance()->Log(LOG_INFO, "OwnRtmpLivePlayer::onStreamEnd", "own player stream published again url %s",
                            m_playParam.playUrl.toUtf8().constData());
    m_ended = false;
}

void OwnRtmpLivePlayer::streamEnded()
{
    if (m_ended)
        return;
    m_ended = true;
    Logger::instance()->Log(LOG_INFO, "OwnRtmpLivePlayer::streamEnded", "own player stream ended url %s",
                            m_playParam.playUrl.toUtf8().constData());
    // The last picture of an ended stream is not left standing.
    if (auto* widget = qobject_cast<VideoRenderWidget*>(m_playParam.renderWidget)) {
        widget->setPicture(QImage());
        widget->setPlaying(false);
    }
    emit sgPlayEnded();
}

void OwnRtmpLivePlayer::failed(int generation, const QString& why)
{
    if (!m_playing || generation != m_generation)
        return;
    ++m_failTimes;
    Logger::instance()->Log(LOG_WARN, "OwnRtmpLivePlayer::failed", "own player replay %d url %s (%s)", m_failTimes,
                            m_playParam.playUrl.toUtf8().constData(), why.toUtf8().constData());
    dropPlayer();
    emit sgRtmpPlayFailed(m_failTimes, QString());
    m_retry.start(kRetryMs);
}

void OwnRtmpLivePlayer::onPicture(int generation, const QImage& picture)
{
    // Pictures still queued when the stream ended are not shown after the end.
    if (generation != m_generation || !m_playing || m_ended)
        return;
    ++m_pictures;
    m_playerShowed = true;
    if (auto* widget = qobject_cast<VideoRenderWidget*>(m_playParam.renderWidget)) {
        if (!widget->isPlaying())
            widget->setPlaying(true);
        widget->setPicture(picture);
    }
}
