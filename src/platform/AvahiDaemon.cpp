/*
 * Carries calls to the daemon, answers back to the callers, and signals to whoever owns the path
 * they come from. call() wraps each handler so that the daemon's presence is noted first and a
 * dead context is skipped. make() adds a count of objects being made; while it is above zero,
 * onSignal() keeps signals of unrouted paths in m_held. route() moves those into the route's
 * waiting list, which deliverWaiting() empties in order before new signals are handed over
 * directly.
 */
#include "platform/AvahiDaemon.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <utility>

namespace {

// The daemon answers its own calls at once; the bound only keeps a wedged daemon from holding
// an operation for QtDBus's default 25 s.
constexpr int kCallTimeoutMs = 10000;

// The signals of the objects the daemon makes for us, by interface.
const QList<std::pair<QString, QStringList>> &routedSignals()
{
    // The constructor subscribes to exactly these, so a signal not listed here never reaches
    // onSignal().
    static const QList<std::pair<QString, QStringList>> list{
        {AvahiDaemon::kEntryGroupInterface, {QStringLiteral("StateChanged")}},
        {AvahiDaemon::kServiceBrowserInterface,
         {QStringLiteral("ItemNew"), QStringLiteral("ItemRemove"), QStringLiteral("AllForNow"),
          QStringLiteral("CacheExhausted"), QStringLiteral("Failure")}},
        {AvahiDaemon::kServiceResolverInterface, {QStringLiteral("Found"), QStringLiteral("Failure")}},
    };
    return list;
}

} // namespace

AvahiDaemon::AvahiDaemon(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_watcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // TXT data travels as "aay".
    qDBusRegisterMetaType<QList<QByteArray>>();
    if (!m_bus.isConnected()) {
        // Nothing to listen to: every call answers that the daemon cannot be reached.
        noteMissing(QStringLiteral("no system bus (%1)").arg(m_bus.lastError().message()));
        return;
    }
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                // A start has no old owner, a stop no new one, and a replacement has both: it
                // reports the old daemon as vanished, then the new one as present.
                if (!oldOwner.isEmpty()) {
                    dropHeldOf(oldOwner); // a new daemon hands out the same paths again
                    // Said before vanished() is emitted, so the one warning precedes the debug
                    // lines of the operations that end because of it.
                    if (newOwner.isEmpty())
                        noteMissing(QStringLiteral("the Avahi daemon left the system bus"));
                    emit vanished(oldOwner);
                }
                if (!newOwner.isEmpty())
                    notePresent();
            });
    // An empty path subscribes to the signal of every object of the daemon; the route picks
    // the owner.
    for (const auto &[interface, members] : routedSignals()) {
        for (const QString &member : members) {
            if (!m_bus.connect(kService, QString(), interface, member, this, SLOT(onSignal(QDBusMessage))))
                qCWarning(lcPlatform) << "Cannot listen to Avahi's" << interface << member << m_bus.lastError().message();
        }
    }
    // This has a slot of its own because entry groups have a signal of the same name, whose states
    // mean something else.
    if (!m_bus.connect(kService, kServerPath, kServerInterface, QStringLiteral("StateChanged"), this,
                       SLOT(onServerSignal(QDBusMessage))))
        qCWarning(lcPlatform) << "Cannot listen to Avahi's server state" << m_bus.lastError().message();
}

void AvahiDaemon::call(QObject *context, const QString &path, const QString &interface, const QString &method,
                       const QVariantList &arguments, Handler reply)
{
    // A QPointer is null both when no context was given and when it has died. hadContext tells the
    // two apart, so a call made without a context still gets its answer.
    auto answer = [this, guard = QPointer<QObject>(context), hadContext = context != nullptr,
                   reply = std::move(reply)](const QDBusMessage &message) {
        // Noted even when the context is gone: the answer still tells whether the daemon is there.
        noteAnswer(message);
        if (hadContext && !guard)
            return;
        reply(message);
    };
    if (!m_bus.isConnected()) {
        // QtDBus never answers a call made without a connection: the caller hears the
        // daemon's absence here, after the call returned, as it would from the bus.
        MainThread::post(this, [answer = std::move(answer),
                                error = QDBusMessage::createError(QDBusError::Disconnected, m_bus.lastError().message())] {
            answer(error);
        });
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    // As a child of this object the watcher dies with it, so no answer runs on a destroyed
    // AvahiDaemon.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                answer(finished->reply());
            });
}

