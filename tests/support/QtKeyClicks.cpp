/*
 * Sends a key press and its release through Qt's window-system interface in synchronous mode, so
 * the press has been handled by the time its result is returned.
 */
#include "support/QtKeyClicks.h"

#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

bool QtKeyClicks::click(QWindow *window, quint32 nativeScanCode, int qtKey, Qt::KeyboardModifiers modifiers,
                          const QString &text)
{
    // Platform plugins queue their events; delivered at once, the press's answer is known.
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
    const bool accepted = QWindowSystemInterface::handleExtendedKeyEvent(window, QEvent::KeyPress, qtKey, modifiers,
                                                                         nativeScanCode, 0, 0, text);
    QWindowSystemInterface::handleExtendedKeyEvent(window, QEvent::KeyRelease, qtKey, modifiers, nativeScanCode, 0, 0,
                                                   text);
    // The mode is process-wide, so it is switched back before returning; otherwise later events
    // would skip the queue too.
    QWindowSystemInterface::setSynchronousWindowSystemEvents(false);
    return accepted;
}
