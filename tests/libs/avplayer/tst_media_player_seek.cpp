// test-labels: tsan
// The media-file player's seek: after many backward seeks every picture it
// shows is the file's own picture for its frame, in order from the seek's
// target on, and the decoder never misses a reference picture; once a seek
// has returned, neither a picture nor a sound of the old position goes out;
// the tap takes every sample whatever the sound device drops. The file
// (made by the ffmpeg CLI) carries each picture's frame number in black and
// white blocks, short key-frame intervals and B-frames, and a sound track
// whose pitch tells each second from the others.
#include "libs/avplayer/MediaPlayer.h"
#include "SoundContent.h"
#include "TempDir.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

using avplayer::MediaPlayer;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRate = 25;
constexpr int kFrames = 8 * kRate;
constexpr int kGop = 12;
// The frame number: kBits blocks of kBlock pixels in the top row (white is
// one), their complements in the row below.
constexpr int kBits = 10;
constexpr int kBlock = 32;
constexpr int kSeeks = 16;
constexpr int kSeconds = kFrames / kRate;
constexpr int kTapRate = MediaPlayer::kTapRate;

// The pitch of the sound in second s of the file.
int pitchOf(int s) { return 500 + 250 * s; }

// One yuv420p picture of frame f: the number blocks above a pattern that
// moves every frame (so that every predicted picture carries motion and
// change, and one decoded from a missing reference shows it).
std::vector<uint8_t> makePicture(int f)
{
    std::vector<uint8_t> yuv(size_t(kWidth * kHeight * 3 / 2), 128);
    uint8_t* y = yuv.data();
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t v;
            if (row < 2 * kBlock && x < kBits * kBlock) {
                const bool bit = (f >> (x / kBlock)) & 1;
                v = (bit != (row >= kBlock)) ? 235 : 16;
            } else if (row < 2 * kBlock) {
                v = 128;
            } else {
                const int stripe = ((x + 3 * f) / 8 + (row + f) / 12) & 1;
                const bool square = std::abs(x - (40 + 4 * f) % kWidth) < 24 && std::abs(row - 150) < 24;
                v = square ? 220 : uint8_t(stripe ? 70 + (x + row) % 40 : 150 - (x * 3 + f) % 30);
            }
            y[row * kWidth + x] = v;
        }
    }
    return yuv;
}

// The frame number a BGRA picture carries, or -1 when its blocks are not
// clean black and white, or the complements disagree.
int readNumber(const uint8_t* pixels, int width, int height)
{
    if (width != kWidth || height != kHeight)
        return -1;
    auto level = [&](int bx, int by) {
        int sum = 0;
        const int x0 = bx * kBlock + kBlock / 4;
        const int y0 = by * kBlock + kBlock / 4;
        for (int row = y0; row < y0 + kBlock / 2; ++row)
            for (int x = x0; x < x0 + kBlock / 2; ++x)
                sum += pixels[(row * width + x) * 4 + 1];  // green
        const int mean = sum / (kBlock * kBlock / 4);
        return mean > 170 ? 1 : mean < 85 ? 0 : -1;
    };
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int one = level(bit, 0);
        const int other = level(bit, 1);
        if (one < 0 || other < 0 || one == other)
            return -1;
        number |= one << bit;
    }
    return number;
}

double meanDifference(const uint8_t* a, const uint8_t* b, size_t bytes)
{
    int64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return double(sum) / double(bytes);
}

// The power of one pitch in a block of sound at kTapRate.
double powerAt(const int16_t* s, int n, int hz)
{
    return testsupport::pitchEnergy(s, size_t(n), kTapRate, hz) / (2.0 * n);
}

// The second of the file a block of its sound comes from, by its pitch; -1
// when no pitch stands out (silence, or a block across two seconds).
int secondOf(const int16_t* s, int n)
{
    if (n < 256)
        return -1;
    double best = 0, next = 0;
    int which = -1;
    for (int k = 0; k < kSeconds; ++k) {
        const double p = powerAt(s, n, pitchOf(k));
        if (p > best) {
            next = best;
            best = p;
            which = k;
        } else if (p > next) {
            next = p;
        }
    }
    return best > 1000.0 * 1000.0 && best > 8 * next ? which : -1;
}

