#include "platform/QtApplicationControl.h"

#include "platform/ApplicationShell.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

ApplicationControl &ApplicationControl::standard()
{
    static QtApplicationControl instance;
    return instance;
}

bool QtApplicationControl::isActive() const
{
    return QGuiApplication::focusWindow() != nullptr;
}

void QtApplicationControl::activateIgnoringOtherApps(quint32 userTime)
{
    if (userTime == 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!native || !screen)
        return;
    // Qt's XCB platform keeps the time of the latest event it saw and stamps window shows and
    // activation requests with it; these two screen functions of its native interface move
    // it forward (never back) to the press's time.
    using SetTime = void (*)(QScreen *, quint32);
    using AnyFunction = void (*)(); // the platform hands each function out under one type
    for (const char *function : {"setapptime", "setappusertime"}) {
        const auto found = reinterpret_cast<AnyFunction>(native->nativeResourceFunctionForScreen(function));
        if (found)
            reinterpret_cast<SetTime>(found)(screen, userTime);
    }
}

void QtApplicationControl::hide()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->isVisible())
            window->hide();
    }
}

void QtApplicationControl::terminate()
{
    // The user's Quit: through the shell's quit check, as the tray's Quit item goes.
    if (ApplicationShell *shell = ApplicationShell::application())
        shell->terminate();
    else
        QCoreApplication::quit();
}
