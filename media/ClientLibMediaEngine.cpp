#include "media/ClientLibMediaEngine.h"

#include "app/VolumeWorker.h"
#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/GlobalConstants.h"
#include "app/Logger.h"
#include "app/Room.h"
#include "app/SystemInfo.h"
#include "app/CMixerInfo.h"
#include "app/BroadcastAudioLink.h"
#include "media/LocalPreview.h"
#include "media/RtmpLivePusher.h"
#include "widgets/MicrophoneVolumeCtrl.h"
#include "ClientLib.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QUrl>

namespace {

void listDevices(const QStringList& names, QList<DevicePair>& out)
{
    for (const QString& name : names)
        out.append(DevicePair(name, name));
}

}  // namespace

ClientLibMediaEngine::ClientLibMediaEngine() : ClientLibMediaEngine(NoDefaults{}) { initDefaultDevices(); }

// The sound-file player is made when a sound file is first played without
// the library: making one starts the system's media framework, which probes
// every video output it has and can take seconds before the login window.
ClientLibMediaEngine::ClientLibMediaEngine(NoDefaults) : m_local(new LocalPreview(this))
{
    connect(m_local, &LocalPreview::pictureDrawn, this, &IMediaEngine::sigPreviewPictureArrived);
    connect(m_local, &LocalPreview::level, this, &IMediaEngine::sigMicrophoneVolumeChange);
    connect(m_local, &LocalPreview::deviceLost, this, &IMediaEngine::sigLocalDeviceLost);
    // Level bars of the default input show this engine's microphone level.
    MicrophoneVolumeCtrl::SetMicrophoneLevelSource(this);
    // A widget that goes while previewing ends the camera with it.
    connect(m_local, &LocalPreview::targetGone, this, [this] { previewVideo(0, false); });
    // The chosen camera or microphone that goes, and comes back, is followed.
    DeviceChoice* choice = DeviceChoice::instance();
    connect(choice, &DeviceChoice::currentChanged, this, &ClientLibMediaEngine::useDevice);
    connect(choice, &DeviceChoice::devicesListed, this, [this](int kind) {
        if (kind >= 0 && kind < DeviceChoice::kKinds && !m_untold[kind].isEmpty())
            tellLibrary(kind, m_untold[kind]);
    });
    // The library takes only devices of its latest list: a device that came
    // is put on it by the listing thread, before the choice turns to it.
    Room* room = Room::instance();
    choice->setAfterListing([room](int kind) {
        QStringList listed;
        room->UseClientLib([&](ClientLib* l) {
            if (!l)
                return;
            if (kind == DeviceChoice::kCamera)
                listed = l->GetVideoDevices();
            else if (kind == DeviceChoice::kSpeaker)
                listed = l->GetOutputAudioDevices();
            else
                listed = l->GetInputAudioDevices();
        });
        return listed;
    });
    choice->startWatching();
}

ClientLibMediaEngine::~ClientLibMediaEngine()
{
    if (DeviceChoice* choice = DeviceChoice::existing()) {
        choice->setAfterListing(nullptr);
        choice->stopWatching();
    }
    stopLocalCaptures();
    if (ClientLib* l = lib())
        l->StopAudioFile();
    if (m_player) {
        m_player->stop();
        m_player->deleteLater();
    }
}

ClientLib* ClientLibMediaEngine::lib() { return Room::instance()->GetClientLib(); }

QString ClientLibMediaEngine::stored(const char* key) { return CSettings::instance()->GetValue(key, "").toString(); }

void ClientLibMediaEngine::store(const char* key, const QString& name) { CSettings::instance()->SetValue(key, name); }

void ClientLibMediaEngine::getInputAudioDevices(QList<DevicePair>& out)
{
    out.clear();
    if (ClientLib* l = lib())
        listDevices(l->GetInputAudioDevices(), out);
}

DeviceLister ClientLibMediaEngine::deviceLister()
{
    if (!lib())
        return nullptr;
    // The library is reached through the room at each listing: a listing
    // still running when the program releases the library holds it until
    // the listing ends, and one begun after that lists nothing.
    return [](int kinds) {
        DeviceLists lists;
        lists.kinds = kinds;
        Room::instance()->UseClientLib([&](ClientLib* l) {
            if (!l)
                return;
            if (kinds & kCameraDevices)
                listDevices(l->GetVideoDevices(), lists.cameras);
            if (kinds & kMicrophoneDevices)
                listDevices(l->GetInputAudioDevices(), lists.mics);
            if (kinds & kSpeakerDevices)
                listDevices(l->GetOutputAudioDevices(), lists.speakers);
        });
        return lists;
    };
}

