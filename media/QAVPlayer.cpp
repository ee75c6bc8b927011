#include "media/QAVPlayer.h"

#include "app/CData.h"
#include "app/Logger.h"
#include "media/PlayerCoreLog.h"
#include "libs/mediacore/SeiStamp.h"
#include "media/AvPlayer.h"
#include "media/MyAudioFilter.h"
#include "media/PlayerPlayingStatus.h"

#include <QDateTime>
#include <QEvent>
#include <QWindow>

#include <chrono>
#include <cmath>

namespace {

constexpr qint64 kBufferMs = 1500;
constexpr qint64 kFileBufferMs = 3000;
constexpr int kFileNotifyMs = 10;
constexpr qint64 kMaxDelayMs = 30000;
constexpr qint64 kLoggedDelayMs = 10000;
constexpr size_t kMinKeyFrameBytes = 100;
constexpr int kReplayEveryTicks = 5;
constexpr int kViewportEveryTicks = 10;
// Sound whose frames played none for this long plays no more.
constexpr qint64 kSoundQuietMs = 3000;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

QAVPlayer::QAVPlayer(QObject* parent) : QObject(parent), m_player(new AvPlayer(this))
{
    routePlayerCoreLogToProgram();
    if (!m_player->renderer())
        Logger::instance()->Log(LOG_WARN, "QAVPlayer::QAVPlayer", "Can not create video renderer");
    connect(m_player, &AvPlayer::notifyIntervalChanged, this, &QAVPlayer::updateSliderUnit);
    connect(m_player, &AvPlayer::positionChanged, this, &QAVPlayer::onPositionChanged);
    connect(m_player, &AvPlayer::bufferProgressChanged, this, &QAVPlayer::onBufferProgressChanged);
    connect(m_player, &AvPlayer::stopped, this,
            [] { Logger::instance()->Log(LOG_INFO, "QAVPlayer::onStopped", "qtav stop"); });
    connect(m_player, &AvPlayer::mediaStatusChanged, this, &QAVPlayer::onMediaStatusChanged);
    connect(m_player, &AvPlayer::error, this, [this](const QString& text) {
        Logger::instance()->Log(LOG_WARN, "QAVPlayer::onError", "qtav error %s url %s", text.toUtf8().constData(),
                                m_url.c_str());
    });
    connect(m_player, &AvPlayer::started, this, &QAVPlayer::sigStartPlay);
    // m_url is written only while no core player runs, before the next one
    // starts: the hook, on that player's demux thread, may read it.
    m_player->setKeyFrameHook([this](const avplayer::KeyFramePacket& packet) { onKeyFramePacketRead(packet); });
    m_player->setBufferValue(kBufferMs);
    connect(CData::instance(), &CData::sgTimerUpdate, this, &QAVPlayer::onTimerUpdate, Qt::UniqueConnection);
}

QAVPlayer::~QAVPlayer()
{
    m_player->stop();  // the core's threads end before the members they reach
    if (m_audioFilter)
        m_audioFilter->endSound();
    setPlaying(false);
}

QWidget* QAVPlayer::rendererWidget() const { return m_player->renderer(); }

// Only the room's live stream counts as "the live player plays": while it
// does, the room's mix takes its sound instead of the microphone's.
void QAVPlayer::setPlaying(bool playing) { PlayerPlayingStatus::SetPlaying(this, playing && !m_remotePlay); }

void QAVPlayer::showRenderer(bool show)
{
    if (QWidget* renderer = m_player->renderer())
        renderer->setVisible(show);
    m_rendererShown.store(show);
}

bool QAVPlayer::Play(std::string url, QWidget* display)
{
    if (!display) {
        Logger::instance()->Log(LOG_WARN, "QAVPlayer::Play", "display wdg is null");
        return false;
    }
    Stop();
    m_display = display;
    if (QWidget* renderer = m_player->renderer()) {
        renderer->setParent(display);
        renderer->setGeometry(display->rect());
    }
    showRenderer(false);
    m_showPending = true;
    display->installEventFilter(this);
    m_remotePlay = !m_remoteUser.isEmpty();
    if (m_handOverAudio || m_remotePlay) {
        auto filter = std::make_shared<MyAudioFilter>(48000, MyAudioFilter::kSampleFormatS16, 1, m_remoteUser);
        filter->setEnabled(true);
        m_audioFilter = filter;
        m_player->setAudioTap([filter](const int16_t* samples, int count, int64_t streamUs) {
            filter->process(samples, count, streamUs);
        });
    } else {
        m_player->setAudioTap(nullptr);
    }
    m_url = url;
    m_hasUrl.store(true);
    m_appTeaLive.store(CData::instance()->IsAppTeaLive());
    takeServerTime();
    if (startsWith(url, "http")) {
        m_player->setNotifyInterval(kFileNotifyMs);
        m_player->setBufferValue(kFileBufferMs);
    }
    m_measuredDelay.store(0);
    forgetSound();
    m_player->play(QString::fromStdString(url));
    Logger::instance()->Log(LOG_INFO, "QAVPlayer::Play", "qtav do play url %s", url.c_str());
    setPlaying(true);
    return true;
}

void QAVPlayer::Play()
{
    Logger::instance()->Log(LOG_INFO, "QAVPlayer::Play", "qtav do play");
    m_pendingSeek = 0;
    m_player->pause(false);
    setPlaying(!m_ended);
}

void QAVPlayer::Pause()
{
    Logger::instance()->Log(LOG_INFO, "QAVPlayer::Pause", "qtav do pause");
    m_pendingSeek = 0;
    m_player->pause(true);
    setPlaying(false);
}

void QAVPlayer::Stop()
{
    Logger::instance()->Log(LOG_INFO, "QAVPlayer::Stop", "qtav do stop");
    m_replays = 0;
    m_pendingSeek = 0;
    if (m_display)
        m_display->removeEventFilter(this);
    m_display = nullptr;
    m_player->stop();
    m_url.clear();
    m_hasUrl.store(false);
    m_ended = false;
    m_showPending = false;
    showRenderer(false);
    if (QWidget* renderer = m_player->renderer())
        renderer->setParent(nullptr);
    m_player->setAudioTap(nullptr);
    if (m_audioFilter)
        m_audioFilter->endSound();
    m_audioFilter.reset();
    forgetSound();
    setPlaying(false);
}

void QAVPlayer::SeekPos(float ratio)
{
    Logger::instance()->Log(LOG_INFO, "QAVPlayer::SeekPos", "qtav do seek %f", double(ratio));
    if (m_player->duration() <= 0) {
        m_pendingSeek = ratio;
        return;
    }
    m_pendingSeek = 0;
    m_player->seek(ratio);
}

qint64 QAVPlayer::GetPosition() { return m_player->position(); }

bool QAVPlayer::IsFailed()
{
    using S = avplayer::MediaStatus;
    const S status = m_player->mediaStatus();
    // A stream that shows no picture has failed only when its sound does not
    // play either: a student heard without a camera plays on as the stream
    // is (its pictures show when they come, on the same play), and a replay
    // would only cut the sound.
    if (m_checkNoVideo.load() && status == S::Buffered && m_player->currentVideoStream() < 0 && !soundPlays()) {
        Logger::instance()->Log(LOG_WARN, "QAVPlayer::IsFailed", "qtav check no video replay url %s", m_url.c_str());
        return true;
    }
    switch (status) {
    case S::Unknown:
    case S::NoMedia:
    case S::Stalled:
    case S::InvalidMedia:
        return true;
    case S::EndOfMedia:
        // A file that has simply ended is no failure; nor is a live stream
        // whose publisher stopped: its connection stays, and the next
        // publish on it plays at once (a replay would only drop it). A
        // connection that is gone is stalled.
        return !startsWith(m_url, "http") && !m_player->isLive();
    default:
        return false;
    }
}

bool QAVPlayer::HasEnded() const
{
    return m_hasUrl.load() && m_player->mediaStatus() == avplayer::MediaStatus::EndOfMedia;
}

qint64 QAVPlayer::GetDelayTime() const
{
    if (!m_hasUrl.load())
        return 0;
    const qint64 buffered = m_player->buffered();
    const qint64 measured = m_measuredDelay.load();
    if (measured > 0)
        return buffered + measured + 500;
    if (m_checkNoVideo.load())
        return m_rendererShown.load() ? buffered + 5000 : 0;
    return buffered == 0 ? 0 : buffered + 3000;
}

bool QAVPlayer::MeasureDelay(const uint8_t* data, size_t size, qint64 serverTimeMs, const std::string& url,
                             bool appTeaLive, qint64* delayMs, qint64* stampMs)
{
    const int64_t stamp = mediacore::readSeiStamp(data, size, 18, 39);
    if (stamp < 0)
        return false;
    qint64 delay = serverTimeMs - stamp;
    if (appTeaLive) {
        const size_t cut = url.rfind('_');
        const std::string tail = cut == std::string::npos ? std::string() : url.substr(cut + 1);
        delay -= QString::fromStdString(tail).toLongLong() * 1000;
    }
    *delayMs = delay;
    *stampMs = stamp;
    return true;
}

void QAVPlayer::onKeyFramePacketRead(const avplayer::KeyFramePacket& packet)
{
    if (!m_svrTimeKnown.load())
        return;
    const qint64 serverTime = QDateTime::currentMSecsSinceEpoch() - m_svrTimeOff.load();
    if ( packet.endOfStream || packet.pts < 0 || packet.duration < 0 || !packet.data ||
        packet.size <= int(kMinKeyFrameBytes))
        return;
    qint64 delay = 0;
    qint64 stamp = 0;
    if (!MeasureDelay(packet.data, size_t(packet.size), serverTime, m_url, m_appTeaLive.load(), &delay, &stamp))
        return;
    if (m_measuredDelay.load() == 0 || delay <= 0 || delay > kLoggedDelayMs)
        Logger::instance()->Log(LOG_INFO, "QAVPlayer::onKeyFramePacketRead",
                                "video frame delay %lld, calc %lld, buff %lld pkt pts %lld",
                                static_cast<long long>(GetDelayTime()), static_cast<long long>(delay),
                                static_cast<long long>(m_player->buffered()), static_cast<long long>(stamp));
    if (delay > kMaxDelayMs) {
        Logger::instance()->Log(LOG_WARN, "QAVPlayer::onKeyFramePacketRead", "video frame delay too much. use max %lld",
                                static_cast<long long>(kMaxDelayMs));
        delay = kMaxDelayMs;
    }
    m_measuredDelay.store(delay);
}

void QAVPlayer::updateSliderUnit()
{
    m_notifyInterval = m_player->notifyInterval();
    Logger::instance()->Log(LOG_INFO, "QAVPlayer::updateSliderUnit", "qtav interval %d", m_notifyInterval);
}

void QAVPlayer::takeServerTime()
{
    m_svrTimeKnown.store(CData::instance()->GetSvrTime() != 0);
    m_svrTimeOff.store(CData::instance()->GetSvrTimeOff());
}

void QAVPlayer::onTimerUpdate(int index)
{
    takeServerTime();
    QWidget* renderer = m_player->renderer();
    if (renderer && renderer->isHidden() && m_showPending && m_player->buffered() > 200) {
        showRenderer(true);
        Logger::instance()->Log(LOG_INFO, "QAVPlayer::onTimerUpdate", "qtav show video timer %s", m_url.c_str());
    }
    updateViewport(index);
    noteSound();
    if (m_autoReplay && index % kReplayEveryTicks == 0 && m_hasUrl.load() && IsFailed()) {
        ++m_replays;
        Logger::instance()->Log(LOG_WARN, "QAVPlayer::onTimerUpdate", "qtav replay %d url %s", m_replays,
                                m_url.c_str());
        emit sigPlayFailed(m_replays, QString());
        m_measuredDelay.store(0);
        forgetSound();
        m_player->stop();
        m_player->play(QString::fromStdString(m_url));
    }
}

void QAVPlayer::forgetSound()
{
    m_soundSeen = -1;
    m_soundMovedMs = steadyMs();
}

bool QAVPlayer::noteSound()
{
    const qint64 played = m_player->soundPlayed();
    if (played == m_soundSeen)
        return false;
    m_soundSeen = played;
    m_soundMovedMs = steadyMs();
    return true;
}

bool QAVPlayer::soundPlays()
{
    if (m_player->currentAudioStream() < 0)
        return false;
    noteSound();
    // A paused player plays nothing and has not failed for it.
    return m_player->isPaused() || steadyMs() - m_soundMovedMs < kSoundQuietMs;
}

void QAVPlayer::updateViewport(int index)
{
    QWidget* renderer = m_player->renderer();
    if (!m_display || !renderer)
        return;
    const double ratio = m_display->devicePixelRatioF();
    if (std::fabs(ratio - m_pixelRatio) > 0.0001 || index % kViewportEveryTicks == 0) {
        m_pixelRatio = ratio;
        // The picture widget paints in device-independent pixels: it only
        // needs to cover the display.
        renderer->setGeometry(m_display->rect());
    }
}

bool QAVPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_display && event->type() == QEvent::Resize) {
        if (QWidget* renderer = m_player->renderer())
            renderer->setGeometry(m_display->rect());
    }
    return false;
}

