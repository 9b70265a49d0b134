/*
 * Draws a tinted icon with a text window to its right, and scrolls text too wide for that window.
 * A new string or the pointer entering starts a run: scrollTextField() cancels the current phase,
 * startPhase() times each new one, and animationDidStop() picks its successor by name. The order
 * is pause, move left, pause, move up. Frames advance nothing: textPosition() computes the place
 * from m_phase and the scheduler's clock, and the frame timer only asks for repaints.
 */
#include "app/StatusItemView.h"

#include "app/StatusItemViewDelegate.h"
#include "model/SettingsKeys.h"
#include "platform/DesktopColorScheme.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "views/controls/SystemFont.h"
#include "views/controls/VCTextFieldCell.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QtMath>

namespace {

QFont statusFont(int size)
{
    // Checked first because QFont silently substitutes another family for a missing one.
    if (QFontDatabase::hasFamily(QLatin1String(StatusItemView::kPreferredFontFamily))) {
        QFont font{QLatin1String(StatusItemView::kPreferredFontFamily)};
        font.setPixelSize(size);
        return font;
    }
    return SystemFont::font(size);
}


} // namespace

StatusItemView::StatusItemView(const QRect &frame, const QImage &onImage, const QImage &offImage,
                               DesktopColorScheme *colorScheme, QWidget *parent)
    : QWidget(parent)
    , m_iconSize(frame.size())
    , m_font(statusFont(kFontSize))
    , m_onImage(onImage)
    , m_offImage(offImage)
    , m_colorScheme(colorScheme ? colorScheme : &DesktopColorScheme::shared())
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Called directly because the signal reports only later changes, and without this call there
    // would be no tinted icon to paint.
    darkModeChanged();
    setGeometry(frame.x(), frame.y(), frame.width() + int(kTextFieldWidth), frame.height());
    updateStatusItemFrame();
    m_observer = NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(kUpdateStatusItemFrameNotification), [this](const auto &) { updateStatusItemFrame(); });
    connect(m_colorScheme, &DesktopColorScheme::changed, this, &StatusItemView::darkModeChanged);
}

StatusItemView::~StatusItemView()
{
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void StatusItemView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void StatusItemView::setScrollingString(const QString &text)
{
    m_scrollingString = text;
    // The posted call reads m_scrollingString when it runs instead of carrying the text, so one
    // that runs late shows the newest string.
    MainThread::post(this, [this] { scrollTextField(); });
}

void StatusItemView::darkModeChanged()
{
    const bool dark = m_colorScheme && m_colorScheme->isDark();
    m_textColor = dark ? QColor(Qt::white) : QColor::fromRgbF(0.05f, 0.05f, 0.05f, 1.0f);
    // The icon is a template: only its shape counts, drawn in the text's colour.
    if (!m_onImage.isNull()) {
        m_tintedImage = m_onImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&m_tintedImage);
        // SourceIn keeps the alpha already in the image and replaces its colour. Each tint starts
        // again from m_onImage, so repeated scheme changes do not build up.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(m_tintedImage.rect(), m_textColor);
    }
    update();
}

void StatusItemView::updateStatusItemFrame()
{
    // Without the setting or a string, the view shrinks to the icon slot. The text window starts
    // at that slot's right edge, so it then falls outside rect() and paintEvent() skips the text.
    if (UserDefaults::standard().holdsOnSwitch(QLatin1String(SettingsKeys::kArtistSongMenuBarKey))
        && !m_scrollingString.isEmpty())
        resize(m_iconSize.width() + int(kTextFieldWidth), m_iconSize.height());
    else
        resize(m_iconSize);
    if (m_delegate)
        m_delegate->statusItemFrameUpdated();
}

qreal StatusItemView::widthOfString(const QString &text) const
{
    return QFontMetricsF(m_font).horizontalAdvance(text);
}

void StatusItemView::cancelPhase()
{
    // A phase cut short ends unfinished, which animationDidStop ignores.
    const QString cut = m_phase.name;
    // Clearing m_phase also clears its name, so the copy above must come first. Stopping both
    // timers keeps the old phase's end from firing into the next run.
    m_phase = Phase();
    m_phaseTimer.stop();
    m_frameTimer.stop();
    if (!cut.isEmpty())
        animationDidStop(cut, false);
}

void StatusItemView::scrollTextField()
{
    cancelPhase();
    const qreal width = widthOfString(m_scrollingString);
    m_textFieldWidth = std::max(kTextFieldWidth, width);
    m_layerPosition = QPointF(0, 0);
    m_shownText = m_scrollingString;
    update();
    // Text that just fits stays still. With a window of 100 pixels, a 100 pixel string starts no
    // phase and a 150 pixel one starts the first pause.
    if (width - kTextFieldWidth > 0)
        startPhase(kTextFieldInitialPauseAnimationName, m_layerPosition, m_layerPosition,
                   kTextFieldInitialPauseAnimationDuration);
}

