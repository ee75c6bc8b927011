// test-labels: tsan
// Pictures over blocks of a pool: a decoder drawing its pictures from one
// decodes the same pixels as with the library's own buffers, lends its
// blocks again as the pictures are let go (it maps no new one per picture),
// and a converter's target from a pool has rows as asked and goes back to
// it with its last reference.
#include "libs/mediacore/PooledPictures.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace mediacore;

namespace {

constexpr int kWidth = 360;   // rows not a multiple of the usual alignment
constexpr int kHeight = 202;  // nor of a macroblock's height
constexpr int kPictures = 40;

// A moving pattern, a picture per index.
FramePtr Pattern(int index)
{
    FramePtr p = makePicture(kWidth, kHeight, AV_PIX_FMT_YUV420P);
    if (!p)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? kWidth / 2 : kWidth;
        const int h = plane ? kHeight / 2 : kHeight;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p->data[plane][y * p->linesize[plane] + x] = uint8_t((x * (plane + 1) + y * 3 + index * 7) & 0xff);
    }
    p->pts = index;
    return p;
}

// The pattern encoded as H.264 (a picture a packet); empty when there is no
// encoder.
std::vector<PacketPtr> Encoded(AVCodecParameters* params)
{
    std::vector<PacketPtr> packets;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return packets;
    CodecPtr c(avcodec_alloc_context3(codec));
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->gop_size = 10;
    c->max_b_frames = 0;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return packets;
    auto drain = [&] {
        for (;;) {
            PacketPtr pkt = makePacket();
            if (avcodec_receive_packet(c.get(), pkt.get()) < 0)
                return;
            packets.push_back(std::move(pkt));
        }
    };
    for (int i = 0; i < kPictures; ++i) {
        FramePtr p = Pattern(i);
        avcodec_send_frame(c.get(), p.get());
        drain();
    }
    avcodec_send_frame(c.get(), nullptr);
    drain();
    avcodec_parameters_from_context(params, c.get());
    return packets;
}

// The visible pixels of a decoded picture, plane after plane.
std::vector<uint8_t> Pixels(const AVFrame* f)
{
    std::vector<uint8_t> out;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? f->width / 2 : f->width;
        const int h = plane ? f->height / 2 : f->height;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), f->data[plane] + y * f->linesize[plane], f->data[plane] + y * f->linesize[plane] + w);
    }
    return out;
}

// Decodes the packets, with pool or the library's own buffers, holding the
// last two pictures as a player's queue does; the pixels of each.
std::vector<std::vector<uint8_t>> Decoded(const std::vector<PacketPtr>& packets, const AVCodecParameters* params,
                                          common::BlockPool* pool, size_t* mostMapped)
{
    std::vector<std::vector<uint8_t>> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    CodecPtr c(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(c.get(), params);
    c->thread_type = FF_THREAD_SLICE;
    c->thread_count = 2;
    if (pool)
        decodeInto(c.get(), pool);
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return pictures;
    std::vector<FramePtr> held;
    auto receive = [&] {
        for (;;) {
            FramePtr f = makeFrame();
            if (avcodec_receive_frame(c.get(), f.get()) < 0)
                return;
            pictures.push_back(Pixels(f.get()));
            held.push_back(std::move(f));
            if (held.size() > 2)
                held.erase(held.begin());
            if (pool && mostMapped)
                *mostMapped = std::max(*mostMapped, pool->mappedBytes());
        }
    };
    for (const PacketPtr& p : packets) {
        avcodec_send_packet(c.get(), p.get());
        receive();
    }
    avcodec_send_packet(c.get(), nullptr);
    receive();
    return pictures;
}

}  // namespace

