// bench_player [--player room|own] [--runs N] [--seconds S] [--gop FRAMES] [--no-ffplay]
// bench_player [--player room|own] --outage [--runs N]
// bench_player [--player room|own] --jump
// bench_player [--player room|own] --long-gop [--runs N]
// bench_player [--player room|own] --av-offset [--seconds S]
//
// The program's live players beside ffplay (and the ffmpeg CLI) in the same
// run, on a private nginx-rtmp fed by the ffmpeg CLI. --player room (the
// default) plays through the room's player (QtAVRtmpPlayer, as every
// student tile does), --player own through the own player
// (OwnRtmpLivePlayer); each in a small shown window, with the session's
// one-second tick running as in a class.
//
// Default: a 1280x720 25 fps test picture with a tone (key frame every --gop
// frames):
//  1. the player: start to the first picture handed to the screen, N runs
//     (median), each started at a random moment of the key-frame interval;
//     a run without any picture within 15 s counts as a dropped video;
//  2. the ffmpeg CLI: launch to its first decoded frame (-frames:v 1), N runs;
//  3. the player playing S seconds: CPU seconds and resident memory;
//  4. ffplay playing S seconds (needs a display; run under xvfb-run): the same.
//
// --outage: the player and ffplay play the same stream at once through an
// nginx-rtmp of default settings (it signals a stream's end and start, no
// statuses); the publisher is killed, and after an outage of 5 s, then 10 s,
// a new one publishes. For each player: how long after the server has the
// new publish (its stat page, asked every 10 ms) its pictures came again
// (ffplay's decoded pictures as its showinfo filter logs them, the player's
// as they reach the screen); for the player also how long after the kill it
// reported the end. N rounds per outage.
//
// --jump: a stream whose time stamps jump 30 s ahead 10 s after it starts;
// the player and ffplay play it at once: pictures per second over the 15 s
// from the jump, and the longest time without a new picture.
//
// --long-gop: a camera with a key frame every 10 s; N runs each of the
// player and of ffplay, started at a random moment of the interval: the time
// to the first picture, and for the room's player how long after the first
// key frame it read.
//
// --av-offset: the A/V offset as a viewer sees and hears it, the player
// beside ffplay in the same run (bench_player_screen, ScreenBench.h).
#include "bench/player/BenchProcess.h"
#include "bench/player/LiveTile.h"
#include "bench/player/ScreenBench.h"
#include "NginxFixture.h"
#include "TestPaths.h"

#include <httplib.h>

#include <QApplication>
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

