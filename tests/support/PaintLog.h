#pragma once
// The pictures a widget really paints, as a viewer sees them come: each
// change of picture at a paint (a new picture, or none), with the moment of
// that paint on the steady clock and the colour of the picture's middle.
// With the beeps a SinkListener hears it gives the offset of sound against
// pictures of a stream that flashes and beeps together.
// Header only (the support library does not link Qt); GUI thread only.
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class PaintLog : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    struct Paint {
        Clock::time_point at;
        qint64 key = 0;  // the picture's cache key; 0: no picture
        QRgb middle = 0;
        bool picture() const { return key != 0; }
        int brightness() const { return qGray(middle); }
    };

    // picture() tells what the widget paints at each of its paint events.
    PaintLog(QWidget* widget, std::function<QImage()> picture) : m_picture(std::move(picture))
    {
        widget->installEventFilter(this);
    }

    const std::vector<Paint>& paints() const { return m_paints; }

    // Pictures painted since a moment.
    int picturesSince(Clock::time_point since) const
    {
        return int(std::count_if(m_paints.begin(), m_paints.end(),
                                 [since](const Paint& p) { return p.picture() && p.at >= since; }));
    }
    // The first paint since a moment that matches; null when none.
    const Paint* firstSince(Clock::time_point since, const std::function<bool(const Paint&)>& match) const
    {
        for (const Paint& p : m_paints)
            if (p.at >= since && match(p))
                return &p;
        return nullptr;
    }
    // The longest time (s) without a new picture, from since to now.
    double longestGap(Clock::time_point since) const
    {
        Clock::time_point last = since;
        double longest = 0;
        for (const Paint& p : m_paints) {
            if (p.at < since || !p.picture())
                continue;
            longest = std::max(longest, seconds(last, p.at));
            last = p.at;
        }
        return std::max(longest, seconds(last, Clock::now()));
    }
    // When a bright picture followed a dark one (a flash began), since a moment.
    std::vector<Clock::time_point> flashes(Clock::time_point since) const
    {
        std::vector<Clock::time_point> found;
        int previous = 0;
        for (const Paint& p : m_paints) {
            if (!p.picture())
                continue;
            if (p.brightness() > 128 && previous <= 128 && p.at >= since)
                found.push_back(p.at);
            previous = p.brightness();
        }
        return found;
    }

    static double seconds(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double>(to - from).count();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QImage picture = m_picture();
            const qint64 key = picture.isNull() ? 0 : picture.cacheKey();
            if (m_paints.empty() || m_paints.back().key != key) {
                const QRgb middle = picture.isNull() ? 0 : picture.pixel(picture.width() / 2, picture.height() / 2);
                m_paints.push_back({Clock::now(), key, middle});
            }
        }
        return false;
    }

private:
    std::function<QImage()> m_picture;
    std::vector<Paint> m_paints;
};

// The offsets (ms) of sound against pictures: for each flash, the beep
// nearest to it when one is within `within` seconds, beep minus flash
// (positive: the sound is late).
inline std::vector<double> SoundOffsetsMs(const std::vector<PaintLog::Clock::time_point>& flashes,
                                          const std::vector<PaintLog::Clock::time_point>& beeps, double within = 0.5)
{
    std::vector<double> offsets;
    for (PaintLog::Clock::time_point f : flashes) {
        double best = 1e9;
        for (PaintLog::Clock::time_point b : beeps)
            if (std::fabs(PaintLog::seconds(f, b)) < std::fabs(best))
                best = PaintLog::seconds(f, b);
        if (std::fabs(best) < within)
            offsets.push_back(best * 1000.0);
    }
    return offsets;
}

// The same for beats the sound played through steadily: a flash counts
// only when its beep came one period after the beep before it (within
// `steady` seconds), so that the sound neither stalled nor skipped in
// between (a stream that stopped coming for a while, on a busy machine).
inline std::vector<double> SteadySoundOffsetsMs(const std::vector<PaintLog::Clock::time_point>& flashes,
                                                const std::vector<PaintLog::Clock::time_point>& beeps,
                                                double period = 1.0, double steady = 0.01)
{
    std::vector<PaintLog::Clock::time_point> kept;
    for (size_t i = 1; i < beeps.size(); ++i)
        if (std::fabs(PaintLog::seconds(beeps[i - 1], beeps[i]) - period) < steady)
            kept.push_back(beeps[i]);
    std::vector<double> offsets;
    for (PaintLog::Clock::time_point f : flashes) {
        double best = 1e9;
        for (PaintLog::Clock::time_point b : beeps)
            if (std::fabs(PaintLog::seconds(f, b)) < std::fabs(best))
                best = PaintLog::seconds(f, b);
        const bool steadyBeat = std::any_of(kept.begin(), kept.end(), [&](PaintLog::Clock::time_point b) {
            return std::fabs(PaintLog::seconds(f, b) - best) < 1e-9;
        });
        if (std::fabs(best) < 0.5 && steadyBeat)
            offsets.push_back(best * 1000.0);
    }
    return offsets;
}

inline double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// " 12 -3 40": for a failure's message.
inline std::string ListOf(const std::vector<double>& values)
{
    std::string text;
    for (double v : values)
        text += " " + std::to_string(int(std::lround(v)));
    return text;
}

}  // namespace testsupport
