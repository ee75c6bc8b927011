// test-labels: e2e
// test-sources: StreamPublisher.cpp
// The program closes while its sound server stalls (stopped with SIGSTOP):
// two students' live players and a lesson video play their sound there and
// the broadcast engine records the microphone, one recording stopped before
// the close and one still on. The same close with the server answering is
// made first, in the same run: with the server stalled the close neither
// holds the GUI thread nor stands it still 50 ms longer than with it
// answering, the program ends soon (a player that cannot close its sound
// device is left to the process's end, and says so), and both recordings
// are whole on disk.
#include "libs/broadcast/IBroadcastEngine.h"
#include "media/AvPlayer.h"
#include "media/CBroadcastEngine.h"
#include "tests/media/StreamPublisher.h"

#include "ChildProcess.h"
#include "GuiStall.h"
#include "Mp4Boxes.h"
#include "NginxFixture.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::waitUntil;

namespace {

constexpr const char* kChildDir = "VELTORA_STALLED_CLOSE_DIR";
constexpr const char* kChildUrl = "VELTORA_STALLED_CLOSE_URL";
// The program's end waits this long at most for what it cannot end (the
// players' pool: 3 s), besides its own work.
constexpr int64_t kCloseMs = 8000;

bool exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The end of a long log, for a failure's message.
std::string tailOf(const std::string& text, size_t chars = 4000)
{
    return text.size() <= chars ? text : "..." + text.substr(text.size() - chars);
}

// An engine set up as the settings window sets it up, its picture the
// generated one of a missing camera on a small canvas, its sound the
// server's default microphone.
void setUpEngine(IBroadcastEngine* engine, const std::string& folder)
{
    const char* scene = "default_scene";
    engine->Start();
    auto scenes = engine->GetScenes();
    if (!scenes->HasScene(scene))
        scenes->AddScene(scene);
    scenes->SelectScene(scene);
    engine->SetVideoOutput(640, 360, 800);
    engine->AddSource(Broadcast::kSourceAudioInput, "standard_audio_input_device", scene);
    engine->AddSource(Broadcast::kSourceCamera, "camera", scene);
    engine->SetRecordPath(folder.c_str());
    engine->SetRecordFormat("mp4");
}

// Keeps a process stopped while it lives; always lets it go on.
class Stalled {
public:
    explicit Stalled(int pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~Stalled() { resume(); }
    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    int m_pid;
};

// The program in the child: players and recordings, then the close when the
// parent says (the sound server stalled by then); it ends as the program
// does, through the application's end.
TEST(StalledSoundCloseChild, PlaysRecordsAndCloses)
{
    const char* dirValue = std::getenv(kChildDir);
    const char* urlValue = std::getenv(kChildUrl);
    if (!dirValue || !urlValue)
        GTEST_SKIP() << "runs only as the child of TheProgramClosesSoonAndKeepsItsRecordings";
    const std::string dir = dirValue;

    std::vector<std::unique_ptr<AvPlayer>> players;
    for (int i = 0; i < 2; ++i) {
        players.push_back(std::make_unique<AvPlayer>());
        players.back()->play(QString::fromUtf8(urlValue));
    }
    // And the lesson video, from its file.
    players.push_back(std::make_unique<AvPlayer>());
    players.back()->play(QString::fromStdString(dir + "/lesson.mp4"));
    for (const auto& player : players)
        ASSERT_TRUE(waitUntil(
            [&] { return player->mediaStatus() == AvPlayer::MediaStatus::Buffered && player->picturesShown() > 0; },
            60000))
            << "a student's stream does not play";

    CBroadcastEngine* wrapper = CBroadcastEngine::instance();
    IBroadcastEngine* engine = CBroadcastEngine::getEngine();
    ASSERT_NE(nullptr, engine);
    int started = 0, stopped = 0;
    QObject receiver;
    QObject::connect(wrapper, &CBroadcastEngine::signalStartRecordSuccess, &receiver, [&] { ++started; });
    QObject::connect(wrapper, &CBroadcastEngine::signalStopRecord, &receiver, [&](int, QString) { ++stopped; });
    setUpEngine(engine, dir + "/recordings");
    std::vector<std::string> files;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(engine->StartRecording());
        ASSERT_TRUE(waitUntil([&] { return started == i; }, 30000)) << "recording " << i << " does not start";
        files.push_back(engine->GetRecordPath());
        // A few seconds of the class in it.
        waitUntil([] { return false; }, 2500);
        if (i == 1) {
            engine->StopRecording();
            ASSERT_TRUE(waitUntil([&] { return stopped == 1; }, 30000)) << "the first recording does not stop";
        }
    }
    {
        std::ofstream ready(dir + "/ready");
        for (const std::string& file : files)
            ready << file << "\n";
    }
    ASSERT_TRUE(waitUntil([&] { return exists(dir + "/close"); }, 60000)) << "the close was not asked for";

