#pragma once

#include "model/WeakDelegate.h"
#include "views/controls/TriangleButtonViewDelegate.h"

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;

// A label followed by a small down-pointing triangle at the view's right edge: the remote-client
// button of the main window and the panel. A click anywhere on it presses the button inside,
// which tells the delegate.
//
// The triangle's side is floor(0.3 x height), computed from the current height at every
// paint; its top edge ends at the right edge of the view, its tip lies one side below, and it
// sits centred vertically to within a point. triangleWidth, the room kept for it to the right
// of the label, is computed once, from the frame the view is created with:
// floor(triangleHeightPercentage x height) + triangleHorizontalPadding.
//
// To show a label the owner measures it in textField()'s font, gives the view that width plus
// a margin and triangleWidth, passes the same width to resizeToWidth() and sets the label's
// text. Writing triangleWidth or drawColor changes nothing on screen by itself: a new
// drawColor shows at the next repaint. Main thread only.
class TriangleButtonView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal triangleHeightPercentage = 0.3;
    static constexpr qreal triangleHorizontalPadding = 0;
    static constexpr int kLabelFontPixelSize = 13;

    // Created in `frame` (its geometry within `parent`).
    explicit TriangleButtonView(const QRect &frame, QWidget *parent = nullptr);

    qreal triangleWidth() const { return m_triangleWidth; }
    void setTriangleWidth(qreal width) { m_triangleWidth = width; }
    QColor drawColor() const { return m_drawColor; }
    void setDrawColor(const QColor &color) { m_drawColor = color; }

    TriangleButtonViewDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    // The label, at the left, as high as the view.
    QLabel *textField() const { return m_textField; }
    // The button inside, over the whole view.
    QAbstractButton *button() const { return m_button; }

    // Gives the label `width` - triangleWidth (0 when that is negative: a widget width cannot
    // be).
    void resizeToWidth(qreal width);
    // The inner button's action: tells the delegate, if any.
    void buttonSelected();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal m_triangleWidth = 0;
    QColor m_drawColor = QColor::fromRgbF(0.4, 0.4, 0.4, 1.0);
    WeakDelegate<TriangleButtonViewDelegate> m_delegate;
    QLabel *m_textField = nullptr;
    QAbstractButton *m_button = nullptr;
};
