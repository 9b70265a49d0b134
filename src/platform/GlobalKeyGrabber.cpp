#include "platform/GlobalKeyGrabber.h"

#include "platform/XcbGlobalKeyGrabber.h"

#include <QGuiApplication>

bool GlobalKeyGrabber::sessionAllowsGrabs(const QString &qtPlatform, const QByteArray &display,
                                          const QByteArray &waylandDisplay, const QByteArray &sessionType)
{
    if (qtPlatform != QLatin1String("xcb") || display.isEmpty())
        return false;
    // Under Wayland, DISPLAY names the X11 compatibility server: its grabs see only the keys
    // typed into X11 windows, so a shortcut would work in some programs and not in others.
    return waylandDisplay.isEmpty() && sessionType.toLower() != "wayland";
}

bool GlobalKeyGrabber::sessionAllowsGrabs()
{
    return sessionAllowsGrabs(QGuiApplication::platformName(), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                              qgetenv("XDG_SESSION_TYPE"));
}

std::unique_ptr<GlobalKeyGrabber> GlobalKeyGrabber::create()
{
    if (!sessionAllowsGrabs())
        return nullptr;
    return XcbGlobalKeyGrabber::connectToDisplay(qgetenv("DISPLAY"));
}
