#include "PrivateDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kReadyMs = 20000;  // how long a busy machine may take to bring it up
constexpr int kTries = 40;       // display numbers tried (another process may hold one)

void endServer(int pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateDisplay::~PrivateDisplay()
{
    // Told to end, not waited for: the test process ends right after, and
    // what it measures of its own end (a program's exit) is not the
    // server's (on a busy machine its end took seconds). Whoever takes the
    // orphan reaps it.
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

bool PrivateDisplay::start()
{
    const int first = 200 + int(::getpid() % 600);
    for (int t = 0; t < kTries; ++t) {
        const int number = first + t;
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            m_error = "no pipe for the display server";
            return false;
        }
        const std::string display = ":" + std::to_string(number);
        const std::string fd = std::to_string(ready[1]);
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            m_error = "the display server cannot be started";
            return false;
        }
        if (pid == 0) {
            // Ends with the test process, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::fcntl(ready[1], F_SETFD, 0);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The server writes its number once it takes connections; it ends
        // at once when the number is taken.
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyMs);
        int status = 0;
        bool ended = false;
        while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{ready[0], POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[32];
                const ssize_t n = ::read(ready[0], buf, sizeof buf);
                if (n <= 0)
                    break;  // closed: the server ended
                got.append(buf, size_t(n));
            }
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
        }
        ::close(ready[0]);
        if (!ended && got.find('\n') != std::string::npos) {
            m_pid = pid;
            ::setenv("DISPLAY", display.c_str(), 1);
            return true;
        }
        if (!ended)
            endServer(pid);
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            m_error = "Xvfb is not installed";
            return false;
        }
    }
    m_error = "no display server of its own came up";
    return false;
}

}  // namespace testsupport
