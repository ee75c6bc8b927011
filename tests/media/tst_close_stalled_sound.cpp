// test-labels: e2e
// test-sources: StreamPublisher.cpp
// The program closes while its sound server stalls (stopped with SIGSTOP):
// two students' live players and a lesson video play their sound there and
// the broadcast engine records the microphone, one recording stopped before
// the close and one still on. The close holds the GUI thread for no sound of the
// stalled server, the program ends soon (a player that cannot close its
// sound device is left to the process's end, and says so), and both
// recordings are whole on disk.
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
// The GUI thread's longest stall at the close: the engine's threads end and
// its files are finished; no sound is waited for.
constexpr double kCloseStallMs = 1000;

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

}  // namespace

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
    std::ofstream(dir + "/stall") << close.longestOwnMs() << " " << close.callMs << " " << close.describeGaps();
    // The application ends after this: its end waits for what is still
    // ending, for a while.
}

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
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.path() + "/recordings")));
    // A lesson video the child plays from its file, with its sound.
    ASSERT_TRUE(mediatest::runFfmpeg({"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60",
                                      "-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-c:v", "libx264",
                                      "-c:a", "aac", "-y", dir.path() + "/lesson.mp4"}));
    const std::string log = dir.path() + "/child.log";
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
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
    ASSERT_GT(pid, 0);
    int status = -1;
    const auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
    if (!testsupport::waitFor([&] { return exists(dir.path() + "/ready") || ended(); }, std::chrono::seconds(120))) {
        testsupport::stopChild(pid, 100);
        FAIL() << "the child never got ready: " << tailOf(readAll(log));
    }
    ASSERT_TRUE(exists(dir.path() + "/ready")) << "the child ended early (status " << status << "): "
                                               << tailOf(readAll(log));

    // The players' sound goes to the server (each has a stream there): their
    // ends wait for it.
    const std::string playing = testsupport::programOutput(
        {"pactl", "--server=" + pulse.server(), "list", "short", "sink-inputs"}, 20000);
    const long streams = std::count(playing.begin(), playing.end(), '\n');
    Stalled stalled(pulse.pid());
    const auto asked = std::chrono::steady_clock::now();
    std::ofstream(dir.path() + "/close") << "now\n";
    const bool closed = testsupport::waitFor(ended, std::chrono::seconds(30));
    const int64_t closeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    stalled.resume();
    if (!closed) {
        testsupport::stopChild(pid, 5000);
        FAIL() << "the program's close waits for the stalled sound server: not ended after 30 s\n"
               << tailOf(readAll(log));
    }
    const std::string said = readAll(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << tailOf(said);
    EXPECT_LT(closeMs, kCloseMs) << "the close took " << closeMs << " ms";
    EXPECT_GE(streams, 3) << "the players' sound does not reach the sound server: " << playing;
    if (streams >= 3) {
        EXPECT_NE(std::string::npos, said.find("left to the process's end"))
            << "the players that could not end are not told of";
    }
    std::istringstream stall(readAll(dir.path() + "/stall"));
    double ownMs = -1, callMs = -1;
    stall >> ownMs >> callMs;
    std::string gaps;
    std::getline(stall, gaps);
    ASSERT_GE(ownMs, 0) << "the child measured no close";
    EXPECT_LT(ownMs, kCloseStallMs) << "the GUI thread was held " << ownMs << " ms at the close (the close's call "
                                    << callMs << " ms); its stretches:" << gaps;
    std::printf("the close: %lld ms until the program ended, the GUI thread held %.0f ms at the longest\n",
                static_cast<long long>(closeMs), ownMs);

    // Both recordings play whole: pictures and sound, a regular MP4 with its
    // index at its end.
    std::istringstream ready(readAll(dir.path() + "/ready"));
    std::string file;
    int files = 0;
    while (std::getline(ready, file)) {
        if (file.empty())
            continue;
        ++files;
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
    EXPECT_EQ(2, files);
}
