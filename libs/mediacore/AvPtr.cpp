#include "libs/mediacore/AvPtr.h"

#include <chrono>

namespace mediacore {

std::string avErrorText(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof text);
    return text;
}

FramePtr makePicture(int width, int height, AVPixelFormat format)
{
    FramePtr frame = makeFrame();
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

size_t pictureBytes(const AVFrame* frame)
{
    size_t bytes = 0;
    for (int i = 0; frame && i < AV_NUM_DATA_POINTERS; ++i)
        if (frame->buf[i])
            bytes += frame->buf[i]->size;
    return bytes;
}

int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t epochMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace mediacore