// Encodes kFrames numbered pictures and a tone into path.
bool makeFile(const std::string& path)
{
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + " -r " + std::to_string(kRate) +
        " -i - -f lavfi -i 'aevalsrc=0.5*sin(2*PI*(500+250*floor(t))*t):s=48000:d=" + std::to_string(kSeconds) +
        "' -map 0:v -map 1:a -c:v libx264"
        " -preset veryfast -g " + std::to_string(kGop) + " -keyint_min " + std::to_string(kGop) +
        " -sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac -shortest '" + path + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe)
        return false;
    bool written = true;
    for (int f = 0; f < kFrames && written; ++f) {
        const std::vector<uint8_t> picture = makePicture(f);
        written = fwrite(picture.data(), 1, picture.size(), pipe) == picture.size();
    }
    return pclose(pipe) == 0 && written;
}

// The file decoded from its start, in one go: BGRA pictures by the frame
// number they carry (converted as the player converts), the video stream's
// time base, and how many samples its sound holds.
struct Reference {
    std::vector<std::vector<uint8_t>> pictures;
    AVRational timeBase{1, 1};
    int64_t startMs = 0;
    int64_t audioSamples = 0;
    std::string error;
};

// Decodes the best stream of a type in path from its start, in one go,
// handing every frame to take; false with an error when it cannot.
struct StreamInfo {
    AVRational timeBase{1, 1};
    int64_t startMs = 0;
    int sampleRate = 0;
};

bool decodeStream(const std::string& path, AVMediaType type, const std::function<void(AVFrame*)>& take,
                  StreamInfo* info, std::string* error)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ctx, nullptr) < 0) {
        *error = "cannot open " + path;
        avformat_close_input(&ctx);
        return false;
    }
    const int index = av_find_best_stream(ctx, type, -1, -1, nullptr, 0);
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(ctx->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, ctx->streams[index]->codecpar) < 0 ||
        avcodec_open2(dec, codec, nullptr) < 0) {
        *error = std::string("no ") + av_get_media_type_string(type) + " decoder for " + path;
        avcodec_free_context(&dec);
        avformat_close_input(&ctx);
        return false;
    }
    dec->pkt_timebase = ctx->streams[index]->time_base;
    info->timeBase = ctx->streams[index]->time_base;
    info->startMs = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time / 1000 : 0;
    info->sampleRate = dec->sample_rate;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            take(frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(dec, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    return true;
}

Reference decodeFile(const std::string& path)
{
    Reference ref;
    ref.pictures.resize(kFrames);
    SwsContext* sws = nullptr;
    int order = 0;
    StreamInfo video;
    const bool decoded = decodeStream(
        path, AVMEDIA_TYPE_VIDEO,
        [&](AVFrame* frame) {
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
            std::vector<uint8_t> bgra(size_t(frame->width * frame->height * 4));
            uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
            int strides[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            const int number = readNumber(bgra.data(), frame->width, frame->height);
            if (number != order && ref.error.empty())
                ref.error = "picture " + std::to_string(order) + " reads as " + std::to_string(number);
            if (number >= 0 && number < kFrames)
                ref.pictures[size_t(number)] = std::move(bgra);
            ++order;
        },
        &video, &ref.error);
    sws_freeContext(sws);
    if (!decoded)
        return ref;
    ref.timeBase = video.timeBase;
    ref.startMs = video.startMs;
    if (order != kFrames && ref.error.empty())
        ref.error = "the file holds " + std::to_string(order) + " pictures";
    StreamInfo sound;
    int64_t samples = 0;
    if (decodeStream(path, AVMEDIA_TYPE_AUDIO, [&](AVFrame* frame) { samples += frame->nb_samples; }, &sound,
                     &ref.error)) {
        ref.audioSamples = samples;
        if (sound.sampleRate != kTapRate && ref.error.empty())
            ref.error = "the sound of " + path + " is not at the tap's rate";
    }
    return ref;
}

// What the decoders log when a picture lacks its reference.
std::atomic<int> g_missingReferences{0};
std::mutex g_logLock;
std::string g_firstMissing;  // guarded by g_logLock

void countMissingReferences(void* avcl, int level, const char* fmt, va_list args)
{
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, fmt, args, line, sizeof(line), &prefix);
    std::string text(line);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* sign : {"missing reference", "reference picture missing", "co located pocs unavailable",
                             "mmco: unref short failure", "frame num gap"}) {
        if (text.find(sign) != std::string::npos) {
            if (g_missingReferences.fetch_add(1) == 0) {
                std::lock_guard<std::mutex> lock(g_logLock);
                g_firstMissing = line;
            }
            return;
        }
    }
}

