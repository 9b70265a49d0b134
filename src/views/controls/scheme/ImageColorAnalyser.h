#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <optional>

// Finds the two colours a colour scheme is made of in a picture (album art):
//
// - the background colour: the dominant colour of the picture's border, the outer
//   kBorderFraction of each side, where art usually shows its ground;
// - the primary colour: the most frequent colour of the whole picture that reads on that
//   background, i.e. whose contrast ratio with it (relative luminance, as for accessible
//   text) is at least kMinimumContrast, among the colours that cover at least
//   kMinimumPrimaryShare of the picture (so anti-aliasing and noise never win).
//
// Colours are counted in buckets of 4 bits per channel; a bucket's colour is the mean of the
// pixels in it. Mostly transparent pixels (alpha below half) are not counted. Ties go to the
// lower bucket, so the same picture always gives the same colours. Either colour may be
// absent: no opaque border gives no background, and a picture with nothing that reads on its
// background (one colour, or low contrast throughout) gives no primary.
//
// Pure computation on values of its own: any thread.
class ImageColorAnalyser
{
public:
    static constexpr int kBorderDivisor = 16; // the border is 1/16 of each side, at least 1 px
    static constexpr double kMinimumContrast = 3.0;
    static constexpr double kMinimumPrimaryShare = 0.005;

    // An analyser of `image` sampled at `sampleSize` (the image is smoothly scaled to it when
    // its size differs); none for a null image or an empty sample size.
    static std::optional<ImageColorAnalyser> create(const QImage &image, const QSize &sampleSize);

    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    std::optional<QColor> primaryColor() const { return m_primaryColor; }

    // The contrast ratio of two opaque colours, from 1 (equal luminance) to 21.
    static double contrastRatio(const QColor &a, const QColor &b);
    // Text drawn on `background` needs this contrast to be read comfortably.
    static constexpr double kReadableTextContrast = 4.5;
    // `text` itself when it has at least `minimumContrast` against `background`; otherwise the
    // nearest colour of its hue, mixed towards black or white (whichever contrasts more with
    // the background), that has. Every opaque background can reach 4.5 this way (the worst,
    // a mid grey, still gives about 4.58 with black).
    static QColor readableColor(const QColor &text, const QColor &background,
                                double minimumContrast = kReadableTextContrast);

private:
    ImageColorAnalyser() = default;

    std::optional<QColor> m_backgroundColor;
    std::optional<QColor> m_primaryColor;
};
