#include "tests/libs/rtmppush/PushStanding.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace mediatest {

namespace {

constexpr double kAacFrameMs = 1024 * 1000.0 / 48000;  // the push's sound is 48 kHz AAC

int64_t steadyNowMsImpl()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double lowest(const std::vector<double>& v)
{
    return v.empty() ? NAN : *std::min_element(v.begin(), v.end());
}

// How the push stood over the packets that came in [from, to): how much
// later than its stamps its sound and its pictures came, and how much later
// than the sound it had carried so far (from the reader's first packet on).
// A packet comes no earlier than its stamp allows, and any later that the
// machine or a device that delivers its sound in large blocks held it up:
// the least of them (the packet that came first after its sound was
// captured) is where the push stands. A player that plays the sound as it
// comes hears it that much later than the first, and the sound's place
// against the pictures is the difference of their middles.
struct Standing {
    double soundLagMs = NAN;    // the least
    double carriedLagMs = NAN;  // the least
    double soundMiddleMs = NAN;
    double pictureMiddleMs = NAN;
    int sounds = 0, pictures = 0;
    double avMs() const { return soundMiddleMs - pictureMiddleMs; }
};

Standing standingOver(const std::vector<Arrival>& packets, int64_t from, int64_t to)
{
    std::vector<double> sound, picture, carried;
    int64_t soundPackets = 0;
    for (const Arrival& a : packets) {
        if (a.audio)
            ++soundPackets;
        if (a.atMs < from || a.atMs >= to)
            continue;
        if (a.audio) {
            sound.push_back(double(a.atMs - a.ptsMs));
            carried.push_back(double(a.atMs) - double(soundPackets) * kAacFrameMs);
        } else {
            picture.push_back(double(a.atMs - a.ptsMs));
        }
    }
    Standing s;
    s.soundLagMs = lowest(sound);
    s.carriedLagMs = lowest(carried);
    s.soundMiddleMs = median(sound);
    s.pictureMiddleMs = median(picture);
    s.sounds = int(sound.size());
    s.pictures = int(picture.size());
    return s;
}

}  // namespace

int64_t steadyNowMs()
{
    return steadyNowMsImpl();
}

LiveReader::LiveReader(const std::string& url)
{
    m_thread = std::thread([this, url] { run(url); });
}

LiveReader::~LiveReader()
{
    m_stop = true;
    m_thread.join();
}

std::vector<Arrival> LiveReader::packets() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_packets;
}

std::string LiveReader::error() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

int LiveReader::interrupted(void* self)
{
    return static_cast<LiveReader*>(self)->m_stop.load() ? 1 : 0;
}

void LiveReader::run(const std::string& url)
{
    AVFormatContext* ctx = avformat_alloc_context();
    ctx->interrupt_callback = {&LiveReader::interrupted, this};
    ctx->flags |= AVFMT_FLAG_NOBUFFER;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rw_timeout", "20000000", 0);
    const int err = avformat_open_input(&ctx, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (err < 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_error = "cannot open " + url;
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    while (!m_stop && av_read_frame(ctx, pkt) >= 0) {
        const AVStream* st = ctx->streams[pkt->stream_index];
        const AVMediaType type = st->codecpar->codec_type;
        if (pkt->pts != AV_NOPTS_VALUE && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)) {
            Arrival a;
            a.audio = type == AVMEDIA_TYPE_AUDIO;
            a.ptsMs = av_rescale_q(pkt->pts, st->time_base, {1, 1000});
            a.atMs = steadyNowMs();
            std::lock_guard<std::mutex> lock(m_lock);
            m_packets.push_back(a);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
}

void expectThePushStandsAsAtTheEntry(const std::vector<Arrival>& packets, const std::vector<PushChange>& changes,
                                     int64_t endMs, bool placesOfPictures)
{
    // How the push stood over the last 4 s before each change (and before
    // the end): the first is the entry's.
    std::vector<Standing> standings;
    std::ostringstream told;
    for (size_t i = 0; i < changes.size(); ++i) {
        const int64_t until = i + 1 < changes.size() ? changes[i + 1].atMs : endMs;
        standings.push_back(standingOver(packets, until - 4200, until - 200));
        const Standing& s = standings.back();
        const Standing& e = standings.front();
        told << "\n  " << changes[i].what << ": the sound comes " << std::lround(s.soundLagMs - e.soundLagMs)
             << " ms later against its stamps than at the entry (" << s.sounds << " packets, " << s.pictures
             << " pictures); the sound against the pictures " << std::lround(s.avMs())
             << " ms; the sound carried " << std::lround(e.carriedLagMs - s.carriedLagMs)
             << " ms more than the time since the entry";
    }
    std::printf("the push over its changes:%s\n", told.str().c_str());
    const Standing& entry = standings.front();
    ASSERT_GT(entry.sounds, 50) << told.str();
    if (placesOfPictures) {
        ASSERT_GT(entry.pictures, 15) << told.str();
    }
    for (size_t i = 1; i < standings.size(); ++i) {
        SCOPED_TRACE(changes[i].what);
        const Standing& s = standings[i];
        ASSERT_GT(s.sounds, 50) << told.str();
        if (placesOfPictures) {
            ASSERT_GT(s.pictures, 15) << told.str();
        }
        // A player that plays the sound as it comes is as far behind as at
        // the entry: no more sound was put in (its stamps running ahead of
        // when it came), none left out.
        EXPECT_NEAR(entry.soundLagMs, s.soundLagMs, 300) << told.str();
        // Sound in blocks of 2 s comes with the pictures that waited for
        // it in the sender: their middles tell nothing of their places.
        if (placesOfPictures) {
            EXPECT_NEAR(entry.avMs(), s.avMs(), 40) << told.str();
        }
    }
    // The sound carried per second of the push's time, from the entry to the end.
    const double spanMs = double(endMs - changes[1].atMs);
    EXPECT_LE(std::abs(standings.back().carriedLagMs - entry.carriedLagMs), spanMs * 0.005) << told.str();
}

}  // namespace mediatest
