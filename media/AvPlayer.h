#pragma once
// The widget players' handle on the player cores of libs/avplayer: play,
// pause, stop, seek, position and duration, buffering by time, speed, media
// status and errors as Qt signals on the GUI thread, a picture output widget,
// a tap for the decoded sound and a hook for every video key-frame packet
// read. A file (or an http address) plays on the file core (MediaPlayer); a
// live rtmp stream on the live core (RtmpPlayer), the one the own live player
// uses: it keeps pictures on the sound the device really plays, listens to
// the server's word on the stream (its end, a new publish on the same
// connection) and stays close to the live edge. A live play's picture widget
// shows the sound-only placeholder whenever no picture comes: before the
// first key frame, once the stream's sound played on for half a second
// without a picture (a camera turned off), and, marked as ended, once the
// stream has ended; each picture that comes shows again. Each play makes a
// new core player. A stop cuts the core off from this object (its reports, tap and
// hook reach nothing here once stop returns) and silences it; it ends and is
// freed on a thread of the cores' pool; a live core also starts its threads
// there. Neither a play nor a stop nor a replay
// holds up the GUI thread while threads start or a sound device and
// threads end (the application's end waits for the cores' pool, a while at
// most: a core that cannot end, its sound server hung, is left to the
// process's end).
// Nothing the file core reported of a position before a seek (status,
// position, buffer progress, picture) reaches the signals or the picture
// after it.
#include "libs/avplayer/MediaPlayer.h"
#include "libs/avplayer/RtmpPlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <functional>
#include <memory>
#include <vector>

class VideoRenderWidget;
class QImage;
class QWidget;

class AvPlayer : public QObject {
    Q_OBJECT
public:
    using MediaStatus = avplayer::MediaStatus;
    using KeyFrameHook = std::function<void(const avplayer::KeyFramePacket&)>;
    // streamUs: where the block lies on the stream (IAudioFrameCallback::kNoPts: unknown).
    using AudioTap = avplayer::RtmpPlayer::AudioTap;

    explicit AvPlayer(QObject* parent = nullptr);
    ~AvPlayer() override;

    // The widget the pictures are drawn into (made here; the owner places it).
    QWidget* renderer() const;

    // Whether url plays on the live core.
    static bool isLiveUrl(const QString& url) { return url.startsWith("rtmp", Qt::CaseInsensitive); }

    void play(const QString& url);
    void stop();
    void pause(bool paused);
    bool isPlaying() const { return m_engine != nullptr || m_live != nullptr; }
    // The play under way is a live stream (the live core).
    bool isLive() const { return m_live != nullptr; }
    bool isPaused() const { return m_paused; }
    // ratio of the duration (0 start, 1 end); nothing without a duration.
    void seek(qreal ratio);
    qint64 position() const;
    qint64 duration() const;
    MediaStatus mediaStatus() const;
    // Index of the video stream played, -1 without one; likewise for sound.
    int currentVideoStream() const;
    int currentAudioStream() const;
    // A figure that grows while the play under way plays sound and stands
    // still while none plays (the live core's sound frames played, the file
    // core's position while it has sound); 0 without sound.
    qint64 soundPlayed() const;

    // Buffering by time: ms to buffer before playing (also for the next play).
    void setBufferValue(qint64 ms);
    qint64 bufferValue() const { return m_bufferMs; }
    // Media time read and not played yet; any thread.
    qint64 buffered() const;
    void setSpeed(qreal speed);
    qreal speed() const { return m_speed; }
    void setNotifyInterval(int ms);
    int notifyInterval() const { return m_notifyMs; }