// Samples a process for seconds; tick (when given) takes the place of each
// 100 ms wait (an event loop that runs meanwhile).
Usage sample(int pid, int seconds, const std::function<void()>& tick = {})
{
    Usage u;
    const double cpu0 = processCpu(pid);
    for (int s = 0; s < seconds * 10; ++s) {
        if (tick)
            tick();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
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

    // The times of the lines holding text that came between from and to.
    int between(Clock::time_point from, Clock::time_point to, const char* text, std::vector<Clock::time_point>* at)
    {
        std::lock_guard<std::mutex> l(m_lock);
        for (const auto& line : m_lines)
            if (line.first >= from && line.first <= to && line.second.find(text) != std::string::npos)
                at->push_back(line.first);
        return int(at->size());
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

int outage(LiveTile::Kind kind, int runs)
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

    LiveTile own(kind, 0, 0, 320, 180);
    own.start(url);
    StderrLines ffplay({"ffplay", "-hide_banner", "-nostats", "-loglevel", "info", "-an", "-vf", "showinfo",
                        "-x", "320", "-y", "180", url});
    auto ownFirstAfter = [&](Clock::time_point since, Clock::time_point* at) {
        int last = own.pictures();
        return pumpUntil(
            [&] {
                const int now = own.pictures();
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
    printf("outage  round  %s: end reported after the kill, pictures after the publisher is back  ffplay: "
           "pictures after the publisher is back\n", LiveTile::nameOf(kind));
    for (const int outageSeconds : {5, 10}) {
        std::vector<double> ownResume, ffplayResume, ownEnd;
        for (int r = 0; r < runs; ++r) {
            pumpUntil([] { return false; }, 3000);  // both play
            const auto killed = Clock::now();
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
            const double end = own.endedAt() > killed ? secondsBetween(killed, own.endedAt()) : NAN;
            const double o = ownBack ? secondsBetween(back, ownAt) : NAN;
            const double f = ffplayBack ? secondsBetween(back, ffplayAt) : NAN;
            printf("%4d s  %5d  publisher back at the server %.2f s after its start  player: %.2f s, %.2f s   "
                   "ffplay: %.2f s\n",
                   outageSeconds, r + 1, secondsBetween(started, back), end, o, f);
            ownEnd.push_back(end);
            if (ownBack)
                ownResume.push_back(o);
            if (ffplayBack)
                ffplayResume.push_back(f);
        }
        printf("%d s outage, median of %d: %s end reported %.2f s after the kill; pictures again %.2f s "
               "after the server has the new publish (ffplay %.2f s)\n",
               outageSeconds, runs, LiveTile::nameOf(kind), median(ownEnd), median(ownResume), median(ffplayResume));
    }
    own.stop();
    QThreadPool::globalInstance()->waitForDone();
    kill(publisher, SIGTERM);
    waitpid(publisher, nullptr, 0);
    return 0;
}

}  // namespace

// The pictures a child logs through ffplay's showinfo filter, and when.
// Pictures per second and the longest time without one, from the times
// pictures came.
void pace(const std::vector<Clock::time_point>& times, Clock::time_point from, Clock::time_point to, double* perSecond,
          double* longest)
{
    *longest = 0;
    Clock::time_point last = from;
    int n = 0;
    for (Clock::time_point t : times) {
        if (t < from || t > to)
            continue;
        ++n;
        *longest = std::max(*longest, secondsBetween(last, t));
        last = t;
    }
    *longest = std::max(*longest, secondsBetween(last, to));
    *perSecond = n / secondsBetween(from, to);
}

testsupport::NginxFixture::Options rtmpOptions()
{
    testsupport::NginxFixture::Options options;
    options.rtmp = true;
    return options;
}

// Starts the server; false (said) when it cannot start or ffplay would have
// no display.
bool startWithDisplay(testsupport::NginxFixture& nginx)
{
    if (nginx.start() && getenv("DISPLAY"))
        return true;
    fprintf(stderr, "needs nginx-rtmp and a display (run_player_bench.sh): %s\n", nginx.error().c_str());
    return false;
}

int jump(LiveTile::Kind kind)
{
    testsupport::NginxFixture nginx(rtmpOptions());
    if (!startWithDisplay(nginx))
        return 1;
    const std::string url = nginx.rtmpUrl("jump");
    // 10 s into the stream, its time stamps jump 30 s ahead.
    const auto published = Clock::now();
    const int publisher = spawn({"ffmpeg", "-hide_banner", "-re", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                                 "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-vf",
                                 "setpts=PTS+gte(T\\,10)*30/TB", "-af", "asetpts=PTS+gte(T\\,10)*30/TB", "-c:v",
                                 "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25", "-pix_fmt",
                                 "yuv420p", "-c:a", "aac", "-f", "flv", url});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LiveTile tile(kind, 0, 0, 320, 180);
    std::vector<Clock::time_point> mine;
    int last = 0;
    tile.start(url);
    StderrLines ffplay({"ffplay", "-hide_banner", "-nostats", "-loglevel", "info", "-vf", "showinfo", "-x", "320",
                        "-y", "180", "-left", "340", "-top", "0", url});
    const auto jumpAt = published + std::chrono::seconds(10);
    const auto until = jumpAt + std::chrono::seconds(15);
    pumpUntil(
        [&] {
            if (tile.pictures() != last) {
                last = tile.pictures();
                mine.push_back(Clock::now());
            }
            return Clock::now() > until;
        },
        60000);
    std::vector<Clock::time_point> theirs;
    ffplay.between(jumpAt, until, "] n:", &theirs);
    double rate = 0, longest = 0, ffRate = 0, ffLongest = 0;
    pace(mine, jumpAt, until, &rate, &longest);
    pace(theirs, jumpAt, until, &ffRate, &ffLongest);
    printf("time stamps jump 30 s ahead, 15 s from the jump: %s %.1f pictures/s, longest without a new picture "
           "%.2f s; ffplay %.1f pictures/s, longest %.2f s\n",
           LiveTile::nameOf(kind), rate, longest, ffRate, ffLongest);
    tile.stop();
    QThreadPool::globalInstance()->waitForDone();
    kill(publisher, SIGTERM);
    waitpid(publisher, nullptr, 0);
    return 0;
}

int longGop(LiveTile::Kind kind, int runs)
{
    testsupport::NginxFixture nginx(rtmpOptions());
    if (!startWithDisplay(nginx))
        return 1;
    const std::string url = nginx.rtmpUrl("gop");
    const int publisher = spawn({"ffmpeg", "-hide_banner", "-re", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                                 "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-c:v", "libx264",
                                 "-preset", "ultrafast", "-tune", "zerolatency", "-g", "250", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", "-f", "flv", url});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> phaseMs(0, 10000);
    std::vector<double> first, afterKey, ffFirst;
    int none = 0, ffNone = 0;
    for (int r = 0; r < runs; ++r) {
        pumpUntil([] { return false; }, phaseMs(rng));
        std::atomic<int64_t> keyUs{-1};
        const auto start = Clock::now();
        {
            LiveTile tile(kind, 0, 0, 320, 180);
            tile.setKeyFrameHook([&] {
                int64_t expected = -1;
                keyUs.compare_exchange_strong(
                    expected, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
            });
            tile.start(url);
            Clock::time_point shown{};
            if (pumpUntil([&] { return tile.pictures() > 0; }, 25000)) {
                shown = Clock::now();
                first.push_back(secondsBetween(start, shown));
                if (keyUs.load() >= 0)
                    afterKey.push_back(secondsBetween(start, shown) - keyUs.load() / 1e6);
            } else {
                ++none;
            }
            printf("run %d: %s first picture %.2f s (key frame read at %.2f s)\n", r + 1, LiveTile::nameOf(kind),
                   shown == Clock::time_point{} ? NAN : secondsBetween(start, shown),
                   keyUs.load() < 0 ? NAN : keyUs.load() / 1e6);
            tile.stop();
        }
        QThreadPool::globalInstance()->waitForDone();
        pumpUntil([] { return false; }, phaseMs(rng));
        const auto ffStart = Clock::now();
        StderrLines ffplay({"ffplay", "-hide_banner", "-nostats", "-loglevel", "info", "-vf", "showinfo", "-x", "320",
                            "-y", "180", url});
        Clock::time_point at;
        if (pumpUntil([&] { return ffplay.firstAfter(ffStart, "] n:", &at); }, 25000))
            ffFirst.push_back(secondsBetween(ffStart, at));
        else
            ++ffNone;
        printf("run %d: ffplay first picture %.2f s\n", r + 1, ffNone && ffFirst.size() < size_t(r + 1) ? NAN : secondsBetween(ffStart, at));
    }
    printf("key frame every 10 s, %d runs: %s first picture median %.2f s (%.2f s after the first key frame it "
           "read), none within 25 s in %d runs; ffplay median %.2f s, none within 25 s in %d runs\n",
           runs, LiveTile::nameOf(kind), median(first), median(afterKey), none, median(ffFirst), ffNone);
    kill(publisher, SIGTERM);
    waitpid(publisher, nullptr, 0);
    return 0;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--av-offset")
            return runScreenBench(argc, argv);
    QApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 0, seconds = 60, gop = 25;
    bool ffplay = true;
    bool outageMode = false, jumpMode = false, longGopMode = false;
    LiveTile::Kind kind = LiveTile::Kind::Room;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--player" && i + 1 < argc)
            kind = LiveTile::kindOf(argv[++i]);
        else if (a == "--jump")
            jumpMode = true;
        else if (a == "--long-gop")
            longGopMode = true;
        else if (a == "--runs" && i + 1 < argc)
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
        return outage(kind, runs > 0 ? runs : 3);
    if (jumpMode)
        return jump(kind);
    if (longGopMode)
        return longGop(kind, runs > 0 ? runs : 4);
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

    // 1. The player.
    std::vector<double> ownFirst;
    int dropped = 0;
    for (int r = 0; r < runs; ++r) {
        randomPhase();
        {
            LiveTile tile(kind, 0, 0, 320, 180);
            const auto start = Clock::now();
            tile.start(url);
            if (pumpUntil([&] { return tile.pictures() > 0; }, 15000))
                ownFirst.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            else
                ++dropped;
            tile.stop();
        }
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

    // 3. The player for a while.
    Usage own;
    double ownPeak = 0;  // the process's high-water mark after playing
    {
        LiveTile tile(kind, 0, 0, 640, 360);
        tile.start(url);
        own = sample(getpid(), seconds, [] { pumpUntil([] { return false; }, 100); });
        ownPeak = benchplayer::peakResidentMb(getpid());
        printf("%s handed %d pictures to the screen in %d s\n", LiveTile::nameOf(kind), tile.pictures(), seconds);
        tile.stop();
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
    printf("first picture, %s : median %.0f ms over %zu runs (video dropped in %d of %d runs)\n",
           LiveTile::nameOf(kind), median(ownFirst), ownFirst.size(), dropped, runs);
    printf("first frame, ffmpeg CLI   : median %.0f ms over %zu runs (no video within 20 s in %d of %d runs)\n",
           median(cliFirst), cliFirst.size(), cliDropped, runs);
    printf("bench process before any play: RSS %.0f MB\n", baselineMb);
    printf("%s, %d s          : CPU %.1f s (%.0f%% of a core), RSS start %.0f MB max %.0f MB end %.0f MB, "
           "peak (VmHWM) %.0f MB\n",
           LiveTile::nameOf(kind), seconds, own.cpu, 100 * own.cpu / seconds, own.rssStart, own.rssMax, own.rssEnd, ownPeak);
    if (ffplayRan)
        printf("ffplay, %d s              : CPU %.1f s (%.0f%% of a core), RSS start %.0f MB max %.0f MB end %.0f MB\n",
               seconds, ref.cpu, 100 * ref.cpu / seconds, ref.rssStart, ref.rssMax, ref.rssEnd);
    else
        printf("ffplay                    : not run (no DISPLAY; use run_player_bench.sh)\n");
    return 0;
}
