// The rating and thumbs controls.

#include "views/controls/ImageButton.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/VoteRequests.h"
#include "views/controls/iTunesVoteView.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

#include "model/MusicItem.h"
#include "platform/NotificationCenter.h"
#include "support/EventWait.h"
#include "support/QtMouseClicks.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using Scheme = BackgroundSchemeController;
using Thumb = PandoraVoteView::PandoraVoteType;

// Writes each request down as text. Comparing the list with the expected one checks the calls,
// their values, their order and their number together.
class RecordingVoteRequests : public VoteRequests
{
public:
    QStringList calls;
    void setiTunesRating(int rating) override { calls << QStringLiteral("rating %1").arg(rating); }
    void setPandoraThumbsUp() override { calls << QStringLiteral("up"); }
    void setPandoraThumbsDown() override { calls << QStringLiteral("down"); }
};

// A scheme of its own whose art the test installs at once (runs finish on the spot).
class OwnScheme
{
public:
    QImage art = MusicItem::sharedAlbumArtworkImage();
    // The first function reads `art` each time it is called, so a new picture is used by the next
    // run. It holds `this`, so an OwnScheme must stay where it was made. The second function runs
    // the work at once on the calling thread.
    Scheme scheme{[this] { return art; }, [](std::function<void()> run) { run(); }};

    void installArt(const QColor &ground, const QColor &figure)
    {
        art = QImage(320, 320, QImage::Format_ARGB32_Premultiplied);
        art.fill(ground);
        // The temporary painter ends with this statement, so the picture is finished before the
        // scheme reads it. The figure is a 160 px square in the middle of the 320 px ground.
        QPainter(&art).fillRect(80, 80, 160, 160, figure);
        scheme.getNewScheme();
        // Runs the events posted so far, so that results delivered that way are in place when the
        // function returns.
        EventWait::drainPosted();
    }
};

// A view with a scheme and a request recorder of its own. The view gets bare pointers to both, so
// it is declared last and destroyed first.
template <typename View>
struct Subject {
    OwnScheme own;
    RecordingVoteRequests requests;
    View view;
    Subject()
    {
        view.setScheme(&own.scheme);
        view.setVoteRequests(&requests);
        // Gives the view its preferred size, so that its buttons have room to be clicked.
        view.resize(view.sizeHint());
    }
};

// Compares cache keys, which tell whether two images share the same data and not whether they look
// alike. A star that shows neither of the scheme's two images fails the test instead of passing as
// empty.
int filledStars(const iTunesVoteView &view, const Scheme &scheme)
{
    int filled = 0;
    for (int k = 1; k <= 5; ++k) {
        const QImage image = view.starButton(k)->image();
        if (image.cacheKey() == scheme.starFilledImage().cacheKey())
            ++filled;
        else
            EXPECT_EQ(image.cacheKey(), scheme.starEmptyImage().cacheKey()) << "star " << k;
    }
    return filled;
}

// Goes through the shared default centre and names no receiver, so the view under test has to
// exist before the call.
void postRating(const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(QLatin1String(iTunesVoteView::kRatingUpdatedNotification), userInfo);
}

