// test-labels: e2e xvfb
// test-sources: ../media/StreamPublisher.cpp ../media/StampShiftPublisher.cpp
// A student heard without a camera, in a class, as the teacher hears it and
// as the class is recorded. The demo teacher enters today's small class by
// clicks; a student joins whose phone publishes sound alone (a steady tone
// of the student's own pitch, and a beep at the start of every second),
// turns its camera on once the class is recorded and off again 10 s later,
// within the same publish. The tile plays the stream as it comes: the speaker (a private
// sound server's sink, heard through its monitor) beeps every second all
// along, the class's cloud recording holds the student's tone in every
// quarter second, the camera's picture shows from its first key frame and
// does not stay frozen once the camera is off, and the stream is never
// replayed.
#include "tests/mainwindow/SmallClassWithPhone.h"

#include "mainwindow/room/UserItem.h"
#include "mainwindow/room/UserListCtrl.h"
#include "media/QAVPlayer.h"
#include "media/QtAVRtmpPlayer.h"
#include "media/VideoRenderWidget.h"
#include "tests/media/StampShiftPublisher.h"
#include "PaintLog.h"
#include "PictureContent.h"
#include "QtWait.h"
#include "SinkListener.h"
#include "SoundContent.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using namespace roomtest;
using testsupport::PaintLog;
using testsupport::waitUntil;
using Clock = std::chrono::steady_clock;

namespace {

const char kStudent[] = "30004";  // the demo student who joins only when told
constexpr int kBeepHz = 1000;     // none of the other students' tones (330 to 770 Hz)
constexpr int kVoiceHz = 1320;    // the student's steady tone: its own band in the class's mix
// Of the phone's publish, from the recording's start: the sound alone, the
// camera on, the sound alone again.
constexpr int64_t kSoundAloneMs = 4000;
constexpr int64_t kCameraMs = 10000;
constexpr int64_t kSoundAgainMs = 8000;

}  // namespace

