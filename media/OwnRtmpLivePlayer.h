#pragma once
// The room's live-player interface over the own FFmpeg/SDL player: pictures
// go to the play record's render widget (when it is a VideoRenderWidget), a
// stream that fails to open or breaks off is counted, reported through
// sgRtmpPlayFailed and played again with a new player after a short pause.
// A stream the server ends (its publisher stopped) is not a failure: once
// what came before the end has been shown, the picture goes and sgPlayEnded
// tells the owner; the player stays on
// the stream and shows its next publish as soon as it comes, on the open
// connection where the server announces it there, else on a new connection
// made as soon as the server closes the old one.
#include "media/RtmpLivePlayer.h"

#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IRtmpPlayer;

class OwnRtmpLivePlayer : public RtmpLivePlayer {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 1000;

    OwnRtmpLivePlayer();
    ~OwnRtmpLivePlayer() override;

    bool StartTask() override;
    bool IsPlaying() override { return m_playing; }
    bool StopTask() override;
    bool IsEnded() override { return m_playing && m_ended; }

    // Failures replayed since the last start (GUI thread).
    int failTimes() const { return m_failTimes; }
    // How long a read may stall before the stream counts as broken
    // (microseconds; the player's default when not set). For tests.
    void setStallTimeout(qint64 us) { m_stallTimeoutUs = us; }
    // Pictures shown since the last start (GUI thread).
    int picturesShown() const { return m_pictures; }

signals:
    // The server ended the stream being played (GUI thread); the player
    // waits for its next publish.
    void sgPlayEnded();

private:
    // What the player threads may reach: this object, until it goes away.
    struct Link {
        std::mutex lock;
        OwnRtmpLivePlayer* target = nullptr;  // guarded by lock
        // Guarded by lock: the calls posted and not yet taken (takePosted).
        std::vector<std::function<void(OwnRtmpLivePlayer*)>> posted;
    };
    void startPlayer();
    void dropPlayer();
    void onOpened(int generation, bool ok, int code);
    void onReadError(int generation, int error);
    void onStreamEnd(int generation, bool ended);
    void onPicture(int generation, const QImage& picture);
    void failed(int generation, const QString& why);
    // The stream ended: the picture goes and the owner hears of it, once.
    void streamEnded();
    // Posts fn to the GUI thread while this object lives (any thread): fn
    // is left in the link, under its lock, and the object is only woken;
    // nothing of the call travels in Qt's queue.
    static void post(const std::shared_ptr<Link>& link, std::function<void(OwnRtmpLivePlayer*)> fn);
    // Runs the calls posted, in order (GUI thread).
    Q_INVOKABLE void takePosted();

    std::shared_ptr<Link> m_link;            // GUI thread (the Link itself: its lock)
    std::shared_ptr<IRtmpPlayer> m_player;   // GUI thread only
    bool m_playing = false;                  // GUI thread only
    int m_generation = 0;                    // GUI thread only: which player the reports belong to
    int m_failTimes = 0;                     // GUI thread only
    int m_pictures = 0;                      // GUI thread only
    bool m_ended = false;                    // GUI thread only: the server ended the current player's stream
    bool m_playerShowed = false;             // GUI thread only: the current player has shown a picture
    QTimer m_retry;                          // GUI thread only
    qint64 m_stallTimeoutUs = 0;             // GUI thread only; 0: the player's default
};
