// test-labels: e2e xvfb
// test-sources: ../media/StreamPublisher.cpp
// A student's tile in a class, seen and heard as the teacher sees and hears
// it. The demo teacher signs in and enters today's small class by clicks; a
// student joins whose phone (the ffmpeg CLI) publishes a picture that
// flashes white and a beep, together at the start of every second. The
// tile shows the flashes while the speaker (a private sound server's sink,
// heard through its monitor on the same clock) beeps with them; the class's
// cloud recording holds the student's beeps; the phone drops off for a few
// seconds and publishes again, and the tile shows the new publish within a
// second of the server taking it, with no picture of the old publish in
// between, and sound and picture together again.
//
// The student is the demo school's own: the room announces it and its
// camera's stream (stu_<room>_<id>) as it does every student's. The
// student's client also publishes a generated picture under that name; the
// server's publish callback sends that publish to another name, so the
// picture under the name is the phone's (its address carries "phone=1").
#include "tests/mainwindow/SmallClassWithPhone.h"

#include "mainwindow/room/UserItem.h"
#include "mainwindow/room/UserListCtrl.h"
#include "media/VideoRenderWidget.h"
#include "tests/media/StreamPublisher.h"
#include "PaintLog.h"
#include "PictureContent.h"
#include "QtWait.h"
#include "SinkListener.h"
#include "SoundContent.h"
#include "widgets/MsgBox.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace roomtest;
using testsupport::PaintLog;
using testsupport::waitUntil;
using Clock = std::chrono::steady_clock;

namespace {

const char kStudent[] = "30004";  // the demo student who joins only when told
constexpr int kBeepHz = 1000;       // none of the other students' tones (330 to 770 Hz)

// What a painted picture is: the first publish's flashes are grey, the
// second's red.
bool FirstPublish(const PaintLog::Paint& p)
{
    return p.picture() && std::abs(qRed(p.middle) - qBlue(p.middle)) < 30;
}
bool SecondPublish(const PaintLog::Paint& p) { return p.picture() && qRed(p.middle) - qBlue(p.middle) > 40; }

// Offsets of the speaker's beeps against the tile's flashes from a moment
// on, once `count` flashes are matched (or 30 s passed).
std::vector<double> SoundAgainstPictures(const PaintLog& shown, const testsupport::SinkListener& speaker,
                                         Clock::time_point from, size_t count)
{
    std::vector<double> offsets;
    waitUntil(
        [&] {
            offsets = testsupport::SoundOffsetsMs(shown.flashes(from), speaker.beeps());
            return offsets.size() >= count;
        },
        30000);
    return offsets;
}

// When the beeps of kBeepHz begin in a recording's sound (0.1 s slices
// loud at that pitch after quiet ones), in ms from its start.
std::vector<double> BeepsIn(const testsupport::HeardSound& heard)
{
    constexpr size_t kSlice = testsupport::HeardSound::kRate / 10;
    std::vector<double> starts;
    bool loud = false;
    for (size_t at = 0; at + kSlice <= heard.samples.size(); at += kSlice) {
        testsupport::HeardSound slice;
        slice.samples.assign(heard.samples.begin() + long(at), heard.samples.begin() + long(at + kSlice));
        const bool now = slice.levelAtDb(kBeepHz) > -40.0;
        if (now && !loud)
            starts.push_back(1000.0 * double(at) / testsupport::HeardSound::kRate);
        loud = now;
    }
    return starts;
}

}  // namespace

