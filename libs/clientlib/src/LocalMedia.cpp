#include "libs/clientlib/src/LocalMedia.h"

#include "libs/mediacore/AudioFilePlayer.h"
#include "libs/mediacore/CaptureSource.h"
#include "libs/mediacore/DeviceList.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdlib>

namespace clientlib {

namespace {

// The id of a data-set camera name: its pictures are generated.
const char kGeneratedPrefix[] = "generated:";
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 480;
constexpr int kLevelRate = 48000;

// Converts captured pictures of any format and size to RGB32 pictures that
// fit kPreviewWidth x kPreviewHeight. Capture thread only.
class PictureConverter {
public:
    QImage convert(const AVFrame* f)
    {
        if (!f || f->width <= 0 || f->height <= 0)
            return QImage();
        const double scale = std::min({1.0, double(kPreviewWidth) / f->width, double(kPreviewHeight) / f->height});
        const int w = std::max(2, int(f->width * scale) & ~1), h = std::max(2, int(f->height * scale) & ~1);
        m_sws.reset(sws_getCachedContext(m_sws.release(), f->width, f->height, AVPixelFormat(f->format), w, h,
                                         AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_sws)
            return QImage();
        QImage img(w, h, QImage::Format_RGB32);
        uint8_t* dst[] = {img.bits()};
        const int dstStride[] = {int(img.bytesPerLine())};
        sws_scale(m_sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        return img;
    }

private:
    mediacore::SwsPtr m_sws;
};

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Lets capture threads call a sink until it is closed; close() waits for a
// call in progress, so none comes after it returns.
class LocalMedia::SinkGate {
public:
    template <typename F>
    void call(F&& f)
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (m_open)
            f();
    }
    void close()
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_open = false;
    }

private:
    std::mutex m_lock;
    bool m_open = true;  // guarded by m_lock
};

struct LocalMedia::Watched {
    std::unique_ptr<mediacore::CaptureSource> capture;  // a level monitor's: the watcher thread's once it runs
    std::shared_ptr<SinkGate> gate;  // every sink call of this capture passes it
    std::thread watcher;          // a level monitor's: let go once done, joined only when the library goes; a preview's thread is detached
    std::mutex lock;              // guards stop
    std::condition_variable wake; // signalled under lock
    bool stop = false;            // guarded by lock
    // atomic: the watcher thread has stopped and freed the capture and
    // touches nothing of this object any more
    std::atomic<bool> done{false};

    // No sink call after it returns; the watcher thread stops the capture
    // and ends (later, when a stalled sound server or a camera that does
    // not answer holds it).
    void close()
    {
        gate->close();
        {
            std::lock_guard<std::mutex> lk(lock);
            stop = true;
        }
        wake.notify_all();
    }

    // The watcher thread's work: opens the capture when asked (onOpenFail
    // when it cannot), waits for close() or for the capture's end (onEnd),
    // then stops the capture.
    void run(mediacore::CaptureSource& source, bool open, const std::function<void(const QString&)>& onOpenFail,
             const std::function<void(const QString&)>& onEnd)
    {
        if (open && !source.start()) {
            const QString why = text(source.error());
            gate->call([&] { onOpenFail(why); });
            return;
        }
        std::unique_lock<std::mutex> lk(lock);
        while (!stop) {
            wake.wait_for(lk, std::chrono::milliseconds(100));
            if (!stop && source.ended()) {
                const QString why = text(source.error());
                lk.unlock();
                gate->call([&] { onEnd(why); });
                lk.lock();
                break;
            }
        }
        lk.unlock();
        source.stop();
    }

