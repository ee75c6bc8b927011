#include "libs/avplayer/AACDecoder.h"

#include "libs/avplayer/AudioRender.h"
#include "libs/avplayer/IAudioFrameCallback.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace avplayer {

AACDecoder::AACDecoder() : AACDecoder(std::make_shared<AudioRender>()) {}

AACDecoder::AACDecoder(std::shared_ptr<AudioRender> render) : AACDecoder(std::move(render), true) {}

AACDecoder::AACDecoder(std::shared_ptr<AudioRender> render, bool ownRenderThread) : m_audioRender(std::move(render))
{
    setQueueLimit(kQueuedFrames);
    if (ownRenderThread)
        startRenderThread();
}

AACDecoder::~AACDecoder()
{
    stopRenderThread();
    m_audioRender.reset();
}

void AACDecoder::onDecodeFrame(DecodedFrame* frame)
{
    if (!frame || !frame->frame || !m_audioRender)
        return;
    const int queued = m_audioRender->render(frame->frame);
    if (queued > 0) {
        // Where what was queued ends on the stream: the end of this frame,
        // less what the tempo filter holds back of it and of the frames
        // before (a clock taken from the frame alone would run ahead of
        // what is heard by the filter's delay while the sound plays faster,
        // and the pictures that follow it would show early).
        const AVFrame* f = frame->frame;
        const double length = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate
                                                 : double(queued) * m_audioRender->speed() / m_audioRender->sampleRate();
        m_queuedEnd.store(frame->pts + length - m_audioRender->tempoHeldSeconds());
        m_queuedAny.store(true);
    }
}

void AACDecoder::setSpeed(double speed)
{
    if (m_audioRender)
        m_audioRender->setSpeed(speed);
}

double AACDecoder::outputPending() const
{
    IAudioFrameCallback* output = m_audioRender ? m_audioRender->output() : nullptr;
    return output ? output->pendingSeconds() : -1.0;
}

double AACDecoder::waitBeforeRender(double pacedWait)
{
    const double pending = outputPending();
    if (pending < 0)
        return pacedWait;  // nothing plays: keep the stream's own pace
    return pending > kDeviceLead ? pending - kDeviceLead : 0.0;
}

double AACDecoder::currentClock()
{
    // The end of what was queued is read before what the device still holds:
    // a frame being queued meanwhile may then show the clock a frame back for
    // a moment, never a frame ahead of what is heard.
    const bool queuedAny = m_queuedAny.load();
    const double queuedEnd = m_queuedEnd.load();
    const double pending = outputPending();
    if (pending < 0 || !queuedAny)
        return DecoderBase::currentClock();
    // What the device holds plays faster than the stream while sped up.
    return queuedEnd - pending * m_audioRender->speed();
}

}  // namespace avplayer
