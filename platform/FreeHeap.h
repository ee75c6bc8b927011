#pragma once
// The C library's heap as a room leaves it. A room's players, decoders and
// encoders run on threads of their own, each in an allocation arena of its
// own, and the next room's threads may land in other arenas: what a room
// frees stays resident in the arenas unless it is at an arena's top. So the
// room's pictures, its large blocks made again and again, never come from
// the arenas (their owners take them from a common::BlockPool, unmapped when
// the owner goes), and what does come from there is held to these rules.

namespace platform {

// Holds the C library's thresholds for mapping a large block on its own and
// for trimming an arena's top. Left alone, it raises both each time a large
// mapped block is freed (the first one freed does, up to tens of
// megabytes): from then on an arena's free top up to twice that stays, and
// every room left a few more megabytes resident. Held, the large blocks made
// outside the pools (the toolkit's scaled pictures, the encoders' own) come
// from the arenas as before, without a fresh mapping each time, and an
// arena's free top beyond 128 kB goes back to the system when a block is
// freed. Called once, first thing in main.
void HoldHeapThresholds();
// The resident set of this process in kilobytes, 0 when unknown.
long ResidentKb();

}  // namespace platform
