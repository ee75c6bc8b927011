// test-labels: xvfb
// test-sources: ../PrivateDisplay.cpp
// test-libs: PkgConfig::XCB
// A thread is counted held in a round trip to the display server while it
// waits there for the server (stopped for a while from outside), whether
// for a reply or for a request's check, and not while it is held on a lock,
// however long.
#include "DisplayServerClock.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Stops the server for ms while call runs; the milliseconds the calling
// thread's round trips grew by meanwhile.
double roundTripMsOf(int server, int ms, const std::function<void()>& call)
{
    const int64_t before = testsupport::displayRoundTripNs();
    ::kill(server, SIGSTOP);
    std::thread thaw([server, ms] {
        ::usleep(useconds_t(ms) * 1000);
        ::kill(server, SIGCONT);
    });
    call();
    thaw.join();
    return double(testsupport::displayRoundTripNs() - before) / 1e6;
}

}  // namespace

TEST(DisplayRoundTrip, AThreadIsHeldInARoundTripOnlyWhileItWaitsForTheServer)
{
    const char* shared = std::getenv("DISPLAY");
    const std::string sharedDisplay = shared ? shared : "";
    testsupport::PrivateDisplay display;
    if (!display.start())
        GTEST_SKIP() << display.error();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(0, xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    // A reply, and a request's check (a property set on the root window).
    const double reply = roundTripMsOf(display.pid(), 300, [&] {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    });
    const double check = roundTripMsOf(display.pid(), 300, [&] {
        const char value[] = "x";
        std::free(xcb_request_check(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root,
                                                                            XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                                                            1, value)));
    });
    // Held on a lock as long, the server answering.
    std::mutex lock;
    std::atomic<bool> held{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> holding(lock);
        held = true;
        ::usleep(300000);
    });
    while (!held)
        std::this_thread::yield();
    const int64_t before = testsupport::displayRoundTripNs();
    { std::lock_guard<std::mutex> waited(lock); }
    holder.join();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const double onALock = double(testsupport::displayRoundTripNs() - before) / 1e6;

    // Most of the 300 ms the server stood still (the thread is woken once a
    // busy machine lets it run, which is not counted).
    EXPECT_GE(reply, 200.0);
    EXPECT_GE(check, 200.0);
    EXPECT_LT(onALock, 100.0);
    xcb_disconnect(connection);
    if (shared)
        setenv("DISPLAY", sharedDisplay.c_str(), 1);
}
