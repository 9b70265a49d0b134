/*
 * Forwards each call of the launch link to the shared SocketController, which is asked for anew at
 * each call, so the object holds no state and two instances of it act on the same controller.
 */
#include "app/LaunchLink.h"

#include "remote/SocketController.h"

void SocketControllerLink::discoverHosts(std::function<void()> completion)
{
    SocketController::sharedController().discoverHosts(std::move(completion));
}

void SocketControllerLink::startServer()
{
    SocketController::sharedController().startServer();
}

void SocketControllerLink::stopServer()
{
    SocketController::sharedController().stopServer();
}

void SocketControllerLink::connectToHostName(const QString &name)
{
    SocketController::sharedController().connectToHostName(name);
}

void SocketControllerLink::disconnectFromHost(bool showAlert)
{
    SocketController::sharedController().disconnectFromHost(showAlert);
}

QString SocketControllerLink::clientHostName() const
{
    return SocketController::sharedController().clientHostName();
}