void StatusItemView::startPhase(const char *name, QPointF from, QPointF to, double seconds)
{
    Scheduler &scheduler = Scheduler::current();
    m_phase = Phase{QLatin1String(name), from, to, scheduler.nowMs(), seconds * 1000.0};
    // The end point is stored at once: textPosition() returns it when no phase is running, and the
    // next phase can start from it.
    m_layerPosition = to;
    const QString phaseName = m_phase.name;
    // The duration is rounded up so that the timer does not cut off a fraction of a millisecond.
    // The callback clears m_phase before calling animationDidStop(), since that may start the next
    // phase, which a later clear would wipe out.
    m_phaseTimer.start(int(qCeil(m_phase.durationMs)), false, this, [this, phaseName] {
        m_frameTimer.stop();
        m_phase = Phase();
        update();
        animationDidStop(phaseName, true);
    });
    startFrames();
    update();
}

void StatusItemView::startFrames()
{
    // Off screen nothing is drawn: a frame would only wake the program. The place is read from
    // the clock, so frames may start at any point of a move.
    if (isVisible() && !m_phase.name.isEmpty() && m_phase.from != m_phase.to)
        m_frameTimer.start(kFrameIntervalMs, true, this, [this] { update(); });
    else
        m_frameTimer.stop();
}

void StatusItemView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startFrames();
}

void StatusItemView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only repaints stop here. The phase timer keeps running, so a hidden view still moves through
    // its phases and showEvent() picks up at the current place.
    m_frameTimer.stop();
}

void StatusItemView::animationDidStop(const QString &name, bool finished)
{
    if (!finished)
        return;
    if (name == QLatin1String(kTextFieldInitialPauseAnimationName)) {
        // The distance is the part of the text that does not fit: 150 pixels in a window of 100
        // gives 50, so the move ends at x = -50 with the text's right end at the window's right
        // edge.
        const qreal distance = widthOfString(m_scrollingString) - kTextFieldWidth;
        startPhase(kTextFieldMoveLeftAnimationName, m_layerPosition, QPointF(-distance, 0),
                   distance / kTextFieldMoveLeftAnimationSpeed);
    } else if (name == QLatin1String(kTextFieldMoveLeftAnimationName)) {
        startPhase(kTextFieldPauseAnimationName, m_layerPosition, m_layerPosition, kTextFieldPauseAnimationDuration);
    } else if (name == QLatin1String(kTextFieldPauseAnimationName)) {
        // The text jumps to one full height below the window, out of sight, and rises to its
        // starting place. This phase has no successor, so the text then rests until the next run.
        startPhase(kTextFieldMoveUpAnimationName, QPointF(0, -m_iconSize.height()), QPointF(0, 0),
                   kTextFieldMoveUpAnimationDuration);
    }
}

QPointF StatusItemView::textPosition() const
{
    if (m_phase.name.isEmpty() || m_phase.durationMs <= 0)
        return m_layerPosition;
    const double elapsed = double(Scheduler::current().nowMs() - m_phase.startMs);
    // The clamp holds the text at its end point if the phase's timer fires late. Halfway from 0 to
    // -50, t is 0.5 and x is -25.
    const double t = std::clamp(elapsed / m_phase.durationMs, 0.0, 1.0);
    return m_phase.from + (m_phase.to - m_phase.from) * t;
}

void StatusItemView::mouseUp()
{
    if (m_delegate)
        m_delegate->statusItemSelected();
}

void StatusItemView::mouseEntered()
{
    scrollTextField();
}

void StatusItemView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp();
}

void StatusItemView::enterEvent(QEnterEvent *)
{
    mouseEntered();
}

void StatusItemView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Source mode replaces the old pixels instead of blending over them, so a translucent
    // background does not build up with each repaint.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), m_backgroundColor);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The icon fills its slot, kept square and centred.
    const QRect iconRect(QPoint(0, 0), m_iconSize);
    if (!m_tintedImage.isNull()) {
        const QSize fitted = m_tintedImage.size().scaled(iconRect.size() * 0.8, Qt::KeepAspectRatio);
        const QRect target(iconRect.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(target, m_tintedImage);
    }

    // The text window clips the text field; the field's position is its lower-left corner,
    // measured upward, so a negative y lies below the window.
    const QRectF window(m_iconSize.width(), 0, kTextFieldWidth, m_iconSize.height());
    if (m_shownText.isEmpty() || !rect().intersects(window.toAlignedRect()))
        return;
    painter.setClipRect(window);
    const QPointF position = textPosition();
    // The sign of y flips because widget coordinates grow downward. With an icon slot 30 wide and
    // x at -50, the field starts at -20 and the clip hides everything left of 30.
    const QRectF field(window.left() + position.x(), -position.y(), m_textFieldWidth, m_iconSize.height());
    const QRectF line = VCTextFieldCell::adjustFrame(field, VCTextFieldCell::lineHeight(m_font));
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    // drawText() with a point takes the baseline, hence the ascent added to the line's top.
    painter.drawText(QPointF(line.left(), line.top() + QFontMetricsF(m_font).ascent()), m_shownText);
}