struct LogCounter {
    LogCounter()
    {
        g_missingReferences.store(0);
        av_log_set_callback(countMissingReferences);
    }
    ~LogCounter() { av_log_set_callback(av_log_default_callback); }
    std::string first() const
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        return g_firstMissing;
    }
};

// What the probes below share: their lock, and the faults they found (the
// first few in words).
class Probe {
public:
    int faults(std::string* first) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        *first = m_firstFaults;
        return m_faults;
    }

protected:
    // Under m_lock.
    void fault(const std::string& text)
    {
        if (++m_faults <= 5)
            m_firstFaults += text + "\n";
    }

    mutable std::mutex m_lock;         // guards the members of the probe
    std::condition_variable m_cond;    // with m_lock: whatever the probe waits for

private:
    int m_faults = 0;                  // guarded by m_lock
    std::string m_firstFaults;         // guarded by m_lock
};

// The test's side of the player's callbacks. Seeks are made on the play
// thread from onBuffered, which it calls between taking a seek's flush and
// decoding the next packets: the seek returns once the demux thread has read
// the new position's key frame, so that packets of the new position already
// wait in the queue when that round decodes.
class SeekProbe : public Probe {
public:
    explicit SeekProbe(const Reference& ref) : m_ref(ref) {}

    MediaPlayer::Callbacks callbacks()
    {
        MediaPlayer::Callbacks cb;
        cb.onBuffered = [this](int64_t) { seekIfAsked(); };
        cb.onKeyFrame = [this](const avplayer::KeyFramePacket& key) { keyFrameRead(key); };
        cb.onPicture = [this](void* pixels, int width, int height, int) {
            check(static_cast<const uint8_t*>(pixels), width, height);
        };
        return cb;
    }
    void setPlayer(MediaPlayer* player) { m_player = player; }

    // Test thread: waits until a picture of frame number or later is shown
    // (since the last seek).
    bool waitForFrame(int number)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return m_lastInSeek >= number; });
    }
    // Test thread: the play thread seeks to ms; waits until it has.
    bool seek(int64_t ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const int done = m_seeksDone;
        m_askedMs = ms;
        return m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return m_seeksDone > done; });
    }
    void finish()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_finishing = true;
        m_cond.notify_all();
    }
    int pictures() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_pictures;
    }

private:
    void seekIfAsked()
    {
        int64_t target;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_askedMs < 0)
                return;
            target = m_askedMs;
            m_askedMs = -1;
            m_keyRead = false;
            m_keyLimitMs = target + m_ref.startMs + 500;
        }
        m_player->seek(target);
        std::unique_lock<std::mutex> lock(m_lock);
        m_cond.wait_for(lock, std::chrono::seconds(20), [&] { return m_keyRead || m_finishing; });
        m_keyLimitMs = -1;
        // The demux thread queues the key frame just after its hook; this
        // moment lets it do so (and queue a few more) before the round goes
        // on. Only the interleaving depends on it, never the outcome.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        lock.lock();
        m_expectFrom = int(target * kRate / 1000);
        m_lastInSeek = -1;
        ++m_seeksDone;
        m_cond.notify_all();
    }

    void keyFrameRead(const avplayer::KeyFramePacket& key)
    {
        if (key.pts == AV_NOPTS_VALUE)
            return;
        const int64_t ms = av_rescale_q(key.pts, m_ref.timeBase, AVRational{1, 1000});
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_keyLimitMs >= 0 && ms <= m_keyLimitMs) {
            m_keyRead = true;
            m_cond.notify_all();
        }
    }

    void check(const uint8_t* pixels, int width, int height)
    {
        const int number = readNumber(pixels, width, height);
        double difference = -1.0;
        if (number >= 0 && number < kFrames && !m_ref.pictures[size_t(number)].empty())
            difference = meanDifference(pixels, m_ref.pictures[size_t(number)].data(), size_t(width * height * 4));
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_pictures;
        const std::string after = " (after " + std::to_string(m_seeksDone) + " seeks)";
        if (number < 0 || number >= kFrames) {
            fault("a picture without a clean frame number" + after);
            return;
        }
        if (difference < 0 || difference > 1.0)
            fault("frame " + std::to_string(number) + " differs from the file's own by " +
                  std::to_string(difference) + after);
        if (number < m_expectFrom - 1)
            fault("frame " + std::to_string(number) + " shown after a seek to frame " +
                  std::to_string(m_expectFrom) + after);
        if (m_lastInSeek < 0 && m_seeksDone > 0 && number > m_expectFrom + 2 * kRate)
            fault("the seek to frame " + std::to_string(m_expectFrom) + " showed frame " + std::to_string(number) +
                  " first" + after);
        if (number <= m_lastInSeek)
            fault("frame " + std::to_string(number) + " shown after frame " + std::to_string(m_lastInSeek) + after);
        m_lastInSeek = number;
        m_cond.notify_all();
    }

    const Reference& m_ref;            // read only while the player runs
    MediaPlayer* m_player = nullptr;   // set before play
    // Guarded by m_lock (m_cond: a picture, a seek done, a key frame read):
    int64_t m_askedMs = -1;            // a seek for the next onBuffered
    int m_seeksDone = 0;
    bool m_keyRead = false;            // a key frame at or before m_keyLimitMs was read
    int64_t m_keyLimitMs = -1;
    bool m_finishing = false;
    int m_expectFrom = 0;              // the frame the last seek went to
    int m_lastInSeek = -1;             // the frame shown last since then
    int m_pictures = 0;
};