void AvahiDaemon::make(QObject *context, const QString &interface, const QString &method,
                       const QVariantList &arguments, const QString &objectInterface, Handler reply)
{
    // Counted before the call goes out, so that signals overtaking the answer are already held.
    ++m_objectsBeingMade;
    // The context is this object, not the caller's: the answer must arrive even when the caller
    // has died, to free the new object and bring the count down again.
    call(this, kServerPath, interface, method, arguments,
         [this, guard = QPointer<QObject>(context), objectInterface, reply = std::move(reply)](const QDBusMessage &answer) {
             // The reply runs before the count drops, so a route() made inside it still finds its
             // held signals.
             if (guard)
                 reply(answer);
             else if (answer.type() == QDBusMessage::ReplyMessage)
                 release(answer.arguments().value(0).value<QDBusObjectPath>().path(), objectInterface);
             // What is still held belongs to objects nobody routed: freed, or of a gone owner.
             if (--m_objectsBeingMade == 0)
                 m_held.clear();
         });
}

void AvahiDaemon::noteAnswer(const QDBusMessage &reply)
{
    // Only errors that errorOf() maps to Unavailable count as absence. A name collision, for
    // instance, is an answer from a running daemon and marks it present.
    if (reply.type() != QDBusMessage::ErrorMessage || errorOf(reply) != BonjourError::Unavailable) {
        notePresent();
        return;
    }
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        noteMissing(QStringLiteral("no system bus (%1)").arg(reply.errorMessage()));
    else
        noteMissing(QStringLiteral("the Avahi daemon is not running (%1)").arg(reply.errorMessage()));
}

void AvahiDaemon::notePresent()
{
    // The exchange stores the new state and yields the old one. The first contact, Unknown to
    // Present, stays silent; only Missing to Present is logged.
    if (std::exchange(m_presence, Presence::Present) == Presence::Missing)
        qCInfo(lcPlatform) << "The Avahi daemon is back: the link to other computers can search and publish again";
}

void AvahiDaemon::noteMissing(const QString &reason)
{
    // Coming from Unknown or Present gives the warning below; a repeat while Missing gives the
    // debug line.
    if (std::exchange(m_presence, Presence::Missing) == Presence::Missing) {
        qCDebug(lcPlatform).noquote() << "Still no Avahi daemon:" << reason;
        return;
    }
    qCWarning(lcPlatform).noquote() << "The link to other computers is off:" << reason;
}

void AvahiDaemon::logFailure(const QString &what, BonjourError error, const QString &message)
{
    if (error == BonjourError::Unavailable || error == BonjourError::DaemonGone)
        qCDebug(lcPlatform).noquote() << what << "failed:" << bonjourErrorName(error) << message;
    else
        qCInfo(lcPlatform).noquote() << what << "failed:" << bonjourErrorName(error) << message;
}

void AvahiDaemon::release(const QString &path, const QString &interface)
{
    if (path.isEmpty())
        return;
    // Unrouted before Free is sent, so signals still on their way no longer reach the owner.
    unroute(path);
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, QStringLiteral("Free"));
    m_bus.asyncCall(message, kCallTimeoutMs);
}

void AvahiDaemon::route(const QString &path, QObject *context, Handler handler)
{
    // take() removes the signals from m_held, so clearing it at the end of make() cannot lose
    // them.
    const QList<QDBusMessage> held = m_held.take(path);
    m_routes.insert(path, Route{context, std::move(handler), held});
    // Not inline: the caller is still setting its object up.
    if (!held.isEmpty())
        MainThread::post(this, [this, path] { deliverWaiting(path); });
}

