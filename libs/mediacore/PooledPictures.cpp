#include "libs/mediacore/PooledPictures.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace mediacore {

namespace {

constexpr size_t kPlaneAlign = 64;
// Past each plane's last row: what the library's own pictures leave for
// vector code that reads a little beyond the end.
constexpr size_t kPlanePadding = 64 + 16;

size_t alignUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Lays the frame's planes over one block of pool; the frame's size and
// format are its own, its rows aligned as asked, height rows allotted.
bool lendPlanes(AVFrame* frame, int height, int align, common::BlockPool& pool)
{
    const auto format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        frame->width <= 0 || height <= 0 || align <= 0)
        return false;
    int linesizes[4] = {0, 0, 0, 0};
    // As the library's own: the width widened until every plane's row is a
    // multiple of align.
    bool aligned = false;
    for (int step = 1; step <= align && !aligned; step += step) {
        const int width = (frame->width + step - 1) / step * step;
        if (av_image_fill_linesizes(linesizes, format, width) < 0)
            return false;
        aligned = true;
        for (int i = 0; i < 4; ++i)
            aligned = aligned && linesizes[i] % align == 0;
    }
    if (!aligned)
        return false;
    ptrdiff_t strides[4] = {linesizes[0], linesizes[1], linesizes[2], linesizes[3]};
    size_t planeBytes[4] = {0, 0, 0, 0};
    if (av_image_fill_plane_sizes(planeBytes, format, height, strides) < 0)
        return false;
    size_t offsets[4] = {0, 0, 0, 0};
    size_t total = 0;
    for (int i = 0; i < 4 && planeBytes[i]; ++i) {
        offsets[i] = total;
        total += alignUp(planeBytes[i] + kPlanePadding, kPlaneAlign);
    }
    auto* block = static_cast<uint8_t*>(pool.take(total));
    if (!block)
        return false;
    frame->buf[0] = av_buffer_create(block, total, common::BlockPool::giveBackData, nullptr, 0);
    if (!frame->buf[0]) {
        common::BlockPool::giveBack(block);
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = planeBytes[i] ? block + offsets[i] : nullptr;
        frame->linesize[i] = planeBytes[i] ? linesizes[i] : 0;
    }
    frame->extended_data = frame->data;
    return true;
}

int pooledGetBuffer(AVCodecContext* decoder, AVFrame* frame, int flags)
{
    auto* pool = static_cast<common::BlockPool*>(decoder->opaque);
    if (pool && decoder->codec_type == AVMEDIA_TYPE_VIDEO && !decoder->hw_frames_ctx) {
        int width = frame->width;
        int height = frame->height;
        int lineAlign[AV_NUM_DATA_POINTERS] = {0};
        avcodec_align_dimensions2(decoder, &width, &height, lineAlign);
        int align = int(kPlaneAlign);
        for (int a : lineAlign)
            while (a > align)
                align += align;
        const int shown = frame->width;
        frame->width = width;  // the rows' width the decoder may write
        const bool lent = lendPlanes(frame, height, align, *pool);
        frame->width = shown;
        if (lent)
            return 0;
    }
    return avcodec_default_get_buffer2(decoder, frame, flags);
}

}  // namespace

FramePtr makePicture(int width, int height, AVPixelFormat format, common::BlockPool& pool, int align)
{
    FramePtr frame = makeFrame();
    if (!frame || width <= 0 || height <= 0)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (!lendPlanes(frame.get(), height, align, pool))
        return nullptr;
    return frame;
}

void decodeInto(AVCodecContext* decoder, common::BlockPool* pool)
{
    if (!decoder || !pool || !decoder->codec || !(decoder->codec->capabilities & AV_CODEC_CAP_DR1))
        return;
    decoder->opaque = pool;
    decoder->get_buffer2 = pooledGetBuffer;
}

}  // namespace mediacore
