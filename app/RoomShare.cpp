// Room: sharing the teacher's own stream: the microphone, the camera through
// the live pusher, or the desktop through the broadcast settings window.
#include "app/Room.h"

#include "app/CData.h"
#include "app/Logger.h"
#include "ClientLib.h"

namespace {

// The announced picture size of a camera share in a video mode.
void modeSize(int videoMode, int& width, int& height)
{
    switch (videoMode) {
    case 1:
        width = 640;
        height = 360;
        break;
    case 3:
        width = 1920;
        height = 1080;
        break;
    default:
        width = 1280;
        height = 720;
        break;
    }
}

}  // namespace

bool Room::StartShare(LiveMode type)
{
    const char* func = "Room::StartShare";
    if (type == m_shareType.load() || type == LiveMode::None) {
        Logger::instance()->Log(LOG_INFO, func, "already startShare %d", int(type));
        return true;
    }
    m_shareType = type;
    IRoomViews* views = m_views.get();
    IRoomLiveMedia* media = m_liveMedia.get();
    if (views)
        views->setPlayState(true, type);
    CData* data = CData::instance();
    QString stream = data->GetStreamName(false);
    QString url = data->GetPushUrl() + stream;
    ClientLib* lib = m_clientLib;
    auto show = [views](void (IRoomViews::*fn)(bool), bool on) {
        if (views)
            (views->*fn)(on);
    };
    auto startPusher = [&](bool noCamera, int videoMode) {
        if (media)
            media->setPush(url, noCamera, videoMode);
        if (!(media && media->startPush()))
            Logger::instance()->Log(LOG_WARN, func, "pusher refused %d, %s", int(type), url.toUtf8().constData());
    };
    switch (type) {
    case LiveMode::Audio:
        show(&IRoomViews::showAudioFloat, true);
        show(&IRoomViews::showDisplay, false);
        startPusher(true, 0);
        if (lib)
            lib->SetPushInfo(stream, int(data->GetLiveMode()), 0, 0, 1);
        break;
    case LiveMode::Camera:
        show(&IRoomViews::showDisplay, true);
        startPusher(false, 0);
        if (lib)
            lib->SetPushInfo(stream, int(data->GetLiveMode()), 0, 0, 1);
        break;
    case LiveMode::HdCamera: {
        show(&IRoomViews::showDisplay, true);
        startPusher(false, -1);
        int width = 0;
        int height = 0;
        modeSize(media ? media->pushVideoMode() : 0, width, height);
        if (lib)
            lib->SetPushInfo(stream, int(data->GetLiveMode()), width, height, 1);
        break;
    }
    case LiveMode::Desktop:
        show(&IRoomViews::showCamPreview, true);
        if (!(m_broadcast && m_broadcast->StartWork()))
            Logger::instance()->Log(LOG_WARN, func, "start desk failed. wait for stop to start");
        show(&IRoomViews::showDisplay, false);
        ShowDeskFloat(true);
        stream = m_broadcast ? m_broadcast->GetStreamKey() : QString();
        url = (m_broadcast ? m_broadcast->GetServerAddress() : QString()) + stream;
        if (media)
            media->setPushUrl(url);
        if (lib)
            lib->SetPushInfo(stream, int(data->GetLiveMode()), 1280, 720, 1);
        break;
    default:
        break;
    }
    Logger::instance()->Log(LOG_INFO, func, "doshare StartShare %d, %s", int(type), url.toUtf8().constData());
    return true;
}

void Room::ShowDeskFloat(bool show)
{
    if (m_deskFloat)
        m_deskFloat->setVisible(show);
}

bool Room::StopShare()
{
    const LiveMode old = m_shareType.exchange(LiveMode::None);
    if (old == LiveMode::None)
        return true;
    IRoomLiveMedia* media = m_liveMedia.get();
    if (old == LiveMode::Audio || old == LiveMode::Camera || old == LiveMode::HdCamera) {
        if (media)
            media->stopPush();
    } else if (old == LiveMode::Desktop && m_broadcast) {
        m_broadcast->StopWork();
    }
    if (m_views)
        m_views->showCamPreview(false);
    ShowDeskFloat(false);
    if (m_views)
        m_views->showAudioFloat(false);
    if (media)
        media->hidePushDisplay();
    if (m_clientLib)
        m_clientLib->SetPushInfo("", int(CData::instance()->GetLiveMode()), 0, 0, 0);
    const QString url = media ? media->pushUrl() : QString();
    Logger::instance()->Log(LOG_INFO, "Room::StopShare", "doshare StopShare %d %s", int(old), url.toUtf8().constData());
    if (media)
        media->setPushUrl(QString());
    return true;
}
