// test-labels: tsan
// A live player released on one thread is freed on a thread of the cores'
// pool, never on the releasing one, with all that the releasing thread did
// to it before: each player released is freed once, whatever thread
// releases it and however many come at once. Run by the thread sanitizer
// pass, which reports a player handed over without an order it can see (the
// pool's threads are taken again from one release to the next).
#include "libs/avplayer/CorePool.h"
#include "libs/avplayer/IRtmpPlayer.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the freed players saw as they went.
struct Freed {
    std::mutex lock;
    std::condition_variable changed;                  // with lock: a player was freed
    std::set<int> players;                            // guarded by lock: by number
    std::vector<std::string> wrong;                   // guarded by lock: what a player found amiss
    std::set<std::thread::id> threads;                // guarded by lock: where they were freed

    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return players.size() >= count; });
    }
};

// A player that notes, as it is freed, what its user set on it (plain
// members, written by the releasing thread just before the release).
class NotingPlayer : public IRtmpPlayer {
public:
    NotingPlayer(int number, std::thread::id releasing, Freed& freed)
        : m_number(number), m_releasing(releasing), m_freed(freed)
    {
    }
    ~NotingPlayer() override
    {
        std::string wrong;
        if (m_url != "rtmp://127.0.0.1/live/" + std::to_string(m_number))
            wrong = "player " + std::to_string(m_number) + " lost its address";
        else if (!m_flag || !m_onReadError)
            wrong = "player " + std::to_string(m_number) + " lost its settings";
        else if (std::this_thread::get_id() == m_releasing)
            wrong = "player " + std::to_string(m_number) + " was freed on the releasing thread";
        std::lock_guard<std::mutex> guard(m_freed.lock);
        if (!m_freed.players.insert(m_number).second)
            wrong = "player " + std::to_string(m_number) + " was freed twice";
        if (!wrong.empty())
            m_freed.wrong.push_back(wrong);
        m_freed.threads.insert(std::this_thread::get_id());
        m_freed.changed.notify_all();
    }
    void setRenderWindow(void*) override {}
    void play(const std::string& url, std::function<void(bool, int)>) override { m_url = url; }
    void stop(std::function<void(bool, int)>) override {}
    void setReadErrorCallback(std::function<void(int)> onReadError) override { m_onReadError = std::move(onReadError); }
    void setFlag(bool flag) override { m_flag = flag; }
    void setVideoFrameCallback(std::function<void(void*, int, int)>) override {}

private:
    const int m_number;
    const std::thread::id m_releasing;
    Freed& m_freed;
    // Set by the player's user, read as it is freed.
    std::string m_url;
    bool m_flag = false;
    std::function<void(int)> m_onReadError;
};

// Makes a player on the calling thread, uses it and releases it as a
// player's last reference does.
void useAndRelease(int number, Freed& freed)
{
    std::shared_ptr<IRtmpPlayer> player(new NotingPlayer(number, std::this_thread::get_id(), freed),
                                        &releaseRtmpPlayer);
    player->setFlag(true);
    player->setReadErrorCallback([](int) {});
    player->play("rtmp://127.0.0.1/live/" + std::to_string(number), nullptr);
}

}  // namespace

TEST(RtmpPlayerRelease, EachPlayerIsFreedOnceOnThePoolWithWhatItsUserSet)
{
    Freed freed;
    // One after another (a pool thread freeing one is taken again for the
    // next), then from several threads at once.
    constexpr int kOneByOne = 6, kThreads = 4, kEach = 5;
    for (int i = 0; i < kOneByOne; ++i) {
        useAndRelease(i, freed);
        ASSERT_TRUE(freed.waitFor(size_t(i + 1))) << "player " << i << " is not freed";
    }
    // Each releasing thread lives until every player is freed: a thread
    // that ended may have its id taken by a pool thread made after it, and a
    // player freed there would seem freed on the thread that released it.
    std::vector<std::thread> releasing;
    std::atomic<int> allFreed{0};  // 1: every player freed, 2: not within the wait
    for (int t = 0; t < kThreads; ++t)
        releasing.emplace_back([t, &freed, &allFreed] {
            for (int i = 0; i < kEach; ++i)
                useAndRelease(100 + t * kEach + i, freed);
            if (t == 0)
                allFreed = freed.waitFor(size_t(kOneByOne + kThreads * kEach)) ? 1 : 2;
            while (allFreed == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    for (std::thread& t : releasing)
        t.join();
    ASSERT_EQ(1, allFreed.load()) << "not every player is freed";
    avplayer::corePool()->waitForDone();
    std::lock_guard<std::mutex> guard(freed.lock);
    EXPECT_EQ(size_t(kOneByOne + kThreads * kEach), freed.players.size());
    EXPECT_TRUE(freed.wrong.empty()) << freed.wrong.front();
    EXPECT_EQ(0u, freed.threads.count(std::this_thread::get_id())) << "a player was freed on the test's thread";
}

TEST(RtmpPlayerRelease, ALivePlayerCoreIsFreedOnThePool)
{
    // The own player core, made and released without playing: its end on
    // the pool joins nothing and frees all it made.
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<IRtmpPlayer> player = createRtmpPlayer();
        ASSERT_NE(nullptr, player);
        player->setFlag(true);
        player->setReadErrorCallback([](int) {});
        player.reset();
        EXPECT_TRUE(avplayer::corePool()->waitForDone(30000)) << "the core's release does not end";
    }
}
