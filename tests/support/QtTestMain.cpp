// The main of every Qt test: a QApplication on the offscreen platform (the
// CTest environment sets QT_QPA_PLATFORM; tests labelled xvfb get a real X
// display instead, one of the process's own, or the run's shared one from
// xvfb-run when none can be started). Unless the environment names a
// deployment file, the program gets one with every server on loopback.
#include "PrivateDisplay.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    testsupport::PrivateDisplay display;
    const char* wanted = getenv("VELTORA_TEST_DISPLAY");
    if (wanted && std::strcmp(wanted, "xvfb") == 0 && !display.start())
        std::fprintf(stderr, "tests: %s; the shared display serves\n", display.error().c_str());
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // What a program fetches on its own (the session tick, the room's speed
    // tests) stays on this machine; a test that needs servers names its own.
    setenv("VELTORA_ENDPOINTS", VELTORA_LOOPBACK_ENDPOINTS, 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
