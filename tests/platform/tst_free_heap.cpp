// Giving the heap's free pages back. Large frames freed between small
// blocks still in use stay resident in the C library's arenas, which trim
// only their tops: what a room's players and encoders leave behind. And a
// thread's frames, once a large block freed would have raised the C
// library's thresholds, stay in its arena's top unless they are held.
#include "platform/FreeHeap.h"

#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>

namespace {

// A block whose pages are written, as a decoded frame's are.
void* writtenBlock(size_t bytes)
{
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory");  // not optimised away
    return block;
}

}  // namespace

TEST(FreeHeap, FreedFramesLeaveTheResidentSet)
{
    constexpr int kFrames = 64;
    constexpr size_t kFrame = 1 << 20;
    // Frames come from the arena, as in the program once the C library
    // raised its threshold for mapping blocks on their own (its first
    // large block freed does that).
    ASSERT_EQ(1, mallopt(M_MMAP_THRESHOLD, 16 * kFrame));

    std::vector<void*> frames;
    std::vector<void*> pins;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(writtenBlock(kFrame));
        pins.push_back(std::malloc(kFrame / 4));  // too large to come from the free lists
    }
    for (void* f : frames)
        std::free(f);

    const long before = platform::ResidentKb();
    const long given = platform::ReleaseFreeHeap();
    const long after = platform::ResidentKb();
    // Most of the 64 MB freed stays resident until asked for.
    constexpr long kAtLeastKb = kFrames * (kFrame / 1024) / 2;
    EXPECT_GT(given, kAtLeastKb) << "resident " << before << " kB before, " << after << " kB after";
    EXPECT_LT(after, before - kAtLeastKb);
    for (void* p : pins)
        std::free(p);
}

TEST(FreeHeap, FramesFreedOnAThreadLeaveTheResidentSetOnceALargeBlockWentBefore)
{
    // As in the program: thresholds held at its start, a large picture
    // freed (which would raise them), then a room's thread decoding frames
    // in an arena of its own and ending.
    platform::HoldHeapThresholds();
    std::free(writtenBlock(24 << 20));

    constexpr int kFrames = 32;
    constexpr size_t kFrame = 1 << 20;
    platform::ReleaseFreeHeap();
    const long before = platform::ResidentKb();
    long during = 0;
    std::thread room([&] {
        std::vector<void*> frames;
        for (int i = 0; i < kFrames; ++i) {
            frames.push_back(writtenBlock(kFrame));
        }
        during = platform::ResidentKb();
        for (void* f : frames)
            std::free(f);
    });
    room.join();
    platform::ReleaseFreeHeap();
    const long after = platform::ResidentKb();
    constexpr long kFramesKb = kFrames * (kFrame / 1024);
    ASSERT_GT(during, before + kFramesKb / 2) << "the frames were not resident while used";
    EXPECT_LT(after, before + kFramesKb / 4) << "resident " << before << " kB before, " << during << " kB with the frames, "
                                             << after << " kB after";
}

TEST(FreeHeap, WhatThreadsLeaveAtTheirArenasTopsIsGivenBack)
{
    // A room's threads at once, each in an arena of its own, each leaving
    // somewhat less than a megabyte free at its arena's top when it ends;
    // the next room's threads may land in other arenas. The trim after a
    // room does not reach those tops: only freeing does, beyond the held
    // threshold.
    platform::HoldHeapThresholds();
    constexpr int kThreads = 8;
    constexpr int kBlocks = 6;
    constexpr size_t kBlock = 112 << 10;
    platform::ReleaseFreeHeap();
    const long before = platform::ResidentKb();
    std::mutex lock;
    std::condition_variable allHold;
    int holding = 0;
    std::vector<std::thread> room;
    for (int t = 0; t < kThreads; ++t) {
        room.emplace_back([&] {
            std::vector<void*> blocks;
            for (int i = 0; i < kBlocks; ++i) {
                blocks.push_back(writtenBlock(kBlock));
            }
            // Every thread holds its blocks until all do: none ends and
            // hands its arena to the next before that.
            std::unique_lock<std::mutex> hold(lock);
            if (++holding == kThreads)
                allHold.notify_all();
            allHold.wait(hold, [&] { return holding == kThreads; });
            hold.unlock();
            for (int i = kBlocks - 1; i >= 0; --i)
                std::free(blocks[i]);
        });
    }
    for (std::thread& t : room)
        t.join();
    platform::ReleaseFreeHeap();
    const long after = platform::ResidentKb();
    constexpr long kLeftKb = kThreads * kBlocks * (kBlock / 1024);
    EXPECT_LT(after - before, kLeftKb / 2) << "resident " << before << " kB before, " << after << " kB after";
}

#else

TEST(FreeHeap, NeedsTheCLibrarysOwnAllocator)
{
    GTEST_SKIP() << "no C library arenas here: another C library, or a sanitizer's allocator in its place";
}

#endif
