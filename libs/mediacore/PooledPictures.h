#pragma once
// Pictures whose planes are one block of a common::BlockPool: a decoder's
// pictures and a converter's targets come from a pool their owner holds for
// as long as it plays, never from the C library's arenas (see BlockPool).
// A picture's block goes back to its pool with its last reference.
#include "common/BlockPool.h"
#include "libs/mediacore/AvPtr.h"

namespace mediacore {

// A picture of this size and format, each plane's rows a multiple of align
// bytes (1: rows exactly as wide as the picture); null when it cannot be.
FramePtr makePicture(int width, int height, AVPixelFormat format, common::BlockPool& pool, int align = 64);

// The decoder draws its pictures from pool from now on (set before it
// opens; the pool must outlive the context, its pictures need not). Sound
// and pictures of formats other than plain planes keep the library's own
// buffers.
void decodeInto(AVCodecContext* decoder, common::BlockPool* pool);

}  // namespace mediacore