bool ClientLibMediaEngine::listedDevices(int kind, QList<DevicePair>& out)
{
    out.clear();
    const std::optional<QStringList> listed = DeviceChoice::instance()->libraryList(DeviceChoice::Kind(kind));
    if (!listed)
        return false;
    listDevices(*listed, out);
    return true;
}

VolumeAccess ClientLibMediaEngine::volumeAccess() { return systemVolumes(); }

int ClientLibMediaEngine::getInputAudioVolume() { return GetMicVolume(); }

void ClientLibMediaEngine::setInputAudioVolume(int volume) { SetMicVolume(volume); }

QString ClientLibMediaEngine::getCurInputAudioDevice()
{
    return DeviceChoice::instance()->current(DeviceChoice::kMicrophone);
}

bool ClientLibMediaEngine::setCurInputAudioDevice(const QString& name)
{
    return chooseMicrophone(name, "ClientLibMediaEngine::setCurInputAudioDevice");
}

void ClientLibMediaEngine::editPushParam(const std::function<void(RtmpPushParam&)>& change)
{
    RtmpLivePusher* pusher = Room::instance()->GetLivePusher();
    if (!pusher)
        return;
    RtmpPushParam param = pusher->GetPushParam();
    change(param);
    pusher->SetPushParam(param);
}

bool ClientLibMediaEngine::chooseMicrophone(const QString& name, const char* fn)
{
    if (!lib()) {
        editPushParam([&](RtmpPushParam& p) { p.micName = name; });
        return false;
    }
    // What is used is what the one choice means: the chosen microphone, or
    // while it is away the one standing in.
    DeviceChoice* choice = DeviceChoice::instance();
    choice->choose(DeviceChoice::kMicrophone, name);
    const bool used = useMicrophone(choice->current(DeviceChoice::kMicrophone), fn);
    // A microphone that is not plugged in is not taken (another stands in).
    return used && !choice->away(DeviceChoice::kMicrophone);
}

bool ClientLibMediaEngine::useMicrophone(const QString& name, const char* fn)
{
    // The room's push reads the microphone in both room kinds (it follows
    // a change made while it pushes).
    editPushParam([&](RtmpPushParam& p) { p.micName = name; });
    ClientLib* l = lib();
    if (!l)
        return false;
    if (!BroadcastAudioLink::instance().SetInputAudio(name))
        Logger::instance()->Log(LOG_WARN, fn, "set recorder input failed %s", name.toUtf8().constData());
    return tellLibrary(DeviceChoice::kMicrophone, name);
}

static_assert(DeviceChoice::kKinds == 3, "one untold device per kind");

bool ClientLibMediaEngine::tellLibrary(int kind, const QString& name)
{
    ClientLib* l = lib();
    if (!l || name.isEmpty() || kind < 0 || kind >= DeviceChoice::kKinds)
        return false;
    if (!DeviceChoice::instance()->libraryList(DeviceChoice::Kind(kind))) {
        m_untold[kind] = name;
        return false;  // not taken yet
    }
    m_untold[kind].clear();
    if (kind == DeviceChoice::kCamera)
        return l->SetVideoDevice(name);
    if (kind == DeviceChoice::kSpeaker)
        return l->SetOutputAudioDevice(name);
    return l->SetInputAudioDevice(name);
}

bool ClientLibMediaEngine::chooseCamera(const QString& name)
{
    DeviceChoice* choice = DeviceChoice::instance();
    choice->choose(DeviceChoice::kCamera, name);
    const bool used = useCamera(choice->current(DeviceChoice::kCamera));
    return used && !choice->away(DeviceChoice::kCamera);
}

bool ClientLibMediaEngine::useCamera(const QString& name) { return tellLibrary(DeviceChoice::kCamera, name); }

void ClientLibMediaEngine::useDevice(int kind, const QString& name)
{
    Logger::instance()->Log(LOG_INFO, "ClientLibMediaEngine::useDevice", "%s %s",
                            kind == DeviceChoice::kCamera    ? "camera"
                            : kind == DeviceChoice::kSpeaker ? "speaker"
                                                             : "microphone",
                            name.toUtf8().constData());
    // The library's list already has it (see the constructor): nothing is
    // listed here, on the GUI thread.
    if (kind == DeviceChoice::kSpeaker)
        tellLibrary(kind, name);
    else if (kind == DeviceChoice::kCamera)
        useCamera(name);
    else
        useMicrophone(name, "ClientLibMediaEngine::useDevice");
}

void ClientLibMediaEngine::getOutputAudioDevices(QList<DevicePair>& out)
{
    out.clear();
    if (ClientLib* l = lib())
        listDevices(l->GetOutputAudioDevices(), out);
}

int ClientLibMediaEngine::getOutputAudioVolume() { return GetVolume(); }

void ClientLibMediaEngine::setOutputAudioVolume(int volume) { SetVolume(volume); }

