/*
 * Takes left presses for itself after restoring the shortcut focus; other buttons go to QWidget,
 * whose default ignores them so the parent can respond.
 */
#include "views/controls/MouseDownView.h"

#include "views/controls/ShortcutFocusRule.h"

#include <QMouseEvent>

MouseDownView::MouseDownView(QWidget *parent)
    : QWidget(parent)
{
}

void MouseDownView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    ShortcutFocusRule::restore(parentWidget(), window());
    event->accept();
}
