/*
 * Forwards each call to the shared SocketController, looked up anew every time; the class keeps no
 * state, so all its instances act on the same link.
 */
#include "app/RemoteClientLink.h"

#include "remote/SocketController.h"

QString SocketControllerClientLink::clientHostName() const
{
    return SocketController::sharedController().clientHostName();
}

QStringList SocketControllerClientLink::hostList() const
{
    return SocketController::sharedController().hostList();
}

void SocketControllerClientLink::connectToHostName(const QString &name)
{
    SocketController::sharedController().connectToHostName(name);
}

void SocketControllerClientLink::connectToSelf()
{
    SocketController::sharedController().connectToSelf();
}
