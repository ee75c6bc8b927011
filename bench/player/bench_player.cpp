// bench_player [--runs N] [--seconds S] [--gop FRAMES] [--no-ffplay]
// bench_player --outage [--runs N]
// bench_player --av-offset [--seconds S]
//
// Starts a private nginx-rtmp and publishes a 1280x720 25 fps test picture
// with a tone (key frame every --gop frames) with the ffmpeg CLI, then on the
// same stream:
//  1. the own player: play() to the first rendered picture, N runs (median),
//     each started at a random moment of the key-frame interval;
//     a run without any picture within 15 s counts as a dropped video;
//  2. the ffmpeg CLI: launch to its first decoded frame (-frames:v 1), N runs;
//  3. the own player playing S seconds: CPU seconds and resident memory;
//  4. ffplay playing S seconds (needs a display; run under xvfb-run): the same.
//
// bench_player --outage [--runs N]: the own live player (OwnRtmpLivePlayer)
// and ffplay play the same stream at once through an nginx-rtmp of default
// settings (it signals a stream's end and start, no statuses); the publisher
// is killed, and after an outage of 5 s, then 10 s, a new one publishes. For
// each player: how long after the server has the new publish (its stat page,
// asked every 10 ms) its pictures came again (ffplay's decoded pictures as its showinfo filter logs them,
// the own player's as they reach the screen's hand-off); for the own player
// also how long after the kill it reported the end. N rounds per outage.
//
// bench_player --av-offset [--seconds S]: the A/V offset as a viewer sees
// and hears it, the own player beside ffplay in the same run: a stream that
// flashes white and beeps at the start of every second, each player in turn
// recorded from the screen and from its PulseAudio sink's monitor on one
// clock (ScreenBench.h); prints each player's offsets, sound minus picture.
#include "libs/avplayer/IRtmpPlayer.h"
#include "media/OwnRtmpLivePlayer.h"
#include "bench/player/BenchProcess.h"
#include "bench/player/ScreenBench.h"
#include "NginxFixture.h"
#include "TestPaths.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchplayer::median;
using benchplayer::processCpu;
using benchplayer::residentMb;
using benchplayer::spawn;
using Clock = std::chrono::steady_clock;

struct Usage {
    double cpu = 0;
    double rssStart = 0;
    double rssMax = 0;
    double rssEnd = 0;
};

Usage sample(int pid, int seconds, const std::function<void()>& tick = {})
{
    Usage u;
    const double cpu0 = processCpu(pid);
    for (int s = 0; s < seconds * 10; ++s) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (tick)
            tick();
        if (s % 10 == 9) {
            const double rss = residentMb(pid);
            if (u.rssStart == 0)
                u.rssStart = rss;
            u.rssMax = std::max(u.rssMax, rss);
            u.rssEnd = rss;
        }
    }
    u.cpu = processCpu(pid) - cpu0;
    return u;
}

// Lines a child writes to stderr, each with the time it arrived.
class StderrLines {
public:
    // Starts args with stderr into a FIFO that a thread of this object reads.
    explicit StderrLines(const std::vector<std::string>& args)
        : m_fifo("/tmp/bench_player_" + std::to_string(getpid()) + "_" + std::to_string(s_count++) + ".fifo")
    {
        unlink(m_fifo.c_str());
        mkfifo(m_fifo.c_str(), 0600);
        m_reader = std::thread([this] {
            FILE* in = fopen(m_fifo.c_str(), "r");
            if (!in)
                return;
            char line[4096];
            while (fgets(line, sizeof(line), in)) {
                std::lock_guard<std::mutex> l(m_lock);
                m_lines.emplace_back(Clock::now(), line);
            }
            fclose(in);
        });
        m_pid = spawn(args, m_fifo.c_str());
    }
    ~StderrLines()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_reader.join();
        unlink(m_fifo.c_str());
    }
    // When the first line holding text came after since (or none).
    bool firstAfter(Clock::time_point since, const char* text, Clock::time_point* at)
    {
        std::lock_guard<std::mutex> l(m_lock);
        for (const auto& line : m_lines) {
            if (line.first > since && line.second.find(text) != std::string::npos) {
                *at = line.first;
                return true;
            }
        }
        return false;
    }

