#pragma once
// What the player cores tell their owners: the state of the media and the
// video key frames as they are read.
#include <cstdint>

namespace avplayer {

// What a player knows of its media, in the order a play goes through.
enum class MediaStatus {
    Unknown = 0,
    NoMedia,       // nothing set to play
    Loading,       // opening the input
    Loaded,        // input and decoders open, nothing buffered yet
    Stalled,       // reading broke off before the end (a dead server, no data)
    Buffering,     // waiting until the buffer holds the buffer time (a live
                   // stream: for its first key frame)
    Buffered,      // playing from the buffer
    EndOfMedia,    // the input ended and everything read has been played (a
                   // live stream: the server said its publisher stopped)
    InvalidMedia,  // the input cannot be opened or has nothing to decode
};

// One video key-frame packet as read, valid during the hook's call only.
struct KeyFramePacket {
    const uint8_t* data = nullptr;
    int size = 0;
    int64_t pts = 0;       // in the stream's time base; AV_NOPTS_VALUE when unknown
    int64_t duration = 0;  // likewise
    bool endOfStream = false;
};

}  // namespace avplayer
