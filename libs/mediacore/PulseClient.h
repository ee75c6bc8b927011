#pragma once
// How this program talks to the sound server: the one client setting every
// connection of the process shares, made before the first of them.
//
// The server's shared-memory transport is turned off. A connection whose
// server goes away while the connection is being made, with a shared ring
// buffer offered and not yet taken, leaves the sound server's library
// spinning for good inside its clean-up (a listing, a capture or a player
// that never comes back, and a program that cannot end). The program's
// sound is a few channels of speech, for which the socket is plenty.
//
// The user's own client settings (and their drop-in folder) still apply:
// the setting is a file of this user's that includes them, named to the
// sound server's library by its environment variable.
namespace mediacore {

// Makes the setting once per process (made already before main; calling it
// again does nothing). Call it before making a sound server connection.
void preparePulseClient();

}  // namespace mediacore
