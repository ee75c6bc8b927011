#include "media/MyAudioFilter.h"

#include "app/CData.h"
#include "app/Logger.h"
#include "app/Room.h"

#include <algorithm>

MyAudioFilter::MyAudioFilter(int sampleRate, int sampleFormat, int channels, const QString& remoteUserId)
    : m_sampleRate(sampleRate),
      m_sampleFormat(sampleFormat),
      m_channels(channels),
      m_remote(!remoteUserId.isEmpty()),
      m_userId(m_remote ? remoteUserId : QString::fromStdString(CData::instance()->GetLocalUser()->userId))
{
    Logger::instance()->Log(LOG_INFO, "MyAudioFilter::MyAudioFilter", "qtav audio filter sampleRate %d ch %d fmt %d",
                            m_sampleRate, m_channels, m_sampleFormat);
}

static_assert(MyAudioFilter::kNoStreamTime == Room::kNoStreamTime, "an unknown place is told alike");

void MyAudioFilter::process(const int16_t* samples, int count, int64_t streamUs)
{
    if (!m_enabled || !samples || count <= 0)
        return;
    if (m_remote) {
        const size_t frame = size_t(m_sampleRate / (1000 / kRemoteFrameMs) * m_channels);
        const size_t channels = size_t(std::max(m_channels, 1));
        // What waits lies just before this block on the stream.
        auto usOf = [this](size_t samples) { return int64_t(samples) * 1000000 / std::max(m_sampleRate, 1); };
        const int64_t blockUs = streamUs == kNoStreamTime ? kNoStreamTime : streamUs - usOf(m_block.size() / channels);
        m_block.insert(m_block.end(), samples, samples + size_t(count) * size_t(m_channels));
        size_t done = 0;
        for (; frame > 0 && m_block.size() - done >= frame; done += frame)
            Room::OnStreamAudio(m_userId, m_block.data() + done, 16, m_sampleRate, m_channels, int(frame) / m_channels,
                                blockUs == kNoStreamTime ? kNoStreamTime : blockUs + usOf(done / channels));
        m_block.erase(m_block.begin(), m_block.begin() + long(done));
    } else
        Room::instance()->OnAudioDataBC(m_userId, samples, 16, m_sampleRate, m_channels, count, 0, 0);
}

void MyAudioFilter::endSound()
{
    if (m_remote)
        Room::instance()->EndUserSound(m_userId);
}
