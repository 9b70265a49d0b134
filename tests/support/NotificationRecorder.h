#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QStringList>

// Records the notifications of the given names posted on the default centre, in the order
// delivered, with their user info. Observes on the main thread for its lifetime.
class NotificationRecorder : public QObject
{
public:
    explicit NotificationRecorder(const QStringList &names, QObject *parent = nullptr);

    const QList<Notification> &notifications() const { return m_notifications; }
    int count(const QString &name) const;
    // The user info of the latest `name`; empty when none arrived.
    QVariantMap lastUserInfo(const QString &name) const;
    void clear() { m_notifications.clear(); }

    // Processes events until `count` notifications named `name` have been recorded in all, or
    // `timeoutMs` has passed. Returns whether they arrived.
    bool waitFor(const QString &name, int count = 1, int timeoutMs = 5000);

private:
    void observe(const QString &name);

    QList<Notification> m_notifications;
    QStringList m_observed;
};
