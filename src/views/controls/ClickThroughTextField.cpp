#include "views/controls/ClickThroughTextField.h"

ClickThroughTextField::ClickThroughTextField(QWidget *parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ClickThroughTextField::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void ClickThroughTextField::setTextColor(const QColor &color)
{
    setPaletteColor(QPalette::WindowText, color);
}

QColor ClickThroughTextField::backgroundColor() const
{
    return palette().color(QPalette::Window);
}

void ClickThroughTextField::setBackgroundColor(const QColor &color)
{
    setPaletteColor(QPalette::Window, color);
}

void ClickThroughTextField::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(role, color);
    setPalette(colors);
}

void ClickThroughTextField::setBordered(bool bordered)
{
    m_bordered = bordered;
    // A plain box is drawn in the WindowText colour, one pixel wide.
    setFrameStyle(bordered ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    setLineWidth(1);
}

bool ClickThroughTextField::isSelectable() const
{
    return textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
}

void ClickThroughTextField::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
}

ClickThroughTextField *ClickThroughTextField::copyThis(QWidget *parent) const
{
    auto *copy = new ClickThroughTextField(parent);
    copy->setGeometry(geometry());
    copy->setText(text());
    copy->setTextColor(textColor());
    copy->setBackgroundColor(backgroundColor());
    copy->setBordered(isBordered());
    copy->setEnabled(isEnabled());
    // Only an explicit show or hide is a setting; a label never shown or hidden keeps the
    // default (shown with its parent).
    if (testAttribute(Qt::WA_WState_ExplicitShowHide))
        copy->setHidden(isHidden());
    copy->setSelectable(isSelectable());
    copy->setDrawsBackground(drawsBackground());
    return copy;
}
