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
// megabytes): from then on large blocks come from the arenas, and an
// arena's free top up to twice that stays. Held, blocks of 256 kB and more
// are mapped on their own and go back when freed, and an arena's free top
// beyond 128 kB goes back when a block is freed. Called once, first thing
// in main.
void HoldHeapThresholds();
// The resident set of this process in kilobytes, 0 when unknown.
long ResidentKb();

}  // namespace platform
