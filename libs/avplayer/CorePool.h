#pragma once
// The threads the player cores start and end on: a live core's start
// connects to the server and opens the sound device, a core's end joins its
// threads and closes the device, and either may wait on a sound server that
// does not answer (stopped, or hung), for ever. Not the application's global pool,
// which its end waits for without a limit: the application's end (its post
// routine, registered with the pool's first use) waits for this one at most
// kEndWaitMs; what is still under way then is left to the process's end,
// with a log line.
class QThreadPool;

namespace avplayer {

// How long the application's end waits for the cores still starting or ending.
constexpr int kCorePoolEndWaitMs = 3000;

// Made at the first call (from any thread), never freed: a job left under
// way at the application's end keeps its thread to the process's end.
QThreadPool* corePool();

}  // namespace avplayer
