/*
 * Plays a looping figure with a rising, fading note. startAnimating() and showEvent() both go
 * through armTimer(); each tick runs updateFrames(), which advances the note and the frame index
 * and asks for a repaint, and paintEvent() only reads that state. m_animating records that the
 * animation is wanted, while the timer runs only when the view is visible too, so hiding stops the
 * timer but leaves the flag for the next show.
 */
#include "views/controls/MolloLoadingView.h"

#include "views/controls/BundleImage.h"

#include <QPainter>

#include <algorithm>

namespace {

const QList<QImage> &sharedImages()
{
    static const QList<QImage> images = [] {
        QList<QImage> list;
        for (int number = 1; number <= 3; ++number)
            list.append(BundleImage::load(QStringLiteral("Loading-%1").arg(number),
                                          QSize(MolloLoadingView::kFigureSide, MolloLoadingView::kFigureSide)));
        // The note must come last: sharedFrame() reads index number - 1 and sharedNote() reads
        // index 3.
        list.append(BundleImage::load(QStringLiteral("LoadingNote"), MolloLoadingView::kNoteSize));
        return list;
    }();
    return images;
}

} // namespace

MolloLoadingView::MolloLoadingView(QWidget *parent)
    : QWidget(parent)
{
    setupView();
}

MolloLoadingView::~MolloLoadingView()
{
    stopAnimating();
}

QImage MolloLoadingView::sharedFrame(int number)
{
    // Checked in debug builds only, so callers must keep to the range themselves.
    Q_ASSERT(number >= 1 && number <= 3);
    return sharedImages().at(number - 1);
}

QImage MolloLoadingView::sharedNote()
{
    return sharedImages().at(3);
}

void MolloLoadingView::setupView()
{
    const QImage frame1 = sharedFrame(1);
    const QImage frame2 = sharedFrame(2);
    const QImage frame3 = sharedFrame(3);
    m_loadingFrames.reserve(kFrameCount);
    // The rests add up to 300 and the three runs of 3 add 9, which gives the 309 entries reserved
    // above. The entries share their pixel data, as QImage copies do.
    for (int rest : {75, 135, 90}) {
        for (int i = 0; i < rest; ++i)
            m_loadingFrames.append(frame1);
        m_loadingFrames.append({frame2, frame3, frame2});
    }
}

void MolloLoadingView::setNoteRestingOffset(qreal offset)
{
    m_restingOffset = offset;
    m_finalOffset = offset + kNoteMoveDistance;
    // The note's time is untouched, so in a running animation the next tick places the note by
    // that time, measured from the new offset.
    m_noteOffset = offset;
    update();
}

void MolloLoadingView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    armTimer();
}

void MolloLoadingView::stopAnimating()
{
    m_noteOffset = m_restingOffset;
    m_noteOpacity = 1.0f;
    m_animationTimer.stop();
    m_animating = false;
    update();
}

void MolloLoadingView::armTimer()
{
    // Hidden, the view needs no ticks: showEvent arms the timer when it shows again.
    if (!m_animating || !isVisible() || m_animationTimer.isActive())
        return;
    m_animationTimer.start(kAnimationTimerIntervalMs, true, this, [this] { updateFrames(); });
}

void MolloLoadingView::updateFrames()
{
    m_noteAnimationTime += kAnimationTimerStep;
    const double t = m_noteAnimationTime;
    if (t > kNoteAnimationDuration + kNoteAnimationWaitDuration) {
        m_noteAnimationTime = 0;
        m_noteOpacity = 1.0f;
        m_noteOffset = m_restingOffset;
    } else if (t < kNoteAnimationDuration) {
        // The rise lasts one second, so the time is the progress; quadratic ease in and out.
        const double p = t;
        // At 0.25 this gives 0.125, so a note resting at 46 stands at 50.625 with opacity 0.875.
        // Both halves meet at 0.5, so the movement has no jump.
        const double eased = p < 0.5 ? 2 * p * p : -1 + (4 - 2 * p) * p;
        m_noteOpacity = float(1 - eased);
        m_noteOffset = m_restingOffset + eased * (m_finalOffset - m_restingOffset);
    } else {
        m_noteOpacity = 0.0f;
        m_noteOffset = m_finalOffset;
    }

    ++m_currentFrameIndex;
    // The index must stay inside the list, because currentFrame() reads it unchecked.
    if (m_currentFrameIndex >= m_loadingFrames.size())
        m_currentFrameIndex = 0;
    update();
}

QSize MolloLoadingView::sizeHint() const
{
    // With the default offsets the note's top reaches 83 + 22 = 105, above the 80 of the figure,
    // so the hint is 128 by 109. An offset set later does not change it.
    const int noteTop = int(kDefaultNoteRestingOffset + kNoteMoveDistance) + kNoteSize.height();
    return QSize(kFigureSide + 2 * kNoteSize.width() + 16, std::max(kFigureSide, noteTop) + 4);
}

void MolloLoadingView::paintEvent(QPaintEvent *)
{
    // The figure sits centred at the bottom; the note to the right of its head.
    const QRectF figure((width() - kFigureSide) * 0.5, height() - kFigureSide, kFigureSide, kFigureSide);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(figure, currentFrame());
    if (m_noteOpacity > 0) {
        // Offsets count upwards from the figure's bottom, so they are subtracted: in a view 109
        // high the note's top goes from 41 at rest to 4.
        const QRectF note(figure.right() - 4, figure.bottom() - m_noteOffset - kNoteSize.height(),
                          kNoteSize.width(), kNoteSize.height());
        painter.setOpacity(m_noteOpacity);
        painter.drawImage(note, sharedNote());
    }
}

void MolloLoadingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    armTimer();
}

void MolloLoadingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animationTimer.stop();
}
