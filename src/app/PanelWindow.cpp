/*
 * Shows one content widget edge to edge in a frameless window, resizing it with the window, and
 * turns the loss of activation into a signal.
 */
#include "app/PanelWindow.h"

#include <QEvent>

PanelWindow::PanelWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setWindowOpacity(1.0);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Trovine"));
    resize(kWidth, kHeight);
}

void PanelWindow::setContentView(QWidget *content)
{
    // The previous content is destroyed here, so pointers to it held elsewhere are dead
    // afterwards.
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        m_content->show();
    }
}

bool PanelWindow::isKeyWindow() const
{
    return isVisible() && isActiveWindow();
}

void PanelWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // ActivationChange arrives on gain as well as loss, hence the isActiveWindow() test.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        emit resignedKey();
}

void PanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}