TEST(StudentTileLive, TheStudentsLipsAndVoiceAreTogetherAndBackAtOnceAfterAReconnect)
{
    if (Window())
        GTEST_SKIP() << "the room window is one per process";
    SmallClassWithPhone room(kStudent);
    if (!room.soundInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NO_FATAL_FAILURE(room.enter(kBeepHz));
    MainWindow* w = room.w;
    const testsupport::SinkListener& speaker = room.speaker;
    const PhoneGate& gate = room.gate;

    // The student's phone publishes its camera; the student joins.
    const QString camera = room.camera();
    const std::string phoneUrl = camera.toStdString() + "?phone=1";
    mediatest::PublishOptions flashes;
    flashes.flashAndBeep = true;
    mediatest::StreamPublisher phone;
    ASSERT_TRUE(phone.start(phoneUrl, flashes));
    UserItem* tile = nullptr;
    VideoRenderWidget* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(room.joinOnceThePhonePublishes(tile, view));
    EXPECT_EQ(camera, tile->userInfo()->stream);
    PaintLog shown(view, [view] { return view->picture(); });
    ASSERT_TRUE(waitUntil([&] { return shown.picturesSince({}) > 10 && tile->isVisible(); }, 40000))
        << "the tile shows no picture of the phone";
    // The phone's picture: one flat grey (not the client's generated one).
    EXPECT_LE(testsupport::DistinctColours(view->picture()), 2);
    ASSERT_TRUE(FirstPublish(shown.paints().back())) << "the tile shows another picture than the phone's";

    // The class is recorded (the recording question answered).
    w->Form()->btnRecorder->click();
    ASSERT_TRUE(w->ConfirmBox()->isVisible());
    w->ConfirmBox()->findChild<QPushButton*>("btnOk")->click();
    OBSSettingWindow* broadcast = w->BroadcastWindow();
    ASSERT_TRUE(waitUntil([&] { return broadcast->IsWorking(); }, 30000)) << "the recording publishes";
    const std::string recording = (broadcast->GetServerAddress() + broadcast->GetStreamKey()).toStdString();
    std::future<testsupport::HeardSound> recorded =
        std::async(std::launch::async, [recording] { return testsupport::listenTo(recording, 5, 1); });

    // Lips and voice together: the speaker beeps when the tile flashes.
    std::vector<double> offsets = SoundAgainstPictures(shown, speaker, Clock::now() + std::chrono::seconds(1), 8);
    const double together = testsupport::MedianOf(offsets);
    RecordProperty("av_offset_median_ms", int(std::lround(together)));
    // Just after a flash: the tile flashes, then shows the dark picture.
    shelltest::Screenshot(w, "student_tile_live_room.png");
    shelltest::Screenshot(tile, "student_tile_live_tile_flash.png");
    waitUntil([&] { return testsupport::MeanBrightness(view->picture()) < 64; }, 5000);
    shelltest::Screenshot(tile, "student_tile_live_tile.png");
    EXPECT_GE(offsets.size(), 5u) << "flashes matched with beeps:" << testsupport::ListOf(offsets);
    // Sound minus picture, positive when the sound is late.
    EXPECT_LE(std::fabs(together), 40.0) << "offsets in ms:" << testsupport::ListOf(offsets);

    // The student's voice reaches the class's mix: its beeps, a second
    // apart, in the cloud recording.
    ASSERT_TRUE(waitUntil([&] { return recorded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          40000));
    const testsupport::HeardSound heard = recorded.get();
    const std::vector<double> beeps = BeepsIn(heard);
    EXPECT_GT(heard.seconds(), 3.0) << "too little of the recording " << recording;
    EXPECT_GE(beeps.size(), 3u) << "the student's beeps in the recording:" << testsupport::ListOf(beeps);
    for (size_t i = 1; i < beeps.size(); ++i) {
        const double apart = (beeps[i] - beeps[i - 1]) / 1000.0;
        EXPECT_TRUE(apart > 0.75 && std::fabs(apart - std::round(apart)) < 0.25)
            << "beeps at" << testsupport::ListOf(beeps) << " ms: not a second apart";
    }
    w->Form()->btnRecorder->click();
    EXPECT_FALSE(CData::instance()->IsRecording());

    // The phone drops off for a few seconds and publishes again (red now).
    phone.kill();
    const Clock::time_point dropped = Clock::now();
    waitUntil([] { return false; }, 3000);
    flashes.flashTinted = true;
    ASSERT_TRUE(phone.start(phoneUrl, flashes));
    ASSERT_TRUE(waitUntil([&] { return gate.phonePublishes().size() == 2; }, 20000)) << "the phone publishes again";
    const Clock::time_point taken = gate.phonePublishes().back();
    const PaintLog::Paint* back = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (back = shown.firstSince(taken, SecondPublish)) != nullptr; }, 30000))
        << "the new publish is not shown";
    const double backAfter = PaintLog::seconds(taken, back->at);
    RecordProperty("publish_to_picture_ms", int(backAfter * 1000));
    // The server took the publish before its first key frame came: the
    // first picture is on screen within a second of that.
    EXPECT_LT(backAfter, 1.0) << "seconds from the server taking the new publish to its first picture";
    // The old publish's last pictures may be shown after the drop; once the
    // tile has let them go (no picture, or the new one), none comes back.
    bool movedOn = false;
    for (const PaintLog::Paint& p : shown.paints()) {
        if (p.at < dropped)
            continue;
        EXPECT_FALSE(movedOn && FirstPublish(p))
            << "an old picture flashed " << PaintLog::seconds(dropped, p.at) << " s after the drop";
        movedOn = movedOn || !p.picture() || SecondPublish(p);
    }

    // Sound and picture together again.
    offsets = SoundAgainstPictures(shown, speaker, back->at + std::chrono::seconds(1), 5);
    const double again = testsupport::MedianOf(offsets);
    RecordProperty("av_offset_after_reconnect_median_ms", int(std::lround(again)));
    shelltest::Screenshot(tile, "student_tile_live_tile_reconnected.png");
    EXPECT_GE(offsets.size(), 3u) << "flashes matched with beeps:" << testsupport::ListOf(offsets);
    EXPECT_LE(std::fabs(again), 40.0) << "offsets in ms after the reconnect:" << testsupport::ListOf(offsets);
    phone.kill();
}
