#pragma once

#include <QColor>
#include <QWidget>

// A view that fills itself with one colour, white (grey 1.0, opaque) until one is written.
// The colour is the view's own layer: it replaces whatever the view showed before, and the
// layer is then drawn over what lies beneath, as a layer-backed view is composited. So a
// translucent colour lets the parent show through it. (Qt widgets share one backing store:
// copying the colour straight into it would erase the parent's pixels and leave a hole, black
// in an opaque window.) Writing the colour, also the same colour again, repaints the whole
// view. Subclasses that override backgroundColor() paint their own colour. Main thread only.
class ColoredView : public QWidget
{
    Q_OBJECT

public:
    explicit ColoredView(QWidget *parent = nullptr);

    virtual QColor backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor = QColor::fromRgbF(1, 1, 1, 1);
};
