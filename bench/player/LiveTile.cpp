#include "bench/player/LiveTile.h"

#include "app/CData.h"
#include "media/AvPlayer.h"
#include "media/OwnRtmpLivePlayer.h"
#include "media/QAVPlayer.h"
#include "media/QtAVRtmpPlayer.h"
#include "media/VideoRenderWidget.h"

#include <QCoreApplication>
#include <QPalette>
#include <QVBoxLayout>

#include <thread>

struct LiveTile::Impl {
    QtAVRtmpPlayer room;
    OwnRtmpLivePlayer own;
    QWidget* display = nullptr;  // child of the window
};

LiveTile::LiveTile(Kind kind, int x, int y, int width, int height) : m_kind(kind), m_impl(std::make_unique<Impl>())
{
    m_window.setWindowFlags(Qt::FramelessWindowHint);
    m_window.setGeometry(x, y, width, height);
    QPalette black = m_window.palette();
    black.setColor(QPalette::Window, Qt::black);
    m_window.setPalette(black);
    m_window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_impl->display = kind == Kind::Own ? new VideoRenderWidget : new QWidget;
    layout->addWidget(m_impl->display);
    m_window.show();
    QObject::connect(&m_impl->own, &OwnRtmpLivePlayer::sgPlayEnded, [this] { m_endedAt = Clock::now(); });
    QObject::connect(m_impl->room.player()->player(), &AvPlayer::mediaStatusChanged, [this](int status) {
        if (avplayer::MediaStatus(status) == avplayer::MediaStatus::EndOfMedia)
            m_endedAt = Clock::now();
    });
}

LiveTile::~LiveTile() { stop(); }

void LiveTile::setKeyFrameHook(std::function<void()> hook)
{
    QAVPlayer* qav = m_impl->room.player();
    qav->player()->setKeyFrameHook([qav, hook](const avplayer::KeyFramePacket& packet) {
        hook();
        qav->onKeyFramePacketRead(packet);
    });
}

void LiveTile::start(const std::string& url)
{
    RtmpLivePlayer& player = m_kind == Kind::Own ? static_cast<RtmpLivePlayer&>(m_impl->own) : m_impl->room;
    RtmpPlayParam param = player.GetPlayParam();
    param.playUrl = QString::fromStdString(url);
    param.renderWidget = m_impl->display;
    player.SetPlayParam(param);
    player.StartTask();
}

void LiveTile::stop()
{
    m_impl->room.StopTask();
    m_impl->own.StopTask();
}

int LiveTile::pictures() const
{
    return m_kind == Kind::Own ? m_impl->own.picturesShown() : int(m_impl->room.player()->player()->picturesShown());
}

bool pumpUntil(const std::function<bool()>& cond, int ms)
{
    static int tick = 0;
    static LiveTile::Clock::time_point nextTick{};
    const auto deadline = LiveTile::Clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (LiveTile::Clock::now() > deadline)
            return false;
        if (LiveTile::Clock::now() >= nextTick) {
            nextTick = LiveTile::Clock::now() + std::chrono::seconds(1);
            emit CData::instance()->sgTimerUpdate(++tick);
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
