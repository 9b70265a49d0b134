#pragma once

#include "model/WeakDelegate.h"
#include "views/controls/ColoredView.h"
#include "views/controls/HoverControl.h"
#include "views/controls/HoverViewDelegate.h"

// A ColoredView filled with highlightColor while the pointer is over it and normalColor
// otherwise (both white until written), following the hover mechanism (HoverControl) with
// toggleHighlight() as its look. The header strips of the panel's result sections.
//
// The colours written before the view is first shown are its set-up: normalColor written then
// is also its fill. Once it has been shown, writing either colour only stores it, and the fill
// changes at the next hover change. Main thread only.
class HoverView : public HoverControl<ColoredView>
{
    Q_OBJECT

public:
    explicit HoverView(QWidget *parent = nullptr);

    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color) { m_highlightColor = color; }
    QColor normalColor() const { return m_normalColor; }
    void setNormalColor(const QColor &color);

    HoverViewDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    // Fills with highlightColor while hovered, else normalColor (repainting the whole view).
    virtual void toggleHighlight();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseOverAssigned() override;
    void updateHoverLook() override { toggleHighlight(); }

private:
    QColor m_highlightColor = QColor::fromRgbF(1, 1, 1, 1);
    QColor m_normalColor = QColor::fromRgbF(1, 1, 1, 1);
    WeakDelegate<HoverViewDelegate> m_delegate;
    bool m_shown = false;
};
