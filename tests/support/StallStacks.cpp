#include "StallStacks.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testsupport {
namespace {

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int kFrames = 64;
constexpr int kSamples = 8192;

struct Sample {
    int64_t atNs;
    int64_t stallFromNs;
    char state;
    int depth;
    void* frames[kFrames];
};

// The one watch's samples: the watcher picks a slot and signals the loop's
// thread, whose handler fills it; s_done tells the watcher it has.
Sample* s_samples = nullptr;
std::atomic<int> s_count{0};
std::atomic<int> s_slot{-1};
std::atomic<bool> s_done{false};

void takeStack(int)
{
    const int slot = s_slot.load();
    if (slot >= 0 && slot < kSamples)
        s_samples[slot].depth = backtrace(s_samples[slot].frames, kFrames);
    s_done.store(true);
}

char threadState(int tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return '?';
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return '?';
    buf[n] = 0;
    const char* paren = std::strrchr(buf, ')');
    return paren && paren[1] && paren[2] ? paren[2] : '?';
}

std::string frameText(void* frame)
{
    Dl_info info{};
    char out[1024];
    if (!dladdr(frame, &info) || !info.dli_fname) {
        std::snprintf(out, sizeof out, "%p", frame);
        return out;
    }
    std::string name;
    if (info.dli_sname) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        name = status == 0 && demangled ? demangled : info.dli_sname;
        std::free(demangled);
    }
    const uintptr_t offset = uintptr_t(frame) - uintptr_t(info.dli_fbase);
    std::snprintf(out, sizeof out, "%s+0x%lx %s", info.dli_fname, static_cast<unsigned long>(offset),
                  name.c_str());
    return out;
}

// The loop's thread was asleep in its poll when the sample was taken.
bool asleep(const Sample& s)
{
    for (int f = 0; f < s.depth && f < 5; ++f) {
        Dl_info info{};
        if (dladdr(s.frames[f], &info) && info.dli_sname &&
            (std::strcmp(info.dli_sname, "poll") == 0 || std::strcmp(info.dli_sname, "__poll") == 0 ||
             std::strcmp(info.dli_sname, "ppoll") == 0))
            return true;
    }
    return false;
}

}  // namespace

StallStacks::StallStacks(int triggerMs, int everyMs)
    : m_triggerMs(triggerMs),
      m_everyMs(everyMs),
      m_loop(pthread_self()),
      m_loopTid(int(syscall(SYS_gettid))),
      m_lastBeatNs(nowNs())
{
    if (!s_samples)
        s_samples = new Sample[kSamples];
    s_count = 0;
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder before a handler needs it
    struct sigaction sa {};
    sa.sa_handler = takeStack;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, nullptr);
    m_watcher = std::thread([this] { watch(); });
}

StallStacks::~StallStacks()
{
    m_stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
}

void StallStacks::beat() { m_lastBeatNs.store(nowNs()); }

void StallStacks::watch()
{
    while (!m_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_everyMs));
        const int64_t last = m_lastBeatNs.load();
        const int64_t now = nowNs();
        if (now - last < int64_t(m_triggerMs) * 1000000)
            continue;
        const int slot = s_count.load();
        if (slot >= kSamples)
            continue;
        s_samples[slot].atNs = now;
        s_samples[slot].stallFromNs = last;
        s_samples[slot].state = threadState(m_loopTid);
        s_samples[slot].depth = 0;
        s_slot = slot;
        s_done = false;
        pthread_kill(m_loop, SIGPROF);
        for (int i = 0; i < 2000 && !s_done; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        s_slot = -1;
        s_count = slot + 1;
    }
}

void StallStacks::report(int minStallMs)
{
    m_stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
    const int count = s_count.load();
    // Each stall's length: to its last sample (the next beat is not kept).
    std::map<int64_t, int64_t> lastAt;
    for (int i = 0; i < count; ++i)
        lastAt[s_samples[i].stallFromNs] = s_samples[i].atNs;
    for (int i = 0; i < count; ++i) {
        const Sample& s = s_samples[i];
        const int64_t stallMs = (lastAt[s.stallFromNs] - s.stallFromNs) / 1000000;
        if (stallMs < minStallMs || asleep(s))
            continue;
        std::fprintf(stderr, "== stall from %lld ns (>= %lld ms), sample at +%lld ms, state %c\n",
                     static_cast<long long>(s.stallFromNs), static_cast<long long>(stallMs),
                     static_cast<long long>((s.atNs - s.stallFromNs) / 1000000), s.state);
        for (int f = 0; f < s.depth; ++f)
            std::fprintf(stderr, "   #%d %s\n", f, frameText(s.frames[f]).c_str());
    }
    std::fflush(stderr);
}

}  // namespace testsupport
