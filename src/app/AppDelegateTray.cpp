// The application delegate's share of the tray host: what a tray host coming and going, and
// closing a window while the session has no tray, mean.

#include "app/AppDelegate.h"

#include "app/AppLogging.h"
#include "app/LastFMWindow.h"
#include "app/PanelWindow.h"
#include "platform/MainThread.h"
#include "settings/SettingsWindow.h"

#include <QPointer>
#include <QWidget>

void AppDelegate::showMainWindow()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

bool AppDelegate::hasVisibleWindow() const
{
    const QWidget *windows[] = {m_mainWindow.get(), m_settingsWindow.get(), m_lastFMWindow.get()};
    for (const QWidget *window : windows) {
        if (window && window->isVisible())
            return true;
    }
    return false;
}

void AppDelegate::statusItemAvailabilityChanged(bool available)
{
    if (!m_launched || m_terminated)
        return;
    if (available) {
        // The icon shows on its own now; open windows stay as they are.
        qCInfo(lcApp) << "A system tray appeared; Trovine stays in it when its windows close.";
        return;
    }
    qCWarning(lcApp) << "The system tray went away.";
    if (!hasVisibleWindow())
        showMainWindow();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Only a window's own close counts (the title bar's ×, Ctrl+W, the window manager), not a
    // window the program hides while it shows another.
    if (event->type() == QEvent::Close && m_launched && !m_terminated) {
        const auto *widget = qobject_cast<const QWidget *>(watched);
        if (widget && widget->isWindow() && widget != m_panelWindow.get() && m_statusItem
            && !m_statusItem->isAvailable()) {
            // Looked at once the close is through (it may still be refused, or another window
            // may be shown in its place).
            MainThread::post([self = QPointer<AppDelegate>(this)] {
                if (self)
                    self->windowClosed();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::windowClosed()
{
    if (m_terminated || m_statusItem->isAvailable() || hasVisibleWindow())
        return;
    qCInfo(lcApp) << "The last window closed without a system tray; quitting.";
    terminate();
    // Still here: the quit check kept the program (the user chose to keep unsaved changes).
    // Without a window it could not be reached, so the main window comes back. After a quit
    // that went through, the event loop is over and this never runs.
    MainThread::post([self = QPointer<AppDelegate>(this)] {
        if (self && !self->m_terminated && !self->m_statusItem->isAvailable() && !self->hasVisibleWindow())
            self->showMainWindow();
    });
}
