// test-labels: e2e
// The room's push while the sound server stops answering for 3 s, on a
// private sound server with "Headset" (hearing a 1500 Hz tone) and the
// built-in microphone (1000 Hz), pushing sound to a local RTMP server: a
// microphone chosen, the chosen one unplugged (the built-in one stands in)
// and plugged back, and the room left and another entered at once, each
// just as the server freezes. The window never stands still for 50 ms (the
// push opens, switches and closes its devices on threads of its own), and
// once the server answers again what the RTMP server serves is the right
// microphone's tone, no more than a second later than a switch made while
// the server answers is heard. When the room goes, the push's
// microphone and threads go with it.
#include "app/BroadcastAudioLink.h"
#include "app/CData.h"
#include "app/CSettings.h"
#include "app/DeviceChoice.h"
#include "app/IMediaEngine.h"
#include "app/Room.h"
#include "media/RoomMediaSetup.h"
#include "tests/media/RoomMediaSupport.h"
#include "media/RtmpLivePusher.h"
#include "libs/mediacore/DeviceList.h"

#include "ChildProcess.h"
#include "GuiStall.h"
#include "NginxFixture.h"
#include "PulseFixture.h"
#include "QtWait.h"
#include "SoundContent.h"
#include "TempDir.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testsupport::waitUntil;
using SteadyClock = std::chrono::steady_clock;

namespace {

testsupport::TempHome g_home;

constexpr int kHeadsetHz = 1500;
constexpr int kBuiltinHz = 1000;
constexpr int kPlayersBufferMs = 100;

// What an RTMP server serves of a stream, heard as it comes: the ffmpeg CLI
// plays the stream and decodes its sound (mono, HeardSound::kRate) into a
// pipe, each piece noted with when it arrived; played again when the stream
// ends or is not there yet. Told a pitch and a moment, the reading thread
// finds when a quarter second of sound that came after that moment first
// had that pitch as its own.
class StreamEar {
public:
    explicit StreamEar(std::string url) : m_url(std::move(url)) { m_thread = std::thread([this] { run(); }); }
    ~StreamEar()
    {
        m_stop = true;
        m_thread.join();
    }
    StreamEar(const StreamEar&) = delete;
    StreamEar& operator=(const StreamEar&) = delete;

    void listenFor(int hz, SteadyClock::time_point since)
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_hz = hz;
        m_since = since;
        m_cursor = 0;
        m_heardAt.reset();
    }
    // When the pitch listened for was heard (nothing yet: not heard).
    std::optional<SteadyClock::time_point> heardAt() const
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_heardAt;
    }

private:
    static constexpr size_t kWindow = testsupport::HeardSound::kRate / 4;
    static constexpr size_t kStep = testsupport::HeardSound::kRate / 20;

    void run()
    {
        testsupport::ChildEnvironment env({});
        const std::vector<std::string> args = {
            "ffmpeg", "-nostdin", "-loglevel", "quiet", "-fflags", "nobuffer", "-probesize", "32768",
            "-analyzeduration", "100000", "-i", m_url, "-vn", "-ac", "1", "-ar",
            std::to_string(testsupport::HeardSound::kRate), "-f", "s16le", "-flush_packets", "1", "pipe:1"};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        while (!m_stop) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0)
                return;
            // Spawned, not forked: a fork's copy-on-write would charge the
            // GUI thread, which is measured, for the pages it writes next.
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t child = 0;
            const bool spawned = posix_spawnp(&child, "ffmpeg", &actions, nullptr, argv.data(), env.get()) == 0;
            posix_spawn_file_actions_destroy(&actions);
            close(fds[1]);
            int pid = spawned ? int(child) : 0;
            if (pid > 0)
                readPlay(fds[0]);
            close(fds[0]);
            testsupport::stopChild(pid, 1000);
            // Not served (yet): asked again after a moment.
            pollfd none{-1, 0, 0};
            poll(&none, 0, 100);
        }
    }

    // Reads what one play decodes until it ends or the ear is stopped.
    void readPlay(int fd)
    {
        std::vector<char> buffer(4096);
        size_t odd = 0;  // a byte of a sample split between two reads
        char oddByte = 0;
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            const auto now = SteadyClock::now();
            std::vector<char> bytes;
            if (odd)
                bytes.push_back(oddByte);
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
            odd = bytes.size() % 2;
            if (odd)
                oddByte = bytes.back();
            std::lock_guard<std::mutex> lk(m_lock);
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                m_samples.push_back(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8));
            m_arrived.push_back({m_samples.size(), now});
            findWithLock();
        }
    }

    // Windows of sound that came after m_since, from m_cursor on.
    void findWithLock()
    {
        if (m_hz == 0 || m_heardAt)
            return;
        if (m_cursor == 0) {
            // The first sample of the first piece that came after m_since.
            size_t start = 0;
            bool found = false;
            for (const Arrival& a : m_arrived) {
                if (a.at > m_since) {
                    found = true;
                    break;
                }
                start = a.end;
            }
            if (!found)
                return;
            m_cursor = start + 1;  // kept one past, so 0 means "not found yet"
        }
        while (m_cursor - 1 + kWindow <= m_samples.size()) {
            testsupport::HeardSound window;
            window.samples.assign(m_samples.begin() + long(m_cursor - 1), m_samples.begin() + long(m_cursor - 1 + kWindow));
            if (window.levelDb() > -40 && window.shareAt(m_hz) > 0.5) {
                m_heardAt = m_arrived.back().at;
                return;
            }
            m_cursor += kStep;
        }
    }

    struct Arrival {
        size_t end;  // the samples that had come by then
        SteadyClock::time_point at;
    };
    const std::string m_url;
    std::atomic<bool> m_stop{false};  // set by the owner, read by the reading thread
    mutable std::mutex m_lock;
    std::vector<int16_t> m_samples;                 // guarded by m_lock
    std::vector<Arrival> m_arrived;                 // guarded by m_lock
    int m_hz = 0;                                   // guarded by m_lock: the pitch listened for (0: none)
    SteadyClock::time_point m_since;                // guarded by m_lock
    size_t m_cursor = 0;                            // guarded by m_lock
    std::optional<SteadyClock::time_point> m_heardAt;  // guarded by m_lock
    std::thread m_thread;                           // started last
};

