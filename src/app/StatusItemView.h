#pragma once

#include "platform/Scheduler.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class DesktopColorScheme;
class StatusItemViewDelegate;

// The status item's view: the application icon, then a text window 142 wide with the artist
// and song. A text wider than the window scrolls once each time it is set (and when the
// pointer enters): it rests 0.5 s, slides left at 20 per second until its end is in view,
// rests 1 s, then rises back into place from below the window in 0.75 s.
//
// The scroll runs on the Scheduler in four named phases; a timer runs only while a phase
// does (the end of the phase, and frames while the text moves on screen), none at rest. The
// text's place is computed from the phase and the scheduler's clock, so it can be read at any
// time. The tray shows the item's title rather than this view: off screen, no frames.
//
// Width rule: the view is the icon alone (W, H), or the icon and the text window
// (W + 142, H) while "Artist/Song Menu Bar" is on (a Boolean, or a non-zero number) and the
// text is not empty. It runs at creation, on updateStatusItemFrame() and on every
// "UpdateStatusItemFrame" notification, and reports each run to the delegate.
//
// Text colour: white while the desktop prefers dark, else near-black (0.05, 0.05, 0.05). The
// icon is a template image: its shape is drawn in the same colour.
//
// Tray hosts draw their own icon and report no pointer entry: on the desktop, the shell
// hands the icon and the text to the tray item and routes the tray's clicks to mouseUp().
// Main thread only.
class StatusItemView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kTextFieldWidth = 142.0;
    static constexpr double kTextFieldInitialPauseAnimationDuration = 0.5;
    static constexpr qreal kTextFieldMoveLeftAnimationSpeed = 20.0;
    static constexpr double kTextFieldPauseAnimationDuration = 1.0;
    static constexpr double kTextFieldMoveUpAnimationDuration = 0.75;
    static constexpr char kTextFieldInitialPauseAnimationName[] = "TextFieldInitialPauseAnimation";
    static constexpr char kTextFieldMoveLeftAnimationName[] = "TextFieldMoveLeftAnimation";
    static constexpr char kTextFieldPauseAnimationName[] = "TextFieldPauseAnimation";
    static constexpr char kTextFieldMoveUpAnimationName[] = "TextFieldMoveUpAnimation";
    static constexpr char kUpdateStatusItemFrameNotification[] = "UpdateStatusItemFrame";
    static constexpr char kPreferredFontFamily[] = "Lucida Grande";
    static constexpr int kFontSize = 13;
    // Frames while the text moves.
    static constexpr int kFrameIntervalMs = 33;

    // `frame`: the status item's slot (its size is W × H). `colorScheme` null: the session's.
    StatusItemView(const QRect &frame, const QImage &onImage, const QImage &offImage,
                   DesktopColorScheme *colorScheme = nullptr, QWidget *parent = nullptr);
    ~StatusItemView() override;

    QFont textFieldFont() const { return m_font; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QImage onImage() const { return m_onImage; }
    QImage offImage() const { return m_offImage; }

    QString scrollingString() const { return m_scrollingString; }
    // Stores the text and queues one restart of the scroll on the main queue.
    void setScrollingString(const QString &text);

    StatusItemViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(StatusItemViewDelegate *delegate) { m_delegate = delegate; }

    void updateStatusItemFrame();
    void scrollTextField();
    // The text's width on one line in the view's font.
    virtual qreal widthOfString(const QString &text) const;
    // Re-reads the desktop's colour scheme.
    void darkModeChanged();
    // A click: tells the delegate.
    void mouseUp();
    void mouseEntered();

    // The icon's size (W, H) and the text window's rectangle in the view.
    QSize iconSize() const { return m_iconSize; }
    QColor textColor() const { return m_textColor; }
    // The text field's width (max(142, text width) from the first scroll on) and the place
    // of its lower-left corner in the text window, now.
    qreal textFieldWidth() const { return m_textFieldWidth; }
    QPointF textPosition() const;
    // The running phase's name, empty at rest.
    QString currentPhase() const { return m_phase.name; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Phase {
        QString name;
        QPointF from;
        QPointF to;
        qint64 startMs = 0;
        double durationMs = 0;
    };
    // By value: a caller may pass the resting place, which the phase moves.
    void startPhase(const char *name, QPointF from, QPointF to, double seconds);
    // Frames for the running phase while it moves and the view is on screen.
    void startFrames();
    void animationDidStop(const QString &name, bool finished);
    void cancelPhase();

    QSize m_iconSize;
    QFont m_font;
    QColor m_backgroundColor = Qt::transparent;
    QImage m_onImage;
    QImage m_offImage;
    QImage m_tintedImage; // onImage in the text colour
    QString m_scrollingString;
    QString m_shownText; // what the text field holds (set at each scroll start)
    StatusItemViewDelegate *m_delegate = nullptr;
    QPointer<DesktopColorScheme> m_colorScheme;
    QColor m_textColor;
    qreal m_textFieldWidth = kTextFieldWidth;
    QPointF m_layerPosition; // where the text rests when no phase runs
    Phase m_phase;
    Timer m_phaseTimer;
    Timer m_frameTimer;
    quint64 m_observer = 0;
};
