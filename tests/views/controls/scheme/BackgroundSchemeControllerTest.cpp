// The colour scheme taken from the playing track's album art.

#include "views/controls/scheme/BackgroundSchemeController.h"

#include "model/MusicItem.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/TestClock.h"
#include "views/controls/scheme/ImageColorAnalyser.h"
#include "views/controls/scheme/SchemeFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace SchemeFixtures;
using Scheme = BackgroundSchemeController;

// Drives a scheme controller by hand through three things: the art it reads, the queue its
// analysis runs go to, and a virtual clock for its placeholder wait. A test announces art by
// notification, finishes a captured run by its index, and then looks at the colours, the images
// and the number of kUpdated posts. Since runs and time move only when a test says so,
// out-of-order finishes and millisecond limits can be checked exactly. The real-run test near the
// end passes no queue and waits for the notification instead.
const QString kUpdated = QLatin1String(Scheme::kBackgroundSchemeUpdatedNotification);

// Runs wait here until the test lets them finish, in the order it chooses; they then run on
// the main thread, and their hand-backs arrive with the next delivered events.
class HeldRuns
{
public:
    // The returned function captures `this`, so this object must outlive every scheme that was
    // given it.
    Scheme::RunQueue queue()
    {
        return [this](std::function<void()> run) { m_runs.append(std::move(run)); };
    }
    // Counts the runs ever started, since finished ones stay in the list.
    int count() const { return int(m_runs.size()); }
    // A run keeps its index after it is called, so index 0 is still the first one started when 1
    // was finished before it. The posted events are drained so that the hand-back has arrived when
    // the caller checks the result.
    void finish(int index)
    {
        m_runs[index]();
        EventWait::drainPosted();
    }

private:
    QList<std::function<void()>> m_runs;
};

// The playing track's art, as the test sets it.
class PlayingArt
{
public:
    QImage art = MusicItem::sharedAlbumArtworkImage();
    Scheme::ArtSource source()
    {
        // Reads the member at each call instead of a copy taken here, so the scheme gets the art
        // that was set last.
        return [this] { return art; };
    }
    // Sets the art and announces it, as the playback controller does.
    void announce(const QImage &image)
    {
        // Set before the post, because the notification carries no image: an observer has to fetch
        // the art through the source.
        art = image;
        NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kNewAlbumArtAvailableNotification));
    }
};

bool isDefault(const Scheme &scheme)
{
    // Compares cache keys, not pixels. Equal keys mean shared image data, so a fresh image with
    // the same pixels as the default does not pass.
    for (int i = 0; i < Scheme::ImageCount; ++i) {
        if (scheme.images()[i].cacheKey() != Scheme::defaultImages()[i].cacheKey())
            return false;
    }
    return scheme.backgroundColor() == Scheme::kDefaultBackgroundColor
           && scheme.controlColor() == Scheme::kDefaultControlColor;
}

// The colour of the most opaque pixel of `image` (its own colour, not premultiplied).
QColor inkColour(const QImage &image)
{
    // The premultiplied format stores colours scaled down by their alpha. Converting to plain ARGB
    // undoes that, so a translucent pixel shows its full colour.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    // Starts at alpha 0 with a strict comparison: the first of several equally opaque pixels wins,
    // and a fully transparent image gives black.
    QRgb best = 0;
    for (int y = 0; y < straight.height(); ++y) {
        for (int x = 0; x < straight.width(); ++x) {
            if (qAlpha(straight.pixel(x, y)) > qAlpha(best))
                best = straight.pixel(x, y);
        }
    }
    return QColor::fromRgb(best | 0xff000000);
}

// Within the rounding of translucent pixels.
void expectColour(const QColor &actual, const QColor &expected)
{
    EXPECT_NEAR(actual.red(), expected.red(), 4);
    EXPECT_NEAR(actual.green(), expected.green(), 4);
    EXPECT_NEAR(actual.blue(), expected.blue(), 4);
}

// The order of the members matters. The scheme is built last because it takes its source and queue
// from the members above, and it is destroyed first, while what those functions point at still
// exists.
class SchemeTest : public ::testing::Test
{
protected:
    TestClock clock;
    PlayingArt player;
    HeldRuns runs;
    NotificationRecorder recorder{{kUpdated}};
    Scheme scheme{player.source(), runs.queue()};
};