    // The close, as the program's: the room's players stop (the leave),
    // then the settings window goes with the engine.
    const testsupport::Stall close = testsupport::measureStall(
        [&] {
            for (const auto& player : players)
                player->stop();
            players.clear();
            engine->StopRecording();
            engine->Stop();
            CBroadcastEngine::release();
        },
        [] { return true; }, 30000, true);
    std::ofstream(dir + "/stall") << close.longestOwnMs() << " " << close.longestHeldMs() << " " << close.callMs << " "
                                  << close.describeGaps();
    // The application ends after this: its end waits for what is still
    // ending, for a while.
}

// One run of the program in a child, closed with the sound server stalled
// or answering.
struct Close {
    bool ran = false;        // the child got ready and was asked to close
    bool ended = false;      // it ended within 30 s of the close
    int status = -1;
    int64_t closeMs = -1;    // from the close until the program ended
    long streams = 0;        // the sound streams it had on the server
    double ownMs = -1;       // the GUI thread's longest stall at the close
    double heldMs = -1;      // the longest it was held in one
    double callMs = -1;      // the close's call
    std::string gaps;        // the stretches, for a failure's message
    std::string log;         // what the child said
    std::vector<std::string> files;  // its recordings
};

Close runAndClose(const testsupport::PulseFixture& pulse, const std::string& url, const std::string& folder,
                  bool stall)
{
    Close r;
    testsupport::TempDir dir;
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(dir.path() + "/recordings")));
    QFile::copy(QString::fromStdString(folder + "/lesson.mp4"), QString::fromStdString(dir.path() + "/lesson.mp4"));
    const std::string log = dir.path() + "/child.log";
    char exe[4096] = {0};
    EXPECT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    testsupport::ChildEnvironment env({std::string(kChildDir) + "=" + dir.path(), std::string(kChildUrl) + "=" + url,
                                       "PULSE_SERVER=" + pulse.server(), "SDL_AUDIODRIVER=pulseaudio"});
    int pid = fork();
    if (pid == 0) {
        testsupport::prepareChild(true);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execle(exe, exe, "--gtest_filter=StalledSoundCloseChild.PlaysRecordsAndCloses", static_cast<char*>(nullptr),
               env.get());
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    if (pid <= 0)
        return r;
    const auto ended = [&] { return waitpid(pid, &r.status, WNOHANG) == pid; };
    if (!testsupport::waitFor([&] { return exists(dir.path() + "/ready") || ended(); }, std::chrono::seconds(120))) {
        testsupport::stopChild(pid, 100);
        ADD_FAILURE() << "the child never got ready: " << tailOf(readAll(log));
        return r;
    }
    if (!exists(dir.path() + "/ready")) {
        ADD_FAILURE() << "the child ended early (status " << r.status << "): " << tailOf(readAll(log));
        return r;
    }
    r.ran = true;

    // The players' sound goes to the server (each has a stream there): their
    // ends wait for it.
    const std::string playing = testsupport::programOutput(
        {"pactl", "--server=" + pulse.server(), "list", "short", "sink-inputs"}, 20000);
    r.streams = std::count(playing.begin(), playing.end(), '\n');
    std::unique_ptr<Stalled> stalled;
    if (stall)
        stalled = std::make_unique<Stalled>(pulse.pid());
    const auto asked = std::chrono::steady_clock::now();
    std::ofstream(dir.path() + "/close") << "now\n";
    r.ended = testsupport::waitFor(ended, std::chrono::seconds(30));
    r.closeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    stalled.reset();
    if (!r.ended)
        testsupport::stopChild(pid, 5000);
    r.log = readAll(log);
    std::istringstream measured(readAll(dir.path() + "/stall"));
    measured >> r.ownMs >> r.heldMs >> r.callMs;
    std::getline(measured, r.gaps);

    // The recordings are read while their folder lasts.
    std::istringstream ready(readAll(dir.path() + "/ready"));
    std::string file;
    while (std::getline(ready, file)) {
        if (file.empty())
            continue;
        const std::string kept = folder + "/" + (stall ? "stalled-" : "answering-") + std::to_string(r.files.size()) + ".mp4";
        QFile::copy(QString::fromStdString(file), QString::fromStdString(kept));
        r.files.push_back(kept);
    }
    return r;
}

}  // namespace

