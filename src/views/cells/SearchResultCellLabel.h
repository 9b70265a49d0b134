#pragma once

#include <QColor>
#include <QWidget>

// A one-line text label of the result rows that paints its own background colour (white until
// set) before its text. The text is elided at the right with "…" when it does not fit, and
// drawn vertically centred in textColor. Clicks go through it to the row beneath. Main thread
// only.
class SearchResultCellLabel : public QWidget
{
    Q_OBJECT

public:
    explicit SearchResultCellLabel(QWidget *parent = nullptr);
    // A label of a row: the desktop's UI font at `pixelSize`, `color` text, transparent over
    // the row's fill.
    static SearchResultCellLabel *make(QWidget *row, int pixelSize, bool bold, const QColor &color);

    QColor labelBackgroundColor() const { return m_labelBackgroundColor; }
    void setLabelBackgroundColor(const QColor &color);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    // The text as it shows in the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_labelBackgroundColor = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
    QColor m_textColor = Qt::black;
    QString m_text;
};
