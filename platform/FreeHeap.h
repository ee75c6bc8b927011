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

// Holds the C library's thresholds for mapping a large block on its own and
// for trimming an arena's top. Left alone, it raises both each time a large
// mapped block is freed (the first picture freed does, up to tens of
// megabytes): from then on pictures come from the threads' arenas, whose
// tops are trimmed neither when a block is freed (below the raised
// threshold) nor by ReleaseFreeHeap (the C library trims only the main
// arena's top), and every room left a few more megabytes resident in them.
// Held, pictures still come from the arenas, and an arena's free top goes
// back to the system when a block is freed. Called once, first thing in
// main.
void HoldHeapThresholds();
long ReleaseFreeHeap();
// The resident set of this process in kilobytes, 0 when unknown.
long ResidentKb();

}  // namespace platform
