#pragma once
// Plays a local sound file once on a PulseAudio sink: decoded with FFmpeg,
// converted to 16-bit stereo at 48 kHz and written on a thread of its own.
// The sound server is reached only from that thread, so a stalled server
// never holds the caller.
#include "libs/mediacore/MediaLog.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mediacore {

class AudioFilePlayer {
public:
    explicit AudioFilePlayer(LogSink log) : m_log(std::move(log)) {}
    ~AudioFilePlayer();
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // Stops what plays, then plays path on sink (a PulseAudio sink name; the
    // server's default when empty). false, with a log line, when the file
    // cannot be decoded; a sound server that refuses the stream is logged by
    // the playing thread.
    bool play(const std::string& path, const std::string& sink);
    // Stops the playing thread: it writes nothing more once its current
    // write returns. Waits for it a short while; a thread held by a stalled
    // sound server is joined later (by the next play or stop, or the
    // destructor).
    void stop();
    // true while the file is being played (until its end, an error or stop).
    bool playing() const;

private:
    // One play: its thread and the flags it shares with the caller.
    struct Run;
    void reap(bool all);

    LogSink m_log;                       // read-only after construction
    std::shared_ptr<Run> m_current;      // caller's thread only
    std::vector<std::shared_ptr<Run>> m_stopped;  // caller's thread only: stopped runs not joined yet
};

}  // namespace mediacore
