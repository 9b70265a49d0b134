/*
 * Runs one search from the request to its end. start() asks for a browser object, onBrowserMade()
 * routes its signals and starts it, and those signals pass through m_batch to become found(). A
 * failure goes to end() and a caller's wish to stop(); both free the daemon's object and close the
 * search to later signals. willSearch() goes out before any other signal, whichever path comes
 * first.
 */
#include "platform/AvahiBrowser.h"

#include "platform/AvahiDaemon.h"
#include "platform/MainThread.h"

#include <QDBusObjectPath>

AvahiBrowser::AvahiBrowser(std::shared_ptr<AvahiDaemon> daemon, const QString &type, const QString &domain)
    : m_daemon(std::move(daemon))
    , m_type(type)
    , m_domain(domain)
{
    connect(m_daemon.get(), &AvahiDaemon::vanished, this, [this](const QString &owner) {
        // A browser still being made is answered by its call.
        if (m_browserPath.isEmpty() || owner != m_owner)
            return;
        // Emptying the path first keeps end() from sending Free for an object that no longer
        // exists.
        m_daemon->unroute(std::exchange(m_browserPath, QString())); // gone with the daemon
        end(BonjourError::DaemonGone, QStringLiteral("the Avahi daemon went away"));
    });
}

AvahiBrowser::~AvahiBrowser()
{
    // The path is empty when no browser was made or it was freed already; release() then does
    // nothing.
    m_daemon->release(m_browserPath, AvahiDaemon::kServiceBrowserInterface);
}

void AvahiBrowser::start()
{
    // Will-search is the answer to the asking, so that a refused search still starts a
    // caller's time limit.
    MainThread::post(this, [this] { reportWillSearch(); });
    const QVariantList arguments{
        AvahiDaemon::kAnyInterface,
        AvahiDaemon::kAnyProtocol,
        AvahiDaemon::withoutFinalDot(m_type),
        AvahiDaemon::withoutFinalDot(m_domain),
        quint32(0), // no flags
    };
    // If this browser dies before the answer, make() frees the new object itself.
    m_daemon->make(this, AvahiDaemon::kServer2Interface,
                   QStringLiteral("ServiceBrowserPrepare"), arguments, AvahiDaemon::kServiceBrowserInterface,
                   [this](const QDBusMessage &reply) { onBrowserMade(reply); });
}

void AvahiBrowser::reportWillSearch()
{
    if (m_reportedWillSearch)
        return;
    m_reportedWillSearch = true;
    emit willSearch();
}

void AvahiBrowser::onBrowserMade(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        end(AvahiDaemon::errorOf(reply), reply.errorMessage());
        return;
    }
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // A stop() before this answer had no path to free, so the object is freed here.
    if (m_stopped || m_ended) {
        m_daemon->release(path, AvahiDaemon::kServiceBrowserInterface);
        return;
    }
    m_browserPath = path;
    // The answer's sender is the daemon's unique name, which the vanished handler compares with
    // the owner that left.
    m_owner = reply.service();
    // Routed before Start is sent, so that the first items find their handler.
    m_daemon->route(m_browserPath, this, [this](const QDBusMessage &message) { onBrowserSignal(message); });
    m_daemon->call(this, m_browserPath, AvahiDaemon::kServiceBrowserInterface, QStringLiteral("Start"), {},
                   [this](const QDBusMessage &started) {
                       // end() also frees the browser that was made but could not start.
                       if (started.type() != QDBusMessage::ReplyMessage)
                           end(AvahiDaemon::errorOf(started), started.errorMessage());
                   });
}

void AvahiBrowser::onBrowserSignal(const QDBusMessage &message)
{
    if (m_stopped || m_ended)
        return;
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // ItemNew and ItemRemove: interface, protocol, name, type, domain, flags.
    if (member == QLatin1String("ItemNew"))
        report(m_batch.itemNew(arguments.value(0).toInt(), arguments.value(1).toInt(), arguments.value(2).toString()));
    else if (member == QLatin1String("ItemRemove"))
        m_batch.itemRemove(arguments.value(0).toInt(), arguments.value(1).toInt(), arguments.value(2).toString());
    else if (member == QLatin1String("AllForNow"))
        report(m_batch.allForNow());
    else if (member == QLatin1String("Failure"))
        end(AvahiDaemon::errorOfText(arguments.value(0).toString()), arguments.value(0).toString());
}

void AvahiBrowser::report(const QList<AvahiBrowseBatch::Report> &reports)
{
    if (reports.isEmpty())
        return;
    // A receiver may stop or destroy the browser in the middle of a batch.
    const QPointer<AvahiBrowser> self(this);
    reportWillSearch();
    for (const AvahiBrowseBatch::Report &item : reports) {
        // self is tested first, since m_stopped cannot be read once a receiver has deleted this
        // object.
        if (!self || m_stopped)
            return;
        emit found(BonjourService{item.name, m_type, m_domain}, item.moreComing);
    }
}

void AvahiBrowser::end(BonjourError error, const QString &message)
{
    if (m_stopped || m_ended)
        return;
    // Set before anything is emitted, so a second failure arriving meanwhile is not reported.
    m_ended = true;
    // The exchange empties the member, so a later stop() or the destructor does not free the same
    // path again.
    m_daemon->release(std::exchange(m_browserPath, QString()), AvahiDaemon::kServiceBrowserInterface);
    AvahiDaemon::logFailure(QStringLiteral("Searching for %1").arg(m_type), error, message);
    const QPointer<AvahiBrowser> self(this);
    reportWillSearch();
    if (self)
        emit didNotSearch(error, message);
}

void AvahiBrowser::stop()
{
    // Only an earlier stop() is checked, not m_ended: stopping a failed search still answers with
    // stopped().
    if (m_stopped)
        return;
    m_stopped = true;
    m_daemon->release(std::exchange(m_browserPath, QString()), AvahiDaemon::kServiceBrowserInterface);
    // Posted, so that stopped() comes after stop() has returned to its caller.
    MainThread::post(this, [this] {
        const QPointer<AvahiBrowser> self(this);
        reportWillSearch();
        if (self)
            emit stopped();
    });
}