TEST(StalledSoundClose, TheProgramClosesSoonAndKeepsItsRecordings)
{
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    testsupport::NginxFixture::Options options;
    options.http = false;
    options.rtmp = true;
    testsupport::NginxFixture nginx(options);
    ASSERT_TRUE(nginx.start()) << nginx.error();
    const std::string url = nginx.rtmpUrl("student");
    mediatest::StreamPublisher student;
    ASSERT_TRUE(student.start(url));

    testsupport::TempDir dir;
    // A lesson video the child plays from its file, with its sound.
    ASSERT_TRUE(mediatest::runFfmpeg({"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60",
                                      "-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-c:v", "libx264",
                                      "-c:a", "aac", "-y", dir.path() + "/lesson.mp4"}));

    const Close answering = runAndClose(pulse, url, dir.path(), false);
    ASSERT_TRUE(answering.ran);
    ASSERT_TRUE(answering.ended) << "the program's close with the server answering: not ended after 30 s\n"
                                 << tailOf(answering.log);
    const Close stalled = runAndClose(pulse, url, dir.path(), true);
    ASSERT_TRUE(stalled.ran);
    ASSERT_TRUE(stalled.ended) << "the program's close waits for the stalled sound server: not ended after 30 s\n"
                               << tailOf(stalled.log);
    for (const Close* c : {&answering, &stalled}) {
        SCOPED_TRACE(c == &stalled ? "the server stalled" : "the server answering");
        EXPECT_TRUE(WIFEXITED(c->status) && WEXITSTATUS(c->status) == 0) << "status " << c->status << "\n"
                                                                         << tailOf(c->log);
        EXPECT_LT(c->closeMs, kCloseMs) << "the close took " << c->closeMs << " ms";
        EXPECT_GE(c->streams, 3) << "the players' sound does not reach the sound server";
        ASSERT_GE(c->ownMs, 0) << "the child measured no close";
    }
    if (stalled.streams >= 3) {
        EXPECT_NE(std::string::npos, stalled.log.find("left to the process's end"))
            << "the players that could not end are not told of";
    }
    std::printf("the close: %lld ms until the program ended with the server stalled (%lld ms answering); the GUI "
                "thread stood still %.0f ms at the longest, held %.0f ms (answering %.0f ms, held %.0f ms)\n",
                static_cast<long long>(stalled.closeMs), static_cast<long long>(answering.closeMs), stalled.ownMs,
                stalled.heldMs, answering.ownMs, answering.heldMs);
    EXPECT_LT(stalled.heldMs, answering.heldMs + 50.0)
        << "the close held the GUI thread for the stalled server (the close's call " << stalled.callMs
        << " ms); its stretches:" << stalled.gaps << "; answering (the call " << answering.callMs
        << " ms):" << answering.gaps;
    EXPECT_LT(stalled.ownMs, answering.ownMs + 50.0)
        << "the close stood the GUI thread still longer with the server stalled (the close's call " << stalled.callMs
        << " ms); its stretches:" << stalled.gaps << "; answering (the call " << answering.callMs
        << " ms):" << answering.gaps;

    // Both recordings of each run play whole: pictures and sound, a regular
    // MP4 with its index at its end.
    for (const Close* c : {&answering, &stalled}) {
        EXPECT_EQ(2u, c->files.size());
        for (const std::string& file : c->files) {
            SCOPED_TRACE(file);
            EXPECT_TRUE(testsupport::endsWithMp4Index(file));
            const std::string streams = testsupport::programOutput(
                {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file}, 30000);
            EXPECT_NE(std::string::npos, streams.find("h264")) << streams;
            EXPECT_NE(std::string::npos, streams.find("aac")) << streams;
            const std::string duration = testsupport::programOutput(
                {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}, 30000);
            EXPECT_GE(std::atof(duration.c_str()), 1.5) << duration;
            // Every picture and every piece of sound decodes, to the file's end.
            const std::string decoded = testsupport::programOutput(
                {"sh", "-c",
                 "ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 '" + file +
                     "' 2>&1"},
                60000);
            EXPECT_EQ(std::string::npos, decoded.find_first_not_of("0123456789,abcdehx\n")) << decoded;
            for (const char* codec : {"h264,", "aac,"}) {
                const size_t at = decoded.find(codec);
                EXPECT_GT(at == std::string::npos ? 0 : std::atoi(decoded.c_str() + at + std::strlen(codec)), 10)
                    << codec << " frames decoded: " << decoded;
            }
        }
    }
}
