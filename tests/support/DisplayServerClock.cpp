#include "DisplayServerClock.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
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

}  // namespace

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
    // "<ns on a processor> <ns waiting on a run queue> <time slices>"
    Times times;
    for (int fd : m_files) {
        char text[128];
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        if (got <= 0)
            continue;
        text[got] = '\0';
        char* afterRan = nullptr;
        times.ranNs += std::strtoll(text, &afterRan, 10);
        times.queuedNs += std::strtoll(afterRan, nullptr, 10);
    }
    return times;
}

}  // namespace testsupport