TEST_F(SchemeTest, RightAfterCreationTheSchemeIsTheDefaultAndNothingIsPosted)
{
    EXPECT_TRUE(isDefault(scheme));
    for (int i = 0; i < Scheme::ImageCount; ++i) {
        SCOPED_TRACE(Scheme::bundleImageName(Scheme::Image(i)).toStdString());
        EXPECT_FALSE(Scheme::defaultImages()[i].isNull());
        // The device-independent size is the pixel size divided by the pixel ratio, so a 40 x 40
        // image at ratio 2 counts as 20 x 20.
        EXPECT_EQ(Scheme::defaultImages()[i].deviceIndependentSize(), QSizeF(Scheme::bundleImageSize(Scheme::Image(i))));
    }
    // The art is the placeholder from the start, yet no wait is running: it takes an announcement
    // to start one.
    EXPECT_EQ(scheme.updateTimer(), nullptr);
    EXPECT_EQ(recorder.count(kUpdated), 0);
    EXPECT_EQ(Scheme::kDefaultBackgroundColor, QColor::fromRgbF(0.95f, 0.95f, 0.95f));
    EXPECT_EQ(Scheme::kDefaultLinkColor, QColor::fromRgbF(0.0f, 0.67f, 0.87f));
}

// The bar's and the panel's texts are drawn in the control colour on the background: art whose
// figure reads only faintly on its ground gives a control colour of the figure's hue that reads.
TEST_F(SchemeTest, TheControlColourReadsOnTheBackgroundWhateverTheArt)
{
    // `kept` is true where the figure's own colour must come through unchanged. Grey 90 on black
    // has a WCAG contrast of about 3.0 and grey 140 on white about 3.4, so both fall short of the
    // 4.5 asked for below and need another shade.
    const struct {
        const char *name;
        QColor ground, figure;
        bool kept;
    } arts[] = {
        {"yellow on navy", kNavy, kYellow, true},
        {"slate on navy", kNavy, QColor(100, 110, 170), false},
        {"dim grey on black", QColor(0, 0, 0), QColor(90, 90, 90), false},
        {"grey on white", kWhite, QColor(140, 140, 140), false},
    };
    for (const auto &a : arts) {
        SCOPED_TRACE(a.name);
        ASSERT_GE(ImageColorAnalyser::contrastRatio(a.ground, a.figure), ImageColorAnalyser::kMinimumContrast)
            << "the figure is the art's primary colour";
        player.announce(art(a.ground, a.figure));
        ASSERT_GE(runs.count(), 1);
        // All the arts share one fixture and its list of runs, so the run of the current art is
        // the last one.
        runs.finish(runs.count() - 1);
        EXPECT_EQ(scheme.backgroundColor().rgb(), a.ground.rgb());
        EXPECT_GE(ImageColorAnalyser::contrastRatio(scheme.controlColor(), scheme.backgroundColor()), 4.5);
        EXPECT_EQ(scheme.controlColor().rgb() == a.figure.rgb(), a.kept);
        // hsvHue() is -1 for greys, which have no hue to keep. Slate (100, 110, 170) has hue 231,
        // and its replacement may differ by 3 to allow for rounding.
        if (!a.kept && a.figure.hsvHue() >= 0)
            EXPECT_NEAR(scheme.controlColor().hsvHue(), a.figure.hsvHue(), 3);
    }
}

TEST_F(SchemeTest, ArtGivesItsColoursAndTintedImages)
{
    player.announce(art(kNavy, kYellow));
    ASSERT_EQ(runs.count(), 1);
    EXPECT_EQ(recorder.count(kUpdated), 0) << "nothing changes before the run hands back";
    runs.finish(0);
    ASSERT_EQ(recorder.count(kUpdated), 1);
    EXPECT_EQ(scheme.backgroundColor().rgb(), kNavy.rgb());
    EXPECT_EQ(scheme.controlColor().rgb(), kYellow.rgb());
    for (int i = 0; i < Scheme::ImageCount; ++i) {
        SCOPED_TRACE(Scheme::bundleImageName(Scheme::Image(i)).toStdString());
        expectColour(inkColour(scheme.images()[i]), kYellow);
        // The default was not drawn into.
        expectColour(inkColour(Scheme::defaultImages()[i]), Qt::black);
    }
}

// NavyYellow and WhiteRed give different colours, so a row can tell which of them won. Flat has no
// second colour, hence no primary one, and leads to the default scheme.
enum class Art { Placeholder, NavyYellow, WhiteRed, Flat };

QImage imageOf(Art which)
{
    switch (which) {
    case Art::Placeholder:
        return MusicItem::sharedAlbumArtworkImage();
    case Art::NavyYellow:
        return art(kNavy, kYellow);
    case Art::WhiteRed:
        return art(kWhite, kRed, 1400);
    case Art::Flat:
        return plain(kRed);
    }
    return {};
}

