#pragma once
// The room's live pusher and player as the media side hands them over: app/
// sees only this interface, not the media classes. The room owns it from
// then on; deleting it deletes the pusher and the player (GUI thread).
#include <QString>

class QWidget;
class RtmpLivePlayer;
class RtmpLivePusher;

class IRoomLiveMedia {
public:
    virtual ~IRoomLiveMedia() = default;

    // Either may be null when it could not be made; the operations below
    // then do nothing and answer false or empty text.
    virtual RtmpLivePusher* pusher() const = 0;
    virtual RtmpLivePlayer* player() const = 0;

    // Any thread.
    // The player's current play delay in ms.
    virtual qint64 playDelay() const = 0;
    // A remote participant's audio block for the pusher's mix.
    virtual void mixRemoteAudio(const QString& userId, const void* data, int bitsPerSample, int sampleRate,
                                int channels, int frames) = 0;

    // GUI thread.
    // The player's record: play URL and the audio-only flag (the rest kept).
    virtual void setPlay(const QString& url, bool audioOnly) = 0;
    virtual void setPlayUrl(const QString& url) = 0;
    virtual QString playUrl() const = 0;
    virtual QString playName() const = 0;  // the record's second text
    virtual bool startPlay() = 0;          // false: the player refused
    virtual void stopPlay() = 0;
    virtual void showPlayRender(bool show) = 0;
    // The pusher's record: push URL, the no-camera flag and the video mode
    // (below 0 keeps the stored one).
    virtual void setPush(const QString& url, bool noCamera, int videoMode) = 0;
    virtual void setPushUrl(const QString& url) = 0;
    virtual QString pushUrl() const = 0;
    virtual int pushVideoMode() const = 0;
    virtual bool startPush() = 0;  // false: the pusher refused
    virtual void stopPush() = 0;
    virtual void hidePushDisplay() = 0;
    // The room's display widget as the pusher's preview place and the
    // player's render widget; null clears both records.
    virtual void setDisplay(QWidget* display) = 0;
};
