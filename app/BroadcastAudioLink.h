#pragma once
// What the media engines, the pusher and the room controller ask of the
// broadcast settings window about audio. The window fills the entries when
// it is made; an empty entry means the broadcast engine has not taken the
// microphone (SetInputAudio answers false, muting does nothing) or no window
// takes remote audio (MixAudioData answers false).
//
// setInputAudio and setInputAudioMuted: GUI thread only. The remote-audio
// entry is called on the client library's audio thread: it is set and
// called only through SetMixAudio and MixAudioData, under mixLock, so a
// window that goes away waits for a block being handed over.
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>

struct BroadcastAudioLink {
    // flags of a block whose timestamp says where its first sample lies: the
    // low 32 bits of the monotonic clock's milliseconds; flags >>
    // kLatenessShift: how late (ms) the user's blocks may come, which is how
    // long the recording waits for them (kMostLateMs at most); kSourceEnded:
    // the user's sound has ended, none comes after; kSourceClock (with
    // kCaptureStamped): the stamp is the block's place on the user's own
    // clock (their stream's time on a fixed offset), which the engine maps
    // to the monotonic clock by that user's one fitted line (the broadcast
    // engine's IMulAudioSourceProperty::kCaptureStamped, kSourceEnded,
    // kSourceClock and kLatenessShift, and BroadcastEngine::kMostLateMs).
    static constexpr int kCaptureStamped = 1;
    static constexpr int kSourceEnded = 2;
    static constexpr int kSourceClock = 4;
    static constexpr int kLatenessShift = 8;
    static constexpr int kMostLateMs = 30000;
    static int stampOf(int64_t monotonicMs) { return int(int32_t(uint32_t(uint64_t(monotonicMs)))); }
    static int stampedFlags(int lateMs) { return kCaptureStamped | (std::max(0, lateMs) << kLatenessShift); }
    static int onSourceClockFlags(int lateMs) { return stampedFlags(lateMs) | kSourceClock; }

    using MixFn = std::function<void(const QString& userId, const void* data, int bitsPerSample, int sampleRate,
                                     int channels, int frames, int timestamp, int flags)>;

    std::function<bool(const QString& name)> setInputAudio;
    std::function<void(bool muted)> setInputAudioMuted;

    bool SetInputAudio(const QString& name) const { return setInputAudio ? setInputAudio(name) : false; }
    void SetInputAudioMuted(bool muted) const
    {
        if (setInputAudioMuted)
            setInputAudioMuted(muted);
    }

    void SetMixAudio(MixFn fn)
    {
        std::lock_guard<std::mutex> lk(mixLock);
        mixAudio = std::move(fn);
    }
    bool MixAudioData(const QString& userId, const void* data, int bitsPerSample, int sampleRate, int channels,
                      int frames, int timestamp, int flags)
    {
        std::lock_guard<std::mutex> lk(mixLock);
        if (!mixAudio)
            return false;
        mixAudio(userId, data, bitsPerSample, sampleRate, channels, frames, timestamp, flags);
        return true;
    }
    // The user's sound has ended: the mix waits for it no more.
    bool EndMixAudio(const QString& userId) { return MixAudioData(userId, nullptr, 16, 48000, 1, 0, 0, kSourceEnded); }

    // The process's one link.
    static BroadcastAudioLink& instance()
    {
        static BroadcastAudioLink link;
        return link;
    }

    BroadcastAudioLink() = default;
    // Tests reset the link by assigning a fresh one: the entries are copied,
    // each side's lock stays its own.
    BroadcastAudioLink& operator=(const BroadcastAudioLink& other)
    {
        if (this == &other)
            return *this;
        setInputAudio = other.setInputAudio;
        setInputAudioMuted = other.setInputAudioMuted;
        MixFn fn;
        {
            std::lock_guard<std::mutex> lk(other.mixLock);
            fn = other.mixAudio;
        }
        SetMixAudio(std::move(fn));
        return *this;
    }
    BroadcastAudioLink(const BroadcastAudioLink&) = delete;

private:
    mutable std::mutex mixLock;
    MixFn mixAudio;  // guarded by mixLock
};
