#pragma once
// The room's widgets that play and share show and hide, implemented by the
// main window's side that owns them; the room owns the object (GUI thread).
#include "app/RoomProtocol.h"

#include <QString>

class QWidget;

class IRoomViews {
public:
    virtual ~IRoomViews() = default;

    // Makes the room's display widget under parent; the room owns it.
    virtual QWidget* makeDisplay(QWidget* parent) = 0;
    // The display widget: share (true) or play state with the stream's type.
    virtual void setPlayState(bool share, LiveMode type) = 0;
    // The display widget's name line; the flag marks a video stream's name.
    virtual void setUserName(const QString& name, bool flag) = 0;
    virtual void showDisplay(bool show) = 0;
    // The floating audio indicator, made under the library parent on the
    // first show.
    virtual void showAudioFloat(bool show) = 0;
    // The camera preview of a desktop share, made on the first show.
    virtual void showCamPreview(bool show) = 0;
};