// A Finish index counts started runs, not announcements. Placeholders start none, so in the first
// row below the third announcement is run 1. Reset does not read `value`.
struct Step {
    enum Kind { Announce, Advance, Finish, Reset, ExpectPosted } kind;
    int value = 0; // the art, the milliseconds, the run or the expected count
};

TEST(BackgroundSchemeController, ArtChangesOnVirtualTime)
{
    // The scheme is not handed this clock, so it has to exist before a placeholder announcement
    // starts a timer.
    TestClock clock;
    using S = Step;
    // `runs` and `posted` are totals over the whole row. In the row with two placeholders 3 s
    // apart the second restarts the wait: nothing is posted at 3000 + 4999 = 7999 ms, and the
    // reset comes at 8000 ms, not at 5000 ms.
    const struct {
        const char *name;
        QList<Step> steps;
        int runs;
        int posted;
        std::optional<Art> shown; // none: the default scheme
    } rows[] = {
        {"placeholder, then real art within 5 s: no reset in between",
         {{S::Announce, int(Art::NavyYellow)}, {S::Finish, 0}, {S::ExpectPosted, 1},
          {S::Announce, int(Art::Placeholder)}, {S::Advance, 3000}, {S::ExpectPosted, 1},
          {S::Announce, int(Art::WhiteRed)}, {S::Finish, 1}, {S::Advance, 5000}},
         2, 2, Art::WhiteRed},
        {"placeholder for 5 s: one reset",
         {{S::Announce, int(Art::Placeholder)}, {S::Advance, 4999}, {S::ExpectPosted, 0}, {S::Advance, 1},
          {S::ExpectPosted, 1}, {S::Advance, 20000}},
         0, 1, std::nullopt},
        {"placeholder twice 3 s apart: the reset 5 s after the second",
         {{S::Announce, int(Art::Placeholder)}, {S::Advance, 3000}, {S::Announce, int(Art::Placeholder)},
          {S::Advance, 4999}, {S::ExpectPosted, 0}, {S::Advance, 1}, {S::ExpectPosted, 1}},
         0, 1, std::nullopt},
        {"art with no primary colour: the default, announced",
         {{S::Announce, int(Art::NavyYellow)}, {S::Finish, 0}, {S::Announce, int(Art::Flat)}, {S::Finish, 1}},
         2, 2, std::nullopt},
        {"two arts whose runs finish in reverse order: the second's, the first dropped",
         {{S::Announce, int(Art::NavyYellow)}, {S::Announce, int(Art::WhiteRed)}, {S::Finish, 1},
          {S::ExpectPosted, 1}, {S::Finish, 0}},
         2, 1, Art::WhiteRed},
        {"a run finishing after a reset is dropped",
         {{S::Announce, int(Art::NavyYellow)}, {S::Reset}, {S::Finish, 0}},
         1, 1, std::nullopt},
        {"a reset while already default: announced",
         {{S::Reset}, {S::Reset}},
         0, 2, std::nullopt},
        {"the placeholder's timer is cancelled by real art, which then stays",
         {{S::Announce, int(Art::Placeholder)}, {S::Announce, int(Art::NavyYellow)}, {S::Finish, 0},
          {S::Advance, 10000}},
         1, 1, Art::NavyYellow},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // New for each row, so run indexes and counts start at 0. The subject comes last and is
        // destroyed before the art and the runs it uses.
        PlayingArt playing;
        HeldRuns held;
        NotificationRecorder posted{{kUpdated}};
        Scheme subject{playing.source(), held.queue()};
        for (const Step &step : row.steps) {
            switch (step.kind) {
            case Step::Announce:
                playing.announce(imageOf(Art(step.value)));
                break;
            case Step::Advance:
                clock.advance(step.value);
                break;
            case Step::Finish:
                // A failed ASSERT leaves the test, so a run that was never started cannot index
                // past the end of the list.
                ASSERT_LT(step.value, held.count());
                held.finish(step.value);
                break;
            case Step::Reset:
                subject.resetScheme();
                break;
            case Step::ExpectPosted:
                EXPECT_EQ(posted.count(kUpdated), step.value);
                break;
            }
        }
        EXPECT_EQ(held.count(), row.runs);
        EXPECT_EQ(posted.count(kUpdated), row.posted);
        if (row.shown) {
            // The expected colours come from the same computation, called directly on the art. The
            // row thus checks which art won; the fixture colours themselves are checked in other
            // tests.
            const auto expected = Scheme::computeScheme(imageOf(*row.shown));
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(subject.backgroundColor(), expected->backgroundColor);
            EXPECT_EQ(subject.controlColor(), expected->controlColor);
        } else {
            EXPECT_TRUE(isDefault(subject));
        }
        EXPECT_LE(clock.pendingCount(), 1) << "at most one timer is pending";
    }
}

