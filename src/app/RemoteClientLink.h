#pragma once

#include <QString>
#include <QStringList>

// What the main window's remote-client button asks of the remote link: one seam, so that the
// button and its host menu can be tested against a recording link. The shipped program uses
// the link controller (SocketControllerClientLink). Main thread only.
class RemoteClientLink
{
public:
    virtual ~RemoteClientLink() = default;
    // The server this computer is linked to as a client; empty when none.
    virtual QString clientHostName() const = 0;
    // The other computers found on the network, in discovery order.
    virtual QStringList hostList() const = 0;
    virtual void connectToHostName(const QString &name) = 0;
    // Drops the link to a server and goes back to the local players.
    virtual void connectToSelf() = 0;
};

// The link controller of the run behind the seam.
class SocketControllerClientLink : public RemoteClientLink
{
public:
    QString clientHostName() const override;
    QStringList hostList() const override;
    void connectToHostName(const QString &name) override;
    void connectToSelf() override;
};
