#pragma once

#include "platform/BonjourService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

// The Avahi daemon as its clients reach it: over its D-Bus interface on the system bus. Holds
// the names of that interface, makes asynchronous calls (the main thread never waits for the
// daemon), hands the signals of the objects the daemon made for us to their owners by object
// path, and says when the daemon leaves the bus. Main thread only.
//
// Whether the daemon can be reached is said once on the console: the first time a call finds
// no system bus or no daemon, one warning says the link to other computers is off and why;
// later failures of the same kind go to the debug level, and the first answer (or the daemon
// appearing on the bus) after that says, once, that it is back. Operations that end because
// the daemon is missing or gone log only at the debug level (logFailure).
//
// Browsers and resolvers are made with the daemon's two-step form (…Prepare, then Start on the
// new object, Avahi 0.8 and later). The daemon does not wait for Start, though: a resolver of a
// service it already knows sends Found right behind the answer that names it, and QtDBus may
// hand that signal over before the answer (when the answer comes back before the call's
// watcher exists, Qt delivers it one event later). So while an object is being made (make()),
// signals of paths nobody routes yet are held, and the route made for such a path receives
// them first, in order. The signal subscriptions themselves are made once, for every path,
// before the first object.
class AvahiDaemon : public QObject
{
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Avahi");
    static inline const QString kServerPath = QStringLiteral("/");
    static inline const QString kServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
    static inline const QString kServer2Interface = QStringLiteral("org.freedesktop.Avahi.Server2");
    static inline const QString kEntryGroupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
    static inline const QString kServiceBrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
    static inline const QString kServiceResolverInterface = QStringLiteral("org.freedesktop.Avahi.ServiceResolver");

    // Avahi's "every interface" and "every protocol", and its two address protocols.
    static constexpr qint32 kAnyInterface = -1;
    static constexpr qint32 kAnyProtocol = -1;
    static constexpr qint32 kIPv4 = 0;
    static constexpr qint32 kIPv6 = 1;

    // Server states (Server.StateChanged): Registering while the daemon establishes its host
    // name (at start, after a rename or a host-name collision), Running once it publishes.
    enum ServerState { ServerRegistering = 1, ServerRunning = 2, ServerCollision = 3, ServerFailure = 4 };
    // Entry group states (EntryGroup.StateChanged).
    enum EntryGroupState { Uncommitted = 0, Registering = 1, Established = 2, Collision = 3, Failure = 4 };

    using Handler = std::function<void(const QDBusMessage &message)>;

    explicit AvahiDaemon(const QDBusConnection &bus, QObject *parent = nullptr);

    // Calls `method` of `interface` on the daemon's object at `path`. `reply` runs later on the
    // main thread with the answer (an error message when the call failed), unless `context`
    // has died by then.
    void call(QObject *context, const QString &path, const QString &interface, const QString &method,
              const QVariantList &arguments, Handler reply);
    // Makes an object of the daemon (`method` of the server's `interface`, answered by the new
    // object's path, whose own interface is `objectInterface`), as call() does, holding its
    // early signals until it is routed. An object made for a context that died meanwhile is
    // freed at once.
    void make(QObject *context, const QString &interface, const QString &method, const QVariantList &arguments,
              const QString &objectInterface, Handler reply);
    // Frees the daemon's object at `path` (its Free method) and stops routing its signals. No
    // answer is awaited.
    void release(const QString &path, const QString &interface);

    // Hands each signal of the object at `path` to `handler` until unroute(path) or until
    // `context` dies; signals held for `path` come first, after the caller returns. Owners
    // unroute their paths when their daemon vanished, before a new daemon could hand out the
    // same paths again.
    void route(const QString &path, QObject *context, Handler handler);
    void unroute(const QString &path);

    // A type or domain in the form Avahi takes: "_Trovine._tcp." becomes "_Trovine._tcp".
    static QString withoutFinalDot(const QString &typeOrDomain);

    // What a failed reply means for the link.
    static BonjourError errorOf(const QDBusMessage &reply);
    // What the text of a Failure or StateChanged signal means.
    static BonjourError errorOfText(const QString &text);

    // The console line of an operation (`what`: "Searching for _Trovine._tcp.") that ended in
    // `error`: at the debug level when the daemon is missing or went away, which the daemon
    // itself says once, at the info level otherwise.
    static void logFailure(const QString &what, BonjourError error, const QString &message);

signals:
    // The daemon whose unique bus name is `owner` left the bus (stopped or crashed): every
    // object it made for us is gone. A daemon started again later has another unique name;
    // objects learn the name of the daemon that made them from the reply to their making
    // (QDBusMessage::service()).
    void vanished(const QString &owner);
    // The daemon's own state changed (ServerState). Its entry groups are not re-registered by
    // the daemon: a service added before a host-name change still names the old host.
    void serverStateChanged(int state);

private slots:
    void onSignal(const QDBusMessage &message);
    void onServerSignal(const QDBusMessage &message);

private:
    enum class Presence { Unknown, Present, Missing };

    // Every answer passes here before its handler: it keeps the daemon's presence.
    void noteAnswer(const QDBusMessage &reply);
    void notePresent();
    void noteMissing(const QString &reason);

    struct Route {
        QPointer<QObject> context;
        Handler handler;
        // Held signals not yet handed over, and later ones behind them: delivered in order.
        QList<QDBusMessage> waiting;
    };

    void deliverWaiting(const QString &path);
    void dropHeldOf(const QString &owner);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QHash<QString, Route> m_routes;
    // Signals of paths not routed yet, kept only while an object is being made.
    QHash<QString, QList<QDBusMessage>> m_held;
    int m_objectsBeingMade = 0;
    Presence m_presence = Presence::Unknown;
};
