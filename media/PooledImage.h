#pragma once
// A picture over a block of a common::BlockPool: its pixels go back to the
// pool when the last copy of the picture goes (any thread). For pictures made
// per frame, which would otherwise each be a large block of the C library's.
#include "common/BlockPool.h"

#include <QImage>

inline QImage PooledImage(common::BlockPool& pool, int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const int bytesPerLine = (width * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    void* block = pool.take(size_t(bytesPerLine) * size_t(height));
    if (!block)
        return QImage();
    return QImage(static_cast<uchar*>(block), width, height, bytesPerLine, format, common::BlockPool::giveBack,
                  block);
}
