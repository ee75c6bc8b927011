#pragma once
// How long the display server this process draws on (the X server named by
// DISPLAY, found among this machine's processes) has waited for a processor,
// and how long a thread was held in round trips to it: a window's paint,
// show or move makes round trips to the server, and on a busy machine each
// takes as long as the machine lets that server run. A thread held in such a
// round trip is held by the machine's load, as a thread that waits for a
// processor itself is; a thread held on a lock or in another call is not,
// however long the server waited meanwhile.
//
// Read without the heap (the files are opened up front), so a heartbeat can
// read it at every beat.
#include <cstdint>
#include <vector>

namespace testsupport {

// Nanoseconds the calling thread has been held in round trips to the
// display server: blocked in the X client library's wait for a reply, for a
// request's check, or for the server to take what was written (what the
// thread ran or waited for a processor in them is not counted). The first
// call on a thread starts its count. The test support stands in front of
// those calls of the library (libxcb, under Xlib and Qt alike) in every
// test program that links this; elsewhere the count stays 0.
int64_t displayRoundTripNs();

class DisplayServerClock {
public:
    // Finds the display server; none found (no DISPLAY, Qt's offscreen
    // platform, a server of another user the kernel does not show): known()
    // is false and queuedNs() stays 0.
    DisplayServerClock();
    ~DisplayServerClock();
    DisplayServerClock(const DisplayServerClock&) = delete;
    DisplayServerClock& operator=(const DisplayServerClock&) = delete;

    bool known() const { return !m_files.empty(); }
    // The nanoseconds the server's threads have waited on a run queue in all.
    int64_t queuedNs() const { return read().queuedNs; }
    // Both figures at once: the server's threads' nanoseconds on a processor
    // and on a run queue, in all.
    struct Times {
        int64_t ranNs = 0;
        int64_t queuedNs = 0;
    };
    Times read() const;

private:
    std::vector<int> m_files;  // each thread's schedstat, open
};

}  // namespace testsupport
