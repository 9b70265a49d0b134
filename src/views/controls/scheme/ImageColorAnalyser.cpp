/*
 * Reduces a picture to a background colour and a primary colour, and offers contrast helpers for
 * text. create scales the picture to the sample size and sorts its pixels of at least half opacity
 * into two histograms, one for the border and one for the whole. The background has to come out of
 * the first before colours of the second can be tested against it. contrastRatio serves both that
 * test and readableColor, which shifts a text colour step by step until it reads. Nothing is
 * shared between calls.
 */
#include "views/controls/scheme/ImageColorAnalyser.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kBucketBits = 4;
constexpr int kBucketCount = 1 << (3 * kBucketBits);

struct Bucket {
    quint64 red = 0;
    quint64 green = 0;
    quint64 blue = 0;
    quint32 count = 0;

    void add(QRgb pixel)
    {
        red += quint64(qRed(pixel));
        green += quint64(qGreen(pixel));
        blue += quint64(qBlue(pixel));
        ++count;
    }
    // Adding half the count before the division rounds to the nearest value: a red sum of 7 over 2
    // pixels gives (7 + 1) / 2 = 4, not 3. The bucket must hold a pixel, since count is the
    // divisor; dominant and the candidate loop in create pass over empty ones.
    QColor mean() const
    {
        return QColor(int((red + count / 2) / count), int((green + count / 2) / count),
                      int((blue + count / 2) / count));
    }
};

using Histogram = std::vector<Bucket>;

// Packs the top four bits of each channel into one index, red highest. Red 200, green 100 and blue
// 50 give 12, 6 and 3, so 12 * 256 + 6 * 16 + 3 = 3171.
int bucketOf(QRgb pixel)
{
    constexpr int shift = 8 - kBucketBits;
    return ((qRed(pixel) >> shift) << (2 * kBucketBits)) | ((qGreen(pixel) >> shift) << kBucketBits)
           | (qBlue(pixel) >> shift);
}

bool counted(QRgb pixel)
{
    return qAlpha(pixel) >= 128;
}

// The most frequent bucket; ties go to the lower index. -1 when nothing was counted.
int dominant(const Histogram &histogram)
{
    int best = -1;
    for (int i = 0; i < kBucketCount; ++i) {
        if (histogram[i].count > 0 && (best < 0 || histogram[i].count > histogram[best].count))
            best = i;
    }
    return best;
}

// Undoes the sRGB transfer curve for a channel between 0 and 1, because luminance weights apply to
// linear light.
double linearChannel(double value)
{
    return value <= 0.04045 ? value / 12.92 : qPow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
           + 0.0722 * linearChannel(color.blueF());
}

} // namespace

double ImageColorAnalyser::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The larger luminance goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero for black: white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ImageColorAnalyser::readableColor(const QColor &text, const QColor &background, double minimumContrast)
{
    if (contrastRatio(text, background) >= minimumContrast)
        return text;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor &end = contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
    // Mixed in small steps, so the colour stays as close to the scheme's as the contrast allows.
    constexpr int kSteps = 64;
    for (int step = 1; step < kSteps; ++step) {
        const double t = double(step) / kSteps;
        const QColor mixed = QColor::fromRgbF(float(text.redF() + (end.redF() - text.redF()) * t),
                                              float(text.greenF() + (end.greenF() - text.greenF()) * t),
                                              float(text.blueF() + (end.blueF() - text.blueF()) * t));
        if (contrastRatio(mixed, background) >= minimumContrast)
            return mixed.toRgb();
    }
    // Reached when none of the 63 mixes suffices. The end colour is returned without a test, so a
    // minimum that neither black nor white can meet gives a colour below it.
    return end;
}

std::optional<ImageColorAnalyser> ImageColorAnalyser::create(const QImage &image, const QSize &sampleSize)
{
    if (image.isNull() || sampleSize.isEmpty())
        return std::nullopt;
    QImage sample = image.size() == sampleSize
                        ? image
                        : image.scaled(sampleSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Straight (not premultiplied) colours, so a half-covered pixel counts with its own colour.
    sample = sample.convertToFormat(QImage::Format_ARGB32);

    Histogram border(kBucketCount);
    Histogram whole(kBucketCount);
    const int width = sample.width();
    const int height = sample.height();
    // Integer division: a width of 64 gives 4 columns, a width of 10 gives 0, which is raised to
    // 1.
    const int borderX = std::max(1, width / kBorderDivisor);
    const int borderY = std::max(1, height / kBorderDivisor);
    quint64 countedPixels = 0;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(sample.constScanLine(y));
        const bool borderLine = y < borderY || y >= height - borderY;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            if (!counted(pixel))
                continue;
            const int bucket = bucketOf(pixel);
            whole[bucket].add(pixel);
            ++countedPixels;
            if (borderLine || x < borderX || x >= width - borderX)
                border[bucket].add(pixel);
        }
    }

    ImageColorAnalyser analyser;
    const int background = dominant(border);
    if (background < 0)
        return analyser;
    const QColor backgroundColor = border[background].mean();
    analyser.m_backgroundColor = backgroundColor;

    // The share is taken of the counted pixels, not of the sample's area: 4096 counted pixels give
    // 20.48, rounded up to 21.
    const auto minimumCount = quint32(std::ceil(double(countedPixels) * kMinimumPrimaryShare));
    std::vector<int> candidates;
    for (int i = 0; i < kBucketCount; ++i) {
        if (whole[i].count > 0 && whole[i].count >= minimumCount)
            candidates.push_back(i);
    }
    // Candidates were collected by rising index, so a stable sort leaves the lower bucket first on
    // a tie, and the first one to pass the contrast test is the most frequent.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&whole](int a, int b) { return whole[a].count > whole[b].count; });
    for (int bucket : candidates) {
        const QColor color = whole[bucket].mean();
        if (contrastRatio(color, backgroundColor) >= kMinimumContrast) {
            analyser.m_primaryColor = color;
            break;
        }
    }
    return analyser;
}
