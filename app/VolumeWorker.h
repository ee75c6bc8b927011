#pragma once
// Reads and sets the microphone and speaker volumes of a window on a thread
// of its own and hands what it read back on the GUI thread (volumeRead), so
// that a sound server that stalls never holds the window. One thread runs at
// a time and takes every request made meanwhile: the reads asked and, of
// each kind's changes, only the latest (changes first, so a read follows
// them). The object never waits for it: when it goes first, the thread ends
// on its own once the server answers or its queries give up, and what it
// read is dropped. An engine without volume access of its own
// (IMediaEngine::volumeAccess) is read and set at once, on the GUI thread.
// A worker made without an engine reads and sets the system's volumes
// (systemVolumes), always on its thread.
//
// GUI thread only: every member function and the volumeRead signal.
#include "app/IMediaEngine.h"

#include <QObject>

#include <functional>
#include <memory>

// The default microphone's and speaker's volumes of the system's mixer
// (GetMicVolume, GetVolume), callable on any thread.
VolumeAccess systemVolumes();

class VolumeWorker : public QObject {
    Q_OBJECT
public:
    // kinds are DeviceChoice's (microphone, speaker).
    enum { kKinds = 3 };

    // engine: asked at each request.
    VolumeWorker(std::function<IMediaEngine*()> engine, QObject* parent);
    // The system's volumes (systemVolumes).
    explicit VolumeWorker(QObject* parent);
    ~VolumeWorker() override;

    // volumeRead(kind, volume) follows, unless the volume of kind is set
    // before the read comes back (the teacher's change wins).
    void read(int kind);
    void set(int kind, int volume);
    // A thread works on the requests now.
    bool busy() const;

signals:
    void volumeRead(int kind, int volume);

private slots:
    // Takes what the thread read.
    void takeRead();

private:
    struct Link;
    // The access of the engine asked now, or the system's without an
    // engine getter; engine is set to the engine asked (null for none).
    VolumeAccess access(IMediaEngine** engine) const;
    // Starts the thread unless one runs (it then takes the new requests).
    void kick(const VolumeAccess& access);

    std::function<IMediaEngine*()> m_engine;  // GUI thread only: null for the system's volumes
    std::shared_ptr<Link> m_link;             // set at construction; its members are guarded by its lock
    bool m_readAsked[kKinds] = {};            // GUI thread only: a read of kind awaits its answer
};
