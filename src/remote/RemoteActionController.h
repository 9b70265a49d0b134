#pragma once

#include "remote/RemoteAction.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Carries out the action messages that arrive over the remote link. The read path of the
// link's sockets (SocketConnection) hands it every decoded message, one at a time, on the
// main thread, with the connection it came from.
//
// A message is carried out only when "action" holds a text and "payload" a dictionary, and
// the text is exactly the raw value of a RemoteAction; anything else is dropped without a
// trace: no console line, no answer to the sender. Each recognised action is announced by
// actionReceived() before its case runs.
class RemoteActionController : public QObject
{
    Q_OBJECT

public:
    // Created on first use, kept for the whole run; lives on the main thread.
    static RemoteActionController &sharedController();

    // One decoded message; `connection` is null when its socket is gone by now. Main thread.
    void handleRemoteMessage(const QVariantMap &message, QAbstractSocket *connection);

    // The action named `action` with its payload; an unknown name is ignored. Main thread.
    void takeAction(const QString &action, const QVariantMap &payload, QAbstractSocket *connection);

signals:
    // A recognised action, announced synchronously before it is carried out.
    void actionReceived(RemoteAction action, const QVariantMap &payload, QAbstractSocket *connection);

private:
    explicit RemoteActionController(QObject *parent = nullptr);
};
