#pragma once
// The demo teacher in today's small class, entered by clicks, with one
// student's phone in place of its client's camera (see PhoneGate) and the
// teacher's speaker a private sound server's sink, heard through its
// monitor. The tests that play a student's phone in its tile start here.
#include "PulseFixture.h"
#include "SinkListener.h"
#include "TempDir.h"
#include "tests/mainwindow/LocalServicesSupport.h"
#include "tests/mainwindow/PhoneGate.h"
#include "tests/mainwindow/RoomTestSupport.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace roomtest {

class SmallClassWithPhone {
public:
    explicit SmallClassWithPhone(const char* id) : student(id), gate(id) {}

    // Whether the sound server can be started at all; a test skips without it.
    bool soundInstalled() const { return pulse.installed(); }

    // Starts the speaker (listening for beeps of beepHz), the phone's gate and
    // the local services, signs the teacher in and enters the small class.
    // Call it inside ASSERT_NO_FATAL_FAILURE.
    void enter(int beepHz)
    {
        ASSERT_TRUE(pulse.start()) << pulse.error();
        server.emplace("PULSE_SERVER", pulse.server());
        sink.emplace("PULSE_SINK", testsupport::PulseFixture::kSink);
        driver.emplace("SDL_AUDIODRIVER", "pulseaudio");
        ASSERT_TRUE(speaker.start(pulse, beepHz)) << "parec";

        ASSERT_TRUE(gate.start());
        services.emplace(gate.rtmpConf());
        ASSERT_TRUE(services->start()) << services->error();

        // The teacher signs in and enters today's small class by clicks.
        w = localservices::StartProgram(answers);
        localservices::SignInByClicks(w, answers);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_FALSE(localservices::EnterTheSmallClass(w, answers).isEmpty()) << "the small class";
    }

    // Once the phone publishes, the student joins; done when the student's
    // tile plays (its tile and its picture's view found). Call it inside
    // ASSERT_NO_FATAL_FAILURE.
    void joinOnceThePhonePublishes(UserItem*& tile, VideoRenderWidget*& view)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !gate.phonePublishes().empty(); }, 20000))
            << "the phone publishes";
        ASSERT_TRUE(ClientLibTestControl::StudentJoin(Lib(), student));
        UserListCtrl* users = w->findChild<UserListCtrl*>();
        ASSERT_NE(nullptr, users);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                tile = users->findUserItem(student);
                view = tile ? tile->videoView()->findChild<VideoRenderWidget*>() : nullptr;
                return view != nullptr;
            },
            20000))
            << "the student's tile plays";
    }

    // The address of the student's camera stream in this class, as the room
    // announces it (without the phone's mark).
    QString camera() const
    {
        const QString roomId = ClientLibTestControl::ServiceState(Lib()).value("roomId").toString();
        return "rtmp://" + services->rtmpHost() + "/video/stu_" + roomId + "_" + student;
    }

    // Made in this order, gone in the reverse one: the sound server outlives
    // everything that plays into it.
    const QString student;
    testsupport::PulseFixture pulse;
    std::optional<testsupport::ScopedEnv> server;
    std::optional<testsupport::ScopedEnv> sink;
    std::optional<testsupport::ScopedEnv> driver;
    testsupport::SinkListener speaker;
    PhoneGate gate;
    std::optional<localservices::LocalServices> services;
    QMap<int, QVariantMap> answers;  // the library's answers, by code
    MainWindow* w = nullptr;
};

}  // namespace roomtest