TEST(PooledPictures, ADecoderDrawingFromAPoolDecodesTheSamePicturesAndLendsItsBlocksAgain)
{
    AVCodecParameters* params = avcodec_parameters_alloc();
    const std::vector<PacketPtr> packets = Encoded(params);
    if (packets.empty()) {
        avcodec_parameters_free(&params);
        GTEST_SKIP() << "no H.264 encoder here";
    }
    size_t mostMapped = 0;
    const auto own = Decoded(packets, params, nullptr, nullptr);
    std::vector<std::vector<uint8_t>> pooled;
    {
        common::BlockPool pool;
        pooled = Decoded(packets, params, &pool, &mostMapped);
        EXPECT_EQ(pool.mappedBytes(), pool.keptBytes()) << "pictures let go did not come back to the pool";
    }
    avcodec_parameters_free(&params);
    ASSERT_EQ(size_t(kPictures), own.size());
    ASSERT_EQ(own.size(), pooled.size());
    for (size_t i = 0; i < own.size(); ++i)
        ASSERT_TRUE(own[i] == pooled[i]) << "picture " << i << " differs when decoded into the pool";
    // A picture's planes are about 110 kB; the decoder holds a few for
    // reference, the test two more. Forty pictures each in a fresh block
    // would map 4 MB and more.
    const size_t picture = size_t(kWidth) * kHeight * 3 / 2;
    EXPECT_GT(mostMapped, picture) << "the decoder did not draw from the pool";
    EXPECT_LT(mostMapped, 20 * picture) << "the pool mapped a block per picture instead of lending them again";
}

TEST(PooledPictures, AConvertersTargetHasTheRowsAskedAndGoesBackWithItsLastReference)
{
    common::BlockPool pool;
    struct Case {
        int width;
        int height;
        AVPixelFormat format;
        int align;
    };
    for (const Case& c : {Case{1279, 719, AV_PIX_FMT_BGRA, 1}, Case{1279, 719, AV_PIX_FMT_YUV420P, 64},
                          Case{640, 360, AV_PIX_FMT_NV12, 32}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + av_get_pix_fmt_name(c.format));
        FramePtr target = makePicture(c.width, c.height, c.format, pool, c.align);
        ASSERT_NE(nullptr, target);
        int minimum[4] = {0, 0, 0, 0};
        ASSERT_GE(av_image_fill_linesizes(minimum, c.format, c.width), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(0, target->linesize[i] % c.align) << "plane " << i;
            EXPECT_GE(target->linesize[i], minimum[i]) << "plane " << i;
            EXPECT_EQ(minimum[i] != 0, target->data[i] != nullptr) << "plane " << i;
        }
        if (c.align == 1) {
            EXPECT_EQ(c.width * 4, target->linesize[0]) << "rows wider than the picture where the caller wants none";
        }
        // Every plane's rows are writable to their end, none over another.
        SwsPtr sws(sws_getContext(c.width, c.height, AV_PIX_FMT_YUV420P, c.width, c.height, c.format, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr));
        FramePtr source = makePicture(c.width, c.height, AV_PIX_FMT_YUV420P);
        ASSERT_TRUE(sws && source);
        for (int i = 0; i < 3; ++i)
            std::memset(source->data[i], 90 + i, size_t(source->linesize[i]) * size_t(i ? (c.height + 1) / 2 : c.height));
        ASSERT_EQ(c.height, sws_scale(sws.get(), source->data, source->linesize, 0, c.height, target->data,
                                      target->linesize));
        EXPECT_TRUE(av_frame_is_writable(target.get()));
        FramePtr second(av_frame_clone(target.get()));
        EXPECT_FALSE(av_frame_is_writable(target.get())) << "a picture held twice is written over";
        const size_t mapped = pool.mappedBytes();
        const size_t kept = pool.keptBytes();  // the cases' before
        target.reset();
        EXPECT_EQ(kept, pool.keptBytes()) << "a picture still held went back to the pool";
        second.reset();
        EXPECT_GT(pool.keptBytes(), kept) << "a picture let go did not go back to the pool";
        FramePtr again = makePicture(c.width, c.height, c.format, pool, c.align);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(mapped, pool.mappedBytes()) << "a block kept for the size was not lent again";
    }
}
