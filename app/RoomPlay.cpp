// Room: the room's display widget, playing a remote stream in the room's
// live player, and the name the display widget shows.
#include "app/Room.h"

#include "app/CData.h"
#include "app/DelayCommand.h"
#include "app/Logger.h"

namespace {

// Types 1 audio only and 2 to 4 video start the player.
bool playable(LiveMode type) { return int(type) >= int(LiveMode::Audio) && int(type) <= int(LiveMode::HdCamera); }

}  // namespace

void Room::InitDisplayWidget(QWidget* parent)
{
    const char* func = "Room::InitDisplayWidget";
    if (!parent) {
        if (m_liveMedia)
            m_liveMedia->setDisplay(nullptr);
        if (QWidget* gone = m_display.data()) {
            gone->hide();
            gone->setParent(nullptr);
            gone->deleteLater();
            Logger::instance()->Log(LOG_INFO, func, "display del widget %p", static_cast<void*>(gone));
        }
        m_display = nullptr;
        return;
    }
    if (m_display)
        return;
    if (!m_views) {
        Logger::instance()->Log(LOG_WARN, func, "no display widget maker");
        return;
    }
    m_display = m_views->makeDisplay(parent);
    Logger::instance()->Log(LOG_INFO, func, "display new widget %p", static_cast<void*>(m_display.data()));
    if (m_liveMedia)
        m_liveMedia->setDisplay(m_display);
    if (!CData::instance()->IsTeacher()) {
        if (m_delayCommand)
            m_delayCommand->Start();
        m_views->setPlayState(false, LiveMode::Camera);  // the student side shows a played video from the start
        if (m_display)
            m_display->show();
    } else if (m_display) {
        m_display->hide();
    }
    UpdateDisplayName();
}

bool Room::StartPlay(LiveMode type, QString stream)
{
    const char* func = "Room::StartPlay";
    CData* data = CData::instance();
    if (data->GetStatus(kStatusLinkMic)) {
        m_playType = type;
        m_playStream = stream;
        Logger::instance()->Log(LOG_INFO, func, "update play info %d, %s", int(type), stream.toUtf8().constData());
        return true;
    }
    if (m_playType != LiveMode::None) {
        Logger::instance()->Log(LOG_WARN, func, "StartPlay error. %d, %s", int(m_playType),
                                m_playStream.toUtf8().constData());
        StopPlay(true);
    }
    if (m_views)
        m_views->setPlayState(false, type);
    m_playType = type;
    m_playStream = stream;

    const QString base = stream.startsWith("liveRecord") ? data->GetDeskTopPullUrl() : data->GetPullUrl();
    const QString url = base + stream;
    bool started = true;
    if (playable(type)) {
        const bool audioOnly = type == LiveMode::Audio;
        if (m_views && audioOnly)
            m_views->showAudioFloat(true);
        if (m_liveMedia) {
            m_liveMedia->showPlayRender(!audioOnly);
            m_liveMedia->setPlay(url, audioOnly);
        }
        started = m_liveMedia && m_liveMedia->startPlay();
        if (!started)
            Logger::instance()->Log(LOG_WARN, func, "player refused %d, %s", int(type), url.toUtf8().constData());
    }
    Logger::instance()->Log(LOG_INFO, "Room::StartPlay", "doplay StartPlay %d, %s", int(type), url.toUtf8().constData());
    UpdateDisplayName();
    return started;
}

bool Room::StopPlay(bool clear)
{
    if (m_playType == LiveMode::None)
        return true;
    if (playable(m_playType) && m_liveMedia)
        m_liveMedia->stopPlay();
    if (m_views)
        m_views->showAudioFloat(false);
    if (m_liveMedia)
        m_liveMedia->showPlayRender(true);
    const QString url = m_liveMedia ? m_liveMedia->playUrl() : QString();
    Logger::instance()->Log(LOG_INFO, "Room::StopPlay", "doplay StopPlay %d %s %s", int(m_playType),
                            url.toUtf8().constData(), clear ? "" : "no clear play info");
    if (clear) {
        m_playType = LiveMode::None;
        m_playStream.clear();
        if (m_liveMedia)
            m_liveMedia->setPlayUrl(QString());
    }
    UpdateDisplayName();
    return true;
}

void Room::UpdateDisplayName()
{
    if (!m_views)
        return;
    CData* data = CData::instance();
    QString name;
    bool flag = false;
    if (m_playType != LiveMode::None) {
        name = m_liveMedia ? m_liveMedia->playName() : QString();
        flag = m_playType != LiveMode::Audio && !data->GetStatus(kStatusLinkMic);
    } else {
        name = QStringLiteral("老师未进入教室");
        for (const UserInfo& u : data->GetUserList()) {
            if (u.type == 1) {
                name = QString::fromStdString(u.userName);
                break;
            }
        }
    }
    m_views->setUserName(name, flag);
}