    // Set before play: the hook runs on the demux thread, the tap on the play
    // thread of the file core and on the tap thread of the live core (there
    // it gets every sample received as it comes, whatever the speaker keeps
    // up with).
    void setKeyFrameHook(KeyFrameHook hook) { m_keyFrameHook = std::move(hook); }
    void setAudioTap(AudioTap tap) { m_audioTap = std::move(tap); }
    // For tests: how long a read may stall (us; 0 the core's default).
    void setReadTimeoutUs(qint64 us) { m_readTimeoutUs = us; }
    qint64 picturesShown() const { return m_pictures; }
    // How many links from this program's players, live and file alike, to
    // their cores are not freed yet (each is held by a core until the core
    // ends; a stopped live core ends on a pool thread); any thread.
    static int PlayerLinksAlive();
    // The cores stopped from now on wait this long before they end and are
    // freed (they are silent and cut off at once): a window shown at the
    // same moment paints first, with the processors to itself. Any thread.
    static void HoldCoreReleases(int ms);

signals:
    void positionChanged(qint64 ms);
    void bufferProgressChanged(qreal progress);
    void mediaStatusChanged(int status);  // an avplayer::MediaStatus
    void error(QString text);
    void started();
    void stopped();
    void notifyIntervalChanged();

private:
    // One play's way from its core player's threads to this object: they
    // reach it, the tap and the hook only through the link, under its lock;
    // stop cuts it. It lives as long as the core player that holds it.
    struct Link;
    // Runs fn on the GUI thread while link is not cut, the play of
    // generation is current and, for a report of what plays, while seek is
    // the one asked last. Any thread.
    static constexpr int kAnySeek = -1;
    static void post(const std::shared_ptr<Link>& link, int generation, int seek, std::function<void(AvPlayer*)> fn);
    // A call posted, with the play and the seek it belongs to.
    struct Posted {
        int generation;
        int seek;
        std::function<void(AvPlayer*)> fn;
    };
    // Runs the calls posted, in order, that still belong (GUI thread).
    Q_INVOKABLE void takePosted();
    // The core's view of the tap and the hook: through the link.
    static AudioTap linkedTap(const std::shared_ptr<Link>& link, AudioTap tap);
    static KeyFrameHook linkedHook(const std::shared_ptr<Link>& link, KeyFrameHook hook);
    std::shared_ptr<Link> newLink();
    void cutLink();
    void playFile(const QString& url, int generation);
    void playLive(const QString& url, int generation);
    void onLiveStatus(MediaStatus status);
    void showPicture(const QImage& picture);
    // A live stream whose sound plays on without pictures shows no frozen
    // picture (its watch timer).
    void watchPictures();
    std::shared_ptr<avplayer::RtmpPlayer> livePlayer() const;

    std::shared_ptr<Link> m_link;                     // GUI thread only: the play under way's link
    std::vector<Posted> m_cutPosted;                  // GUI thread only: calls posted on links cut since
    std::unique_ptr<avplayer::MediaPlayer> m_engine;  // GUI thread only: the file core
    std::shared_ptr<avplayer::RtmpPlayer> m_live;     // GUI thread; copied under m_liveLock for other threads
    mutable std::mutex m_liveLock;                    // guards the copy of m_live that other threads take
    bool m_liveStarted = false;                       // GUI thread only: the live play has shown something
    QPointer<VideoRenderWidget> m_renderer;           // GUI thread only; may be reparented by the owner
    int m_generation = 0;                             // GUI thread only: which play the reports belong to
    int m_seek = 0;                                   // GUI thread only: which seek of that play they belong to
    bool m_paused = false;                            // GUI thread only
    qint64 m_bufferMs = 1500;                         // GUI thread only
    qreal m_speed = 1.0;                              // GUI thread only
    int m_notifyMs = 1000;                            // GUI thread only
    qint64 m_readTimeoutUs = 0;                       // GUI thread only
    qint64 m_pictures = 0;                            // GUI thread only
    QTimer m_pictureWatch;                            // GUI thread only: runs while a live play is under way
    qint64 m_pictureAtMs = -1;                        // GUI thread only: when the picture shown came (steady clock; -1: none)
    qint64 m_soundSeen = -1;                          // GUI thread only: the live core's sound frames played, as seen last
    qint64 m_soundMovedAtMs = 0;                      // GUI thread only: when they were seen to grow (steady clock)
    KeyFrameHook m_keyFrameHook;                      // GUI thread (copied into each core player)
    AudioTap m_audioTap;                              // GUI thread (copied into each core player)
    std::atomic<qint64> m_buffered{0};                // atomic: written by the file core's play thread, through the link
};
