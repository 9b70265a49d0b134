#pragma once

#include "platform/Scheduler.h"

#include <QImage>
#include <QList>
#include <QWidget>

// The figure that plays in the results area while results load: it steps through a list of
// 309 frames at 24 frames a second, while a note above it rises and fades over one second,
// stays hidden half a second and starts again at rest.
//
// The frame list holds three process-wide images ("Loading-1" to "Loading-3", loaded once on
// first use, shared by every view): frame 1 75 times, frames 2, 3, 2, frame 1 135 times,
// 2, 3, 2, frame 1 90 times, 2, 3, 2. Before the first tick entry 0 shows.
//
// One tick (updateFrames): the note's time grows by exactly 1/24 s (accumulated, never
// recomputed from a count); past 1.5 s it goes back to 0 with the note at rest and opaque;
// below 1 s the note is at rest + e x 37 points with opacity 1 - e, where e is the eased
// progress (2t^2 below t = 0.5, else -1 + (4 - 2t)t); in between it is hidden at the top.
// Then the next entry of the list shows, wrapping to 0 after the last.
//
// startAnimating() starts the ticks unless they run (the first one interval later);
// stopAnimating() stops them and puts the note back at rest, opaque, keeping the figure's
// frame and the note's time, so a restart continues where it stopped. While the view is not
// visible a running animation schedules nothing and resumes from where it was when the
// view shows again. The tick is a Timer of 42 ms (1/24 s in whole milliseconds). Main thread
// only.
class MolloLoadingView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kAnimationTimerStep = 1.0 / 24.0;
    static constexpr int kAnimationTimerIntervalMs = 42;
    static constexpr qreal kNoteMoveDistance = 37;
    static constexpr double kNoteAnimationDuration = 1.0;
    static constexpr double kNoteAnimationWaitDuration = 0.5;
    static constexpr int kFrameCount = 309;
    // The layout: the figure's size, the note's, and the note's resting offset above the
    // figure's bottom edge.
    static constexpr int kFigureSide = 80;
    static constexpr QSize kNoteSize{16, 22};
    static constexpr qreal kDefaultNoteRestingOffset = 46;

    explicit MolloLoadingView(QWidget *parent = nullptr);
    ~MolloLoadingView() override;

    // Frame `number` (1 to 3) of the figure, shared by every view.
    static QImage sharedFrame(int number);
    static QImage sharedNote();

    // The note's resting offset above the figure's bottom and the offset at the top of its
    // rise (resting + kNoteMoveDistance). Setting the resting offset puts the note there.
    qreal kDefaultNoteViewBottomConstraint() const { return m_restingOffset; }
    qreal kNoteViewConstraintFinalConstraint() const { return m_finalOffset; }
    void setNoteRestingOffset(qreal offset);

    const QList<QImage> &loadingFrames() const { return m_loadingFrames; }
    qint64 currentFrameIndex() const { return m_currentFrameIndex; }
    // The frame on screen.
    QImage currentFrame() const { return m_loadingFrames.at(m_currentFrameIndex); }
    double noteAnimationTime() const { return m_noteAnimationTime; }
    // Where the note is (its bottom, above the figure's bottom) and how opaque.
    qreal noteBottomOffset() const { return m_noteOffset; }
    float noteOpacity() const { return m_noteOpacity; }

    bool isAnimating() const { return m_animating; }
    void startAnimating();
    void stopAnimating();
    void updateFrames();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setupView();
    void armTimer();

    qreal m_restingOffset = kDefaultNoteRestingOffset;
    qreal m_finalOffset = kDefaultNoteRestingOffset + kNoteMoveDistance;
    qreal m_noteOffset = kDefaultNoteRestingOffset;
    float m_noteOpacity = 1.0f;
    QList<QImage> m_loadingFrames;
    double m_noteAnimationTime = 0;
    qint64 m_currentFrameIndex = 0;
    bool m_animating = false;
    Timer m_animationTimer;
};
