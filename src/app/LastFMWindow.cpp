/*
 * Shows the Last.fm view in a window of its own and reports each close that goes through. The
 * shortcut calls close(), so it takes the same path as the title bar.
 */
#include "app/LastFMWindow.h"

#include "settings/LastFMViewController.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QVBoxLayout>

LastFMWindow::LastFMWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Last.fm"));
    setFocusPolicy(Qt::StrongFocus);
    resize(800, 600);
    m_viewController = new LastFMViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewController);
    auto *closeShortcut = new QShortcut(QKeySequence::Close, this);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);
}

void LastFMWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The base class handles the event first; a refused close emits nothing.
    if (event->isAccepted())
        emit willClose();
}
