#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

// A named notification: a name from the owning subsystem's constants and a small user info.
struct Notification {
    QString name;
    QVariantMap userInfo;
};

// The system's notification centre. Observers are called on the main thread, in the order
// they were added. A post on the main thread delivers before post() returns; a post from any
// other thread is handed to the main thread and delivered there in posting order.
// An observer is tied to a context object and removed when that object is destroyed.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // Adds an observer of `name` owned by `context`; returns a token for removeObserver(token).
    quint64 addObserver(QObject *context, const QString &name, Handler handler);
    void removeObserver(quint64 token);
    // Removes every observer of `context`, or only those of `name` when it is given.
    void removeObserver(QObject *context, const QString &name = QString());

    void post(const QString &name, const QVariantMap &userInfo = {});

private:
    explicit NotificationCenter(QObject *parent = nullptr);
    void deliver(const Notification &notification);

    struct Observer {
        quint64 token;
        QObject *context;
        QString name;
        std::shared_ptr<Handler> handler;
    };
    QList<Observer> m_observers;
    quint64 m_nextToken = 1;
};
