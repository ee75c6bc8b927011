// The microphone level bars follow the microphone: on a private sound
// server whose microphone hears exactly what the test writes into it, block
// by block in real time, a bar rises when the sound comes and falls when it
// stops, within a block's length and a little more: the device check's,
// with small blocks and with large ones, and the room's device settings'
// while the class pushes the same microphone (which is then captured once).
// test-labels: e2e
#include "tests/device/DeviceCheckTestSupport.h"

#include "app/DeviceChoice.h"
#include "app/Room.h"
#include "device/DeviceSettingDialog.h"
#include "media/CBroadcastEngine.h"
#include "media/RoomMediaSetup.h"
#include "media/RtmpLivePusher.h"
#include "ChildProcess.h"
#include "PulseFixture.h"
#include "widgets/MicrophoneVolumeCtrl.h"

#include <QComboBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace devicetest;
using SteadyClock = std::chrono::steady_clock;

namespace {

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

// Writes blocks of blockMs of 48 kHz mono samples into a FIFO, one each
// blockMs, as a sound card hands over what it heard: a tone (amplitude 1/8)
// while loud is set, silence otherwise. A block written at t holds the sound
// of [t - blockMs, t].
class PacedMicrophone {
public:
    PacedMicrophone(const std::string& fifo, int blockMs) : m_blockMs(blockMs)
    {
        m_fd = open(fifo.c_str(), O_WRONLY);
        // Written without blocking: a sound server that suspends the
        // microphone stops reading, and the writer must still end.
        if (m_fd >= 0 && fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK) == 0)
            m_thread = std::thread([this] { run(); });
    }
    ~PacedMicrophone()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    bool ok() const { return m_thread.joinable(); }  // the pipe is open and written
    void setLoud(bool loud) { m_loud = loud; }
    // When the sound last became loud (or quiet): the start of the first
    // block written so; 0 before.
    int64_t sinceMs(bool loud) const { return m_since[loud ? 1 : 0]; }

private:
    void run()
    {
        const int frames = 48 * m_blockMs;
        std::vector<int16_t> block(size_t(frames), 0);
        bool wasLoud = false;
        int64_t phase = 0;
        auto next = SteadyClock::now();
        while (!m_stop) {
            next += std::chrono::milliseconds(m_blockMs);
            std::this_thread::sleep_until(next);
            const bool loud = m_loud;
            for (int i = 0; i < frames; ++i, ++phase)
                block[size_t(i)] = loud ? int16_t(4096 * std::sin(2 * M_PI * 440 * double(phase) / 48000)) : 0;
            const char* p = reinterpret_cast<const char*>(block.data());
            size_t left = block.size() * sizeof(int16_t);
            while (left > 0 && !m_stop) {
                const ssize_t n = write(m_fd, p, left);
                if (n < 0 && errno == EAGAIN) {
                    pollfd out{m_fd, POLLOUT, 0};
                    poll(&out, 1, 50);
                    continue;
                }
                if (n <= 0)
                    return;
                p += n;
                left -= size_t(n);
            }
            if (loud != wasLoud) {
                wasLoud = loud;
                m_since[loud ? 1 : 0] = nowMs() - m_blockMs;
            }
        }
    }

    const int m_blockMs;
    int m_fd = -1;
    std::atomic<bool> m_loud{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_since[2] = {{0}, {0}};
    std::thread m_thread;
};

// A private sound server whose only microphone is the FIFO, and the room's
// client-library engine listing from it.
struct PipeRoom {
    testsupport::PulseFixture pulse;
    std::string fifo;
    // Outlives the captures of the room's parts: a capture of a microphone
    // that hears nothing more waits for it.
    std::unique_ptr<PacedMicrophone> mic;

    PacedMicrophone* startMicrophone(int blockMs)
    {
        mic = std::make_unique<PacedMicrophone>(fifo, blockMs);
        return mic->ok() ? mic.get() : nullptr;
    }

