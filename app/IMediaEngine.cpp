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

// The id of the first entry whose id is wanted, else of the first entry;
// empty when the list is empty. matched tells which.
QString pick(const QList<DevicePair>& list, const QString& wanted, bool* matched)
{
    for (const DevicePair& d : list) {
        if (d.second == wanted) {
            *matched = true;
            return wanted;
        }
    }
    *matched = false;
    return list.isEmpty() ? QString() : list.first().second;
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

void IMediaEngine::initDefaultDevices()
{
    ClientLib* lib = Room::instance()->GetClientLib();
    bool matched = false;

    // A chosen camera or microphone that is away is kept as the choice:
    // the device standing in is used without being stored.
    DeviceChoice* choice = DeviceChoice::instance();

    // Camera: the stored one when it is listed, else the first listed.
    QList<DevicePair> list;
    getVideoDevices(list);
    QString id = pick(list, getCurVideoDevice(), &matched);
    if (lib && choice->away(DeviceChoice::kCamera))
        useDevice(DeviceChoice::kCamera, choice->current(DeviceChoice::kCamera));
    else if (lib && !id.isEmpty())
        setCurVideoDevice(id);

    // Speaker: a stored one that is listed is applied without being stored again.
    list.clear();
    getOutputAudioDevices(list);
    id = pick(list, getCurOutputAudioDevice(), &matched);
    if (matched) {
        if (ClientLib* now = Room::instance()->GetClientLib())
            now->SetOutputAudioDevice(id);
    } else if (lib && !id.isEmpty()) {
        lib->SetOutputAudioDevice(id);
    }

    // Microphone: through the engine's own choice, so the settings, the
    // broadcast window and the big room's pusher follow.
    list.clear();
    getInputAudioDevices(list);
    id = pick(list, getCurInputAudioDevice(), &matched);
    if (lib && choice->away(DeviceChoice::kMicrophone)) {
        useDevice(DeviceChoice::kMicrophone, choice->current(DeviceChoice::kMicrophone));
    } else if (matched) {
        if (Room::instance()->GetClientLib())
            setCurInputAudioDevice(id);
    } else if (lib && !id.isEmpty()) {
        setCurInputAudioDevice(id);
    }
}