void AvahiDaemon::unroute(const QString &path)
{
    // The signals still waiting in the route go with it, so none is delivered after this.
    m_routes.remove(path);
    m_held.remove(path);
}

void AvahiDaemon::onSignal(const QDBusMessage &message)
{
    const auto it = m_routes.find(message.path());
    if (it == m_routes.end()) {
        if (m_objectsBeingMade > 0)
            m_held[message.path()].append(message);
        return;
    }
    // The owner died without unrouting; its route is dropped when the next signal comes.
    if (!it->context) {
        m_routes.erase(it);
        return;
    }
    // Older signals are still queued, and handing this one over now would let it overtake them: an
    // AllForNow could reach a browser before the ItemNew it closes.
    if (!it->waiting.isEmpty()) {
        it->waiting.append(message);
        return;
    }
    // The handler may unroute its own path, or others: call a copy.
    const Handler handler = it->handler;
    handler(message);
}

void AvahiDaemon::deliverWaiting(const QString &path)
{
    // Each handler may unroute this path or others: look the route up again every time.
    for (;;) {
        const auto it = m_routes.find(path);
        if (it == m_routes.end() || it->waiting.isEmpty())
            return;
        if (!it->context) {
            m_routes.erase(it);
            return;
        }
        // Taken off the list before the handler runs, because the iterator may be invalid
        // afterwards and is not used again.
        const QDBusMessage message = it->waiting.takeFirst();
        const Handler handler = it->handler;
        handler(message);
    }
}

void AvahiDaemon::dropHeldOf(const QString &owner)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        // The sender is a unique bus name, so signals held from a newer daemon stay even when
        // their paths are the same.
        it->removeIf([&](const QDBusMessage &message) { return message.service() == owner; });
        // erase() already returns the next entry, so the iterator moves on by itself only when the
        // entry stays.
        it = it->isEmpty() ? m_held.erase(it) : std::next(it);
    }
}

QString AvahiDaemon::withoutFinalDot(const QString &typeOrDomain)
{
    // One dot at most is cut: "local." becomes "local", while a text without a final dot, or an
    // empty one, comes back unchanged.
    return typeOrDomain.endsWith(QLatin1Char('.')) ? typeOrDomain.chopped(1) : typeOrDomain;
}

void AvahiDaemon::onServerSignal(const QDBusMessage &message)
{
    // A signal without arguments gives 0, which is none of the ServerState values.
    const int state = message.arguments().value(0).toInt();
    qCDebug(lcPlatform) << "Avahi server state" << state;
    emit serverStateChanged(state);
}

BonjourError AvahiDaemon::errorOf(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    // No daemon on the bus; where the bus may start services, starting it failed.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")
        || name == QLatin1String("org.freedesktop.DBus.Error.NoServer")
        || name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return BonjourError::Unavailable;
    if (name == QLatin1String("org.freedesktop.Avahi.CollisionError"))
        return BonjourError::NameInUse;
    // The prefix covers a whole family of errors, such as InvalidServiceNameError.
    if (name.startsWith(QLatin1String("org.freedesktop.Avahi.Invalid")))
        return BonjourError::BadArgument;
    if (name == QLatin1String("org.freedesktop.Avahi.TimeoutError"))
        return BonjourError::TimedOut;
    // QtDBus's own call timeout ends here too, as it has another error name than Avahi's
    // TimeoutError.
    return BonjourError::Failed;
}

BonjourError AvahiDaemon::errorOfText(const QString &text)
{
    // Avahi's own error texts (avahi_strerror).
    if (text == QLatin1String("Timeout reached"))
        return BonjourError::TimedOut;
    if (text == QLatin1String("Local name collision") || text == QLatin1String("Name collision"))
        return BonjourError::NameInUse;
    // Texts are compared whole and case-sensitively, so an unknown or empty one is Failed.
    return BonjourError::Failed;
}
