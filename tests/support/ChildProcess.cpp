#include "ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace testsupport {

void prepareChild(bool keepStderr)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (!keepStderr)
            dup2(devnull, 2);
        if (devnull > 2)
            close(devnull);
    }
}

int runTestChild(const std::string& gtestFilter, ChildEnvironment& env, bool keepStderr, std::chrono::seconds limit)
{
    char exe[4096] = {0};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0)
        return -1;
    const std::string filter = "--gtest_filter=" + gtestFilter;
    int pid = fork();
    if (pid == 0) {
        prepareChild(keepStderr);
        execle(exe, exe, filter.c_str(), static_cast<char*>(nullptr), env.get());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int status = -1;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        stopChild(pid, 100);
        return -1;
    }
    return status;
}

bool childEnded(int& pid)
{
    if (pid <= 0)
        return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        return true;
    }
    return false;
}

void stopChild(int& pid, int graceMs)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < graceMs; waited += 10) {
        if (childEnded(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

ChildEnvironment::ChildEnvironment(const std::vector<std::string>& changes)
{
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = false;
        for (const std::string& c : changes)
            changed = changed || nameOf(c) == nameOf(entry);
        if (!changed)
            entries.push_back(entry);
    }
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos)
            entries.push_back(c);
    for (std::string& entry : entries)
        pointers.push_back(&entry[0]);
    pointers.push_back(nullptr);
}

std::string programOutput(const std::vector<std::string>& args, int maxMs)
{
    if (args.empty())
        return {};
    // Everything the child needs is made here: between the fork and the exec
    // it only calls what is safe in a copy of a process with threads, where
    // an allocator's lock another thread held stays held for ever.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        prepareChild(true);
        dup2(fds[1], 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    std::string out;
    std::array<char, 4096> buf;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd in{fds[0], POLLIN, 0};
        const int ready = poll(&in, 1, int(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = read(fds[0], buf.data(), buf.size());
        if (n <= 0)
            break;
        out.append(buf.data(), size_t(n));
    }
    close(fds[0]);
    if (timedOut) {
        kill(pid, SIGKILL);
        fprintf(stderr, "%s did not end in %d ms; killed, its answer dropped\n", args[0].c_str(), maxMs);
        out.clear();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::vector<int> processesOf(const std::string& path)
{
    std::vector<int> pids;
    DIR* d = opendir("/proc");
    if (!d)
        return pids;
    while (dirent* e = readdir(d)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        char exe[4096];
        const ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, size_t(n)) == path)
            pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

ProcessReaper::~ProcessReaper()
{
    for (int pid : processesOf(path))
        kill(pid, SIGKILL);
}

}  // namespace testsupport