QString ClientLibMediaEngine::getCurOutputAudioDevice() { return stored(vt::kSpeakerKey); }

bool ClientLibMediaEngine::setCurOutputAudioDevice(const QString& name)
{
    ClientLib* l = lib();
    if (!l)
        return false;
    store(vt::kSpeakerKey, name);
    return tellLibrary(DeviceChoice::kSpeaker, name);
}

void ClientLibMediaEngine::stopLocalCaptures()
{
    ClientLib* l = lib();
    if (l && m_previewing)
        l->StopPreviewVideo();
    m_previewing = false;
    if (l && m_monitoring)
        l->MonitorInputAudioLevel(false, nullptr);
    m_monitoring = false;
    m_local->stop();
}

void ClientLibMediaEngine::enableMicrophoneMonitor(bool on)
{
    ClientLib* l = lib();
    if (!l)
        return;
    if (!on) {
        if (m_monitoring)
            l->MonitorInputAudioLevel(false, nullptr);
        m_monitoring = false;
        return;
    }
    m_monitoring = true;
    if (!l->MonitorInputAudioLevel(true, m_local->levelSink()))
        Logger::instance()->Log(LOG_WARN, "ClientLibMediaEngine::enableMicrophoneMonitor",
                                "the microphone %s cannot be monitored", getCurInputAudioDevice().toUtf8().constData());
}

int ClientLibMediaEngine::canPreviewVideo()
{
    // A preview needs a library with a camera to show, as the last listing
    // has it (nothing is listed here, on the GUI thread). Before the first
    // listing it is tried: a preview without a camera shows no picture.
    const std::optional<QStringList> cameras = DeviceChoice::instance()->libraryList(DeviceChoice::kCamera);
    return lib() && (!cameras || !cameras->isEmpty()) ? 1 : 0;
}

void ClientLibMediaEngine::playAudioFile(const QString& path)
{
    if (ClientLib* l = lib()) {
        // On the chosen speaker; the library logs why when it cannot.
        if (!l->PlayAudioFile(path))
            Logger::instance()->Log(LOG_WARN, "ClientLibMediaEngine::playAudioFile", "%s not played",
                                    path.toUtf8().constData());
        return;
    }
    if (!m_player)
        m_player = new QMediaPlayer();
    m_player->setMedia(QUrl::fromLocalFile(path));
    m_player->play();
}

void ClientLibMediaEngine::stopAudioFile()
{
    if (ClientLib* l = lib())
        l->StopAudioFile();
    if (m_player)
        m_player->stop();
}

void ClientLibMediaEngine::getVideoDevices(QList<DevicePair>& out)
{
    ClientLib* l = lib();
    if (!l)
        return;
    out.clear();
    listDevices(l->GetVideoDevices(), out);
}

QString ClientLibMediaEngine::getCurVideoDevice() { return DeviceChoice::instance()->current(DeviceChoice::kCamera); }

bool ClientLibMediaEngine::setCurVideoDevice(const QString& name) { return lib() ? chooseCamera(name) : false; }

void ClientLibMediaEngine::previewVideo(quintptr window, bool on)
{
    ClientLib* l = lib();
    if (!l)
        return;
    l->StopPreviewVideo();
    m_previewing = false;
    m_local->stop();
    if (!on)
        return;
    // window names the widget to draw into; a value that is no widget of
    // this program draws nothing (and so never reports a picture).
    QWidget* target = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (reinterpret_cast<quintptr>(w) == window)
            target = w;
    }
    if (!target)
        Logger::instance()->Log(LOG_WARN, "ClientLibMediaEngine::previewVideo", "no widget %llu to draw the preview into",
                                static_cast<unsigned long long>(window));
    m_local->start(target);
    l->SetPreviewVideoSink(m_local->sink());
    l->StartPreviewVideo(window);
    m_previewing = true;
}

bool ClientLibMediaEngine::playUserVideo(const QString& userId, QWidget* view)
{
    ClientLib* l = lib();
    return l ? l->PlayUserVideo(userId, view) : false;
}

bool ClientLibMediaEngine::stopUserVideo(const QString& userId)
{
    ClientLib* l = lib();
    return l ? l->StopUserVideo(userId) : false;
}

bool ClientLibMediaEngine::setUserVideoState(const QString& userId, bool on)
{
    ClientLib* l = lib();
    return l ? l->SetUserVideoState(userId, on) : false;
}

bool ClientLibMediaEngine::setUserAudioState(const QString& userId, bool on)
{
    ClientLib* l = lib();
    return l ? l->SetUserAudioState(userId, on) : false;
}

bool ClientLibMediaEngine::enableVideoCapture(bool on)
{
    ClientLib* l = lib();
    return l ? l->EnableVideoCapture(on) : false;
}
