#include "libs/mediacore/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace mediacore {

SoundLevel LevelMeter::measure(const float* samples, int count, int64_t nowMs)
{
    double sum = 0;
    float peak = 0;
    for (int i = 0; i < count; ++i) {
        const float v = std::clamp(samples[i], -1.f, 1.f);
        sum += double(v) * v;
        peak = std::max(peak, std::fabs(v));
    }
    return hold(sum, peak, count, nowMs);
}

SoundLevel LevelMeter::measure(const int16_t* samples, int count, int64_t nowMs)
{
    double sum = 0;
    float peak = 0;
    for (int i = 0; i < count; ++i) {
        const float v = std::max(-1.f, float(samples[i]) / 32767.f);
        sum += double(v) * v;
        peak = std::max(peak, std::fabs(v));
    }
    return hold(sum, peak, count, nowMs);
}

SoundLevel LevelMeter::hold(double sumSquares, float peak, int count, int64_t nowMs)
{
    if (peak >= m_peakHold || nowMs - m_peakHoldMs > kHoldMs) {
        m_peakHold = peak;
        m_peakHoldMs = nowMs;
    }
    SoundLevel level;
    level.magnitude = count > 0 ? float(std::sqrt(sumSquares / count)) : 0.f;
    level.peak = peak;
    level.peakHold = m_peakHold;
    return level;
}

}  // namespace mediacore