TEST(StudentVoiceWithoutCamera, IsHeardAndRecordedThroughoutAndItsCameraShowsWhenItComes)
{
    if (Window())
        GTEST_SKIP() << "the room window is one per process";
    SmallClassWithPhone room(kStudent);
    if (!room.soundInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NO_FATAL_FAILURE(room.enter(kBeepHz));
    MainWindow* w = room.w;
    const testsupport::SinkListener& speaker = room.speaker;

    // The student's phone publishes its sound, the camera still off; the
    // student joins.
    const QString camera = room.camera();
    mediatest::PublishOptions options;  // SMPTE bars while the camera is on
    options.sound = "aevalsrc=0.1*sin(2*PI*" + std::to_string(kVoiceHz) + "*t)+0.6*lt(mod(t\\,1)\\,0.08)*sin(2*PI*" +
                    std::to_string(kBeepHz) + "*t):s=48000";
    mediatest::StampShiftPublisher phone;
    phone.setCameraSwitched();
    ASSERT_TRUE(phone.start(camera.toStdString() + "?phone=1", options, {}));
    UserItem* tile = nullptr;
    VideoRenderWidget* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(room.joinOnceThePhonePublishes(tile, view));
    EXPECT_EQ(camera, tile->userInfo()->stream);
    auto* live = qobject_cast<QtAVRtmpPlayer*>(tile->player());
    ASSERT_NE(nullptr, live);
    QAVPlayer* player = live->player();
    QSignalSpy failures(live, &RtmpLivePlayer::sgRtmpPlayFailed);
    PaintLog shown(view, [view] { return view->picture(); });
    ASSERT_TRUE(waitUntil([&] { return speaker.beeps().size() >= 2; }, 40000)) << "the speaker plays no beep";
    // The phone's own pace (a busy machine may hold up its encoder too): a
    // beep it sent late is heard late whatever the tile does.
    const Clock::time_point paceFrom = Clock::now();
    const int64_t paceFromMs = phone.lastOriginalMs();
    EXPECT_EQ(0, phone.picturesSent());
    shelltest::Screenshot(tile, "student_voice_without_camera_tile_sound.png");

    // The class is recorded (the recording question answered), from before
    // the camera comes on until well after it went off again.
    w->Form()->btnRecorder->click();
    ASSERT_TRUE(w->ConfirmBox()->isVisible());
    w->ConfirmBox()->findChild<QPushButton*>("btnOk")->click();
    OBSSettingWindow* broadcast = w->BroadcastWindow();
    ASSERT_TRUE(waitUntil([&] { return broadcast->IsWorking(); }, 30000)) << "the recording publishes";
    const int64_t recordedFrom = phone.lastOriginalMs();
    const double seconds = double(kSoundAloneMs + kCameraMs + kSoundAgainMs) / 1000.0;
    const std::string recording = (broadcast->GetServerAddress() + broadcast->GetStreamKey()).toStdString();
    std::future<testsupport::HeardSound> recorded = std::async(
        std::launch::async, [recording, seconds] { return testsupport::listenTo(recording, seconds, 1); });

    // The camera comes on: its picture shows from its first key frame.
    ASSERT_TRUE(waitUntil([&] { return phone.lastOriginalMs() >= recordedFrom + kSoundAloneMs; }, 30000));
    phone.setCamera(true);
    const int64_t cameraOnMs = phone.lastOriginalMs();
    const PaintLog::Paint* first = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            first = shown.firstSince({}, [](const PaintLog::Paint& p) { return p.picture(); });
            return first != nullptr;
        },
        60000))
        << "the camera's picture is not shown (" << phone.picturesSent() << " pictures sent)";
    const double keyToPicture = PaintLog::seconds(phone.firstPictureSent(), first->at);
    RecordProperty("key_frame_to_picture_ms", int(keyToPicture * 1000));
    EXPECT_LT(keyToPicture, 1.0) << "seconds from the camera's first key frame to its picture";
    EXPECT_GT(first->brightness(), 40) << "the camera's first picture is black";
    waitUntil([&] { return shown.picturesSince(first->at) > 25; }, 10000);
    shelltest::Screenshot(tile, "student_voice_without_camera_tile_camera.png");
    EXPECT_GT(testsupport::MeanBrightness(view->picture()), 40) << "the camera's picture is black";

    // The camera goes off again; the sound goes on. Everything recorded
    // and heard until well after.
    ASSERT_TRUE(waitUntil([&] { return phone.lastOriginalMs() >= cameraOnMs + kCameraMs; }, 30000));
    phone.setCamera(false);
    const Clock::time_point cameraOff = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return recorded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          120000))
        << "the recording could not be listened to";
    ASSERT_TRUE(waitUntil([&] { return PaintLog::seconds(cameraOff, speaker.beeps().back()) >= 5.0; }, 30000))
        << "the speaker stopped beeping: " << speaker.beeps().size() << " beeps";
    // Its last picture does not stay frozen over the sound.
    EXPECT_TRUE(view->picture().isNull()) << "the camera's last picture stays";
    shelltest::Screenshot(tile, "student_voice_without_camera_tile_camera_off.png");

    // Every beep at the speaker, a second apart, none missing.
    const std::vector<Clock::time_point> beeps = speaker.beeps();
    const double phoneSentS = double(phone.lastOriginalMs() - paceFromMs) / 1000.0;
    const double paceS = PaintLog::seconds(paceFrom, Clock::now());
    RecordProperty("beeps_heard", int(beeps.size()));
    EXPECT_GE(PaintLog::seconds(beeps.front(), beeps.back()), double(kCameraMs + 5000) / 1000.0);
    EXPECT_EQ(0, testsupport::SinkListener::missedBeeps(beeps))
        << "beeps missed at the speaker, of " << beeps.size()
        << "; gaps:" << testsupport::SinkListener::gapsLongerThan(beeps, 1.3) << "; the phone sent " << phoneSentS
        << " s of its stream in " << paceS << " s";

    // The student's tone in every quarter second of the recording.
    const testsupport::HeardSound heard = recorded.get();
    EXPECT_GT(heard.seconds(), seconds - 3) << "too little of the recording " << recording;
    const std::vector<double> levels = testsupport::levelsAt(heard, kVoiceHz);
    std::ostringstream missed;
    for (size_t q = 0; q < levels.size(); ++q)
        if (levels[q] < -45.0)
            missed << " " << 1 + 0.25 * double(q) << " s (" << std::lround(levels[q]) << " dB)";
    const double share = testsupport::heardShare(heard, kVoiceHz, -45.0);
    RecordProperty("voice_heard_percent_in_recording", int(share * 100));
    EXPECT_GE(share, 0.99) << "the student is heard " << share * 100 << " % of the recording; missed at"
                           << missed.str() << " of " << levels.size() << " quarter seconds";

    // Played as it came: never replayed.
    EXPECT_EQ(0, failures.count()) << "the student's stream was replayed";
    EXPECT_EQ(0, player->replays());
    w->Form()->btnRecorder->click();
    phone.stop();
}
