// The loading figure on virtual time: one tick per 42 ms of the test clock.

#include "support/EventWait.h"
#include "support/TestClock.h"
#include "views/controls/MolloLoadingView.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The tests count in ticks of the view's own interval, so they keep step with the timer if that
// interval changes.
constexpr qint64 kTickMs = MolloLoadingView::kAnimationTimerIntervalMs;

// Which of the three figure frames an image is (0: none of them).
int frameNumber(const QImage &image)
{
    for (int number = 1; number <= 3; ++number) {
        // The cache key identifies shared image data, not equal pixels. A copy of a shared frame
        // keeps its key, while a redrawn or detached one gets another and ends up as 0.
        if (image.cacheKey() == MolloLoadingView::sharedFrame(number).cacheKey())
            return number;
    }
    return 0;
}

double eased(double p)
{
    // Quadratic ease in and out: both branches give 0.5 at p = 0.5, and the second reaches 1 at p
    // = 1 with zero slope.
    return p < 0.5 ? 2 * p * p : -1 + (4 - 2 * p) * p;
}

class LoadingView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every expected offset follows from this 10: the note rises 37 from it, so it tops out at
        // 47.
        view.setNoteRestingOffset(10);
        view.show();
        // The view schedules its timer only while shown, so each test starts from a visible view.
        // A failure here skips the test body.
        ASSERT_TRUE(EventWait::until([this] { return view.isVisible(); }));
    }
    void ticks(int count) { clock.advance(count * kTickMs); }

    // Declared before the view, so the clock exists before the view is built and outlives it.
    TestClock clock;
    MolloLoadingView view;
};

TEST_F(LoadingView, TheFrameListHolds309ReferencesToThreeSharedImages)
{
    EXPECT_EQ(view.loadingFrames().size(), 309);
    QSet<qint64> keys;
    for (const QImage &frame : view.loadingFrames())
        keys.insert(frame.cacheKey());
    // Three distinct keys among 309 entries show that the list repeats references and holds no
    // copies of the pixels.
    EXPECT_EQ(keys.size(), 3);
    MolloLoadingView other;
    EXPECT_EQ(other.loadingFrames().at(76).cacheKey(), view.loadingFrames().at(76).cacheKey());
    EXPECT_FALSE(MolloLoadingView::sharedFrame(1).isNull());
    EXPECT_FALSE(MolloLoadingView::sharedNote().isNull());
}

TEST_F(LoadingView, TheFigureRestsOnFrameOneAndMovesTwoThreeTwoThreeTimesARound)
{
    EXPECT_EQ(frameNumber(view.currentFrame()), 1); // before the first tick
    view.startAnimating();
    ticks(0);
    EXPECT_EQ(view.currentFrameIndex(), 0); // nothing until one interval has passed

    // Each entry packs tick and frame as tick * 10 + frame: 763 is frame 3 at tick 76. Ticks on
    // frame 1 are left out.
    QList<int> movementTicks;
    for (int tick = 1; tick <= 309; ++tick) {
        // One tick at a time, because a single longer advance would show only the frame it ends
        // on.
        ticks(1);
        const int number = frameNumber(view.currentFrame());
        ASSERT_NE(number, 0);
        if (number != 1)
            movementTicks.append(tick * 10 + number);
        if (tick == 1) {
            EXPECT_EQ(view.currentFrameIndex(), 1);
        }
    }
    EXPECT_EQ(movementTicks, (QList<int>{752, 763, 772, 2132, 2143, 2152, 3062, 3073, 3082}));
    EXPECT_EQ(view.currentFrameIndex(), 0); // tick 309 wraps to the start
    ticks(1);
    EXPECT_EQ(view.currentFrameIndex(), 1);
}

