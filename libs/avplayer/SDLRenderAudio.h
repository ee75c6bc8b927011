#pragma once
// Plays signed 16-bit audio through an SDL2 audio device. Samples wait in a
// byte ring that SDL's callback drains; the ring holds at most about one
// second, dropping the oldest samples beyond that.
//
// Without a device (none could be opened: no sound server, or a driver that
// opens one device at a time and has lent it to another player) the samples
// go nowhere but are still played out in time: what was queued is counted
// as heard at the device's pace, so a player paced by pendingSeconds keeps
// the stream's pace, and its speed, with no device as with one.
#include "libs/avplayer/ByteRing.h"
#include "libs/avplayer/IAudioFrameCallback.h"

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class SDLRenderAudio : public IAudioFrameCallback {
public:
    SDLRenderAudio(int sampleRate, int channels);
    ~SDLRenderAudio() override;

    // 0, or -1 (logged) when no device could be opened.
    int init(int sampleRate, int channels);

    void onAudioFrame(const void* samples, int count, int64_t pts) override;
    void clear() override;
    std::string name() override { return "SDL render audio"; }
    // Seconds queued and not yet played, with or without a device.
    double pendingSeconds() override;

    // Whether a device plays the samples (else they are only timed).
    bool isOpen() const { return m_device != 0; }
    size_t queuedBytes();
    size_t maxQueuedBytes() const { return m_maxQueued; }

private:
    static void fillAudio(void* userdata, Uint8* stream, int len);
    void fill(Uint8* stream, int len);

    avplayer::ByteRing m_ring;                 // guarded by m_lock
    std::mutex m_lock;
    std::vector<uint8_t> m_mix;                // SDL's audio thread only (filled under m_lock)
    SDL_AudioDeviceID m_device = 0;            // set by the constructor only
    bool m_sdlInit = false;                    // set by the constructor only
    int m_bytesPerSecond = 0;                  // set by the constructor only
    int m_frameBytes = 2;                      // bytes per sample of all channels; constructor only
    size_t m_maxQueued = 0;                    // ring cap in bytes; constructor only
    int m_deviceBlockBytes = 0;                // set by the constructor only: the device's buffer
    int64_t m_lastFillUs = 0;                  // guarded by m_lock: when SDL last took samples
    int m_lastFillBytes = 0;                   // guarded by m_lock: how many bytes it took then
    int64_t m_unheardUntilUs = 0;              // guarded by m_lock: without a device, when what was queued
                                               // has been played out (av_gettime_relative)
};
