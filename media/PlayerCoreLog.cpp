#include "media/PlayerCoreLog.h"

#include "app/Logger.h"
#include "libs/avplayer/AvLog.h"

namespace {

void programLog(int level, const char* func, const char* text) { Logger::instance()->Log(level, func, "%s", text); }

}  // namespace

void routePlayerCoreLogToProgram() { avplayer::setLogHandler(&programLog); }