void QAVPlayer::onPositionChanged(qint64 ms)
{
    const qint64 total = m_player->duration();
    const float ratio = total > 0 ? float(double(ms) / double(total)) : 0.0f;
    if (m_pendingSeek > 0.0001f) {
        SeekPos(m_pendingSeek);
        return;
    }
    if (m_display)
        emit sigPositionChanged(ratio);
}

void QAVPlayer::onBufferProgressChanged(qreal progress)
{
    QWidget* renderer = m_player->renderer();
    if (progress > 0.9999 && renderer && renderer->isHidden() && m_showPending) {
        showRenderer(true);
        Logger::instance()->Log(LOG_INFO, "QAVPlayer::onBufferProgressChanged", "qtav show video buff %s",
                                m_url.c_str());
    }
    if (m_display)
        emit sigBufferCacheChanged(float(progress));
}

void QAVPlayer::onMediaStatusChanged(int status)
{
    using S = avplayer::MediaStatus;
    const S s = S(status);
    if (s != S::Buffering)
        Logger::instance()->Log(LOG_WARN, "QAVPlayer::onMediaStatusChanged", "qtav status %d url %s", status,
                                m_url.c_str());
    const bool end = s == S::EndOfMedia || s == S::Stalled || s == S::InvalidMedia;
    // What has ended (a file at its end, a stream whose publisher stopped or
    // whose server went) plays nothing: the room's mix takes the microphone
    // and the class again, as at a pause, until it plays again (a seek back,
    // the stream's next publish, a replay).
    if (end) {
        m_ended = true;
        setPlaying(false);
        // A stream that stalled may catch up; one that ended or cannot be
        // played delivers no more sound (until it plays again).
        if (s != S::Stalled && m_audioFilter)
            m_audioFilter->endSound();
    } else if (m_ended && (s == S::Buffering || s == S::Buffered)) {
        m_ended = false;
        setPlaying(!m_player->isPaused());
    }
    if (!end || !m_display)
        return;
    if (s == S::InvalidMedia)
        emit sigMediaOpenFailed();
    else
        emit sigMediaEndReached();
}
