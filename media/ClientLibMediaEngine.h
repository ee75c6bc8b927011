#pragma once
// The client-library engine (type 1): device lists, device choice, preview
// and participants' video through the client library, volumes through the
// system volume functions, a media player for local sound files. A
// microphone choice is also the room pusher's microphone. Each call asks the
// room controller for the library afresh; without one, forwarding operations
// answer false and lists stay empty.
#include "app/IMediaEngine.h"

#include <functional>

class ClientLib;
class LocalPreview;
class QMediaPlayer;
struct RtmpPushParam;

class ClientLibMediaEngine : public IMediaEngine {
    Q_OBJECT
public:
    ClientLibMediaEngine();
    ~ClientLibMediaEngine() override;

    void getInputAudioDevices(QList<DevicePair>& out) override;
    int getInputAudioVolume() override;
    void setInputAudioVolume(int volume) override;
    QString getCurInputAudioDevice() override;
    bool setCurInputAudioDevice(const QString& name) override;
    void enableMicrophoneMonitor(bool on) override;
    void prepareInputAudioChange(bool) override {}
    int queryDeviceState() override { return 0; }
    void getOutputAudioDevices(QList<DevicePair>& out) override;
    int getOutputAudioVolume() override;
    void setOutputAudioVolume(int volume) override;
    QString getCurOutputAudioDevice() override;
    bool setCurOutputAudioDevice(const QString& name) override;
    void playAudioFile(const QString& path) override;
    void stopAudioFile() override;
    void getVideoDevices(QList<DevicePair>& out) override;
    QString getCurVideoDevice() override;
    bool setCurVideoDevice(const QString& name) override;
    void previewVideo(quintptr window, bool on) override;
    void prepareVideoChange(bool) override {}
    int canPreviewVideo() override;
    bool playUserVideo(const QString& userId, QWidget* view) override;
    bool stopUserVideo(const QString& userId) override;
    bool setUserVideoState(const QString& userId, bool on) override;
    bool setUserAudioState(const QString& userId, bool on) override;
    bool enableVideoCapture(bool on) override;
    int getEngineType() override { return kMediaEngineClientLib; }
    // Lists through the library, whose lists may be taken on any thread.
    DeviceLister deviceLister() override;
    // The library's lists as the device choice's listing thread last
    // brought them up to date (DeviceChoice::libraryList).
    bool listedDevices(int kind, QList<DevicePair>& out) override;
    // The system volume functions, which may be called on any thread.
    VolumeAccess volumeAccess() override;
    // The device DeviceChoice means now, handed to the library, the room
    // pusher and the broadcast window; the stored choice stays.
    void useDevice(int kind, const QString& name) override;

    // The player of local sound files when there is no library (null when
    // it could not be made); with a library they play on the chosen speaker.
    QMediaPlayer* audioFilePlayer() const { return m_player; }

protected:
    // For the big-room engine: makes the player but leaves the default
    // devices to the derived constructor, so its own choices apply.
    struct NoDefaults {};
    explicit ClientLibMediaEngine(NoDefaults);

    static ClientLib* lib();
    static QString stored(const char* key);
    static void store(const char* key, const QString& name);
    // Reads the room pusher's record, lets change edit it and writes it back
    // (nothing without a pusher).
    static void editPushParam(const std::function<void(RtmpPushParam&)>& change);
    // The microphone choice shared by both engines: the settings, the
    // broadcast window, the library and the room pusher's microphone; fn
    // names the caller in the log.
    bool chooseMicrophone(const QString& name, const char* fn);
    // Stores name as the chosen camera and uses the camera DeviceChoice
    // then means.
    bool chooseCamera(const QString& name);
    // Hands the microphone (the camera) meant to everything that captures it.
    bool useMicrophone(const QString& name, const char* fn);
    virtual bool useCamera(const QString& name);
    // Asks the library to use name as the device of kind (DeviceChoice's
    // kinds): one of its latest list (see the constructor). Before the
    // listing thread brought that list up (the library would list on this,
    // the GUI, thread), name is kept and told when the list comes (false:
    // not taken yet).
    bool tellLibrary(int kind, const QString& name);

private:
    // Ends the library's preview and level monitor, so no capture thread
    // calls into m_local after it goes.
    void stopLocalCaptures();

    QMediaPlayer* m_player = nullptr;  // owned, made on first use; GUI thread only
    // GUI thread only; the library's capture threads call its sinks until
    // the library's stop calls return.
    LocalPreview* m_local = nullptr;
    bool m_monitoring = false;          // GUI thread only: the level monitor runs
    bool m_previewing = false;          // GUI thread only: the library previews for this engine
    // GUI thread only: what is to be told the library of each kind once its
    // list comes (empty: nothing).
    QString m_untold[3];
};
