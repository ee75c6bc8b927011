// test-labels: e2e xvfb
// The program ends soon while its sound server does not answer: the teacher
// is in the small class (the push has the microphone open, the device
// choice lists the devices, the room holds the client library), the sound
// server is stopped (SIGSTOP), and the program's exit is asked for. The
// process is gone within 3 s, with a clean status; nothing of its end waits
// for the server. A class recorded meanwhile onto a disk that takes it ends
// with its file whole; onto a disk that stopped taking anything (the
// recorder's disk seam holds its writer), the end does not wait for the
// disk either: the file holds what was written, and the log says so.
#include "tests/mainwindow/LocalServicesSupport.h"
#include "tests/mainwindow/RoomTestSupport.h"
#include "tests/mainwindow/ServicesWithSound.h"

#include "ChildProcess.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "TempDir.h"
#include "libs/broadcast/FileRecorder.h"
#include "media/CBroadcastEngine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace roomtest;
using testsupport::waitUntil;

namespace {

constexpr const char* kChildDir = "VELTORA_EXIT_FROZEN_DIR";
constexpr const char* kChildRecording = "VELTORA_EXIT_FROZEN_RECORDING";  // "", "healthy" or "dead"
// The process's whole end, from the exit asked for to the process gone,
// less what its main thread waited for a processor.
constexpr int64_t kEndMs = 3000;

bool exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tailOf(const std::string& text, size_t chars = 4000)
{
    return text.size() <= chars ? text : "..." + text.substr(text.size() - chars);
}

// What the program logged from its exit on (at most the last 16000 characters).
std::string endOf(const std::string& text)
{
    const size_t exit = text.find("closeEvent Info exit app");
    return tailOf(exit == std::string::npos ? text : text.substr(text.rfind('\n', exit) + 1), 16000);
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

// The child's disk for recordings has stopped taking anything.
std::atomic<bool> g_diskDead{false};
std::atomic<bool> g_writerHeld{false};  // the writer stands at a step with the dead disk

struct ExitCase {
    const char* name;
    const char* recording;  // kChildRecording's value
};

const ExitCase kCases[] = {
    {"NothingRecorded", ""},
    {"RecordingOnAHealthyDisk", "healthy"},
    {"RecordingOnADeadDisk", "dead"},
};

// The recording's file in folder (the one MP4 there), or "".
std::string recordedFile(const std::string& folder)
{
    const QStringList files = QDir(QString::fromStdString(folder)).entryList({"*.mp4"}, QDir::Files);
    return files.size() == 1 ? folder + "/" + files.first().toStdString() : std::string();
}

}  // namespace

// The program in the child: signs in, enters the small class, and when the
// parent says (the sound server stopped by then) asks for the program's
// exit, as the home window's exit does; the application then ends.
TEST(ExitFrozenSoundChild, EntersTheClassAndExits)
{
    const char* dirValue = std::getenv(kChildDir);
    if (!dirValue)
        GTEST_SKIP() << "runs only as the child of TheProgramEndsSoonWhileTheSoundServerIsStopped";
    const std::string dir = dirValue;
    QMap<int, QVariantMap> answers;
    MainWindow* w = localservices::StartProgram(answers);
    localservices::SignInByClicks(w, answers);
    if (::testing::Test::HasFatalFailure())
        return;
    const QString pushUrl = localservices::EnterTheSmallClass(w, answers);
    ASSERT_FALSE(pushUrl.isEmpty()) << "the class's push";
    const std::string recording = std::getenv(kChildRecording) ? std::getenv(kChildRecording) : "";
    if (!recording.empty()) {
        // A disk that stops taking anything holds the writer where it is.
        broadcast::FileRecorder::setDiskHookForTests([](broadcast::FileRecorder::DiskStep, const std::string&) {
            while (g_diskDead) {
                g_writerHeld = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const std::string folder = dir + "/record";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        IBroadcastEngine* engine = (CBroadcastEngine::instance(), CBroadcastEngine::getEngine());
        ASSERT_NE(nullptr, engine);
        engine->SetRecordPath(folder.c_str());
        engine->SetRecordFormat("mp4");
        ASSERT_TRUE(engine->StartRecording()) << "the class's recording did not start";
        // Its first fragments are on the disk.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::string file = recordedFile(folder);
                return !file.empty() && QFileInfo(QString::fromStdString(file)).size() > 4096;
            },
            30000))
            << "the recording writes nothing";
    }
    std::ofstream(dir + "/ready") << pushUrl.toStdString() << "\n";
    ASSERT_TRUE(waitUntil([&] { return exists(dir + "/exit"); }, 120000)) << "the exit was not asked for";
    if (recording == "dead") {
        g_diskDead = true;
        ASSERT_TRUE(waitUntil([] { return g_writerHeld.load(); }, 20000)) << "the writer never met the dead disk";
    }
    {
        // When the exit is asked for, and how long this thread had waited
        // for a processor by then: the end is counted from here, not from
        // the parent's word (which the dead disk's wait above follows).
        std::ifstream stat("/proc/self/schedstat");
        int64_t ran = 0, queued = -1;
        stat >> ran >> queued;
        const int64_t now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        std::ofstream(dir + "/asking") << now << " " << queued << "\n";
    }
    emit w->HomeWindow()->exitApp();
    std::ofstream(dir + "/asked") << "exit\n";
}

class ExitFrozenSound : public ::testing::TestWithParam<ExitCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, ExitFrozenSound, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST_P(ExitFrozenSound, TheProgramEndsSoonWhileTheSoundServerIsStopped)
{
    const ExitCase& c = GetParam();
    localservices::ServicesWithSound room;
    if (!room.soundInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NO_FATAL_FAILURE(room.start());
    testsupport::PulseFixture& pulse = room.pulse;

    testsupport::TempDir dir;
    const std::string log = dir.path() + "/child.log";
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    testsupport::ChildEnvironment env(
        {std::string(kChildDir) + "=" + dir.path(), std::string(kChildRecording) + "=" + c.recording});
    int pid = fork();
    if (pid == 0) {
        testsupport::prepareChild(true);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execle(exe, exe, "--gtest_filter=ExitFrozenSoundChild.EntersTheClassAndExits", static_cast<char*>(nullptr),
               env.get());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    bool gone = false;
    const auto ended = [&] {
        gone = gone || waitpid(pid, &status, WNOHANG) == pid;
        return gone;
    };
    if (!testsupport::waitFor([&] { return exists(dir.path() + "/ready") || ended(); }, std::chrono::seconds(180))) {
        testsupport::stopChild(pid, 100);
        FAIL() << "the child never entered the class: " << tailOf(readAll(log));
    }
    ASSERT_TRUE(exists(dir.path() + "/ready")) << "the child ended early (status " << status << "): "
                                               << tailOf(readAll(log));
    // The push has the microphone open at the server.
    const bool capturing = testsupport::waitFor([&] { return pulse.clientCaptures() > 0 || ended(); });
    ASSERT_FALSE(ended()) << "the child ended early: " << tailOf(readAll(log));
    EXPECT_TRUE(capturing) << "the class does not capture the microphone";

    Stalled stalled(pulse.pid());
    // The child's main thread runs the end: the time it waited for a
    // processor (a busy machine's, not the program's) is told apart.
    const auto queuedNs = [&]() -> int64_t {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
        int64_t ran = 0, queued = -1;
        stat >> ran >> queued;
        return queued;
    };
    const int64_t queuedAtAsk = queuedNs();
    int64_t queuedLast = queuedAtAsk;
    const auto asked = std::chrono::steady_clock::now();
    std::ofstream(dir.path() + "/exit") << "now\n";
    bool endedInTime = false;
    while (!endedInTime && std::chrono::steady_clock::now() - asked < std::chrono::seconds(60)) {
        // Read before it is reaped (a zombie still has its figures).
        const int64_t q = queuedNs();
        if (q >= 0)
            queuedLast = q;
        endedInTime = ended();
        if (!endedInTime)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto endedAt = std::chrono::steady_clock::now();
    // From the child's own ask (one clock for every process), else from the word to it.
    int64_t askingNs = 0, queuedAtAsking = -1;
    std::ifstream(dir.path() + "/asking") >> askingNs >> queuedAtAsking;
    const bool fromChild = askingNs > 0 && queuedAtAsking >= 0;
    const auto from = fromChild ? std::chrono::steady_clock::time_point(std::chrono::nanoseconds(askingNs)) : asked;
    const int64_t queuedFrom = fromChild ? queuedAtAsking : queuedAtAsk;
    const int64_t endMs = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - from).count();
    const int64_t queuedMs = queuedFrom >= 0 ? (queuedLast - queuedFrom) / 1000000 : 0;
    stalled.resume();
    if (!endedInTime) {
        testsupport::stopChild(pid, 5000);
        FAIL() << "the program's end waits for the stopped sound server: not ended after 60 s\n"
               << tailOf(readAll(log));
    }
    const std::string said = readAll(log);
    EXPECT_TRUE(exists(dir.path() + "/asked")) << tailOf(said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << tailOf(said);
    EXPECT_LT(endMs - queuedMs, kEndMs) << "the program took " << endMs << " ms to end, " << queuedMs
                                        << " ms of which it waited for a processor\n"
                                        << endOf(said);
    std::printf("%s: the program ended %lld ms after its exit was asked for (%lld ms waiting for a processor)\n",
                c.name, static_cast<long long>(endMs), static_cast<long long>(queuedMs));
    if (std::string(c.recording).empty())
        return;
    const std::string file = recordedFile(dir.path() + "/record");
    ASSERT_FALSE(file.empty()) << "no recording in " << dir.path() << "/record";
    const std::string marker = broadcast::FileRecorder::markerOf(file);
    if (std::string(c.recording) == "healthy") {
        // Finished as a regular MP4: its marker went, and the stop says so.
        EXPECT_FALSE(exists(marker)) << "the recording was not finished\n" << tailOf(said);
        EXPECT_NE(said.find("recording stopped: " + file), std::string::npos) << tailOf(said);
    } else {
        // What was written stays, marked to be mended at the next start,
        // and the log tells why it was not finished.
        EXPECT_TRUE(exists(marker)) << tailOf(said);
        EXPECT_GT(QFileInfo(QString::fromStdString(file)).size(), 4096);
        EXPECT_NE(said.find("the program ends and the disk has taken nothing"), std::string::npos) << tailOf(said);
    }
}
