// Noting a loop's beats takes nothing from the heap, however many gaps come:
// a probe that allocated would, while the heap's release holds the arena
// the loop's thread allocates from, wait there and report its own wait as
// the loop held.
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
