#pragma once
// The media engine interface: every widget that lists, chooses, tests or
// previews a camera, microphone or speaker, sets a volume, plays a local
// test sound or shows a participant's video goes through the one current
// engine. Engine types: 0 does nothing, 1 forwards to the client library,
// 2 serves live ("big") class rooms and also keeps the room pusher's device
// names. The interface and the current engine are app/'s (app/IMediaEngine.cpp);
// the engines, and selectEngine that makes them, live in media/
// (media/MediaEngineSelect.cpp).
//
// GUI thread only: the current engine and every operation.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QWidget;

// One device of a list: (name shown, device id); both hold the name the
// client library lists, and ids are compared with the stored settings.
using DevicePair = QPair<QString, QString>;

// The kinds of device a lister is asked for, as bits.
enum DeviceKind { kCameraDevices = 1, kMicrophoneDevices = 2, kSpeakerDevices = 4 };

// What one listing found: the lists of the kinds asked (the others empty).
struct DeviceLists {
    int kinds = 0;  // DeviceKind bits listed
    QList<DevicePair> cameras, mics, speakers;
};
// Lists the kinds asked (DeviceKind bits); callable on any thread.
using DeviceLister = std::function<DeviceLists(int kinds)>;

// The system's microphone and speaker volumes (0..100), for a worker thread:
// a stalled sound server holds a read or a change for seconds. kind is
// DeviceChoice's (0 microphone, 2 speaker). Both callable on any thread.
struct VolumeAccess {
    std::function<int(int kind)> get;
    std::function<void(int kind, int volume)> set;
    explicit operator bool() const { return get && set; }
};

enum MediaEngineType {
    kMediaEngineNone = 0,
    kMediaEngineClientLib = 1,
    kMediaEngineBigRoom = 2,
};

class IMediaEngine : public QObject {
    Q_OBJECT
public:
    // The current engine; a no-op engine is made when there is none.
    static IMediaEngine* instance();
    // Makes the engine of type current, deleting the previous one. False,
    // changing nothing, when the current engine already has that type; an
    // unknown type leaves no engine (the next instance() makes a no-op one).
    static bool selectEngine(int type);

    ~IMediaEngine() override = default;

    virtual void getInputAudioDevices(QList<DevicePair>& out) = 0;
    virtual int getInputAudioVolume() = 0;
    virtual void setInputAudioVolume(int volume) = 0;
    virtual QString getCurInputAudioDevice() = 0;
    virtual bool setCurInputAudioDevice(const QString& name) = 0;
    virtual void enableMicrophoneMonitor(bool on) = 0;
    virtual void prepareInputAudioChange(bool on) = 0;
    virtual int queryDeviceState() = 0;
    virtual void getOutputAudioDevices(QList<DevicePair>& out) = 0;
    virtual int getOutputAudioVolume() = 0;
    virtual void setOutputAudioVolume(int volume) = 0;
    virtual QString getCurOutputAudioDevice() = 0;
    virtual bool setCurOutputAudioDevice(const QString& name) = 0;
    virtual void playAudioFile(const QString& path) = 0;
    virtual void stopAudioFile() = 0;
    virtual void getVideoDevices(QList<DevicePair>& out) = 0;
    virtual QString getCurVideoDevice() = 0;
    virtual bool setCurVideoDevice(const QString& name) = 0;
    // window: the QWidget* to draw the local camera preview into, as an
    // integer; on = false stops the preview (window is then not used).
    virtual void previewVideo(quintptr window, bool on) = 0;
    virtual void prepareVideoChange(bool on) = 0;
    virtual int canPreviewVideo() = 0;
    virtual bool playUserVideo(const QString& userId, QWidget* view) = 0;
    virtual bool stopUserVideo(const QString& userId) = 0;
    virtual bool setUserVideoState(const QString& userId, bool on) = 0;
    virtual bool setUserAudioState(const QString& userId, bool on) = 0;
    virtual bool enableVideoCapture(bool on) = 0;
    virtual int getEngineType() = 0;
    // A lister of this engine's devices for a worker thread: a stalled sound
    // server can hold a listing for seconds. Null when the lists must be read
    // on the GUI thread through the get...Devices operations.
    virtual DeviceLister deviceLister() { return nullptr; }
    // The devices of kind (DeviceChoice's kinds) as last listed, never asking
    // the system; false (out empty) while kind has not been listed yet. By
    // default the get...Devices operations (an engine without a lister).
    virtual bool listedDevices(int kind, QList<DevicePair>& out);
    // The volumes for a worker thread; empty when they are read and set on
    // the GUI thread through the ...AudioVolume operations.
    virtual VolumeAccess volumeAccess() { return {}; }
    // Uses name as the device of kind (0 microphone, 1 camera, 2 speaker,
    // as DeviceChoice's kinds) without changing the teacher's stored
    // choice: the chosen device went and another stands in, or it came
    // back, or the engine starts.
    virtual void useDevice(int kind, const QString& name)
    {
        Q_UNUSED(kind);
        Q_UNUSED(name);
    }

signals:
    // The level of the microphone monitored (enableMicrophoneMonitor(true)),
    // 0 (silence) to 1 (full scale); the device check's level bar shows it.
    void sigMicrophoneVolumeChange(float volume);
    // The first picture of a camera preview started by previewVideo(window,
    // true) has been drawn into window. Emitted once per start; an engine
    // whose preview draws nothing never emits it.
    void sigPreviewPictureArrived(quintptr window);
    // The previewed camera or the monitored microphone stopped working
    // (unplugged, sound server gone); message tells the user which.
    void sigLocalDeviceLost(const QString& message);

protected:
    IMediaEngine() : QObject(nullptr) {}
    // The current engine, null when there is none (no no-op engine is made).
    static IMediaEngine* current();
    // Deletes the current engine, then makes engine (may be null) current.
    static void setCurrent(IMediaEngine* engine);
    // Applies the camera, microphone and speaker the stored choices mean
    // now (DeviceChoice::among), from the device choice's last listing,
    // never listing; a kind not listed yet is applied again when its
    // listing comes. Only a camera or microphone never chosen is stored
    // (the one meant becomes the choice). The real engines run it from
    // their constructors.
    void initDefaultDevices();

private:
    // Applies the default device of kind (DeviceChoice's kinds).
    void applyDefaultDevice(int kind);

    int m_defaultsAwaited = 0;  // GUI thread only: bits (1 << kind) of the kinds whose listing is awaited
};
