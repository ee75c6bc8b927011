#pragma once
// Brings decoded audio frames to one output format (signed 16-bit
// interleaved, one rate, mono or stereo) and hands them to its output. The
// format is fixed when made, or follows the stream: the first frame's rate,
// mono for one channel and stereo for more (the output opens then).
#include "libs/avplayer/AudioResampler.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;
class IAudioFrameCallback;

class AudioRender {
public:
    // Target: sampleRate, signed 16-bit, mono for 1 channel else stereo;
    // plays through SDL.
    AudioRender(int sampleRate, int channels);
    // Same target, custom output (owned).
    AudioRender(int sampleRate, int channels, IAudioFrameCallback* output);
    // Follows the stream; makeOutput(rate, channels) opens the output at the
    // first frame (SDL when none is given). The output is null until then.
    using OutputMaker = std::function<IAudioFrameCallback*(int sampleRate, int channels)>;
    explicit AudioRender(OutputMaker makeOutput = OutputMaker());
    ~AudioRender();
    AudioRender(const AudioRender&) = delete;
    AudioRender& operator=(const AudioRender&) = delete;

    // Converts when needed and queues the samples; returns the count of
    // output samples queued (0 when the frame was dropped).
    int render(AVFrame* frame);
    // Drops what the resampler holds back of the frames rendered so far (a
    // seek): the next frame starts afresh.
    void reset();

    // Plays speed times as fast at the same pitch (FFmpeg's atempo filter):
    // a frame of n samples becomes about n / speed output samples. What the
    // filter holds back when the speed changes is played, not dropped. Any
    // thread; taken at the next frame.
    void setSpeed(double speed) { m_speed.store(std::clamp(speed, kMinSpeed, kMaxSpeed)); }
    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 4.0;
    double speed() const { return m_speed.load(); }
    // Seconds of the stream the tempo filter has taken in and not yet given
    // out (0 without one): what was queued last ends this far before the
    // end of the frames rendered. Render thread only.
    double tempoHeldSeconds() const;

    // Null until the first frame when following the stream.
    IAudioFrameCallback* output() const { return m_output.load(); }
    int sampleRate() const { return m_target.samples_per_sec; }
    // Whether a resampler is in use, and how many were made so far.
    bool resampling() const { return m_resampler != nullptr; }
    int resamplersMade() const { return m_resamplersMade; }

private:
    // Converts one frame to the target format and hands it to the output.
    int renderPlain(AVFrame* frame, IAudioFrameCallback* output);
    // The tempo filter for frames like frame at speed (made when missing or
    // unlike them; null at speed 1 and when it cannot be made). What an
    // old filter holds goes out first; *queued counts it.
    bool readyTempo(const AVFrame* frame, double speed, IAudioFrameCallback* output, int* queued);
    // Hands what the tempo filter has ready to the output (at its end, with
    // flush, all it holds); returns the samples queued.
    int drainTempo(bool flush, IAudioFrameCallback* output);
    void freeTempo();
    void setTarget(int sampleRate, int channels);
    bool sameAsSource(const AVFrame* frame, int rate, const AVChannelLayout& layout) const;

    // All members: the audio render thread only (after construction).
    audio_resampler* m_resampler = nullptr;
    resample_info m_target;
    resample_info m_source;  // of the frames the resampler was made for
    std::atomic<IAudioFrameCallback*> m_output{nullptr};  // atomic: set once by the render thread, read by the clock
    OutputMaker m_makeOutput;  // set when following the stream
    int m_resamplersMade = 0;
    std::atomic<double> m_speed{1.0};  // atomic: set by the owner, read by the render thread
    // The tempo filter (render thread only): its graph, source and sink, the
    // speed it was made for and the format of its input.
    AVFilterGraph* m_tempoGraph = nullptr;
    AVFilterContext* m_tempoIn = nullptr;
    AVFilterContext* m_tempoOut = nullptr;
    double m_tempo = 1.0;
    int m_tempoRate = 0;
    int m_tempoFormat = -1;
    AVChannelLayout m_tempoLayout{};
    AVFrame* m_tempoFrame = nullptr;
    double m_tempoFailed = 0;  // a speed no filter could be made for (played at the stream's)
    int64_t m_tempoSamplesIn = 0;   // samples handed to the filter since it was made
    int64_t m_tempoSamplesOut = 0;  // samples it gave out since
};