TEST_F(SchemeTest, TheSameArtTwiceRunsTwiceAndGivesTheSameImages)
{
    player.announce(art(kNavy, kYellow));
    runs.finish(0);
    // A copied QImage keeps its cache key and data, so the first set can still be compared after
    // the scheme has replaced its own.
    const Scheme::Images first = scheme.images();
    player.announce(art(kNavy, kYellow));
    ASSERT_EQ(runs.count(), 2);
    runs.finish(1);
    EXPECT_EQ(recorder.count(kUpdated), 2);
    for (int i = 0; i < Scheme::ImageCount; ++i) {
        EXPECT_NE(scheme.images()[i].cacheKey(), first[i].cacheKey()) << "a new computation";
        EXPECT_EQ(scheme.images()[i], first[i]) << "the same pixels";
    }
}

TEST_F(SchemeTest, PlaceholderArtIsNeverAnalysed)
{
    player.announce(MusicItem::sharedAlbumArtworkImage());
    EXPECT_NE(scheme.updateTimer(), nullptr);
    clock.advance(5000);
    EXPECT_EQ(runs.count(), 0);
    EXPECT_EQ(scheme.updateTimer(), nullptr);
    // A copy of the placeholder is the placeholder.
    QImage copy = MusicItem::sharedAlbumArtworkImage();
    // Set without an announcement, and getNewScheme() is called directly. The default is then
    // posted at once, with no wait, which makes the second of the two posts counted below.
    player.art = copy;
    scheme.getNewScheme();
    EXPECT_EQ(runs.count(), 0);
    EXPECT_EQ(recorder.count(kUpdated), 2);
}

TEST(BackgroundSchemeTinting, KeepsCoverageTakesTheTintAndLeavesTheOriginalAlone)
{
    // One pixel for each case: opaque, half covered, empty, and translucent with a colour of its
    // own that the tint must replace.
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qPremultiply(qRgba(0, 0, 0, 128)));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));
    // setPixel() stores the value as given, so it has to be premultiplied first: (200, 10, 10) at
    // alpha 64 becomes (50, 3, 3).
    image.setPixel(3, 0, qPremultiply(qRgba(200, 10, 10, 64)));
    image.setDevicePixelRatio(2);
    // A deep copy, because one that shares its data would change along with the image if the
    // pixels were written in place.
    const QImage original = image.copy();

    const QImage tinted = Scheme::getTintedImage(image, kYellow).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image, original) << "the image itself is not changed";
    EXPECT_EQ(tinted.devicePixelRatio(), 2);
    const int alphas[] = {255, 128, 0, 64};
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const QRgb pixel = tinted.pixel(x, 0);
        EXPECT_EQ(qAlpha(pixel), alphas[x]);
        // Full coverage loses nothing to premultiplying, so the match is exact. At alpha 64 one
        // step of a stored channel is about 255 / 64 = 4 steps of the real colour, hence the
        // tolerance of 8.
        if (alphas[x] == 255) {
            EXPECT_EQ(pixel, kYellow.rgba());
        } else if (alphas[x] > 0) {
            // Premultiplied rounding at low coverage.
            EXPECT_NEAR(qRed(pixel), kYellow.red(), 8);
            EXPECT_NEAR(qGreen(pixel), kYellow.green(), 8);
            EXPECT_NEAR(qBlue(pixel), kYellow.blue(), 8);
        }
    }
}

TEST(BackgroundSchemeRuns, ARealRunOnTheGlobalQueueHandsBackOnTheMainThread)
{
    PlayingArt playing;
    NotificationRecorder posted{{kUpdated}};
    Scheme subject{playing.source()};
    playing.announce(art(kNavy, kYellow, 1400));
    // The run ends on another thread at a time the test does not control. The recorder was made
    // before the announcement, so the post cannot slip past it.
    ASSERT_TRUE(posted.waitFor(kUpdated));
    EXPECT_EQ(subject.backgroundColor().rgb(), kNavy.rgb());
    EXPECT_EQ(subject.controlColor().rgb(), kYellow.rgb());
}

TEST(BackgroundSchemeRuns, AHandBackAfterTheInstanceIsGoneReachesNobody)
{
    PlayingArt playing;
    HeldRuns held;
    NotificationRecorder posted{{kUpdated}};
    {
        Scheme subject{playing.source(), held.queue()};
        playing.announce(art(kNavy, kYellow));
    }
    // The run is called after its scheme has been destroyed, so it must carry all it needs and
    // hand back only to a scheme that still exists.
    held.finish(0);
    EXPECT_EQ(posted.count(kUpdated), 0);
}

} // namespace
