#pragma once
// An X server of the test process's own (Xvfb), for the tests that need a
// real display: what the test measures of its windows (a round trip's wait,
// a paint) is then its own program's, not that of whatever else the run's
// shared display serves at the time (other tests' screen captures grab the
// whole screen many times a second). Started before the application
// connects; DISPLAY names it from then on, also for the test's children.
#include <string>

namespace testsupport {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();  // tells the server to end (not waited for)
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Starts Xvfb on a free display number (1600x1000, 24 bits) and sets
    // DISPLAY to it; false (with error()) when Xvfb is missing or does not
    // come up within a generous deadline, DISPLAY then untouched.
    bool start();
    const std::string& error() const { return m_error; }
    // The server's process (0 when not started).
    int pid() const { return m_pid; }

private:
    int m_pid = 0;
    std::string m_error;
};

}  // namespace testsupport