private:
    static int s_count;
    std::string m_fifo;
    int m_pid = 0;
    std::thread m_reader;
    std::mutex m_lock;
    std::vector<std::pair<Clock::time_point, std::string>> m_lines;  // guarded by m_lock
};
int StderrLines::s_count = 0;

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs the event loop until cond holds or ms pass.
bool pumpUntil(const std::function<bool()>& cond, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int outage(int runs)
{
    testsupport::NginxFixture::Options options;
    options.rtmp = true;
    options.rtmpStatusNotices = false;  // nginx's default: a stream's end and start as signals only
    // The server's own account of its streams: when a publisher is back.
    options.extraHttpServerConf = "location /stat { rtmp_stat all; }";
    testsupport::NginxFixture nginx(options);
    if (!nginx.start()) {
        fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "ffplay needs a display: run under run_player_bench.sh\n");
        return 1;
    }
    const std::string url = nginx.rtmpUrl("outage");
    auto publish = [&] {
        return spawn({"ffmpeg", "-hide_banner", "-re", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f",
                      "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-c:v", "libx264", "-preset",
                      "ultrafast", "-tune", "zerolatency", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f",
                      "flv", url});
    };
    int publisher = publish();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    httplib::Client stat("127.0.0.1", nginx.httpPort());
    Clock::time_point asked{};
    auto published = [&] {
        if (Clock::now() - asked < std::chrono::milliseconds(10))
            return false;  // a light touch: the same nginx carries the streams
        asked = Clock::now();
        auto reply = stat.Get("/stat");
        return reply && reply->status == 200 && reply->body.find("<publishing/>") != std::string::npos;
    };

    OwnRtmpLivePlayer own;
    std::vector<std::pair<Clock::time_point, int>> ownPictures;  // when the count of pictures shown grew
    Clock::time_point ownEnded{};
    QObject::connect(&own, &OwnRtmpLivePlayer::sgPlayEnded, [&] { ownEnded = Clock::now(); });
    RtmpPlayParam param = own.GetPlayParam();
    param.playUrl = QString::fromStdString(url);
    own.SetPlayParam(param);
    own.StartTask();
    StderrLines ffplay({"ffplay", "-hide_banner", "-nostats", "-loglevel", "info", "-an", "-vf", "showinfo",
                        "-x", "320", "-y", "180", url});
    auto ownFirstAfter = [&](Clock::time_point since, Clock::time_point* at) {
        int last = own.picturesShown();
        return pumpUntil(
            [&] {
                const int now = own.picturesShown();
                if (now != last && Clock::now() > since) {
                    *at = Clock::now();
                    return true;
                }
                last = now;
                return false;
            },
            20000);
    };
    Clock::time_point at;
    if (!ownFirstAfter(Clock::now(), &at) || !pumpUntil([&] { return ffplay.firstAfter(Clock::now() - std::chrono::seconds(30), "] n:", &at); }, 20000)) {
        fprintf(stderr, "no pictures before the outage\n");
        return 1;
    }
    printf("outage  round  own: end reported after the kill, pictures after the publisher is back  ffplay: "
           "pictures after the publisher is back\n");
    for (const int outageSeconds : {5, 10}) {
        std::vector<double> ownResume, ffplayResume, ownEnd;
        for (int r = 0; r < runs; ++r) {
            pumpUntil([] { return false; }, 3000);  // both play
            const auto killed = Clock::now();
            ownEnded = Clock::time_point{};
            kill(publisher, SIGKILL);
            waitpid(publisher, nullptr, 0);
            pumpUntil([] { return false; }, outageSeconds * 1000);
            const auto started = Clock::now();
            publisher = publish();
            // Back: the server has the new publish.
            pumpUntil(published, 20000);
            const auto back = Clock::now();
            Clock::time_point ownAt, ffplayAt;
            const bool ownBack = ownFirstAfter(back, &ownAt);
            const bool ffplayBack =
                pumpUntil([&] { return ffplay.firstAfter(back, "] n:", &ffplayAt); }, 20000);
            const double end = ownEnded > killed ? secondsBetween(killed, ownEnded) : NAN;
            const double o = ownBack ? secondsBetween(back, ownAt) : NAN;
            const double f = ffplayBack ? secondsBetween(back, ffplayAt) : NAN;
            printf("%4d s  %5d  publisher back at the server %.2f s after its start  own: %.2f s, %.2f s   "
                   "ffplay: %.2f s\n",
                   outageSeconds, r + 1, secondsBetween(started, back), end, o, f);
            ownEnd.push_back(end);
            if (ownBack)
                ownResume.push_back(o);
            if (ffplayBack)
                ffplayResume.push_back(f);
        }
        printf("%d s outage, median of %d: own player end reported %.2f s after the kill; pictures again %.2f s "
               "after the server has the new publish (ffplay %.2f s)\n",
               outageSeconds, runs, median(ownEnd), median(ownResume), median(ffplayResume));
    }
    own.StopTask();
    QThreadPool::globalInstance()->waitForDone();
    kill(publisher, SIGTERM);
    waitpid(publisher, nullptr, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--av-offset")
            return runScreenBench(argc, argv);
    QCoreApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 0, seconds = 60, gop = 25;
    bool ffplay = true;
    bool outageMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (a == "--gop" && i + 1 < argc)
            gop = std::atoi(argv[++i]);
        else if (a == "--no-ffplay")
            ffplay = false;
        else if (a == "--outage")
            outageMode = true;
    }
    if (!getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (outageMode)
        return outage(runs > 0 ? runs : 3);
    if (runs <= 0)
        runs = 10;

    testsupport::NginxFixture::Options options;
    options.rtmp = true;
    testsupport::NginxFixture nginx(options);
    if (!nginx.start()) {
        fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    const std::string url = nginx.rtmpUrl("bench");
    const double baselineMb = residentMb(getpid());
    const int publisher = spawn({"ffmpeg", "-hide_banner", "-re", "-f", "lavfi", "-i",
                                 "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i",
                                 "sine=frequency=1000:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast",
                                 "-tune", "zerolatency", "-g", std::to_string(gop), "-pix_fmt", "yuv420p", "-c:a",
                                 "aac", "-f", "flv", url});
    std::this_thread::sleep_for(std::chrono::seconds(3));

    // A user presses play at any moment of the key-frame interval. Runs
    // back to back would all start just after a key frame (each ends at its
    // first picture) and so measure the whole interval every time: each run
    // starts after a random pause within one interval instead (fixed seed,
    // the same pauses for both players).
    std::mt19937 rng(20261210);
    std::uniform_int_distribution<int> phaseMs(0, gop * 40);
    auto randomPhase = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(phaseMs(rng))); };

    // 1. The own player.
    std::vector<double> ownFirst;
    int dropped = 0;
    for (int r = 0; r < runs; ++r) {
        randomPhase();
        std::atomic<int64_t> firstUs{-1};
        const auto start = Clock::now();
        auto player = createRtmpPlayer();
        player->setVideoFrameCallback([&](void*, int, int) {
            int64_t expected = -1;
            firstUs.compare_exchange_strong(
                expected, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        });
        player->play(url, [](bool, int) {});
        while (firstUs.load() < 0 && Clock::now() - start < std::chrono::seconds(15))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (firstUs.load() < 0)
            ++dropped;
        else
            ownFirst.push_back(firstUs.load() / 1000.0);
        player.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // 2. The ffmpeg CLI.
    std::vector<double> cliFirst;
    int cliDropped = 0;
    rng.seed(20261210);
    for (int r = 0; r < runs; ++r) {
        randomPhase();
        const auto start = Clock::now();
        const int pid = spawn({"ffmpeg", "-hide_banner", "-i", url, "-frames:v", "1", "-f", "null", "-"});
        int status = 0;
        bool done = false;
        while (!done && Clock::now() - start < std::chrono::seconds(20)) {
            done = waitpid(pid, &status, WNOHANG) == pid;
            if (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!done) {
            // No video within 20 s (it decided on the streams without it).
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ++cliDropped;
            continue;
        }
        cliFirst.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    // 3. The own player for a while.
    Usage own;
    double ownPeak = 0;  // the process's high-water mark after playing
    {
        auto player = createRtmpPlayer();
        std::atomic<int> frames{0};
        player->setVideoFrameCallback([&](void*, int, int) { frames.fetch_add(1); });
        player->play(url, [](bool, int) {});
        own = sample(getpid(), seconds);
        ownPeak = benchplayer::peakResidentMb(getpid());
        printf("own player rendered %d pictures in %d s\n", frames.load(), seconds);
        player.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // 4. ffplay for a while.
    Usage ref;
    bool ffplayRan = false;
    if (ffplay && getenv("DISPLAY")) {
        const int pid = spawn({"ffplay", "-hide_banner", "-loglevel", "error", url});
        ref = sample(pid, seconds);
        ffplayRan = true;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    kill(publisher, SIGTERM);
    waitpid(publisher, nullptr, 0);

    printf("\nstream: 1280x720 25 fps, key frame every %d frames, loopback nginx-rtmp\n", gop);
    printf("first picture, own player : median %.0f ms over %zu runs (video dropped in %d of %d runs)\n",
           median(ownFirst), ownFirst.size(), dropped, runs);
    printf("first frame, ffmpeg CLI   : median %.0f ms over %zu runs (no video within 20 s in %d of %d runs)\n",
           median(cliFirst), cliFirst.size(), cliDropped, runs);
    printf("bench process before any play: RSS %.0f MB\n", baselineMb);
    printf("own player, %d s          : CPU %.1f s (%.0f%% of a core), RSS start %.0f MB max %.0f MB end %.0f MB, "
           "peak (VmHWM) %.0f MB\n",
           seconds, own.cpu, 100 * own.cpu / seconds, own.rssStart, own.rssMax, own.rssEnd, ownPeak);
    if (ffplayRan)
        printf("ffplay, %d s              : CPU %.1f s (%.0f%% of a core), RSS start %.0f MB max %.0f MB end %.0f MB\n",
               seconds, ref.cpu, 100 * ref.cpu / seconds, ref.rssStart, ref.rssMax, ref.rssEnd);
    else
        printf("ffplay                    : not run (no DISPLAY; use run_player_bench.sh)\n");
    return 0;
}
