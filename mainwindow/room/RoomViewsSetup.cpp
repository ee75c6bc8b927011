#include "mainwindow/room/RoomViewsSetup.h"

#include "app/Room.h"
#include "mainwindow/popups/AudioFloatWidget.h"
#include "device/CamPreviewWdg.h"
#include "mainwindow/room/BigVideoCtrl.h"

#include <QPointer>

#include <memory>

namespace {

BigVideoCtrl* display()
{
    return qobject_cast<BigVideoCtrl*>(Room::instance()->GetDisplayWidget());
}

// The one floating audio indicator; it lives with the library parent.
QPointer<AudioFloatWidget>& audioFloat()
{
    static QPointer<AudioFloatWidget> pill;
    return pill;
}

// The camera preview of a desktop share: a top-level window of its own,
// made on the first share and deleted when the room is left.
QPointer<CamPreviewWdg>& camPreview()
{
    static QPointer<CamPreviewWdg> preview;
    return preview;
}

// The room's views: the display widget the room owns, and the floating
// indicator and preview it shows and hides (GUI thread only).
class MainWindowRoomViews final : public IRoomViews {
public:
    QWidget* makeDisplay(QWidget* parent) override { return new BigVideoCtrl(parent); }
    void setPlayState(bool share, LiveMode type) override
    {
        if (BigVideoCtrl* d = display())
            d->SetPlayState(share, type);
    }
    void setUserName(const QString& name, bool flag) override
    {
        if (BigVideoCtrl* d = display())
            d->SetUserName(name, flag);
    }
    void showDisplay(bool show) override
    {
        if (BigVideoCtrl* d = display())
            d->setVisible(show);
    }
    void showAudioFloat(bool show) override
    {
        QPointer<AudioFloatWidget>& pill = audioFloat();
        if (!pill && show)
            if (QWidget* parent = Room::instance()->GetWBParent())
                pill = new AudioFloatWidget(parent);
        if (pill) {
            pill->setVisible(show);
            if (show)
                pill->raise();
        }
    }
    void showCamPreview(bool show) override
    {
        QPointer<CamPreviewWdg>& preview = camPreview();
        if (show) {
            if (!preview)
                preview = new CamPreviewWdg(nullptr);
            preview->showPreview(true, Room::instance()->GetWBParent());
        } else if (preview) {
            preview->hidePreview();
        }
    }
};

}  // namespace

void DropRoomViews()
{
    delete camPreview().data();
}

void InstallRoomViews() { Room::instance()->SetViews(std::make_unique<MainWindowRoomViews>()); }
