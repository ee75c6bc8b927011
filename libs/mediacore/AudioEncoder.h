#pragma once
// AAC from interleaved 16-bit blocks of any rate and channel count: blocks
// are converted to the encoder's format, gathered into whole AAC frames and
// stamped by where each block lies on the stream's time line: blocks that
// follow one another are counted sample by sample, a block that lies more
// than a frame away from where the last one ended starts there.
#include "libs/mediacore/AvPtr.h"
#include "libs/mediacore/VideoEncoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <string>

namespace mediacore {

class AudioEncoder {
public:
    ~AudioEncoder();
    bool open(int sampleRate, int channels, int kbps, std::string* error);
    // startMs: where this block lies on the stream's time line (ms).
    void encode(const int16_t* samples, int frames, int channels, int sampleRate, int64_t startMs,
                const PacketSink& sink);
    // The same, placed to the sample: startSamples at sampleRate.
    void encodeAt(const int16_t* samples, int frames, int channels, int sampleRate, int64_t startSamples,
                  const PacketSink& sink);
    // Ends the stream: the samples waiting for a whole frame are encoded
    // (filled up with silence) and the encoder hands out all it holds. No
    // block is encoded afterwards.
    void flush(const PacketSink& sink);
    // How many samples (at the encoder's rate) the samples waiting for a
    // whole frame lack (0: none wait).
    int samplesToWholeFrame() const;
    const AVCodecContext* context() const { return m_ctx.get(); }

private:
    CodecPtr m_ctx;
    SwrPtr m_swr;
    int m_inRate = 0, m_inChannels = 0;
    AVAudioFifo* m_fifo = nullptr;
    FramePtr m_frame;
    PacketPtr m_packet;
    int64_t m_nextPts = -1;  // in samples of the encoder's rate
};

}  // namespace mediacore
