#include "DisplayServerClock.h"

#include "ThreadClock.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The display number DISPLAY names (":99", ":99.0", "localhost:10"), or -1.
int displayNumber()
{
    const char* display = std::getenv("DISPLAY");
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    if (!colon || colon[1] < '0' || colon[1] > '9')
        return -1;
    return std::atoi(colon + 1);
}

bool isXServer(const std::string& program)
{
    const std::string name = program.substr(program.rfind('/') + 1);
    return name == "Xvfb" || name == "Xorg" || name == "X" || name == "Xwayland" || name == "Xephyr";
}

// The process of an X server whose arguments name :number, or -1.
long findServer(int number)
{
    const std::string wanted = ":" + std::to_string(number);
    long found = -1;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 0)
            continue;
        const int fd = ::open(("/proc/" + std::string(entry->d_name) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string args;
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
            args.append(chunk, size_t(got));
        ::close(fd);
        size_t at = args.find('\0');
        if (at == std::string::npos || !isXServer(args.substr(0, at)))
            continue;
        while (at < args.size()) {
            const size_t next = args.find('\0', at + 1);
            if (args.substr(at + 1, next - at - 1) == wanted)
                found = pid;
            at = next;
        }
        if (found > 0)
            break;
    }
    ::closedir(proc);
    return found;
}

// The calling thread's count of round trips, started by its first
// displayRoundTripNs().
thread_local bool t_countsRoundTrips = false;
thread_local int64_t t_roundTripNs = 0;

// One call of the X client library that may wait for the server: what the
// thread was blocked in it is added to its count.
class RoundTrip {
public:
    RoundTrip() : m_before(t_countsRoundTrips ? readThreadTimes() : ThreadTimes()) {}
    ~RoundTrip()
    {
        if (!m_before.known)
            return;
        const ThreadTimes after = readThreadTimes();
        const int64_t blocked = (after.wallNs - m_before.wallNs) - (after.ranNs - m_before.ranNs) -
                                (after.queuedNs - m_before.queuedNs);
        if (after.known && blocked > 0)
            t_roundTripNs += blocked;
    }
    RoundTrip(const RoundTrip&) = delete;
    RoundTrip& operator=(const RoundTrip&) = delete;

private:
    const ThreadTimes m_before;
};

// The library's own function of that name: the one in libxcb as loaded
// (by the program or by Qt's platform plugin, into its own scope), else the
// next after this program's.
template <typename Function>
Function xcbFunction(const char* name)
{
    void* found = nullptr;
    if (void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        found = ::dlsym(library, name);
        ::dlclose(library);
    }
    if (!found)
        found = ::dlsym(RTLD_NEXT, name);
    if (!found)
        std::abort();  // called by the library, so it is loaded
    return reinterpret_cast<Function>(found);
}

}  // namespace

int64_t displayRoundTripNs()
{
    t_countsRoundTrips = true;
    return t_roundTripNs;
}

DisplayServerClock::DisplayServerClock()
{
    const int number = displayNumber();
    const long server = number >= 0 ? findServer(number) : -1;
    if (server <= 0)
        return;
    const std::string tasks = "/proc/" + std::to_string(server) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int fd = ::open((tasks + "/" + entry->d_name + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            m_files.push_back(fd);
    }
    ::closedir(dir);
}

DisplayServerClock::~DisplayServerClock()
{
    for (int fd : m_files)
        ::close(fd);
}

DisplayServerClock::Times DisplayServerClock::read() const
{
    Times times;
    for (int fd : m_files) {
        int64_t ran = 0;
        int64_t queued = 0;
        if (readSchedstat(fd, ran, queued)) {
            times.ranNs += ran;
            times.queuedNs += queued;
        }
    }
    return times;
}

}  // namespace testsupport

// The X client library's calls that wait for the server, in front of the
// library's own (this program exports them: the library and Qt's platform
// plugin, in its own scope, call these). Only what a call is blocked in is
// counted; each then does what the library's does.
extern "C" {

struct XcbVoidCookie {
    unsigned int sequence;
};

void* xcb_wait_for_reply(void* connection, unsigned int request, void** error)
{
    static const auto library = testsupport::xcbFunction<void* (*)(void*, unsigned int, void**)>("xcb_wait_for_reply");
    const testsupport::RoundTrip trip;
    return library(connection, request, error);
}

void* xcb_wait_for_reply64(void* connection, uint64_t request, void** error)
{
    static const auto library = testsupport::xcbFunction<void* (*)(void*, uint64_t, void**)>("xcb_wait_for_reply64");
    const testsupport::RoundTrip trip;
    return library(connection, request, error);
}

void* xcb_request_check(void* connection, XcbVoidCookie cookie)
{
    static const auto library = testsupport::xcbFunction<void* (*)(void*, XcbVoidCookie)>("xcb_request_check");
    const testsupport::RoundTrip trip;
    return library(connection, cookie);
}

int xcb_flush(void* connection)
{
    static const auto library = testsupport::xcbFunction<int (*)(void*)>("xcb_flush");
    const testsupport::RoundTrip trip;
    return library(connection);
}

}  // extern "C"
