// test-labels: xvfb
// A local recording of the room through the broadcast settings window, left
// and closed while its file is being finished: leaving the room does not
// wait for the file, the file is finished all the same, and closing the
// program (the room window going) waits for it: nothing of it is lost.
#include "tests/mainwindow/RoomTestSupport.h"

#include "libs/broadcast/BroadcastEngine.h"
#include "media/CBroadcastEngine.h"
#include "media/OBSSettingWindow.h"

#include "GuiStall.h"
#include "Mp4Boxes.h"
#include "QtWait.h"

#include <QComboBox>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int PicturesIn(const QString& file)
{
    return Run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                           "stream=nb_read_packets", "-of", "csv=p=0", file})
        .toInt();
}

double DurationOf(const QString& file)
{
    return Run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}).toDouble();
}

// An MP4 recording is finished once its index closes it.
bool Finished(const QString& file)
{
    return testsupport::endsWithMp4Index(file.toStdString());
}

// The last picture of a file decodes, and is not black.
bool LastPictureShows(const QString& file)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-sseof", "-2", "-i", file, "-fps_mode", "passthrough", "-s", "160x90", "-f",
                       "rawvideo", "-pix_fmt", "gray", "-"});
    if (!p.waitForFinished(60000))
        return false;
    const QByteArray frames = p.readAllStandardOutput();
    if (frames.size() < 160 * 90)
        return false;
    const QByteArray last = frames.right(160 * 90);
    qint64 sum = 0;
    for (char c : last)
        sum += uchar(c);
    return sum / last.size() > 16;
}

}  // namespace

TEST(RoomRecording, LeavingAndClosingWhileTheFileIsFinishedLoseNothing)
{
    shelltest::Home();
    shelltest::UseProgramStyle();
    VolumeBackend::Install(std::make_unique<MemoryVolumeBackend>(100, true));
    auto* w = new MainWindow;
    SignIn(false);
    w->EnterRoom();
    w->show();
    CData::instance()->SetLiveMode(LiveMode::Desktop);
    OBSSettingWindow* broadcast = w->BroadcastWindow();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Unslowed {
        ~Unslowed() { broadcast::BroadcastEngine::slowVideoEncodeForTests(0); }
    } unslowed;
    broadcast->findChild<QComboBox*>("recordFormatCombox")->setCurrentText("mp4");
    ASSERT_TRUE(broadcast->StartRecord(folder.path()));
    ASSERT_TRUE(waitUntil([&] { return broadcast->IsMP4Recording(); }, 30000)) << "the local recording starts";
    const QString file = QString::fromStdString(CBroadcastEngine::getEngine()->GetRecordPath());
    ASSERT_TRUE(file.endsWith(".mp4")) << file.toStdString();
    ASSERT_TRUE(waitUntil([&] { return DurationOf(file) >= 2.0; }, 60000)) << "nothing recorded";
    // From now on every picture's encode takes 2.5 s, as on a machine far too
    // busy: the file is finished only seconds after the stop.
    broadcast::BroadcastEngine::slowVideoEncodeForTests(2500);
    const double recorded = DurationOf(file);

    const double leaveMs = testsupport::timeCallMs([&] { w->ExitRoom(); });
    std::cout << "leaving the room while recording: " << leaveMs << " ms" << std::endl;
    EXPECT_EQ(OBSSettingWindow::kStopping, broadcast->recordState()) << "leaving waited for the file";
    EXPECT_FALSE(Finished(file));

    // Closing the program while the file is being finished: the room window
    // goes (its broadcast window with it) once the file is complete.
    delete w;
    EXPECT_TRUE(Finished(file)) << "the program ended before its recording's file was finished";
    EXPECT_GE(DurationOf(file), recorded - 0.5) << "the recording lost its end";
    EXPECT_GE(PicturesIn(file), 2);
    EXPECT_TRUE(LastPictureShows(file)) << "its last picture does not decode";
}
