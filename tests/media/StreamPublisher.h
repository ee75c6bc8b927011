#pragma once
// Publishes a generated stream with the ffmpeg CLI (lavfi pictures and
// tones, 1 s key-frame interval) and ends it by its pid.
#include <string>
#include <vector>

namespace mediatest {

struct PublishOptions {
    bool video = true;
    bool audio = true;
    std::string picture = "smptebars";  // lavfi source, with options of its own ("color=c=red") or none
    int width = 320;
    int height = 240;
    int audioRate = 48000;
    int audioChannels = 1;
    // Seconds the pictures start after the sound (0: together).
    double videoDelay = 0;
    // When set, this file is streamed (copied) instead of generating pictures.
    std::string inputFile;
    std::string inputFormat;
    // When above 0: after this many seconds both streams' time stamps jump by
    // timeJump seconds (forward or back) while the pictures keep coming.
    double timeJumpAt = 0;
    double timeJump = 0;
    // Pictures between two key frames (25: one a second).
    int gop = 25;
    // Black pictures that flash white for their first two frames of every
    // second, and silence with a beep for its first 80 ms (in place of
    // picture and the tone).
    bool flashAndBeep = false;
    // The flash-and-beep pictures in red (dark red, flashing pink-white): a
    // second publish told apart from a first one.
    bool flashTinted = false;
    // A lavfi sound source in place of the tone.
    std::string sound;
    // When set, only the pictures for which this select expression holds
    // are sent (the sound goes on in between).
    std::string keepPictures;
    // When above 0, the stream ends after this many seconds.
    double seconds = 0;
};

class StreamPublisher {
public:
    StreamPublisher() = default;
    ~StreamPublisher() { stop(); }
    StreamPublisher(const StreamPublisher&) = delete;
    StreamPublisher& operator=(const StreamPublisher&) = delete;

    bool start(const std::string& url, const PublishOptions& options = PublishOptions());
    // SIGKILL (like a publisher that dies) and reap.
    void kill();
    // SIGTERM: the publisher ends its stream as it does when it is done
    // (closing the publish), and is reaped.
    void finish();
    void stop();
    // Holds the publisher (SIGSTOP): its connection stays open, its stream
    // stalls; resume() lets it go on (SIGCONT).
    void hold();
    void resume();
    bool running() const { return m_pid > 0; }
    // What became of the publisher ("running", or how it ended: reaped then),
    // for a failure's message.
    std::string describe();

    static std::vector<std::string> arguments(const std::string& url, const PublishOptions& options);
    // Writes what start would publish into an FLV file, as fast as it is
    // made (options.seconds long), to be published as inputFile later: a
    // publish that copies spends next to nothing, so that on a busy machine
    // it still sends at the stream's own pace. True on success.
    static bool writeFile(const std::string& path, const PublishOptions& options);

private:
    int m_pid = 0;
};

// Starts the ffmpeg CLI with these arguments (after "ffmpeg"), its standard
// output on stdoutFd when that is >= 0; the pid, or -1.
int spawnFfmpeg(const std::vector<std::string>& args, int stdoutFd = -1);

// Runs the ffmpeg CLI to completion with these arguments (after "ffmpeg");
// true on exit status 0.
bool runFfmpeg(const std::vector<std::string>& args);

}  // namespace mediatest