// The numbered file with its reference, made for each test (an 8 s file
// takes the ffmpeg CLI well under a second).
class MediaPlayerSeek : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testsupport::findProgram("ffmpeg").empty())
            GTEST_SKIP() << "no ffmpeg CLI";
        std::signal(SIGPIPE, SIG_IGN);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(makeFile(path));
        ref = decodeFile(path);
        ASSERT_TRUE(ref.error.empty()) << ref.error;
    }

    testsupport::TempDir dir;
    const std::string path = dir.file("numbered.mp4");
    Reference ref;
};

TEST_F(MediaPlayerSeek, EveryPictureAfterManyBackwardSeeksIsTheFilesOwnAndNoReferenceIsMissing)
{
    LogCounter log;
    SeekProbe probe(ref);
    {
        MediaPlayer player(probe.callbacks());
        probe.setPlayer(&player);
        // However the test ends, a seek waiting in the play thread gives up
        // before the player's end joins it.
        struct Finish {
            SeekProbe& probe;
            ~Finish() { probe.finish(); }
        } finish{probe};
        player.setAudioOutput(false);
        player.setBufferMs(200);
        player.setNotifyIntervalMs(100);
        player.setSpeed(2.0);
        player.play(path);

        // Each round plays on to about four seconds in (the trigger moves
        // over a key-frame interval), then seeks back to between one and
        // three and a quarter seconds, off the frame grid.
        for (int i = 0; i < kSeeks; ++i) {
            const int trigger = 100 + (i * 5) % kGop;
            ASSERT_TRUE(probe.waitForFrame(trigger)) << "frame " << trigger << " never shown in round " << i;
            const int64_t target = 1000 + (i * 613) % 2200 + 13;
            ASSERT_TRUE(probe.seek(target)) << "seek " << i << " to " << target << " ms not made";
        }
        // On past the last trigger by over two key-frame intervals.
        EXPECT_TRUE(probe.waitForFrame(100 + 3 * kGop));
    }
    std::string faults;
    EXPECT_EQ(probe.faults(&faults), 0) << faults;
    EXPECT_EQ(g_missingReferences.load(), 0) << log.first();
    EXPECT_GT(probe.pictures(), kSeeks * 10);
}

// The test's side of a player that the test thread seeks, as a window
// would: each seek opens a segment, and everything the tap and the picture
// callback get from then on must be of the seek's own position: the sound's
// second and the pictures' numbers start at the target and only go on.
class PositionProbe : public Probe {
public:
    PositionProbe() { m_segments.push_back(Segment{0}); }

    MediaPlayer::Callbacks callbacks()
    {
        MediaPlayer::Callbacks cb;
        cb.onAudioTap = [this](const int16_t* samples, int count) { heard(samples, count); };
        cb.onPicture = [this](void* pixels, int width, int height, int) {
            seen(static_cast<const uint8_t*>(pixels), width, height);
        };
        cb.onStatus = [this](avplayer::MediaStatus status, int) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ended = m_ended || status == avplayer::MediaStatus::EndOfMedia;
            m_cond.notify_all();
        };
        return cb;
    }

    // Test thread: seeks, then opens the seek's segment.
    void seek(MediaPlayer& player, int64_t targetMs)
    {
        player.seek(targetMs);
        std::lock_guard<std::mutex> lock(m_lock);
        m_segments.push_back(Segment{targetMs});
    }
    // Test thread: waits until the sound of second s or later is heard in
    // the current segment.
    bool waitForSecond(int s)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return m_segments.back().lastSecond >= s; });
    }
    bool waitForEnd()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return m_ended; });
    }
    int64_t samples() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_samples;
    }
    // The seconds heard, each once, in the order first heard.
    std::vector<int> secondsHeard() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_order;
    }

