#pragma once
// The local services and a private sound server that the program's sound
// goes to (PULSE_SERVER names it while this lives), for the room tests
// that give the teacher their own microphones.
#include "PulseFixture.h"
#include "TempDir.h"
#include "tests/mainwindow/LocalServicesSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace localservices {

struct ServicesWithSound {
    // A test skips without it.
    bool soundInstalled() const { return pulse.installed(); }
    // Call it inside ASSERT_NO_FATAL_FAILURE.
    void start()
    {
        ASSERT_TRUE(services.start()) << services.error();
        ASSERT_TRUE(pulse.start()) << pulse.error();
        server.emplace("PULSE_SERVER", pulse.server());
        // The teacher's microphones here are monitors of the server's sink:
        // the program's own playback (the students' voices) stays out of it.
        speaker.emplace("SDL_AUDIODRIVER", "dummy");
    }

    LocalServices services;
    testsupport::PulseFixture pulse;
    std::optional<testsupport::ScopedEnv> server;
    std::optional<testsupport::ScopedEnv> speaker;
};

}  // namespace localservices
