/*
 * Keeps a view's fill in step with its hover state, with m_shown deciding whether a new normal
 * colour is applied at once or only stored.
 */
#include "views/controls/HoverView.h"

HoverView::HoverView(QWidget *parent)
    : HoverControl<ColoredView>(parent)
{
    setBackgroundColor(m_normalColor);
}

void HoverView::setNormalColor(const QColor &color)
{
    m_normalColor = color;
    if (!m_shown)
        setBackgroundColor(color);
}

void HoverView::toggleHighlight()
{
    setBackgroundColor(mouseOver() ? m_highlightColor : m_normalColor);
}

void HoverView::showEvent(QShowEvent *event)
{
    // Not cleared on hiding, so the set-up phase ends for good here.
    m_shown = true;
    HoverControl<ColoredView>::showEvent(event);
}

void HoverView::mouseOverAssigned()
{
    if (HoverViewDelegate *delegate = m_delegate.get())
        delegate->hoverViewMouseOverStateChanged(this);
}