    bool start(std::string* why)
    {
        if (!pulse.start()) {
            *why = pulse.error();
            return false;
        }
        qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
        fifo = pulse.socketPath() + ".mic";
        if (pulse.addPipeMicrophone("veltora_pipe_mic", "PipeMic", fifo).empty()) {
            *why = "no pipe microphone";
            return false;
        }
        static QWidget board;
        if (!Room::instance()->GetClientLib())
            Room::instance()->InitLib(&board);
        IMediaEngine::selectEngine(kMediaEngineClientLib);
        return Room::instance()->GetClientLib() != nullptr;
    }
    ~PipeRoom()
    {
        IMediaEngine::selectEngine(kMediaEngineNone);
        qunsetenv("PULSE_SERVER");
    }
};

struct Lags {
    std::vector<int64_t> rise, fall;
    static int64_t worst(const std::vector<int64_t>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }
    std::string text(int blockMs) const
    {
        std::string out = "blocks of " + std::to_string(blockMs) + " ms: the bar rose after";
        for (int64_t v : rise)
            out += " " + std::to_string(v);
        out += " ms and fell after";
        for (int64_t v : fall)
            out += " " + std::to_string(v);
        return out + " ms";
    }
};

// Switches the sound on and off a few times and measures when the bar
// follows: from when the sound came to when the bar first lit, and from when
// it stopped to when the bar went dark for good (a bar may be fed by more
// than one report).
void measureLags(MicrophoneVolumeCtrl* bar, PacedMicrophone& mic, int blockMs, Lags* lags)
{
    const int64_t deadlineMs = 10000;
    const int64_t quietMs = blockMs + 1500;  // long after the bar should have fallen
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->level() < 0.02f; }, deadlineMs)) << "the bar is never dark";
    for (int cycle = 0; cycle < 2; ++cycle) {
        const int64_t wasLoud = mic.sinceMs(true);
        mic.setLoud(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return bar->level() >= 0.05f; }, deadlineMs)) << "the bar never lit";
        const int64_t up = nowMs();
        ASSERT_TRUE(testsupport::waitUntil([&] { return mic.sinceMs(true) != wasLoud; }));
        lags->rise.push_back(up - mic.sinceMs(true));
        // A word or two.
        ASSERT_TRUE(testsupport::waitUntil([&] { return nowMs() - mic.sinceMs(true) >= 1000; }));
        const int64_t wasQuiet = mic.sinceMs(false);
        mic.setLoud(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return mic.sinceMs(false) != wasQuiet; }));
        int64_t lastLit = nowMs();
        testsupport::waitUntil(
            [&] {
                if (bar->level() >= 0.02f)
                    lastLit = nowMs();
                return nowMs() - mic.sinceMs(false) >= quietMs;
            },
            int(quietMs) + 5000);
        lags->fall.push_back(lastLit - mic.sinceMs(false));
    }
    std::printf("%s\n", lags->text(blockMs).c_str());
}

// The device check's microphone page on the pipe microphone.
void deviceCheckLags(int blockMs, Lags* lags)
{
    PipeRoom room;
    if (!room.pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    std::string why;
    ASSERT_TRUE(room.start(&why)) << why;
    PacedMicrophone* mic = room.startMicrophone(blockMs);
    ASSERT_NE(mic, nullptr);

    auto dialog = std::make_unique<DeviceCheckDialog>(nullptr);
    dialog->show();
    child<QAbstractButton>(dialog.get(), "micPageBtn")->click();
    auto* mics = child<QComboBox>(dialog.get(), "microphoneDevicesCombox");
    ASSERT_TRUE(testsupport::waitUntil([&] { return mics->findText("PipeMic") >= 0; }));
    mics->setCurrentIndex(mics->findText("PipeMic"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures("veltora_pipe_mic") == 1; }));
    measureLags(child<MicrophoneVolumeCtrl>(dialog.get(), "micVolumeCtrl"), *mic, blockMs, lags);
}

}  // namespace

// The bar should follow within about 150 ms; a busy machine is given a
// generous margin, still far below a second.
constexpr int64_t kFollowMs = 600;

TEST(DeviceCheckLevel, TheBarFollowsSmallBlocksAtOnce)
{
    Lags lags;
    deviceCheckLags(20, &lags);
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_LT(Lags::worst(lags.rise), kFollowMs) << lags.text(20);
    EXPECT_LT(Lags::worst(lags.fall), kFollowMs) << lags.text(20);
}