TEST_F(LoadingView, TheNoteRisesAndFadesInOneSecondStaysHiddenAndComesBackAtRest)
{
    view.startAnimating();
    // Note time grows by 1/24 s a tick and is not read from the clock: 12 ticks are 504 ms of
    // clock time but t = 0.5. Eased, that is 0.5, so the offset is 10 + 37 * 0.5 = 28.5.
    ticks(12); // t = 0.5
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 28.5);
    EXPECT_FLOAT_EQ(view.noteOpacity(), 0.5f);

    ticks(12); // t just below 1: eased all the way
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 47);
    // An exact zero works although t may fall short of 1 by a rounding error e: the easing gives 1
    // - 2e², which rounds to 1.
    EXPECT_EQ(view.noteOpacity(), 0.0f);

    ticks(6); // hidden at the top
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 47);
    EXPECT_EQ(view.noteOpacity(), 0.0f);

    ticks(6); // tick 36: past 1.5 s
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 10);
    EXPECT_EQ(view.noteOpacity(), 1.0f);
    EXPECT_EQ(view.noteAnimationTime(), 0.0);

    ticks(1); // the next round starts at 1/24 s
    EXPECT_DOUBLE_EQ(view.noteAnimationTime(), 1.0 / 24);
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 10 + 37 * eased(1.0 / 24));
}

TEST_F(LoadingView, StartingTwiceRunsOneTimer)
{
    view.startAnimating();
    view.startAnimating();
    // With a second timer the three ticks below would move the index to 6.
    EXPECT_EQ(clock.pendingCount(), 1);
    ticks(3);
    EXPECT_EQ(view.currentFrameIndex(), 3);
}

TEST_F(LoadingView, StoppingPutsTheNoteAtRestAndARestartContinuesWhereItStopped)
{
    view.startAnimating();
    ticks(12);
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 10);
    EXPECT_EQ(view.noteOpacity(), 1.0f);
    // Stopping resets only what the note shows. Its time and the frame index stay, and the restart
    // below goes on from them.
    EXPECT_DOUBLE_EQ(view.noteAnimationTime(), 0.5);
    EXPECT_EQ(view.currentFrameIndex(), 12);

    ticks(10); // stopped: nothing moves
    EXPECT_EQ(view.currentFrameIndex(), 12);

    view.startAnimating();
    ticks(1);
    // t is about 0.5417, which eases to about 0.5799: the note jumps from rest to about 31.45 on
    // the first tick after the restart.
    const double t = 0.5 + 1.0 / 24;
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 10 + 37 * eased(t));
    EXPECT_FLOAT_EQ(view.noteOpacity(), float(1 - eased(t)));
    EXPECT_EQ(view.currentFrameIndex(), 13);
}

TEST_F(LoadingView, StoppingKeepsTheLastFrameOnScreen)
{
    view.startAnimating();
    ticks(76);
    view.stopAnimating();
    EXPECT_EQ(frameNumber(view.currentFrame()), 3);
    EXPECT_EQ(view.currentFrameIndex(), 76);
}

TEST_F(LoadingView, StoppingAnIdleViewOnlyPutsTheNoteAtRest)
{
    view.updateFrames(); // a tick by hand moves the note off its rest
    // Makes sure the note really left its rest, or the checks after the stop would prove nothing.
    ASSERT_NE(view.noteBottomOffset(), 10);
    view.stopAnimating();
    EXPECT_DOUBLE_EQ(view.noteBottomOffset(), 10);
    EXPECT_EQ(view.noteOpacity(), 1.0f);
    EXPECT_EQ(view.currentFrameIndex(), 1);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(LoadingView, AHiddenRunningViewSchedulesNothingAndResumesWhenShown)
{
    view.startAnimating();
    ticks(5);
    view.hide();
    EXPECT_TRUE(view.isAnimating());
    EXPECT_EQ(clock.pendingCount(), 0);
    // Time spent hidden is not caught up: after showing, one tick leads to index 6, not 106.
    ticks(100);
    EXPECT_EQ(view.currentFrameIndex(), 5);

    view.show();
    EXPECT_EQ(clock.pendingCount(), 1);
    ticks(1);
    EXPECT_EQ(view.currentFrameIndex(), 6);
}

TEST_F(LoadingView, StartedWhileHiddenItWaitsForTheViewToShow)
{
    view.hide();
    view.startAnimating();
    // Starting only records the wish to run; the timer is scheduled when the view is shown.
    EXPECT_EQ(clock.pendingCount(), 0);
    view.show();
    ticks(2);
    EXPECT_EQ(view.currentFrameIndex(), 2);
}

} // namespace
