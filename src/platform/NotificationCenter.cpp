#include "platform/NotificationCenter.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Kept for the whole run; observers may still be removed during static destruction.
    static NotificationCenter *center = [] {
        auto *created = new NotificationCenter;
        // A first post from a worker must not leave the centre living on that worker.
        if (QCoreApplication *app = QCoreApplication::instance(); app && created->thread() != app->thread())
            created->moveToThread(app->thread());
        return created;
    }();
    return *center;
}

NotificationCenter::NotificationCenter(QObject *parent)
    : QObject(parent)
{
}

quint64 NotificationCenter::addObserver(QObject *context, const QString &name, Handler handler)
{
    Q_ASSERT_X(MainThread::isMainThread() || !QCoreApplication::instance(),
               "NotificationCenter::addObserver", "observers are added on the main thread");
    auto observer = std::make_shared<Observer>();
    observer->token = m_nextToken++;
    observer->context = context;
    observer->contextGuard = context;
    observer->name = name;
    observer->handler = std::move(handler);
    m_observers.append(observer);

    if (context && !m_contextConnections.contains(context)) {
        // Direct: the observers go while the context is still being destroyed, so no post made
        // from its destructor's callees reaches it.
        m_contextConnections.insert(context, connect(context, &QObject::destroyed, this,
                                                     [this, context] { removeObserver(context); },
                                                     Qt::DirectConnection));
    }
    return observer->token;
}

void NotificationCenter::removeObserver(quint64 token)
{
    for (qsizetype i = 0; i < m_observers.size(); ++i) {
        if (m_observers.at(i)->token != token)
            continue;
        const std::shared_ptr<Observer> observer = m_observers.takeAt(i);
        observer->removed = true;
        if (observer->context)
            forgetContextIfUnused(observer->context);
        return;
    }
}

void NotificationCenter::removeObserver(QObject *context, const QString &name)
{
    if (!context)
        return;
    m_observers.removeIf([&](const std::shared_ptr<Observer> &observer) {
        if (observer->context != context || (!name.isEmpty() && observer->name != name))
            return false;
        observer->removed = true;
        return true;
    });
    forgetContextIfUnused(context);
}

void NotificationCenter::forgetContextIfUnused(QObject *context)
{
    for (const auto &observer : std::as_const(m_observers)) {
        if (observer->context == context)
            return;
    }
    const auto it = m_contextConnections.constFind(context);
    if (it == m_contextConnections.constEnd())
        return;
    disconnect(*it);
    m_contextConnections.erase(it);
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    Notification notification{name, userInfo};
    if (MainThread::isMainThread()) {
        deliver(notification);
        return;
    }
    MainThread::post([this, notification = std::move(notification)] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification &notification)
{
    // A snapshot: observers added while delivering wait for the next post, and the shared
    // records keep a handler alive while it removes itself.
    QList<std::shared_ptr<Observer>> receivers;
    for (const auto &observer : std::as_const(m_observers)) {
        if (observer->name == notification.name)
            receivers.append(observer);
    }
    for (const auto &observer : std::as_const(receivers)) {
        if (observer->removed || (observer->context && !observer->contextGuard))
            continue;
        observer->handler(notification);
    }
}
