/*
 * Appends a copy of every notification observed to one list, in delivery order, and answers each
 * query by scanning it. The constructor registers one observer per distinct name, and clear()
 * resets what the queries see.
 */
#include "support/NotificationRecorder.h"

#include "support/EventWait.h"

NotificationRecorder::NotificationRecorder(const QStringList &names, QObject *parent)
    : QObject(parent)
{
    for (const QString &name : names)
        observe(name);
}

void NotificationRecorder::observe(const QString &name)
{
    // A second observer for the same name would record each of its notifications twice and double
    // count().
    if (m_observed.contains(name))
        return;
    m_observed.append(name);
    NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &notification) {
        m_notifications.append(notification);
    });
}

int NotificationRecorder::count(const QString &name) const
{
    return int(std::count_if(m_notifications.cbegin(), m_notifications.cend(),
                             [&](const Notification &notification) { return notification.name == name; }));
}

QVariantMap NotificationRecorder::lastUserInfo(const QString &name) const
{
    for (auto it = m_notifications.crbegin(); it != m_notifications.crend(); ++it) {
        if (it->name == name)
            return it->userInfo;
    }
    return {};
}

bool NotificationRecorder::waitFor(const QString &name, int count, int timeoutMs)
{
    // Notifications recorded earlier count too: with one already there, waiting for the next takes
    // a count of 2.
    return EventWait::until([&] { return this->count(name) >= count; }, timeoutMs);
}