    ~Watched()
    {
        close();
        if (watcher.joinable())
            watcher.join();
    }
};

LocalMedia::LocalMedia(std::function<void(const QString&)> log)
    : m_log(std::move(log)), m_logGate(std::make_shared<SinkGate>())
{
}

LocalMedia::~LocalMedia()
{
    stopPreview();
    // A preview's thread still closing its camera logs no more.
    m_logGate->close();
    stopLevel();
    stopFile();
    reapLevels(true);
    m_player.reset();
}

void LocalMedia::remember(int kind, const QStringList& names, const QStringList& ids)
{
    std::lock_guard<std::mutex> lk(m_idLock);
    m_ids[kind].clear();
    for (int i = 0; i < names.size(); ++i)
        m_ids[kind].insert(names[i], ids.value(i));
    m_listed[kind] = names;
    m_everListed[kind] = true;
}

QString LocalMedia::idOf(int kind, const QString& name) const
{
    std::lock_guard<std::mutex> lk(m_idLock);
    return m_ids[kind].value(name);
}

QStringList LocalMedia::lastListed(Kind kind, bool* listed) const
{
    std::lock_guard<std::mutex> lk(m_idLock);
    if (listed)
        *listed = m_everListed[kind];
    return m_listed[kind];
}

namespace {

void split(const std::vector<mediacore::DeviceInfo>& found, QStringList* names, QStringList* ids)
{
    for (const mediacore::DeviceInfo& d : found) {
        names->append(text(d.name));
        ids->append(text(d.id));
    }
}

// The data set's cameras stand in for a missing camera only when asked:
// otherwise a machine without a camera would pass a camera check on a
// generated picture.
bool generatedCamerasWanted() { return qgetenv("VELTORA_GENERATED_CAMERAS") == "1"; }

}  // namespace

void LocalMedia::listCameras(const QStringList& fallback, QStringList* names, QStringList* ids)
{
    split(mediacore::listCameras(), names, ids);
    if (names->isEmpty() && generatedCamerasWanted()) {
        *names = fallback;
        for (const QString& n : fallback)
            ids->append(kGeneratedPrefix + n);
    }
}

QStringList LocalMedia::cameras(const QStringList& fallback)
{
    QStringList names, ids;
    listCameras(fallback, &names, &ids);
    remember(kCamera, names, ids);
    return names;
}

QStringList LocalMedia::soundDevices(Kind kind, const std::optional<std::vector<mediacore::DeviceInfo>>& found,
                                     const QStringList& fallback)
{
    if (!found) {
        // A server that stands still has not lost its devices: its last
        // answer stands.
        std::lock_guard<std::mutex> lk(m_idLock);
        if (m_everListed[kind])
            return m_listed[kind];
    }
    QStringList names, ids;
    if (found)
        split(*found, &names, &ids);
    if (names.isEmpty())
        names = fallback;
    remember(kind, names, ids);
    return names;
}

QStringList LocalMedia::microphones(const QStringList& fallback)
{
    return soundDevices(kMicrophone, mediacore::listAudioSourcesAnswered(), fallback);
}

QStringList LocalMedia::speakers(const QStringList& fallback)
{
    return soundDevices(kSpeaker, mediacore::listAudioSinksAnswered(), fallback);
}

std::unique_ptr<LocalMedia::Watched> LocalMedia::watch(std::unique_ptr<mediacore::CaptureSource> capture,
                                                       std::shared_ptr<SinkGate> gate, bool open,
                                                       std::function<void(const QString&)> onOpenFail,
                                                       std::function<void(const QString&)> onEnd)
{
    auto w = std::make_unique<Watched>();
    w->capture = std::move(capture);
    w->gate = std::move(gate);
    Watched* self = w.get();
    w->watcher = std::thread([self, open, onOpenFail, onEnd] {
        self->run(*self->capture, open, onOpenFail, onEnd);
        // Freed here, on the thread that filled it: the GUI thread that
        // lets the monitor go then neither waits for this thread's end nor
        // frees what it allocated.
        self->capture.reset();
        self->done = true;
    });
    return w;
}

void LocalMedia::startPreview(quintptr window, const QString& chosen, const QStringList& fallback, PreviewFn sink)
{
    stopPreview();
    auto gate = std::make_shared<SinkGate>();
    auto w = std::make_shared<Watched>();
    w->gate = gate;
    m_preview = w;
    // The preview's thread lists the cameras, opens the chosen one, reads
    // it and closes it: a camera that is slow to answer, or never answers,
    // holds that thread alone. It owns its capture and ends by itself once
    // stopped; what it logs after the library has gone is dropped.
    const auto log = [gate = m_logGate, log = m_log](const QString& line) { gate->call([&] { log(line); }); };
    std::thread([w, window, chosen, fallback, sink, log] {
        QString camera = chosen;
        QString id;
        {
            QStringList names, ids;
            listCameras(fallback, &names, &ids);
            if (camera.isEmpty())
                camera = names.value(0);
            id = ids.value(names.indexOf(camera));
        }
        const QString cannot = QStringLiteral("摄像头 %1 无法打开").arg(camera);
        if (id.isEmpty()) {
            log(QStringLiteral("camera %1 is not a device of this machine").arg(camera));
            if (sink)
                w->gate->call([&] { sink(window, QImage(), cannot); });
            w->done = true;
            return;
        }
        auto converter = std::make_shared<PictureConverter>();
        mediacore::VideoSink video = [sink, window, converter, gate = w->gate](const AVFrame* f, int64_t) {
            const QImage picture = converter->convert(f);
            if (!picture.isNull() && sink)
                gate->call([&] { sink(window, picture, QString()); });
        };
        std::unique_ptr<mediacore::CaptureSource> capture;
        if (id.startsWith(kGeneratedPrefix))
            capture = mediacore::makePatternCapture(kPreviewWidth, kPreviewHeight * 3 / 4, 15, video);
        else
            capture = mediacore::makeDeviceVideoCapture({"v4l2", id.toStdString(), {}}, video,
                                                        [log](const std::string& l) { log(text(l)); });
        log(QStringLiteral("preview of camera %1 starts").arg(camera));
        w->run(
            *capture, true,
            [&](const QString& why) {
                log(QStringLiteral("camera %1 cannot be previewed: %2").arg(camera, why));
                if (sink)
                    sink(window, QImage(), cannot);
            },
            [&](const QString& why) {
                log(QStringLiteral("preview of camera %1 ended: %2").arg(camera, why));
                if (sink)
                    sink(window, QImage(), QStringLiteral("摄像头 %1 已停止工作").arg(camera));
            });
        capture.reset();
        log(QStringLiteral("preview of camera %1 closed").arg(camera));
    }).detach();
}

void LocalMedia::stopPreview()
{
    if (!m_preview)
        return;
    // Not waited for: the camera closes on the preview's thread.
    m_preview->close();
    m_preview.reset();
    m_log(QStringLiteral("preview stopped"));
}

bool LocalMedia::startLevel(const QString& mic, LevelFn sink)
{
    stopLevel();
    m_levelSink = sink;
    const QString id = idOf(kMicrophone, mic);
    auto gate = std::make_shared<SinkGate>();
    mediacore::AudioSink audio = [sink, gate](int16_t* samples, int frames, int channels, int, int64_t) {
        int peak = 0;
        for (int i = 0; i < frames * channels; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        if (sink)
            gate->call([&] { sink(float(peak) / 32768.0f, QString()); });
    };
    std::unique_ptr<mediacore::CaptureSource> capture;
    if (id.isEmpty())
        capture = mediacore::makeSilenceCapture(kLevelRate, 1, audio);
    else
        capture = mediacore::makeDeviceAudioCapture(
            {"pulse", id.toStdString(), {{"sample_rate", std::to_string(kLevelRate)}, {"channels", "1"},
                                         {"fragment_size", "1920"}}},
            kLevelRate, 1, audio, [log = m_log](const std::string& l) { log(text(l)); });
    m_log(QStringLiteral("level of microphone %1 monitored").arg(mic));
    // Opened on the monitor's thread: a stalled sound server holds that
    // thread, not the caller.
    m_level = watch(
        std::move(capture), gate, true,
        [sink, mic, log = m_log](const QString& why) {
            log(QStringLiteral("microphone %1 cannot be opened: %2").arg(mic, why));
            if (sink)
                sink(0.0f, QStringLiteral("麦克风 %1 无法打开，请检查麦克风或声音服务").arg(mic));
        },
        [sink, mic, log = m_log](const QString& why) {
            log(QStringLiteral("microphone %1 ended: %2").arg(mic, why));
            if (sink)
                sink(0.0f, QStringLiteral("麦克风 %1 已断开，请检查麦克风或声音服务").arg(mic));
        });
    return true;
}

void LocalMedia::stopLevel()
{
    m_levelSink = nullptr;
    if (m_level) {
        m_level->close();
        m_stoppedLevels.push_back(std::move(m_level));
    }
    reapLevels(false);
}

void LocalMedia::reapLevels(bool all)
{
    for (auto it = m_stoppedLevels.begin(); it != m_stoppedLevels.end();) {
        if (all) {
            it = m_stoppedLevels.erase(it);  // joins the watcher
        } else if ((*it)->done) {
            // A done watcher touches nothing more, though its thread may
            // still be ending (waiting for a processor on a busy machine):
            // it ends by itself, unwaited for.
            (*it)->watcher.detach();
            it = m_stoppedLevels.erase(it);
        } else {
            ++it;
        }
    }
}

void LocalMedia::setMicrophone(const QString& mic)
{
    if (m_levelSink)
        startLevel(mic, m_levelSink);
}

bool LocalMedia::playFile(const QString& path, const QString& speaker)
{
    if (!m_player)
        m_player = std::make_unique<mediacore::AudioFilePlayer>([log = m_log](const std::string& l) { log(text(l)); });
    const QString id = idOf(kSpeaker, speaker);
    if (!speaker.isEmpty() && id.isEmpty()) {
        m_log(QStringLiteral("speaker %1 is not a device of this machine: the sound is not played").arg(speaker));
        return false;
    }
    return m_player->play(path.toStdString(), id.toStdString());
}

void LocalMedia::stopFile()
{
    if (m_player)
        m_player->stop();
}

}  // namespace clientlib
