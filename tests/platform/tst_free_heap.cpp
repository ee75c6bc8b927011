// What a room leaves resident. Its pictures come from pools of blocks
// mapped on their own: once a pool goes, its pages leave the resident set,
// whatever small blocks still in use lie around them and whichever thread
// used them (in the C library's arenas, large frames freed between small
// blocks still in use stayed resident, and a thread's arena kept them). And
// what comes from the arenas goes back from their tops as it is freed.
#include "platform/FreeHeap.h"

#include "common/BlockPool.h"

#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>

namespace {

// A block whose pages are written, as a decoded frame's are.
void* written(void* block, size_t bytes)
{
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory");  // not optimised away
    return block;
}
void* writtenBlock(size_t bytes) { return written(std::malloc(bytes), bytes); }

}  // namespace

TEST(FreeHeap, FreedFramesLeaveTheResidentSet)
{
    constexpr int kFrames = 64;
    constexpr size_t kFrame = 1 << 20;
    // As in the program: large blocks made outside the pools come from the
    // arenas (its thresholds held), between the frames.
    platform::HoldHeapThresholds();
    auto pool = std::make_unique<common::BlockPool>();
    std::vector<void*> frames;
    std::vector<void*> pins;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(written(pool->take(kFrame), kFrame));
        pins.push_back(std::malloc(kFrame / 4));  // too large to come from the free lists
    }
    for (void* f : frames)
        common::BlockPool::giveBack(f);

    const long before = platform::ResidentKb();
    pool.reset();
    const long after = platform::ResidentKb();
    // The 64 MB kept for reuse leave with their pool.
    constexpr long kAtLeastKb = kFrames * (kFrame / 1024) / 2;
    EXPECT_LT(after, before - kAtLeastKb) << "resident " << before << " kB before, " << after << " kB after";
    for (void* p : pins)
        std::free(p);
}

TEST(FreeHeap, FramesDecodedOnAThreadLeaveTheResidentSetWithTheirPool)
{
    // As in the program: thresholds held at its start, a large block freed
    // (which would raise them), then a room's thread decoding frames from
    // its decoder's pool and ending; the decoder goes after it.
    platform::HoldHeapThresholds();
    std::free(writtenBlock(24 << 20));

    constexpr int kFrames = 32;
    constexpr size_t kFrame = 1 << 20;
    const long before = platform::ResidentKb();
    long during = 0;
    auto pool = std::make_unique<common::BlockPool>();
    std::thread room([&] {
        std::vector<void*> frames;
        for (int i = 0; i < kFrames; ++i) {
            frames.push_back(written(pool->take(kFrame), kFrame));
        }
        during = platform::ResidentKb();
        for (void* f : frames)
            common::BlockPool::giveBack(f);
    });
    room.join();
    pool.reset();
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
    // the next room's threads may land in other arenas. Only freeing gives
    // those tops back, beyond the held threshold.
    platform::HoldHeapThresholds();
    constexpr int kThreads = 8;
    constexpr int kBlocks = 6;
    constexpr size_t kBlock = 112 << 10;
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
