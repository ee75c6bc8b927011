#pragma once
// Hands the sound a widget player decodes to the room's mix (the broadcast
// engine's per-user mix) in the format it was made for: the core player's
// tap gives signed 16-bit mono at 48 kHz, which is what the room takes.
// The room's live stream goes to the mix under the local user's id; a
// remote user's camera stream goes in as that user's sound, the way the
// client library hands remote users' audio to the room (Room::OnAudioCB).
// process runs on a thread of the core player: a file's play thread, a live
// stream's tap thread (which hands on every sample received, in order and as
// it comes, whatever the speaker plays).
#include <QString>

#include <cstdint>
#include <limits>
#include <vector>

class MyAudioFilter {
public:
    // The sample format value of signed 16-bit samples.
    static constexpr int kSampleFormatS16 = 2;

    // Made on the GUI thread. With no remote user the local user's id is
    // taken then, and the sound goes to the mix under it.
    MyAudioFilter(int sampleRate, int sampleFormat, int channels, const QString& remoteUserId = QString());
    const QString& userId() const { return m_userId; }
    bool isRemoteUser() const { return m_remote; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }

    // One block of count samples (per channel) in the filter's format, and
    // where it lies on its stream (us; kNoStreamTime: unknown). A remote
    // user's sound is handed on in 20 ms frames, as the client library
    // hands remote users' audio, whatever the decoder's block size, each
    // with its own place on the stream.
    static constexpr int64_t kNoStreamTime = std::numeric_limits<int64_t>::min();
    void process(const int16_t* samples, int count, int64_t streamUs = kNoStreamTime);
    static constexpr int kRemoteFrameMs = 20;
    // The remote user's stream has ended or its player stopped (GUI thread,
    // once the core's tap no longer calls process): the room's mix waits for
    // their sound no more. Nothing for the local user's sound.
    void endSound();

private:
    const int m_sampleRate;     // set by the constructor
    const int m_sampleFormat;   // set by the constructor
    const int m_channels;       // set by the constructor
    bool m_enabled = false;     // set before the player starts, then read only
    const bool m_remote;        // set by the constructor
    const QString m_userId;     // set by the constructor
    std::vector<int16_t> m_block;  // the core's thread only: a remote user's sound not yet handed on
};
