#pragma once

#include "support/PrivateSessionBus.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// One of our link stacks in a process of its own (the link-stack tool), with its own settings
// folder and session bus, driven through its standard input and read through the reports it
// prints (see tests/support/tool_link_stack.cpp). Every outside service host points at a
// closed port on 127.0.0.1. Stopped when the object goes.
class LinkStackProcess
{
public:
    struct Report {
        QString kind;
        QJsonObject details;
    };

    // `withPlayer`: a fake local-library player plays on the process's own session bus.
    explicit LinkStackProcess(const QString &hostName, bool withPlayer = false);
    ~LinkStackProcess();
    LinkStackProcess(const LinkStackProcess &) = delete;
    LinkStackProcess &operator=(const LinkStackProcess &) = delete;

    // Starts the process and waits until it reports "ready"; false (with the reason in
    // `error()`) when it did not.
    bool start();
    QString error() const { return m_error; }
    QString folder() const { return m_folder.path(); }

    void send(const QString &command);

    const QList<Report> &reports() const { return m_reports; }
    // The index of the first report from `from` on that is of `kind` and satisfies `test`,
    // waiting for it (bounded); -1 when none came.
    qsizetype waitFor(const QString &kind, const std::function<bool(const QJsonObject &)> &test = {},
                      qsizetype from = 0, int timeoutMs = kTimeoutMs);
    // The state the process reports now.
    QJsonObject state();
    // Sends "connect <host>" and waits until the link stands; false when it did not within
    // `timeoutMs`. The daemon of a machine loaded with other tests may not resolve the host
    // within the link's own 5 s: that attempt ends with the server's name emptied, and the
    // connect is sent again, as the user would choose the host again.
    bool linkTo(const QString &host, int timeoutMs = kTimeoutMs);
    // A discovery's report: {"hosts", "startedWithinOwnNameWindow"}; empty when it did not end.
    QJsonObject discover();
    // The actions received (the dispatcher's announcements), in order, from report `from` on.
    QStringList actions(qsizetype from = 0) const;
    // The details of the alerts shown, in order, from report `from` on.
    QList<QJsonObject> alerts(qsizetype from = 0) const;

    static constexpr int kTimeoutMs = 15000;

private:
    void readOutput();

    QString m_hostName;
    bool m_withPlayer;
    QTemporaryDir m_folder;
    PrivateSessionBus m_bus;
    QProcess m_process;
    QByteArray m_pending;
    QList<Report> m_reports;
    QString m_error;
};
