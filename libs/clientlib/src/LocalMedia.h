#pragma once
// The library's own devices: the machine's cameras (V4L2), microphones and
// speakers (PulseAudio), the camera preview, the level of the chosen
// microphone and local sound files played on the chosen speaker, all
// through the media core. A machine without a camera lists none; the data
// set's camera names (generated pictures) are listed only when the
// environment asks for them (VELTORA_GENERATED_CAMERAS=1, for tests and
// demonstrations). Without a sound server the data set's microphone and
// speaker names are listed (they capture silence and play nothing).
//
// The lists may be taken on any thread: a stalled sound server can hold a
// listing for seconds, so the program lists on a worker. Every other
// operation is called on the library user's (GUI) thread and never waits
// for the sound server or a camera: microphones are opened and sound files
// played on threads of their own, and the preview lists, opens, reads and
// closes its camera on a thread of its own that ends by itself. The preview and level functions are called from
// capture threads and never after the stop that ends them has returned.
#include "libs/mediacore/DeviceList.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mediacore {
class AudioFilePlayer;
class CaptureSource;
}

namespace clientlib {

using PreviewFn = std::function<void(quintptr window, const QImage& picture, const QString& error)>;
using LevelFn = std::function<void(float level, const QString& error)>;

class LocalMedia {
public:
    explicit LocalMedia(std::function<void(const QString&)> log);
    ~LocalMedia();
    LocalMedia(const LocalMedia&) = delete;
    LocalMedia& operator=(const LocalMedia&) = delete;

    enum Kind { kCamera = 0, kMicrophone = 1, kSpeaker = 2 };

    // The names a user reads, listed afresh; fallback: the data set's names.
    // A sound server that does not answer in time is answered for by its
    // last listing (the fallback before any). Any thread.
    QStringList cameras(const QStringList& fallback);
    QStringList microphones(const QStringList& fallback);
    QStringList speakers(const QStringList& fallback);
    // The names of the latest listing of kind (any thread; never lists);
    // listed is false when kind has not been listed yet.
    QStringList lastListed(Kind kind, bool* listed = nullptr) const;

    // Shows camera (a listed name; empty: the first listed) in window
    // through sink until stopPreview; fallback: the data set's names. The
    // cameras are listed afresh on the preview's thread, and a camera that
    // is not listed or cannot be opened is told through sink (no picture and
    // a message).
    void startPreview(quintptr window, const QString& camera, const QStringList& fallback, PreviewFn sink);
    // Returns at once; the camera closes on the preview's thread.
    void stopPreview();
    bool previewing() const { return m_preview != nullptr; }

    // Reports the level of mic (a listed name) through sink until stopLevel;
    // a running monitor follows setMicrophone. The microphone is opened on
    // the monitor's thread: a microphone that cannot be opened is reported
    // through sink (level 0 and a message).
    bool startLevel(const QString& mic, LevelFn sink);
    void stopLevel();
    void setMicrophone(const QString& mic);

    bool playFile(const QString& path, const QString& speaker);
    void stopFile();

private:
    // A capture with a thread that reports once when it ends by itself.
    struct Watched;
    // Passes a capture's sink calls until the capture is stopped.
    class SinkGate;

    QString idOf(int kind, const QString& name) const;
    // The machine's cameras, else (when asked for) the data set's; any thread.
    static void listCameras(const QStringList& fallback, QStringList* names, QStringList* ids);
    // Remembers and answers found (nothing: the server did not answer).
    QStringList soundDevices(Kind kind, const std::optional<std::vector<mediacore::DeviceInfo>>& found,
                             const QStringList& fallback);
    void remember(int kind, const QStringList& names, const QStringList& ids);
    // open: the watcher thread starts the capture first and calls onOpenFail
    // when it cannot; otherwise the capture is running already.
    std::unique_ptr<Watched> watch(std::unique_ptr<mediacore::CaptureSource> capture, std::shared_ptr<SinkGate> gate,
                                   bool open,
                                   std::function<void(const QString&)> onOpenFail,
                                   std::function<void(const QString&)> onEnd);
    // Lets go of the stopped monitors whose threads are done (all: joins
    // every one, done or not).
    void reapLevels(bool all);

    std::function<void(const QString&)> m_log;  // read-only after construction; callable from any thread
    // Every log line of a preview's thread passes it; closed when the
    // library goes (the thread may outlive it while its camera closes).
    std::shared_ptr<SinkGate> m_logGate;
    mutable std::mutex m_idLock;
    QHash<QString, QString> m_ids[3];           // guarded by m_idLock: camera, microphone, speaker name -> device id
    QStringList m_listed[3];                    // guarded by m_idLock: the latest listing's names per kind
    bool m_everListed[3] = {false, false, false};  // guarded by m_idLock
    std::shared_ptr<Watched> m_preview;         // GUI thread only; shared with the preview's thread
    std::unique_ptr<Watched> m_level;           // GUI thread only
    // GUI thread only: stopped monitors whose threads may still be held by
    // a stalled sound server; their sinks are closed.
    std::vector<std::unique_ptr<Watched>> m_stoppedLevels;
    LevelFn m_levelSink;                        // GUI thread only: the running monitor's function
    std::unique_ptr<mediacore::AudioFilePlayer> m_player;  // GUI thread only
};

}  // namespace clientlib
