#pragma once
// One recording file: starts at a key frame with time stamps from 0, is
// flushed packet by packet so a killed process leaves a playable file (MP4
// is written fragmented), and MP4 is rewritten as a regular MP4 on a clean
// stop. Sound handed over before the first picture is kept until it comes:
// what was heard from the picture's time on goes in with it.
#include "libs/mediacore/AvPtr.h"
#include "libs/mediacore/MuxOutput.h"

#include <deque>
#include <string>

namespace broadcast {

class FileRecorder {
public:
    // ext: "flv", "mp4", "mkv", "ts". 0 or an AVERROR.
    int open(const std::string& path, const std::string& ext, const AVCodecContext* video, const AVCodecContext* audio);
    void write(const AVPacket* packet, bool video, AVRational timeBase);
    // Closes (and finalises an MP4); 0 or an AVERROR.
    int close();
    bool isOpen() const { return m_out.isOpen(); }
    // The file holds its first picture (or has no video to wait for).
    bool hasPicture() const { return m_started || !m_hasVideo; }
    int writeError() const { return m_writeError; }
    static const char* muxerOf(const std::string& ext);

private:
    static int remuxToRegularMp4(const std::string& path);
    // Writes packet with its time stamps moved by the start's; false once
    // writing failed.
    bool writeFromStart(const AVPacket* packet, bool video, AVRational timeBase);

    struct Early {
        mediacore::PacketPtr packet;
        AVRational timeBase;
    };
    static constexpr size_t kMaxEarly = 512;  // about 10 s of sound
    std::deque<Early> m_early;  // sound handed over before the first picture

    mediacore::MuxOutput m_out;
    std::string m_path;
    std::string m_ext;
    bool m_hasVideo = false;
    bool m_started = false;
    int64_t m_offsetMs = 0;
    int m_writeError = 0;
};

}  // namespace broadcast
