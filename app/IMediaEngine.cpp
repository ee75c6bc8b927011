// The current media engine and the default device choice of the real
// engines. The engines themselves, and the choice among them
// (IMediaEngine::selectEngine), are media/'s.
#include "app/IMediaEngine.h"

#include "app/DeviceChoice.h"
#include "app/NoneAccessMediaEngine.h"
#include "app/Room.h"
#include "ClientLib.h"

#include <QCoreApplication>

#include <new>

namespace {

IMediaEngine* g_engine = nullptr;  // GUI thread only

// The engine goes with the application: deleted while Qt still stands.
void deleteEngineAtExit()
{
    delete g_engine;
    g_engine = nullptr;
}

}  // namespace

void IMediaEngine::setCurrent(IMediaEngine* engine)
{
    delete g_engine;
    g_engine = nullptr;
    static bool cleanupRegistered = false;
    if (engine && !cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(deleteEngineAtExit);
        cleanupRegistered = true;
    }
    g_engine = engine;
}

IMediaEngine* IMediaEngine::current() { return g_engine; }

IMediaEngine* IMediaEngine::instance()
{
    if (!g_engine)
        setCurrent(new (std::nothrow) NoneAccessMediaEngine());
    return g_engine;
}

bool IMediaEngine::listedDevices(int kind, QList<DevicePair>& out)
{
    out.clear();
    if (kind == DeviceChoice::kCamera)
        getVideoDevices(out);
    else if (kind == DeviceChoice::kSpeaker)
        getOutputAudioDevices(out);
    else
        getInputAudioDevices(out);
    return true;
}

void IMediaEngine::initDefaultDevices()
{
    if (!Room::instance()->GetClientLib())
        return;
    // Nothing is listed here: the lists are the library's as the device
    // choice's listing thread last brought them up to date. A kind not
    // listed yet (the program's first engine) is applied when its list
    // comes.
    DeviceChoice* choice = DeviceChoice::instance();
    connect(choice, &DeviceChoice::devicesListed, this, [this](int kind) {
        const int bit = 1 << kind;
        if (!(m_defaultsAwaited & bit))
            return;
        m_defaultsAwaited &= ~bit;
        applyDefaultDevice(kind);
    });
    for (DeviceChoice::Kind kind : {DeviceChoice::kCamera, DeviceChoice::kSpeaker, DeviceChoice::kMicrophone}) {
        if (choice->libraryList(kind))
            applyDefaultDevice(kind);
        else
            m_defaultsAwaited |= 1 << kind;
    }
}

void IMediaEngine::applyDefaultDevice(int kind)
{
    DeviceChoice* choice = DeviceChoice::instance();
    const DeviceChoice::Kind k = DeviceChoice::Kind(kind);
    const QStringList names = choice->libraryList(k).value_or(QStringList());
    // The device the stored choice means by the one rule: the stored one
    // while it is listed, else the sound server's default (a camera: the
    // first listed).
    const QString stored = k == DeviceChoice::kSpeaker ? getCurOutputAudioDevice() : choice->chosen(k);
    const QString meant = choice->among(k, names, stored);
    if (meant.isEmpty())
        return;
    // A program with no camera or microphone chosen yet takes the one meant
    // as its choice, through the engine, so that the settings, the
    // broadcast window and the room's pusher follow. A chosen one that is
    // not listed stays the choice (the device choice follows it when it is
    // plugged in), and the speaker is never stored here.
    if (stored.isEmpty() && k == DeviceChoice::kCamera)
        setCurVideoDevice(meant);
    else if (stored.isEmpty() && k == DeviceChoice::kMicrophone)
        setCurInputAudioDevice(meant);
    else
        useDevice(kind, meant);
}
