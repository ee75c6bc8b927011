#pragma once
// Plays a local sound file once on a PulseAudio sink: decoded with FFmpeg,
// converted to 16-bit stereo at 48 kHz and written on a thread of its own.
// The sound server is reached only from that thread, which never waits on
// the server for longer than a short slice before it looks whether it is to
// stop: a stalled server holds neither the caller nor the thread's end.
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
    // Stops the playing thread and returns at once: the thread writes
    // nothing more, lets go of its stream and its connection (which takes
    // the sound off the sink) and ends by itself within a slice, whether the
    // sound server answers or not. The ended thread is joined by the next
    // play or stop, or by the destructor.
    void stop();
    // true while the file is being played (until its end, an error or stop).
    bool playing() const;

private:
    // One play: its thread and the flags it shares with the caller. The
    // thread holds everything it uses (the file, a copy of the log sink and
    // its Run), nothing of the player.
    struct Run;
    // Joins the stopped runs whose thread has ended (all of them when all:
    // each ends within a slice of its stop).
    void reap(bool all);

    LogSink m_log;                       // read-only after construction
    std::shared_ptr<Run> m_current;      // caller's thread only
    std::vector<std::shared_ptr<Run>> m_stopped;  // caller's thread only: stopped runs not joined yet
};

}  // namespace mediacore
