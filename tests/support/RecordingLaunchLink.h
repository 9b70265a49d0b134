#pragma once

#include "app/LaunchLink.h"

#include <QStringList>

// A remote link that records what the shell asks of it; the discovery's completion is kept
// so the test can report the discovery's end as the link would, once or more.
class RecordingLaunchLink : public LaunchLink
{
public:
    void discoverHosts(std::function<void()> completion) override
    {
        calls.append(QStringLiteral("discoverHosts"));
        discoveryCompletion = std::move(completion);
    }
    void startServer() override { calls.append(QStringLiteral("startServer")); }
    void stopServer() override { calls.append(QStringLiteral("stopServer")); }
    void connectToHostName(const QString &name) override { calls.append(QStringLiteral("connect ") + name); }
    void disconnectFromHost(bool showAlert) override
    {
        calls.append(showAlert ? QStringLiteral("disconnect with alert") : QStringLiteral("disconnect silently"));
    }

    QString clientHostName() const override { return clientHost; }

    // The link reports the end of the discovery.
    void finishDiscovery()
    {
        if (discoveryCompletion)
            discoveryCompletion();
    }

    QStringList calls;
    // The server this computer is linked to as a client, as the test sets it.
    QString clientHost;
    std::function<void()> discoveryCompletion;
};
