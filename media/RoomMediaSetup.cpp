#include "media/RoomMediaSetup.h"

#include "app/CData.h"
#include "app/DeviceChoice.h"
#include "app/Logger.h"
#include "app/Room.h"
#include "app/IMediaEngine.h"
#include "media/RtmpLivePlayer.h"
#include "media/RtmpLivePusher.h"

#include <QWidget>

#include <memory>

namespace {

// An engine list as the relayed requests list it: (id, display name). The
// request is answered on the GUI thread, so the devices are those the
// device choice's listing thread last brought up (none before its first
// listing), never asked of the system here: a sound server that stands
// still would hold the window for its time-outs.
TranServices::DeviceList relayList(DeviceChoice::Kind kind)
{
    QList<DevicePair> devices;
    IMediaEngine::instance()->listedDevices(kind, devices);
    TranServices::DeviceList out;
    for (const DevicePair& d : devices)
        out.append(qMakePair(d.second, d.first));
    return out;
}

void showWidget(QWidget* w, bool show)
{
    if (w)
        w->setVisible(show);
}

// The room's pusher and player, owned; either may be null when it could not
// be made, and then its operations do nothing.
class RoomLiveMedia final : public IRoomLiveMedia {
public:
    RoomLiveMedia(RtmpLivePusher* pusher, RtmpLivePlayer* player) : m_pusher(pusher), m_player(player) {}
    ~RoomLiveMedia() override
    {
        delete m_pusher;
        delete m_player;
    }
    RoomLiveMedia(const RoomLiveMedia&) = delete;
    RoomLiveMedia& operator=(const RoomLiveMedia&) = delete;

    RtmpLivePusher* pusher() const override { return m_pusher; }
    RtmpLivePlayer* player() const override { return m_player; }

    qint64 playDelay() const override { return m_player ? m_player->GetDelayTime() : 0; }
    void mixRemoteAudio(const QString& userId, const void* data, int bits, int rate, int channels,
                        int frames) override
    {
        if (m_pusher)
            m_pusher->OnExtAudioDataMixer(userId, static_cast<const uchar*>(data), bits, rate, channels, frames);
    }

    void setPlay(const QString& url, bool audioOnly) override
    {
        if (!m_player)
            return;
        RtmpPlayParam p = m_player->GetPlayParam();
        p.playUrl = url;
        p.flag = audioOnly;
        m_player->SetPlayParam(p);
    }
    void setPlayUrl(const QString& url) override
    {
        if (!m_player)
            return;
        RtmpPlayParam p = m_player->GetPlayParam();
        p.playUrl = url;
        m_player->SetPlayParam(p);
    }
    QString playUrl() const override { return m_player ? m_player->GetPlayParam().playUrl : QString(); }
    QString playName() const override { return m_player ? m_player->GetPlayParam().playExtra : QString(); }
    bool startPlay() override { return m_player && m_player->StartTask(); }
    void stopPlay() override
    {
        if (m_player)
            m_player->StopTask();
    }
    void showPlayRender(bool show) override
    {
        if (m_player)
            showWidget(m_player->GetPlayParam().renderWidget, show);
    }

    void setPush(const QString& url, bool noCamera, int videoMode) override
    {
        if (!m_pusher)
            return;
        RtmpPushParam p = m_pusher->GetPushParam();
        p.pushUrl = url;
        p.flag = noCamera;
        if (videoMode >= 0)
            p.videoMode = videoMode;
        m_pusher->SetPushParam(p);
    }
    void setPushUrl(const QString& url) override
    {
        if (!m_pusher)
            return;
        RtmpPushParam p = m_pusher->GetPushParam();
        p.pushUrl = url;
        m_pusher->SetPushParam(p);
    }
    QString pushUrl() const override { return m_pusher ? m_pusher->GetPushParam().pushUrl : QString(); }
    int pushVideoMode() const override { return m_pusher ? m_pusher->GetPushParam().videoMode : 0; }
    bool startPush() override { return m_pusher && m_pusher->StartTask(); }
    void stopPush() override
    {
        if (m_pusher)
            m_pusher->StopTask();
    }
    void hidePushDisplay() override
    {
        if (m_pusher)
            showWidget(m_pusher->GetPushParam().displayWidget, false);
    }

    void setDisplay(QWidget* display) override
    {
        if (m_pusher) {
            RtmpPushParam p = m_pusher->GetPushParam();
            p.displayWidget = display;
            m_pusher->SetPushParam(p);
        }
        if (m_player) {
            RtmpPlayParam p = m_player->GetPlayParam();
            p.renderWidget = display;
            m_player->SetPlayParam(p);
        }
    }

private:
    RtmpLivePusher* const m_pusher;
    RtmpLivePlayer* const m_player;
};

}  // namespace

void InstallRoomMedia()
{
    RtmpLivePusher* pusher = CreateRtmpLivePusher();
    RtmpLivePlayer* player = CreateRtmpLivePlayer();
    if (!pusher || !player)
        Logger::instance()->Log(LOG_ERROR, "InstallRoomMedia", "live media not made pusher %p player %p",
                                static_cast<void*>(pusher), static_cast<void*>(player));
    Room::instance()->SetLiveMedia(std::make_unique<RoomLiveMedia>(pusher, player));

    TranServices s = CData::instance()->GetTranServices();
    s.pushUrl = [] {
        RtmpLivePusher* p = Room::instance()->GetLivePusher();
        return p ? p->GetPushParam().pushUrl : QString();
    };
    s.playUrl = [] {
        RtmpLivePlayer* p = Room::instance()->GetLivePlayer();
        return p ? p->GetPlayParam().playUrl : QString();
    };
    s.cameras = [] { return relayList(DeviceChoice::kCamera); };
    s.mics = [] { return relayList(DeviceChoice::kMicrophone); };
    s.currentCamera = [] { return IMediaEngine::instance()->getCurVideoDevice(); };
    s.currentMic = [] { return IMediaEngine::instance()->getCurInputAudioDevice(); };
    s.setCamera = [](const QString& id) { IMediaEngine::instance()->setCurVideoDevice(id); };
    s.setMic = [](const QString& id) { IMediaEngine::instance()->setCurInputAudioDevice(id); };
    CData::instance()->SetTranServices(s);
}
