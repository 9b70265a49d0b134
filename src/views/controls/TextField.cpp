/*
 * Both handlers consult ShortcutFocusRule before passing the event to QLineEdit, so the shortcuts
 * are already off when the field reacts.
 */
#include "views/controls/TextField.h"

#include "views/controls/ShortcutFocusRule.h"

#include <QFocusEvent>

TextField::TextField(QWidget *parent)
    : QLineEdit(parent)
{
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    ShortcutFocusRule::switchOff();
    QLineEdit::mousePressEvent(event);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    if (ShortcutFocusRule::switchesOffOnFocus(event->reason()))
        ShortcutFocusRule::switchOff();
    QLineEdit::focusInEvent(event);
}
