#pragma once

#include <QString>

#include <functional>

// What the application's launch and quit ask of the remote link: one seam, so that the shell's
// rules can be tested against a recording link. The shipped program uses the link controller
// (SocketControllerLink). Main thread only.
class LaunchLink
{
public:
    virtual ~LaunchLink() = default;

    // Starts host discovery; `completion` runs on the main thread each time the link reports
    // the discovery's end (which can be twice: at the time limit and at a late first find).
    virtual void discoverHosts(std::function<void()> completion) = 0;
    virtual void startServer() = 0;
    virtual void stopServer() = 0;
    virtual void connectToHostName(const QString &name) = 0;
    // Drops the link to a server; `showAlert` false: silently.
    virtual void disconnectFromHost(bool showAlert) = 0;
    // The server this computer is linked to as a client; empty when none.
    virtual QString clientHostName() const = 0;
};

// The link controller of the run behind the seam.
class SocketControllerLink : public LaunchLink
{
public:
    void discoverHosts(std::function<void()> completion) override;
    void startServer() override;
    void stopServer() override;
    void connectToHostName(const QString &name) override;
    void disconnectFromHost(bool showAlert) override;
    QString clientHostName() const override;
};
