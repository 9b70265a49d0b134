#pragma once

#include "views/controls/MouseDownView.h"

#include <QColor>

// The pointer at the top of the drop-down panel: an upward triangle spanning the view, its
// base the bottom edge and its tip the middle of the top edge, filled in backgroundColor
// (white until one is written; writing repaints the whole view). Nothing else is painted:
// the rest of the view stays transparent. A click on it follows MouseDownView. Main thread
// only.
class TriangleView : public MouseDownView
{
    Q_OBJECT

public:
    explicit TriangleView(QWidget *parent = nullptr);

    virtual QColor backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor = QColor::fromRgbF(1, 1, 1, 1);
};
