#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QColor;
class QLineEdit;
class QPainter;

// Text drawn, edited and selected centred vertically in a taller frame, as result rows and
// headers show it. The text rect is the frame inset vertically by
//     inset = floor((frame height - line height) * 0.5)
// at the top and at the bottom (x and width unchanged), where the line height is the font's
// ascent + descent. A frame lower than one line gives a negative inset: the text rect is then
// taller than the frame, one line high or a point more. Main thread only (fonts).
class VCTextFieldCell
{
public:
    explicit VCTextFieldCell(const QFont &font = QFont());

    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }

    // ascent + descent of `font` (Qt gives the descent as a positive distance).
    static qreal lineHeight(const QFont &font);
    static QRectF adjustFrame(const QRectF &rect, qreal lineHeight);
    QRectF adjustFrameToVerticallyCenterText(const QRectF &rect) const;

    // Puts `editor` (a child of the view the frame is in) over the text rect of `rect`.
    void editWithFrame(const QRectF &rect, QLineEdit *editor) const;
    // The same, with the characters from `start`, `length` of them, selected.
    void selectWithFrame(const QRectF &rect, QLineEdit *editor, int start, int length) const;
    // Draws `text` in the cell's font and `color`, at the top of the text rect of `rect`
    // (so the line sits centred in the frame), two pixels in from its sides as a line edit
    // shows it, aligned horizontally by `alignment` and elided at its end when too wide.
    void drawInteriorWithFrame(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color,
                               Qt::Alignment alignment = Qt::AlignLeft) const;

private:
    QFont m_font;
};
