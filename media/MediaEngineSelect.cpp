// The choice of the current media engine among media/'s engines.
#include "app/IMediaEngine.h"

#include "app/NoneAccessMediaEngine.h"
#include "media/BigRoomMediaEngine.h"
#include "media/ClientLibMediaEngine.h"

#include <new>

bool IMediaEngine::selectEngine(int type)
{
    if (current() && current()->getEngineType() == type)
        return false;
    // The previous engine goes before the next one applies its devices.
    setCurrent(nullptr);
    switch (type) {
    case kMediaEngineNone:
        setCurrent(new (std::nothrow) NoneAccessMediaEngine());
        break;
    case kMediaEngineClientLib:
        setCurrent(new (std::nothrow) ClientLibMediaEngine());
        break;
    case kMediaEngineBigRoom:
        setCurrent(new (std::nothrow) BigRoomMediaEngine());
        break;
    default:
        break;
    }
    return true;
}