// This process's threads, by name, but Qt's shared pool's (they end when
// idle for half a minute, whoever used them).
QStringList threads()
{
    QStringList names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString name =
            QString::fromStdString(testsupport::readFile("/proc/self/task/" + task.toStdString() + "/comm")).trimmed();
        if (name != "Thread (pooled)")
            names << name;
    }
    return names;
}

}  // namespace

TEST(PushFrozenSoundServer, TheWindowIsNotHeldAndTheRightMicrophoneIsPushedSoonAfterTheThaw)
{
    testsupport::NginxFixture::Options rtmp;
    rtmp.rtmp = true;
    testsupport::NginxFixture nginx(rtmp);
    ASSERT_TRUE(nginx.start()) << nginx.error();
    testsupport::PulseFixture pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(pulse.start()) << pulse.error();
    // The microphones bring their first sound as soon as they are opened.
    pulse.setPlayersBufferMs(kPlayersBufferMs);
    auto [headset, builtinTone] = pulse.addHeadsetAndBuiltin(kBuiltinHz, 300);
    ASSERT_FALSE(headset.empty());
    ASSERT_GT(builtinTone, 0);
    testsupport::ScopedEnv pulseServer("PULSE_SERVER", pulse.server());
    int headsetTone = pulse.playTone(300, kHeadsetHz);  // what the headset hears
    ASSERT_GT(headsetTone, 0);
    const std::vector<mediacore::DeviceInfo> both = mediacore::listAudioSources();
    ASSERT_EQ(both.size(), 2u);
    const mediacore::DeviceInfo builtinMic = mediacore::pickDevice(both, testsupport::PulseFixture::kBuiltinSource);
    const QString builtin = QString::fromStdString(builtinMic.name);

    ASSERT_TRUE(CData::instance()->SetLoginVar({"tok", "live", "teacher1", "T", "g1", "2"}));
    StartRoomMedia();
    RtmpLivePusher* pusher = Room::instance()->GetLivePusher();
    ASSERT_NE(nullptr, pusher);
    // The microphones the machine lists are the test's: the listing thread
    // and the test hand in the same ones.
    std::mutex listedLock;
    std::vector<mediacore::DeviceInfo> listed = both;
    DeviceChoice::instance()->setListerForTests(DeviceChoice::kMicrophone, [&] {
        std::lock_guard<std::mutex> lk(listedLock);
        return listed;
    });
    const auto plug = [&](const std::vector<mediacore::DeviceInfo>& devices) {
        {
            std::lock_guard<std::mutex> lk(listedLock);
            listed = devices;
        }
        DeviceChoice::instance()->takeListing(DeviceChoice::kMicrophone, devices);
    };
    CSettings::instance()->SetValue("SelectMicropone/DeviceName", builtin);
    ASSERT_TRUE(IMediaEngine::selectEngine(kMediaEngineClientLib));
    ASSERT_TRUE(waitUntil([&] { return pusher->GetPushParam().micName == builtin; }, 10000));

    const QStringList threadsBefore = threads();
    const auto enter = [&](const std::string& stream) {
        RtmpPushParam p = pusher->GetPushParam();
        p.pushUrl = QString::fromStdString(nginx.rtmpUrl(stream));
        p.flag = true;  // sound only
        pusher->SetPushParam(p);
        return pusher->StartTask();
    };
    {
        StreamEar firstRoom(nginx.rtmpUrl("liveTeacher_1"));
        StreamEar secondRoom(nginx.rtmpUrl("liveTeacher_2"));
        ASSERT_TRUE(enter("liveTeacher_1"));
        firstRoom.listenFor(kBuiltinHz, SteadyClock::now());
        ASSERT_TRUE(waitUntil([&] { return firstRoom.heardAt().has_value(); }, 40000))
            << "the built-in microphone is not pushed";

        // How soon a switch is heard with the server answering, through the
        // same RTMP server and ear: what a thaw may add to is this.
        long long referenceMs = 0;
        for (const QString& mic : {QStringLiteral("Headset"), builtin}) {
            const auto at = SteadyClock::now();
            firstRoom.listenFor(mic == builtin ? kBuiltinHz : kHeadsetHz, at);
            IMediaEngine::instance()->setCurInputAudioDevice(mic);
            ASSERT_TRUE(waitUntil([&] { return firstRoom.heardAt().has_value(); }, 40000))
                << mic.toStdString() << " is not pushed";
            referenceMs = std::max<long long>(
                referenceMs, std::chrono::duration_cast<std::chrono::milliseconds>(*firstRoom.heardAt() - at).count());
        }
        std::printf("a switch with the server answering is heard %lld ms after it\n", referenceMs);

        struct Case {
            const char* what;
            std::function<void()> act;  // on the GUI thread, as the server freezes
            StreamEar* ear;             // where the push is heard afterwards
            int hz;                     // the microphone it carries then
        };
        const Case cases[] = {
            {"a microphone chosen", [&] { IMediaEngine::instance()->setCurInputAudioDevice("Headset"); }, &firstRoom,
             kHeadsetHz},
            {"the chosen microphone unplugged", [&] { plug({builtinMic}); }, &firstRoom, kBuiltinHz},
            {"the chosen microphone plugged back", [&] { plug(both); }, &firstRoom, kHeadsetHz},
            {"the room left and another entered at once",
             [&] {
                 pusher->StopTask();
                 enter("liveTeacher_2");
             },
             &secondRoom, kHeadsetHz},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            testsupport::ServerFreeze freeze(pulse.pid(), 3000,
                                             [&](SteadyClock::time_point at) { c.ear->listenFor(c.hz, at); });
            ASSERT_TRUE(freeze.stopped());
            const testsupport::Stall stall = testsupport::measureStall(
                c.act, [&] { return freeze.thawed() && c.ear->heardAt().has_value(); }, 40000, true);
            freeze.join();
            EXPECT_TRUE(stall.done) << "the right microphone is not heard after the thaw";
            EXPECT_LT(stall.longestOwnMs(), 50.0) << "the window stood still for the frozen server:"
                                                   << stall.describeGaps();
            if (stall.done) {
                // The push has the right microphone within a second of the
                // thaw: heard no more than a second later than a switch is
                // with the server answering (the RTMP server and the ear,
                // which hears a quarter second at a time, take their part of
                // both).
                const long long lateMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*c.ear->heardAt() - freeze.thawAt()).count();
                std::printf("%s: the call %.1f ms, the window's longest stall %.1f ms, the microphone heard %lld ms "
                            "after the thaw\n",
                            c.what, stall.callMs, stall.longestOwnMs(), lateMs);
                RecordProperty(std::string("back_after_thaw_ms_") + std::to_string(&c - cases), int(lateMs));
                EXPECT_LT(lateMs - referenceMs, 1000) << "heard " << lateMs << " ms after the thaw, a switch "
                                                      << referenceMs << " ms after it with the server answering";
            }
        }
        pusher->StopTask();
    }
    // The room goes: the push's microphone is closed and its threads end.
    EXPECT_TRUE(waitUntil([&] { return pulse.clientCaptures() == 0; }, 15000)) << "the push kept its microphone";
    EXPECT_TRUE(waitUntil([&] { return threads().size() <= threadsBefore.size(); }, 15000))
        << threads().join(",").toStdString() << " now, before the push: " << threadsBefore.join(",").toStdString();

    IMediaEngine::selectEngine(kMediaEngineNone);
    EXPECT_TRUE(waitUntil([] { return !DeviceChoice::instance()->listing(); }, 10000));
    DeviceChoice::instance()->setListerForTests(DeviceChoice::kMicrophone,
                                                [] { return mediacore::listAudioSourcesAnswered(); });
    BroadcastAudioLink::instance() = BroadcastAudioLink();
    CData::instance()->ResetData(false);
    testsupport::stopChild(headsetTone, 1000);
    testsupport::stopChild(builtinTone, 1000);
}