TEST(DeviceCheckLevel, TheBarFollowsLargeBlocksWithinABlock)
{
    Lags lags;
    const int blockMs = 500;
    deviceCheckLags(blockMs, &lags);
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_LT(Lags::worst(lags.rise), blockMs + kFollowMs) << lags.text(blockMs);
    EXPECT_LT(Lags::worst(lags.fall), blockMs + kFollowMs) << lags.text(blockMs);
}

// The class's push reading the pipe microphone (sound only, to no server: it
// captures all the same), and its level reports as the broadcast engine's.
struct PushingRoom : PipeRoom {
    RtmpLivePusher* pusher = nullptr;

    bool startPush(std::string* why)
    {
        CBroadcastEngine::instance();
        if (!Room::instance()->GetLivePusher())
            InstallRoomMedia();
        pusher = Room::instance()->GetLivePusher();
        // Chosen from the library's own list, as the windows choose (the
        // device listing's thread brings it up).
        testsupport::waitUntil(
            [] { return DeviceChoice::instance()->libraryList(DeviceChoice::kMicrophone).has_value(); }, 10000);
        if (!pusher || !IMediaEngine::instance()->setCurInputAudioDevice("PipeMic")) {
            *why = "no pusher or no pipe microphone";
            return false;
        }
        RtmpPushParam param = pusher->GetPushParam();
        param.flag = true;
        param.pushUrl = "rtmp://127.0.0.1:1/video/teacher";
        pusher->SetPushParam(param);
        return pusher->StartTask();
    }
    ~PushingRoom()
    {
        if (pusher)
            pusher->StopTask();
    }
};

#define START_PUSHING_ROOM(room, mic, blockMs)                                                             \
    PushingRoom room;                                                                                     \
    if (!room.pulse.installed())                                                                          \
        GTEST_SKIP() << "pulseaudio is not installed";                                                    \
    {                                                                                                     \
        std::string why;                                                                                  \
        ASSERT_TRUE(room.start(&why)) << why;                                                             \
    }                                                                                                     \
    ASSERT_NE(room.startMicrophone(blockMs), nullptr);                                                    \
    PacedMicrophone& mic = *room.mic;                                                                     \
    {                                                                                                     \
        std::string why;                                                                                  \
        ASSERT_TRUE(room.startPush(&why)) << why;                                                         \
    }                                                                                                     \
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures("veltora_pipe_mic") == 1; }))

// The room's device settings while the class pushes the same microphone:
// the microphone is captured once, and the settings' bar follows it.
TEST(DeviceSettingLevel, WhileThePushReadsTheMicrophoneTheBarReadsTheSameCapture)
{
    const int blockMs = 20;
    START_PUSHING_ROOM(room, mic, blockMs);
    DeviceSettingDialog settings;
    settings.initDevice();
    settings.showSetting();
    auto* bar = child<MicrophoneVolumeCtrl>(&settings, "micLevelWidget");
    Lags lags;
    measureLags(bar, mic, blockMs, &lags);
    EXPECT_EQ(room.pulse.clientCaptures("veltora_pipe_mic"), 1) << "captures of the microphone";
    EXPECT_LT(Lags::worst(lags.rise), kFollowMs) << lags.text(blockMs);
    EXPECT_LT(Lags::worst(lags.fall), kFollowMs) << lags.text(blockMs);

    settings.close();
    room.pusher->StopTask();
    EXPECT_TRUE(testsupport::waitUntil([&] { return room.pulse.clientCaptures("veltora_pipe_mic") == 0; }));
}

// A bar that shows the broadcast engine's reports of the microphone (the
// broadcast window's), here those of the class's push: it follows within
// the reports' interval (200 ms) of the small blocks' bound.
TEST(BroadcastLevel, TheBarOfTheEnginesReportsFollowsWithinAReportsInterval)
{
    const int blockMs = 20;
    START_PUSHING_ROOM(room, mic, blockMs);
    MicrophoneVolumeCtrl bar;
    bar.SetDeviceName(MicrophoneVolumeCtrl::DefaultDevice);
    bar.StartMonitor();
    bar.show();
    Lags lags;
    measureLags(&bar, mic, blockMs, &lags);
    const int64_t bound = kFollowMs + CBroadcastEngine::kVolumeIntervalMs;
    EXPECT_LT(Lags::worst(lags.rise), bound) << lags.text(blockMs);
    EXPECT_LT(Lags::worst(lags.fall), bound) << lags.text(blockMs);
}
