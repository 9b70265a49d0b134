#include "app/LastFMWindow.h"

#include <QCloseEvent>
#include <QShortcut>

LastFMWindow::LastFMWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Last.fm"));
    setFocusPolicy(Qt::StrongFocus);
    resize(800, 600);
    auto *closeShortcut = new QShortcut(QKeySequence::Close, this);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);
}

void LastFMWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit willClose();
}
