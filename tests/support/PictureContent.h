#pragma once
// What a picture shows, for tests that check a picture's content instead of
// its presence: not black, not one flat colour. For the Qt test programs
// (header only: the support library itself does not link Qt).
#include <QImage>
#include <QSet>

namespace testsupport {

// Distinct colours of a picture (every second pixel of every second row),
// counted up to `cap`.
inline int DistinctColours(const QImage& image, int cap = 64)
{
    QSet<QRgb> seen;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height() && seen.size() < cap; y += 2)
        for (int x = 0; x < img.width() && seen.size() < cap; x += 2)
            seen.insert(img.pixel(x, y));
    return seen.size();
}

// The mean brightness (0..255) of a picture; 0 for none.
inline double MeanBrightness(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qGray(img.pixel(x, y));
    return img.isNull() ? 0 : sum / (double(img.width()) * img.height());
}

}  // namespace testsupport
