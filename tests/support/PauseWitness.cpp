#include "PauseWitness.h"

#include "ThreadClock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

int64_t steadyNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The processor a thread last ran on, from its stat file opened at fd (the
// 39th field; the second, its name in brackets, may hold spaces), or -1.
int lastProcessor(int fd)
{
    char text[1024];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    const char* at = std::strrchr(text, ')');
    if (!at)
        return -1;
    // Fields 3 to 38 lie between the name and the processor.
    for (int field = 3; field <= 39; ++field) {
        at = std::strchr(at + 1, ' ');
        if (!at)
            return -1;
    }
    return std::atoi(at + 1);
}

}  // namespace

int64_t pauseCountedAsRunningNs(int64_t pauseNs, int witnessCpu, int watchedCpu, int64_t watchedRanNs)
{
    if (witnessCpu < 0 || watchedCpu != witnessCpu)
        return 0;
    return std::clamp<int64_t>(watchedRanNs, 0, std::max<int64_t>(pauseNs, 0));
}

struct PauseWitness::Witness {
    int cpu = -1;  // the processor it is held to (-1: not held, read at each wake)
    int ownStat = -1;
    int watchedSchedstat = -1;
    int watchedStat = -1;
    std::vector<ProcessorPause> pauses;
    std::thread thread;
};

PauseWitness::PauseWitness(int maxMs) : m_watchedTid(int(::syscall(SYS_gettid)))
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        CPU_SET(0, &allowed);
    const std::string task = "/proc/self/task/" + std::to_string(m_watchedTid);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        auto w = std::make_unique<Witness>();
        w->cpu = cpu;
        w->watchedSchedstat = ::open((task + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
        w->watchedStat = ::open((task + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        w->pauses.reserve(size_t(maxMs > 0 ? maxMs : 0) / 5 + 16);
        m_witnesses.push_back(std::move(w));
    }
    for (auto& w : m_witnesses)
        w->thread = std::thread([this, &witness = *w] { run(witness); });
    // Each witness watches from its first reading on: the stretch watched
    // begins once every one has taken it (a busy machine may start a new
    // thread late).
    while (m_watching.load() < int(m_witnesses.size()))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

PauseWitness::~PauseWitness()
{
    stop();
    for (auto& w : m_witnesses) {
        for (int fd : {w->ownStat, w->watchedSchedstat, w->watchedStat}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
}

void PauseWitness::stop()
{
    m_stop = true;
    for (auto& w : m_witnesses) {
        if (w->thread.joinable())
            w->thread.join();
    }
}

void PauseWitness::run(Witness& w)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(w.cpu, &one);
    if (::pthread_setaffinity_np(::pthread_self(), sizeof one, &one) != 0)
        w.cpu = -1;
    // Woken ahead of every ordinary thread, the witness is asleep, not
    // waiting for its processor, whenever the host takes that processor
    // away: a stop that came while it waited would count as its wait and
    // go untold. Where the system allows no such priority, it waits its
    // turn and tells only the stops that find it asleep.
    const sched_param first{1};
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &first);
    w.ownStat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    const timespec asked{0, 1000000};
    // The readings of the last wake: each stretch from one to the next is
    // accounted for whole, so a stop that falls between two sleeps is not
    // missed.
    int64_t ran = 0;
    int64_t queued = 0;
    const bool known = readSchedstat(w.ownStat, ran, queued);
    int64_t last = steadyNs();
    int64_t watchedRan = 0;
    int64_t watchedQueued = 0;
    readSchedstat(w.watchedSchedstat, watchedRan, watchedQueued);
    ++m_watching;
    if (!known)
        return;  // the kernel keeps no figures: nothing is told
    while (!m_stop) {
        ::nanosleep(&asked, nullptr);
        const int64_t ranBefore = ran;
        const int64_t queuedBefore = queued;
        readSchedstat(w.ownStat, ran, queued);
        const int64_t now = steadyNs();
        const int64_t watchedRanBefore = watchedRan;
        readSchedstat(w.watchedSchedstat, watchedRan, watchedQueued);
        // Late by this much: what the stretch took beyond the sleep asked,
        // less what the witness ran and waited for a processor in it (its
        // processor was busy, not stopped).
        const int64_t late = (now - last) - asked.tv_nsec - (ran - ranBefore) - (queued - queuedBefore);
        const int64_t from = last + asked.tv_nsec;
        last = now;
        if (late < kPauseNs || w.pauses.size() == w.pauses.capacity())
            continue;
        const int cpu = w.cpu >= 0 ? w.cpu : ::sched_getcpu();
        w.pauses.push_back({cpu, from, from + late,
                            pauseCountedAsRunningNs(late, cpu, lastProcessor(w.watchedStat),
                                                    watchedRan - watchedRanBefore)});
    }
}

std::vector<ProcessorPause> PauseWitness::pauses() const
{
    std::vector<ProcessorPause> all;
    for (const auto& w : m_witnesses)
        all.insert(all.end(), w->pauses.begin(), w->pauses.end());
    std::sort(all.begin(), all.end(),
              [](const ProcessorPause& a, const ProcessorPause& b) { return a.fromNs < b.fromNs; });
    return all;
}

double PauseWitness::pausedMsWithin(int64_t fromNs, int64_t toNs) const
{
    // The watched thread runs on one processor at a time: where pauses of
    // several overlap, the time is counted once.
    int64_t ns = 0;
    int64_t countedTo = fromNs;
    for (const ProcessorPause& p : pauses()) {
        const int64_t a = std::max({p.fromNs, fromNs, countedTo});
        const int64_t b = std::min(p.fromNs + p.watchedRanNs, toNs);
        if (b > a) {
            ns += b - a;
            countedTo = b;
        }
    }
    return double(ns) / 1e6;
}

}  // namespace testsupport
