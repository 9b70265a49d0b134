#pragma once

#include <QColor>
#include <QWidget>

// A view that fills itself with one colour, white (grey 1.0, opaque) until one is written.
// The fill copies the colour into the area (composition Source): a translucent colour
// replaces what was painted there before, alpha included, rather than blending with it.
// Writing the colour, also the same colour again, repaints the whole view. Subclasses that
// override backgroundColor() paint their own colour. Main thread only.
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
