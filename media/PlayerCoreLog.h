#pragma once
// The player core (libs/avplayer) writes its log lines through a hook; the
// program's players route them to the program's log.
void routePlayerCoreLogToProgram();
