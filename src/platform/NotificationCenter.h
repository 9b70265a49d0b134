#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

// A named notification: a name from the owning subsystem's constants and a small user info.
struct Notification {
    QString name;
    QVariantMap userInfo;
};

// The system's notification centre. Observers are called on the main thread, in the order
// they were added. A post on the main thread delivers before post() returns; a post from any
// other thread is handed to the main thread and delivered there in posting order.
// An observer is tied to a context object and removed when that object is destroyed.
//
// Observers are added and removed on the main thread; context objects live and die there.
// During a delivery, observers may remove themselves or others (a removed observer that has
// not been called yet is skipped), add observers (called from the next post on) and post
// further notifications (delivered at once, nested in the current delivery).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // Adds an observer of `name` owned by `context` (null: owned by nobody, removed only through
    // its token); returns a token for removeObserver(token).
    quint64 addObserver(QObject *context, const QString &name, Handler handler);
    void removeObserver(quint64 token);
    // Removes every observer of `context`, or only those of `name` when it is given.
    void removeObserver(QObject *context, const QString &name = QString());

    // Any thread.
    void post(const QString &name, const QVariantMap &userInfo = {});

private:
    explicit NotificationCenter(QObject *parent = nullptr);
    void deliver(const Notification &notification);
    void forgetContextIfUnused(QObject *context);

    struct Observer {
        quint64 token;
        QObject *context; // identity only; may point at a dead object until it is removed
        QPointer<QObject> contextGuard;
        QString name;
        Handler handler;
        bool removed = false;
    };
    QList<std::shared_ptr<Observer>> m_observers;
    QHash<QObject *, QMetaObject::Connection> m_contextConnections;
    quint64 m_nextToken = 1;
};
