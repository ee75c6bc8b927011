#pragma once
// Gives the heap's free pages back to the system. The C library keeps what
// threads free in their allocation arenas, and a room's players, decoders
// and encoders run on threads of their own: after a room their freed frames
// stay resident, scattered over the arenas, and the next room's threads
// land in other arenas. Without this, each room left behind tens of
// megabytes that nothing used.
//
// Returns the resident kilobytes given back (0 where the C library keeps
// no arenas of its own, or when nothing was free).

namespace platform {

long ReleaseFreeHeap();
// The resident set of this process in kilobytes, 0 when unknown.
long ResidentKb();

}  // namespace platform
