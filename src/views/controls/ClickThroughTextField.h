#pragma once

#include <QColor>
#include <QLabel>

// A label that lets every click through to the widgets beneath it (it is transparent for
// mouse events), so a row or a background under a label still gets its clicks.
//
// Its look is kept as a handful of settings: text colour, background colour, bordered,
// draws background, selectable (plus the widget's own enabled and hidden). copyThis()
// makes a new label with the same geometry, text and those settings; font, alignment and
// anything else (the elide mode too) are not copied. Main thread only.
class ClickThroughTextField : public QLabel
{
    Q_OBJECT

public:
    explicit ClickThroughTextField(QWidget *parent = nullptr);

    QColor textColor() const;
    void setTextColor(const QColor &color);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    // A one-point frame in the text colour.
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    // Whether the background colour is filled behind the text (off: transparent).
    bool drawsBackground() const { return autoFillBackground(); }
    void setDrawsBackground(bool draws) { setAutoFillBackground(draws); }
    // Whether the text can be selected; with clicks passing through, only from the keyboard.
    bool isSelectable() const;
    void setSelectable(bool selectable);

    // A new label, a child of `parent`, with this one's geometry, text and settings.
    ClickThroughTextField *copyThis(QWidget *parent = nullptr) const;

    // How a plain one-line text longer than the label is shown: cut at the edge (ElideNone,
    // the default, as any label) or shortened with an ellipsis. text() stays the whole text.
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setPaletteColor(QPalette::ColorRole role, const QColor &color);

    bool m_bordered = false;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
};
