// The colour analyser behind the album-art scheme.

#include "views/controls/scheme/ImageColorAnalyser.h"

#include "support/StripedImage.h"
#include "views/controls/scheme/SchemeFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace SchemeFixtures;

const QSize kSample(320, 320);

TEST(ImageColorAnalyser, FindsTheBorderColourAndTheContrastingColourInside)
{
    const struct {
        const char *name;
        QImage art;
        QColor background;
        std::optional<QColor> primary;
    } rows[] = {
        {"yellow on navy", art(kNavy, kYellow), kNavy, kYellow},
        {"navy on white", art(kWhite, kNavy), kWhite, kNavy},
        // The figure's colour is near the ground's luminance: nothing reads on it.
        {"white on yellow", art(kYellow, kWhite), kYellow, std::nullopt},
        {"one colour", plain(kRed), kRed, std::nullopt},
        // The art is sampled at the sample size whatever its own.
        {"small art", art(kNavy, kYellow, 40), kNavy, kYellow},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<ImageColorAnalyser> analyser = ImageColorAnalyser::create(row.art, kSample);
        ASSERT_TRUE(analyser.has_value());
        ASSERT_TRUE(analyser->backgroundColor().has_value());
        EXPECT_EQ(analyser->backgroundColor()->rgb(), row.background.rgb());
        ASSERT_EQ(analyser->primaryColor().has_value(), row.primary.has_value());
        if (row.primary) {
            EXPECT_EQ(analyser->primaryColor()->rgb(), row.primary->rgb());
        }
    }
}

TEST(ImageColorAnalyser, AMostlyFrequentColourThatDoesNotReadLosesToOneThatDoes)
{
    // Light grey covers most of the centre but barely differs from the white ground; the small
    // black mark is what reads.
    QImage image = plain(kWhite);
    QPainter painter(&image);
    painter.fillRect(100, 100, 400, 400, QColor(0xee, 0xee, 0xee));
    painter.fillRect(280, 280, 60, 60, Qt::black);
    painter.end();
    const auto analyser = ImageColorAnalyser::create(image, kSample);
    ASSERT_TRUE(analyser && analyser->primaryColor());
    EXPECT_EQ(analyser->primaryColor()->rgb(), QColor(Qt::black).rgb());
}

TEST(ImageColorAnalyser, FineStripesAreSeenAsTheGreyTheyMake)
{
    // Black and white 1-pixel stripes look grey: sampled smoothly there is one grey and nothing
    // that reads on it; sampled by picking pixels the art would look black on white.
    for (const QSize sample : {kSample, QSize(176, 176)}) {
        SCOPED_TRACE(sample.width());
        const auto analyser = ImageColorAnalyser::create(stripedImage(), sample);
        ASSERT_TRUE(analyser && analyser->backgroundColor());
        const QColor background = *analyser->backgroundColor();
        EXPECT_GE(background.value(), 80);
        EXPECT_LE(background.value(), 175);
        EXPECT_FALSE(analyser->primaryColor().has_value());
    }
}

TEST(ImageColorAnalyser, NoAnalyserForNothingAndNoBackgroundForATransparentBorder)
{
    EXPECT_FALSE(ImageColorAnalyser::create(QImage(), kSample).has_value());
    EXPECT_FALSE(ImageColorAnalyser::create(plain(kRed), QSize()).has_value());

    QImage clear(600, 600, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    QPainter painter(&clear);
    painter.fillRect(150, 150, 300, 300, kYellow);
    painter.end();
    const auto analyser = ImageColorAnalyser::create(clear, kSample);
    ASSERT_TRUE(analyser.has_value());
    EXPECT_FALSE(analyser->backgroundColor().has_value());
    EXPECT_FALSE(analyser->primaryColor().has_value());
}

TEST(ImageColorAnalyser, ContrastRatioRunsFromOneToTwentyOne)
{
    EXPECT_DOUBLE_EQ(ImageColorAnalyser::contrastRatio(Qt::black, Qt::black), 1.0);
    EXPECT_NEAR(ImageColorAnalyser::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_DOUBLE_EQ(ImageColorAnalyser::contrastRatio(kNavy, kYellow), ImageColorAnalyser::contrastRatio(kYellow, kNavy));
}

} // namespace
