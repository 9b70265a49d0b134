/*
 * Implements a mouse-transparent label whose colours live in the widget palette and whose long
 * plain text can be shortened while painting. The setters and getters work on the same palette
 * roles and widget flags, so copyThis() can carry the look over through them alone. paintEvent()
 * leaves the work to QLabel unless the text really needs an ellipsis.
 */
#include "views/controls/ClickThroughTextField.h"

#include <QPainter>
#include <QStyle>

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
    // Only stores the colour; it is filled behind the text when setDrawsBackground() is on.
    setPaletteColor(QPalette::Window, color);
}

void ClickThroughTextField::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    // Changes one role in a copy of the current palette, so the other colours stay as they were.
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
    // Testing the keyboard flag is enough, because setSelectable() sets or clears it together with
    // the mouse flag.
    return textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
}

void ClickThroughTextField::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
}

ClickThroughTextField *ClickThroughTextField::copyThis(QWidget *parent) const
{
    // With a null parent the copy has no owner, and the caller must delete it or give it a parent.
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

void ClickThroughTextField::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

void ClickThroughTextField::paintEvent(QPaintEvent *event)
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // QLabel's text format is AutoText by default, so an elide mode takes effect only after
    // setTextFormat(Qt::PlainText). Rich text, wrapped text and pixmaps are left to QLabel.
    const bool plain = textFormat() == Qt::PlainText && !wordWrap() && pixmap().isNull();
    if (m_elideMode == Qt::ElideNone || !plain || fontMetrics().horizontalAdvance(text()) <= room.width()) {
        QLabel::paintEvent(event);
        return;
    }
    // Drawn as the label draws plain text, with the shortened text in place of the whole.
    QPainter painter(this);
    // QLabel::paintEvent(), which would draw the frame, is bypassed on this path, so a bordered
    // label would lose its border without this call.
    drawFrame(&painter);
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, room.width());
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}
