// test-labels: tsan
// Pictures lent from a pool of blocks mapped on their own: a block given
// back is lent again (no fresh mapping, no fresh pages), the pool's going
// gives its pages back to the system, blocks lent then are given back when
// their holders let go, and threads lending and giving back at once share
// the pool safely.
#include "common/BlockPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Whether the address lies in a mapping of this process.
bool IsMapped(const void* at)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const uintptr_t a = reinterpret_cast<uintptr_t>(at);
    while (std::getline(maps, line)) {
        const size_t dash = line.find('-');
        const uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
        const uintptr_t to = std::stoull(line.substr(dash + 1), nullptr, 16);
        if (a >= from && a < to)
            return true;
    }
    return false;
}

constexpr size_t kPicture = 1280 * 720 * 3 / 2;  // a 720p picture's planes

}  // namespace

TEST(BlockPool, ABlockGivenBackIsLentAgainForItsSize)
{
    common::BlockPool pool;
    void* first = pool.take(kPicture);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 64) << "not aligned for the converters' vector stores";
    std::memset(first, 7, kPicture);
    const size_t mapped = pool.mappedBytes();
    EXPECT_GE(mapped, kPicture);
    common::BlockPool::giveBack(first);
    EXPECT_EQ(mapped, pool.keptBytes());

    void* again = pool.take(kPicture);
    EXPECT_EQ(first, again) << "a new block was mapped for a size kept";
    EXPECT_EQ(7, static_cast<unsigned char*>(again)[kPicture - 1]);
    EXPECT_EQ(mapped, pool.mappedBytes()) << "the pool mapped more for a size it kept";
    EXPECT_EQ(0u, pool.keptBytes());

    // Another size maps its own; two at once are two blocks.
    void* small = pool.take(kPicture / 4);
    void* second = pool.take(kPicture);
    ASSERT_NE(nullptr, small);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(again, second);
    std::memset(small, 1, kPicture / 4);
    std::memset(second, 2, kPicture);
    EXPECT_EQ(7, static_cast<unsigned char*>(again)[0]) << "blocks overlap";
    for (void* b : {again, small, second})
        common::BlockPool::giveBack(b);
    EXPECT_EQ(pool.mappedBytes(), pool.keptBytes());
    EXPECT_EQ(nullptr, pool.take(0));
    common::BlockPool::giveBack(nullptr);
}

TEST(BlockPool, ItsGoingGivesThePagesBackAndBlocksStillLentFollowWhenLetGo)
{
    void* kept = nullptr;
    void* lent = nullptr;
    {
        common::BlockPool pool;
        kept = pool.take(kPicture);
        lent = pool.take(kPicture);
        ASSERT_NE(nullptr, kept);
        ASSERT_NE(nullptr, lent);
        std::memset(kept, 1, kPicture);
        std::memset(lent, 1, kPicture);
        common::BlockPool::giveBack(kept);
        ASSERT_TRUE(IsMapped(kept));
    }
    EXPECT_FALSE(IsMapped(kept)) << "a block kept free outlived its pool";
    ASSERT_TRUE(IsMapped(lent)) << "a block still lent went with its pool";
    std::memset(lent, 2, kPicture);  // still its holder's to write
    common::BlockPool::giveBack(lent);
    EXPECT_FALSE(IsMapped(lent)) << "a block given back after its pool went stays mapped";
}

TEST(BlockPool, ThreadsLendAndGiveBackAtOnce)
{
    // Decoding threads take pictures, a showing thread gives them back, and
    // the pool goes while some are still on their way.
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    auto pool = std::make_unique<common::BlockPool>();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    std::mutex handLock;
    std::vector<std::pair<unsigned char*, unsigned char>> handed;  // guarded by handLock
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const size_t bytes = (i % 3 + 1) * 64 * 1024;
                auto* block = static_cast<unsigned char*>(pool->take(bytes));
                if (!block) {
                    ++wrong;
                    continue;
                }
                const unsigned char mark = static_cast<unsigned char>(t * 16 + i % 16);
                std::memset(block, mark, bytes);
                std::lock_guard<std::mutex> lock(handLock);
                handed.emplace_back(block, mark);
            }
        });
    }
    std::atomic<bool> producing{true};
    std::thread shower([&] {
        for (;;) {
            std::vector<std::pair<unsigned char*, unsigned char>> now;
            {
                std::lock_guard<std::mutex> lock(handLock);
                now.swap(handed);
            }
            for (auto& [block, mark] : now) {
                if (block[0] != mark || block[64 * 1024 - 1] != mark)
                    ++wrong;  // lent twice at once
                common::BlockPool::giveBack(block);
            }
            if (now.empty() && !producing)
                return;
            std::this_thread::yield();
        }
    });
    for (std::thread& t : threads)
        t.join();
    const size_t mapped = pool->mappedBytes();
    pool.reset();  // blocks still being shown go back to the system
    producing = false;
    shower.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_LT(mapped, size_t(kThreads) * kRounds * 64 * 1024) << "blocks given back were not lent again";
}
