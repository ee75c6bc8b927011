#pragma once
// A live reader of a push, as a student's player, that times every packet
// it gets, and how the push stands over a stretch of them: how much later
// than its stamps its sound comes, how much sound it has carried against
// the time that passed, and where its sound lies against its pictures.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediatest {

// Now on the steady clock, in ms.
int64_t steadyNowMs();

// One packet as the reader got it.
struct Arrival {
    bool audio = false;
    int64_t ptsMs = 0;
    int64_t atMs = 0;  // when it came, on the steady clock
};

// Reads a live stream as a player does, from its construction to its end,
// noting when each packet came.
class LiveReader {
public:
    explicit LiveReader(const std::string& url);
    ~LiveReader();
    LiveReader(const LiveReader&) = delete;
    LiveReader& operator=(const LiveReader&) = delete;
    std::vector<Arrival> packets() const;
    std::string error() const;

private:
    static int interrupted(void* self);
    void run(const std::string& url);

    std::atomic<bool> m_stop{false};  // set by the owner, read by the reading thread
    mutable std::mutex m_lock;
    std::vector<Arrival> m_packets;  // guarded by m_lock
    std::string m_error;             // guarded by m_lock
    std::thread m_thread;            // started last
};

// A change the teacher made while the reader read.
struct PushChange {
    std::string what;
    int64_t atMs = 0;  // steady clock
};

// Checks (with the test framework) that the push stood over the last 4 s
// before each change, and before endMs, as it did over the 4 s before the
// first change but one (the first is the entry): its sound as far behind its
// stamps within 300 ms, no more and no less sound carried than the time
// that passed within 0.5 %, and, when placesOfPictures, its sound against
// its pictures within 40 ms. Prints what it found.
void expectThePushStandsAsAtTheEntry(const std::vector<Arrival>& packets, const std::vector<PushChange>& changes,
                                     int64_t endMs, bool placesOfPictures);

}  // namespace mediatest
