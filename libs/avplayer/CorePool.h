#pragma once
// The threads the player cores start and end on: a live core's start
// connects to the server and opens the sound device, a core's end joins its
// threads and closes the device, and either may wait on a sound server that
// does not answer (stopped, or hung), for ever. Not the application's global pool,
// which its end waits for without a limit: the application's end (its post
// routine, registered with the pool's first use) waits for the cores that
// are ending on their own, never for those held at the sound server (a
// SoundServerCall under way), and for none longer than kCorePoolEndWaitMs; what is
// still under way then is left to the process's end, with a log line. From
// the end on, no core opens a sound device or starts its threads.
class QThreadPool;

namespace avplayer {

// How long the application's end waits at most for the cores still starting
// or ending (held elsewhere than at the sound server: a stuck driver).
constexpr int kCorePoolEndWaitMs = 3000;

// Made at the first call (from any thread), never freed: a job left under
// way at the application's end keeps its thread to the process's end.
QThreadPool* corePool();

// Marks a call to the sound server (a device opened or closed, the sound
// system started or stopped, and the wait for its turn) for as long as it
// lives: the application's end does not wait for a core held there. Any
// thread.
class SoundServerCall {
public:
    SoundServerCall();
    ~SoundServerCall();
    SoundServerCall(const SoundServerCall&) = delete;
    SoundServerCall& operator=(const SoundServerCall&) = delete;
};
// The calls to the sound server under way; any thread.
int soundServerCallsUnderWay();

// The application's end has begun (see endCores); any thread.
bool coresEnding();

// The application's end of the cores (the pool's post routine calls it):
// from now on coresEnding(), and waits while a job of the pool is under way
// that is not held at the sound server (as many jobs run as calls to the
// server are under way, or fewer: what is left waits there), mostMs at
// most. True when every job has ended.
bool endCores(int mostMs);

}  // namespace avplayer
