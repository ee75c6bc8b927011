#pragma once
// How long the calling thread has slept in its event loop's own wait for
// work. A thread held on a lock or in a call is blocked; a loop waiting in
// its poll for the next event or timer is idle, and stays idle when the
// machine wakes it late (a timer served late, a virtual processor paused by
// its host): neither is the program holding its window. Tests that tell a
// held thread from a waiting one take this out of the thread's blocked time.
//
// The loop's wait is the poll of the glib main context Qt's event
// dispatcher runs on the thread: each poll's wall time, less what the thread
// ran or waited for a processor in it, is counted. Where the loop does not
// poll through that context (Qt without glib), nothing is counted and every
// blocked moment stays counted as held, the stricter reading.
#include <cstdint>

namespace testsupport {

// Nanoseconds the calling thread has slept in its loop's waits; the first
// call on a thread starts the count. Takes nothing from the heap after that
// first call.
int64_t loopSleptNs();

}  // namespace testsupport