// Each star stands for 20 points, and a started step counts in full: 1 and 20 give one star, 21
// gives two, 61 gives four. A whole number outside 0 to 100 clears the stars. A value that is not
// a whole number, or is missing, leaves them as they were; a Boolean counts as such a value.
TEST(iTunesVoteView, StarsFollowTheRatingNotification)
{
    const struct {
        const char *name;
        QVariantMap userInfo;
        int stars; // -1: unchanged (two stars before)
    } rows[] = {
        {"0", {{"rating", 0}}, 0},
        {"1", {{"rating", 1}}, 1},
        {"20", {{"rating", 20}}, 1},
        {"21", {{"rating", 21}}, 2},
        {"60", {{"rating", 60}}, 3},
        {"61 as a long", {{"rating", qint64(61)}}, 4},
        {"100", {{"rating", 100}}, 5},
        {"100.0 is a whole number", {{"rating", 100.0}}, 5},
        {"101", {{"rating", 101}}, 0},
        {"-1", {{"rating", -1}}, 0},
        {"huge", {{"rating", qint64(1) << 40}}, 0},
        {"text", {{"rating", QStringLiteral("60")}}, -1},
        {"fraction", {{"rating", 60.5}}, -1},
        {"Boolean", {{"rating", true}}, -1},
        {"no rating", {{"other", 60}}, -1},
        {"no user info", {}, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Subject<iTunesVoteView> subject;
        // Starts at two stars, so that a rating that was ignored can be told from one that cleared
        // the stars.
        subject.view.setCurrentVote(iTunesVoteCount::Two);
        postRating(row.userInfo);
        const int expected = row.stars < 0 ? 2 : row.stars;
        EXPECT_EQ(int(subject.view.currentVote()), expected);
        EXPECT_EQ(filledStars(subject.view, subject.own.scheme), expected);
        EXPECT_TRUE(subject.requests.calls.isEmpty()) << "a notification sends nothing";
    }
}

// Clicking star n shows n stars and sends n * 20, so the third sends 60. Clicking the star that
// equals the current count clears the rating and sends 0. A tag outside 1 to 5 does the same, and
// the request still goes out.
TEST(iTunesVoteView, AStarClickShowsAndSendsTheRating)
{
    const struct {
        const char *name;
        iTunesVoteCount before;
        int tag;
        int stars;
        int sent;
    } rows[] = {
        {"two, click the third", iTunesVoteCount::Two, 3, 3, 60},
        {"three, click the third", iTunesVoteCount::Three, 3, 0, 0},
        {"three, click the second", iTunesVoteCount::Three, 2, 2, 40},
        {"none, click the fifth", iTunesVoteCount::None, 5, 5, 100},
        {"four, tag 0", iTunesVoteCount::Four, 0, 0, 0},
        {"four, tag 6", iTunesVoteCount::Four, 6, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Subject<iTunesVoteView> subject;
        subject.view.setCurrentVote(row.before);
        // The tags 1 to 5 belong to real buttons and are clicked with the mouse. None of the
        // view's buttons has tag 0 or 6, so a loose button with that tag is handed to the slot
        // directly.
        if (row.tag >= 1 && row.tag <= 5) {
            subject.view.show();
            QtMouseClicks::click(subject.view.starButton(row.tag));
        } else {
            ImageButton stray;
            stray.setTag(row.tag);
            subject.view.starButtonSelected(&stray);
        }
        EXPECT_EQ(int(subject.view.currentVote()), row.stars);
        EXPECT_EQ(filledStars(subject.view, subject.own.scheme), row.stars);
        // The list must hold exactly one entry, so a click that sent its rating twice would fail.
        EXPECT_EQ(subject.requests.calls, QStringList{QStringLiteral("rating %1").arg(row.sent)});
    }
}

TEST(iTunesVoteView, StarsThatTakeNoClicksOnlyShowTheRating)
{
    Subject<iTunesVoteView> subject;
    subject.view.setCurrentVote(iTunesVoteCount::Three);
    subject.view.show();
    subject.view.setTakesClicks(false);
    // Starting from three stars, these clicks would raise, clear and lower the rating if they were
    // taken.
    for (const int tag : {5, 3, 1}) {
        SCOPED_TRACE(tag);
        QtMouseClicks::click(subject.view.starButton(tag));
        // Calls the slot directly as well, so keeping the mouse away from the buttons is not
        // enough: the slot itself has to ignore the call.
        subject.view.starButtonSelected(subject.view.starButton(tag));
        EXPECT_EQ(subject.view.currentVote(), iTunesVoteCount::Three);
        EXPECT_EQ(filledStars(subject.view, subject.own.scheme), 3);
    }
    EXPECT_TRUE(subject.requests.calls.isEmpty());
    // The rating still follows what the player holds.
    postRating({{QStringLiteral("rating"), 80}});
    EXPECT_EQ(subject.view.currentVote(), iTunesVoteCount::Four);

    // Clicks count again as soon as the switch is back on, and the fifth star sends 5 * 20 = 100.
    subject.view.setTakesClicks(true);
    QtMouseClicks::click(subject.view.starButton(5));
    EXPECT_EQ(subject.view.currentVote(), iTunesVoteCount::Five);
    EXPECT_EQ(subject.requests.calls, QStringList{QStringLiteral("rating 100")});
}

// The tag is what turns a click into a rating, so the order of the tags must match the order on
// screen.
TEST(iTunesVoteView, StarButtonsAreTaggedOneToFiveFromTheLeft)
{
    Subject<iTunesVoteView> subject;
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(subject.view.starButton(k)->tag(), k);
        if (k > 1) {
            EXPECT_GT(subject.view.starButton(k)->x(), subject.view.starButton(k - 1)->x());
        }
    }
    EXPECT_TRUE(subject.view.starButton1()->image().isNull()) << "nothing drawn before the first write";
}

// The notification's 1 means down and 2 means up; other whole numbers show no thumb. Text, a
// fraction or a missing value leaves the thumb alone. `shown` is an optional because Thumb::None
// is a real outcome and cannot also stand for "unchanged".
TEST(PandoraVoteView, ThumbsFollowTheThumbsNotification)
{
    const struct {
        const char *name;
        QVariantMap userInfo;
        std::optional<Thumb> shown; // none: unchanged (up before)
    } rows[] = {
        {"1", {{"thumbType", 1}}, Thumb::Down},
        {"2", {{"thumbType", 2}}, Thumb::Up},
        {"0", {{"thumbType", 0}}, Thumb::None},
        {"3", {{"thumbType", 3}}, Thumb::None},
        {"-7", {{"thumbType", -7}}, Thumb::None},
        {"text", {{"thumbType", QStringLiteral("1")}}, std::nullopt},
        {"fraction", {{"thumbType", 1.5}}, std::nullopt},
        {"no user info", {}, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Subject<PandoraVoteView> subject;
        subject.view.setCurrentVote(Thumb::Up);
        NotificationCenter::defaultCenter().post(QLatin1String(PandoraVoteView::kThumbsUpdatedNotification),
                                                 row.userInfo);
        const Thumb expected = row.shown.value_or(Thumb::Up);
        EXPECT_EQ(subject.view.currentVote(), expected);
        const Scheme &scheme = subject.own.scheme;
        // Both buttons are checked in every row: the shown thumb has its selected image and the
        // other one its plain image, so a thumb left over from before is noticed.
        EXPECT_EQ(subject.view.thumbsUpButton()->image().cacheKey(),
                  (expected == Thumb::Up ? scheme.thumbsUpSelectedImage() : scheme.thumbsUpImage()).cacheKey());
        EXPECT_EQ(subject.view.thumbsDownButton()->image().cacheKey(),
                  (expected == Thumb::Down ? scheme.thumbsDownSelectedImage() : scheme.thumbsDownImage()).cacheKey());
    }
}

// A second click on the same thumb does not take it back, unlike a second click on the current
// star. It keeps the thumb and sends the request again, which is why "up" is expected twice.
TEST(PandoraVoteView, ClicksShowTheirThumbAndSendItEveryTime)
{
    Subject<PandoraVoteView> subject;
    subject.view.show();
    QtMouseClicks::click(subject.view.thumbsUpButton());
    EXPECT_EQ(subject.view.currentVote(), Thumb::Up);
    QtMouseClicks::click(subject.view.thumbsUpButton());
    EXPECT_EQ(subject.view.currentVote(), Thumb::Up);
    EXPECT_EQ(subject.view.thumbsUpButton()->image().cacheKey(), subject.own.scheme.thumbsUpSelectedImage().cacheKey());
    QtMouseClicks::click(subject.view.thumbsDownButton());
    EXPECT_EQ(subject.view.currentVote(), Thumb::Down);
    EXPECT_EQ(subject.requests.calls, (QStringList{QStringLiteral("up"), QStringLiteral("up"), QStringLiteral("down")}));
}

// Each subject has a scheme of its own, so the new art is installed twice. A new scheme does not
// reach the buttons by itself: the update calls fetch the images, and the vote stays as it was.
TEST(VoteViews, ANewSchemeShowsItsImagesWithTheSameCountAndThumb)
{
    Subject<iTunesVoteView> stars;
    stars.view.setCurrentVote(iTunesVoteCount::Three);
    Subject<PandoraVoteView> thumbs;
    thumbs.view.setCurrentVote(Thumb::Down);

    stars.own.installArt(Qt::white, Qt::darkBlue);
    thumbs.own.installArt(Qt::white, Qt::darkBlue);
    // The rest of the test only means something if the new art really gave a different image.
    ASSERT_NE(stars.own.scheme.starFilledImage().cacheKey(), Scheme::kDefaultStarFilledImage().cacheKey());
    // Until asked, the buttons keep the images they were drawn with.
    EXPECT_EQ(stars.view.starButton1()->image().cacheKey(), Scheme::kDefaultStarFilledImage().cacheKey());

    stars.view.updateStarImages();
    thumbs.view.updateThumbImages();
    EXPECT_EQ(filledStars(stars.view, stars.own.scheme), 3);
    EXPECT_EQ(thumbs.view.thumbsDownButton()->image().cacheKey(),
              thumbs.own.scheme.thumbsDownSelectedImage().cacheKey());
    EXPECT_EQ(thumbs.view.thumbsUpButton()->image().cacheKey(), thumbs.own.scheme.thumbsUpImage().cacheKey());
}

// The conversion is stricter than the notification: voteTypeFromRawValue(3) gives nothing, while a
// notification with 3 shows Thumb::None. For the stars the raw value is the count from 0 to 5, not
// the rating from 0 to 100.
TEST(VoteViews, RawValuesOutsideTheirRangeGiveNothing)
{
    EXPECT_EQ(iTunesVoteCounts::fromRawValue(0), iTunesVoteCount::None);
    EXPECT_EQ(iTunesVoteCounts::fromRawValue(5), iTunesVoteCount::Five);
    EXPECT_FALSE(iTunesVoteCounts::fromRawValue(6).has_value());
    EXPECT_FALSE(iTunesVoteCounts::fromRawValue(-1).has_value());
    EXPECT_EQ(PandoraVoteView::voteTypeFromRawValue(2), Thumb::Up);
    EXPECT_FALSE(PandoraVoteView::voteTypeFromRawValue(3).has_value());
}

} // namespace
