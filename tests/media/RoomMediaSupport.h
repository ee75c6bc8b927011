#pragma once
// The room's media for the device tests: the pushers and engines and the
// client library, made once per process.
#include "app/BroadcastAudioLink.h"
#include "app/Room.h"
#include "media/RoomMediaSetup.h"

#include <QStringList>
#include <QWidget>

// The room's media and client library (made once per process), with each
// name the broadcast window is asked to read added to handed (when given).
inline void StartRoomMedia(QStringList* handed = nullptr)
{
    static QWidget board;
    if (!Room::instance()->GetLivePusher())
        InstallRoomMedia();
    if (!Room::instance()->GetClientLib())
        Room::instance()->InitLib(&board);
    BroadcastAudioLink::instance().setInputAudio = [handed](const QString& name) {
        if (handed)
            *handed << name;
        return true;
    };
}
