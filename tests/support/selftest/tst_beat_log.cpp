// Noting a loop's beats takes nothing from the heap, however many gaps come:
// a probe that allocated would, while the heap's release holds the arena
// the loop's thread allocates from, wait there and report its own wait as
// the loop held. A gap's held and own parts, from its figures.
#include "BeatLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// Every call this program makes to the heap goes through these, and those
// the counting thread makes while it counts are counted.
extern "C" {
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
void __libc_free(void* block);
}

namespace {
thread_local bool t_counting = false;
thread_local int t_heapCalls = 0;

void Count()
{
    if (t_counting)
        ++t_heapCalls;
}

// The heap calls made on this thread while body runs.
template <typename Body>
int HeapCallsOf(Body body)
{
    t_heapCalls = 0;
    t_counting = true;
    body();
    t_counting = false;
    return t_heapCalls;
}
}  // namespace

extern "C" void* malloc(size_t bytes)
{
    Count();
    return __libc_malloc(bytes);
}
extern "C" void* calloc(size_t count, size_t bytes)
{
    Count();
    return __libc_calloc(count, bytes);
}
extern "C" void* realloc(void* block, size_t bytes)
{
    Count();
    return __libc_realloc(block, bytes);
}
extern "C" void free(void* block)
{
    if (block)
        Count();
    __libc_free(block);
}

TEST(BeatLog, NotingBeatsAndGapsTakesNothingFromTheHeap)
{
    ASSERT_GT(HeapCallsOf([] { ::free(::malloc(16)); }), 0) << "the heap's calls are counted";

    for (const bool splitBlocked : {false, true}) {
        SCOPED_TRACE(splitBlocked ? "with the blocked time" : "without the blocked time");
        testsupport::BeatLog beats(60000, splitBlocked);
        // Forty gaps of 10 ms and more, with ordinary beats between them.
        const int calls = HeapCallsOf([&] {
            for (int i = 0; i < 40; ++i) {
                beats.beat();
                beats.beat();
                std::this_thread::sleep_for(std::chrono::milliseconds(11));
            }
            beats.beat();
        });
        EXPECT_EQ(0, calls);
        // A busy machine may add a gap of its own between two beats.
        EXPECT_GE(beats.gaps().size(), 40u);
    }
}

#endif

// What a stretch was held (on a lock, in a call's wait) is its blocked time
// less the display server's wait for a processor within it; its own part is
// that and what it ran, less a pause of the machine.
TEST(BeatLog, AGapsHeldPartLeavesOutTheDisplayServersWaitForAProcessor)
{
    struct Case {
        const char* what;
        double ms, queued, idle, blocked, paused, displayQueued;
        double held, own;
    };
    const Case cases[] = {
        {"held on a lock", 60, 0, 0, 60, 0, 0, 60, 60},
        {"ran, waited for a processor, slept", 100, 30, 20, 0, 0, 0, 0, 50},
        {"held in a round trip to a display server that waited", 100, 20, 10, 40, 5, 15, 25, 50},
        {"the display server waited longer than the thread was held", 50, 0, 0, 10, 0, 30, 0, 40},
        {"a pause of the machine counted as running", 80, 0, 0, 20, 50, 0, 20, 30},
        {"not split", 40, -1, -1, -1, 0, 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Gap gap;
        gap.fromNs = 1000000000;
        gap.toNs = gap.fromNs + int64_t(c.ms * 1e6);
        gap.queuedMs = c.queued;
        gap.idleMs = c.idle;
        gap.blockedMs = c.blocked;
        gap.pausedMs = c.paused;
        gap.displayQueuedMs = c.displayQueued;
        EXPECT_DOUBLE_EQ(c.held, gap.heldMs());
        EXPECT_DOUBLE_EQ(c.own, gap.ownMs());
    }
}
