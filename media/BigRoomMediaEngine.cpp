#include "media/BigRoomMediaEngine.h"

#include "app/CData.h"
#include "app/DeviceChoice.h"
#include "app/Room.h"
#include "media/RtmpLivePusher.h"
#include "ClientLib.h"

BigRoomMediaEngine::BigRoomMediaEngine() : ClientLibMediaEngine(NoDefaults{}) { initDefaultDevices(); }

bool BigRoomMediaEngine::setCurInputAudioDevice(const QString& name)
{
    return chooseMicrophone(name, "BigRoomMediaEngine::setCurInputAudioDevice");
}

bool BigRoomMediaEngine::setCurVideoDevice(const QString& name) { return chooseCamera(name); }

bool BigRoomMediaEngine::useCamera(const QString& name)
{
    editPushParam([&](RtmpPushParam& p) { p.cameraName = name; });
    return tellLibrary(DeviceChoice::kCamera, name);
}

bool BigRoomMediaEngine::enableVideoCapture(bool on)
{
    if (!CData::instance()->GetStatus(kStatusVoiceInteraction))
        return true;
    ClientLib* l = lib();
    return l ? l->EnableVideoCapture(on) : false;
}