private:
    struct Segment {
        int64_t targetMs;
        int lastSecond = -1;
        int lastPicture = -1;
    };

    std::string where() const
    {
        return " (segment " + std::to_string(m_segments.size() - 1) + ", target " +
               std::to_string(m_segments.back().targetMs) + " ms)";
    }

    void heard(const int16_t* samples, int count)
    {
        const int s = secondOf(samples, count);
        std::lock_guard<std::mutex> lock(m_lock);
        m_samples += count;
        if (s < 0)
            return;
        if (m_order.empty() || m_order.back() != s)
            m_order.push_back(s);
        Segment& seg = m_segments.back();
        const int from = int(seg.targetMs / 1000);
        if (seg.lastSecond < 0 && s != from)
            fault("the first sound heard is of second " + std::to_string(s) + where());
        else if (seg.lastSecond >= 0 && (s < seg.lastSecond || s > seg.lastSecond + 1))
            fault("the sound of second " + std::to_string(s) + " follows that of second " +
                  std::to_string(seg.lastSecond) + where());
        seg.lastSecond = s;
        m_cond.notify_all();
    }

    void seen(const uint8_t* pixels, int width, int height)
    {
        const int number = readNumber(pixels, width, height);
        std::lock_guard<std::mutex> lock(m_lock);
        Segment& seg = m_segments.back();
        const int from = int(seg.targetMs * kRate / 1000);
        if (number < 0)
            fault("a picture without a clean frame number" + where());
        else if (seg.lastPicture < 0 && (number < from - 1 || number > from + 2 * kRate))
            fault("the first picture shown is frame " + std::to_string(number) + where());
        else if (seg.lastPicture >= 0 && number <= seg.lastPicture)
            fault("frame " + std::to_string(number) + " shown after frame " + std::to_string(seg.lastPicture) +
                  where());
        seg.lastPicture = number;
    }

    // Guarded by m_lock (m_cond: a sound heard, the end):
    std::vector<Segment> m_segments;   // one per seek, the first for the start
    std::vector<int> m_order;
    int64_t m_samples = 0;
    bool m_ended = false;
};

TEST_F(MediaPlayerSeek, OnceASeekHasReturnedNoSoundNorPictureOfTheOldPositionGoesOut)
{
    PositionProbe probe;
    {
        MediaPlayer player(probe.callbacks());
        player.setBufferMs(200);
        player.setNotifyIntervalMs(20);
        player.setSpeed(2.0);
        player.play(path);
        // Forward and back, each seek made while the sound of a second
        // plays; targets inside a second, so that their pitch is clear.
        const struct {
            int afterSecond;
            int64_t targetMs;
        } rounds[] = {{2, 5300}, {6, 1300}, {2, 6600}, {7, 700}, {1, 4400}, {5, 2500}, {3, 6200}, {6, 300},
                      {1, 5700}, {6, 2300}, {3, 6400}, {7, 1600}, {2, 4600}, {5, 3300}, {4, 7300}, {7, 500}};
        for (const auto& r : rounds) {
            ASSERT_TRUE(probe.waitForSecond(r.afterSecond)) << "second " << r.afterSecond << " never heard";
            probe.seek(player, r.targetMs);
        }
        EXPECT_TRUE(probe.waitForSecond(2));
    }
    std::string faults;
    EXPECT_EQ(probe.faults(&faults), 0) << faults;
}

TEST_F(MediaPlayerSeek, TheTapTakesEverySampleInOrderWhateverTheDeviceDrops)
{
    PositionProbe probe;
    {
        MediaPlayer player(probe.callbacks());
        player.setBufferMs(200);
        // Four times as fast as the device plays: it can take only a
        // quarter, and drops the rest.
        player.setSpeed(4.0);
        player.play(path);
        ASSERT_TRUE(probe.waitForEnd());
    }
    EXPECT_EQ(probe.samples(), ref.audioSamples);
    std::vector<int> all(kSeconds);
    for (int s = 0; s < kSeconds; ++s)
        all[size_t(s)] = s;
    EXPECT_EQ(probe.secondsHeard(), all);
    std::string faults;
    EXPECT_EQ(probe.faults(&faults), 0) << faults;
}

}  // namespace
