/*
 * Simulates a network of Bonjour services in memory, with a discovery daemon that a test can stop
 * and start again. The registry's m_entries is the network: new entries are offered to the running
 * browsers and the waiting resolutions, and removed ones are forgotten by the browsers.
 * Publications, browsers and resolutions belong to the caller, and the registry keeps just
 * QPointers to them. Their state changes at once, while their signals go out from blocks posted to
 * the main thread.
 */
#include "support/FakeBonjourRegistry.h"

#include "platform/MainThread.h"
#include "platform/Scheduler.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// What the daemon says (Avahi's texts), so that console lines read alike.
const QString kCollisionText = QStringLiteral("Local name collision");
const QString kDaemonGoneText = QStringLiteral("the discovery daemon went away");
const QString kNoDaemonText = QStringLiteral("no discovery daemon is running");

} // namespace

// ---------------------------------------------------------------------------------------------

class FakeBonjourPublication : public BonjourPublication
{
public:
    FakeBonjourPublication(FakeBonjourRegistry *registry, const BonjourService &service, quint16 port)
        : m_registry(registry)
        , m_service(service)
        , m_port(port)
    {
    }
    ~FakeBonjourPublication() override
    {
        // A publication deleted without stop() still leaves the network. The pointer is null when
        // the registry went first.
        if (m_registry)
            m_registry->removeOwnedBy(this);
    }

    BonjourService service() const override { return m_service; }
    quint16 port() const override { return m_port; }

    void stop() override
    {
        FakeBonjourRegistry::checkMainThread("BonjourPublication::stop");
        if (m_stopped)
            return;
        // This flag is separate from m_running, so stop() still answers with stopped() after a
        // failure, and a second stop() does nothing.
        m_stopped = true;
        m_running = false;
        if (m_registry)
            m_registry->removeOwnedBy(this);
        MainThread::post(this, [this] { emit stopped(); });
    }

    bool isRunning() const { return m_running; }
    void detach() { m_registry = nullptr; }

    void reportPublished()
    {
        // m_running is read when the block runs, not when it is posted: a stop() or failure in
        // between means that published() is not emitted.
        MainThread::post(this, [this] {
            if (m_running)
                emit published();
        });
    }
    // Ends the publication; its service has already left the network.
    void fail(BonjourError error, const QString &message)
    {
        // The first end counts: after stop() or an earlier failure no further failed() is posted.
        if (!m_running)
            return;
        m_running = false;
        MainThread::post(this, [this, error, message] { emit failed(error, message); });
    }

private:
    FakeBonjourRegistry *m_registry;
    BonjourService m_service;
    quint16 m_port;
    bool m_running = true;
    bool m_stopped = false;
};

// ---------------------------------------------------------------------------------------------

class FakeBonjourBrowser : public BonjourBrowser
{
public:
    FakeBonjourBrowser(FakeBonjourRegistry *registry, const QString &type, const QString &domain)
        : m_registry(registry)
        , m_type(type)
        , m_domain(domain)
    {
    }

    QString type() const override { return m_type; }
    QString domain() const override { return m_domain; }

    void stop() override
    {
        FakeBonjourRegistry::checkMainThread("BonjourBrowser::stop");
        if (m_stopped)
            return;
        m_stopped = true;
        MainThread::post(this, [this] { emit stopped(); });
    }

    bool isRunning() const { return !m_stopped && !m_ended; }
    void detach() { m_registry = nullptr; }

    void start(bool allowed)
    {
        // Posted ahead of the outcome, so that a refused search also begins with willSearch().
        MainThread::post(this, [this] { emit willSearch(); });
        if (!allowed)
            end(BonjourError::BadArgument, QStringLiteral("Invalid service type"));
        else if (!m_registry->isDaemonRunning())
            end(BonjourError::Unavailable, kNoDaemonText);
        else
            MainThread::post(this, [this] { deliverFirstBatch(); });
    }

    // New services on the network: one batch, once the first batch is out.
    void offer(const QList<BonjourService> &services)
    {
        // Before the first batch nothing needs handing over: deliverFirstBatch() reads the
        // registry's full list when it runs, so a service added meanwhile comes with it.
        if (!isRunning() || !m_firstBatchDelivered)
            return;
        deliver(services);
    }
    // Lets a service of this name be found again when it returns. No signal reports that it went.
    void forget(const QString &name) { m_reported.remove(name); }
    void end(BonjourError error, const QString &message)
    {
        if (!isRunning())
            return;
        // Set at once, so that no more services are taken while didNotSearch() waits in the queue.
        // A stop() before the block runs suppresses that signal.
        m_ended = true;
        MainThread::post(this, [this, error, message] {
            if (!m_stopped)
                emit didNotSearch(error, message);
        });
    }

private:
    void deliverFirstBatch()
    {
        if (!isRunning() || !m_registry)
            return;
        m_firstBatchDelivered = true;
        deliver(m_registry->services());
    }
    void deliver(const QList<BonjourService> &services)
    {
        QList<BonjourService> batch;
        for (const BonjourService &service : services) {
            if (BonjourService::comparable(service.type) != BonjourService::comparable(m_type)
                || BonjourService::comparable(service.domain) != BonjourService::comparable(m_domain)
                || m_reported.contains(service.name))
                continue;
            // Noted here and not when found() is emitted, so that a second deliver() before the
            // posted block runs does not report the service again.
            m_reported.insert(service.name);
            // Type and domain are given in the browser's own spelling, which may differ from the
            // publisher's.
            batch.append(BonjourService{service.name, m_type, m_domain});
        }
        if (batch.isEmpty())
            return;
        MainThread::post(this, [this, batch] {
            // A slot connected to found() may delete or stop this browser, so both are checked
            // before the next service is emitted.
            const QPointer<FakeBonjourBrowser> self(this);
            for (qsizetype i = 0; i < batch.size(); ++i) {
                if (!self || m_stopped)
                    return;
                // The flag says whether more of this batch follows: for three services it is true,
                // true, false.
                emit found(batch.at(i), i + 1 < batch.size());
            }
        });
    }

    FakeBonjourRegistry *m_registry;
    QString m_type;
    QString m_domain;
    QSet<QString> m_reported;
    bool m_firstBatchDelivered = false;
    bool m_ended = false;
    bool m_stopped = false;
};

// ---------------------------------------------------------------------------------------------

class FakeBonjourResolution : public BonjourResolution
{
public:
    explicit FakeBonjourResolution(const BonjourService &service)
        : m_service(service)
    {
    }

    BonjourService service() const override { return m_service; }

    bool isWaiting() const { return !m_done; }

    void start(int timeoutMs)
    {
        // Runs when neither offer() nor finish() has settled the lookup in time; both stop this
        // timer.
        m_timeLimit.start(timeoutMs, false, this, [this, timeoutMs] {
            finish(BonjourError::TimedOut, QStringLiteral("no address within %1 ms").arg(timeoutMs));
        });
    }
    // A service that appeared on the network: answers when it is the one looked up. DNS
    // compares names without regard to letter case.
    bool offer(const BonjourService &service, const QHostAddress &address, quint16 port, bool answers)
    {
        // A service that does not answer is passed over even when it matches, so the lookup goes
        // on waiting and can run into its time limit.
        if (m_done || !answers || service.name.compare(m_service.name, Qt::CaseInsensitive) != 0
            || BonjourService::comparable(service.type) != BonjourService::comparable(m_service.type)
            || BonjourService::comparable(service.domain) != BonjourService::comparable(m_service.domain))
            return false;
        m_done = true;
        m_timeLimit.stop();
        MainThread::post(this, [this, address, port] { emit resolved(address, port); });
        return true;
    }
    void finish(BonjourError error, const QString &message)
    {
        if (m_done)
            return;
        m_done = true;
        m_timeLimit.stop();
        MainThread::post(this, [this, error, message] { emit failed(error, message); });
    }

private:
    BonjourService m_service;
    Timer m_timeLimit;
    // Set by the first outcome, be it an address, an error or the time limit. Later ones do
    // nothing, so one lookup emits either resolved() or failed(), once.
    bool m_done = false;
};

// ---------------------------------------------------------------------------------------------

FakeBonjourRegistry::FakeBonjourRegistry() = default;

FakeBonjourRegistry::~FakeBonjourRegistry()
{
    // Publications and browsers may outlive the registry. Clearing their pointer to it keeps a
    // later stop() or destructor from calling into a registry that is gone.
    for (const QPointer<FakeBonjourPublication> &publication : std::as_const(m_publications)) {
        if (publication)
            publication->detach();
    }
    for (const QPointer<FakeBonjourBrowser> &browser : std::as_const(m_browsers)) {
        if (browser)
            browser->detach();
    }
}

void FakeBonjourRegistry::checkMainThread(const char *call)
{
    if (!MainThread::isMainThread())
        ADD_FAILURE() << call << " was called off the main thread";
}

bool FakeBonjourRegistry::isAllowedName(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters: 31 letters "é" take 62 bytes and pass, 32 take
    // 64 and are refused.
    const qsizetype bytes = name.toUtf8().size();
    return bytes >= 1 && bytes <= 63;
}

bool FakeBonjourRegistry::isAllowedType(const QString &type)
{
    // Avahi's strict form: an underscore label of at least two more characters, then the
    // protocol label.
    static const QRegularExpression form(QStringLiteral("^_[^.]{2,62}\\._(tcp|udp)\\.?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Letter case does not matter and one dot may follow: "_http._TCP." passes, while "_a._tcp"
    // has one character after the underscore and fails.
    return form.match(type).hasMatch();
}

bool FakeBonjourRegistry::isAllowedDomain(const QString &domain)
{
    return BonjourService::comparable(domain) == QLatin1String("local");
}

// Two services collide when name and type match, with the name's letter case ignored: "Den" and
// "DEN" are the same. The domain is not compared, because publish() admits just the local one and
// announce() fills in kLocalDomain itself. Gives -1 when nothing matches.
int FakeBonjourRegistry::indexOfName(const QString &name, const QString &type) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        const BonjourService &service = m_entries.at(i).service;
        if (service.name.compare(name, Qt::CaseInsensitive) == 0
            && BonjourService::comparable(service.type) == BonjourService::comparable(type))
            return i;
    }
    return -1;
}

std::unique_ptr<BonjourPublication> FakeBonjourRegistry::publish(const QString &name, const QString &type,
                                                                 const QString &domain, quint16 port)
{
    checkMainThread("Bonjour::publish");
    const BonjourService service{name, type, domain};
    auto publication = std::make_unique<FakeBonjourPublication>(this, service, port);
    // Drops the pointers to deleted publications, so that the list does not grow with every call.
    m_publications.removeIf([](const auto &each) { return !each; });
    m_publications.append(publication.get());
    // The first reason that applies is the one reported: a bad name while the daemon is stopped
    // gives BadArgument, not Unavailable. A refused publication is still returned to the caller,
    // but no entry is added for it.
    if (!isAllowedName(name) || !isAllowedType(type) || !isAllowedDomain(domain))
        publication->fail(BonjourError::BadArgument, QStringLiteral("Invalid service name, type or domain"));
    else if (!m_daemonRunning)
        publication->fail(BonjourError::Unavailable, kNoDaemonText);
    else if (indexOfName(name, type) >= 0)
        publication->fail(BonjourError::NameInUse, kCollisionText);
    else {
        // The owner stored here is how removeOwnedBy() finds the entry again. Lookups of it are
        // answered with the loopback address and this port.
        add({Entry{service, port, QHostAddress(QHostAddress::LocalHost), true, publication.get()}});
        publication->reportPublished();
    }
    return publication;
}

std::unique_ptr<BonjourBrowser> FakeBonjourRegistry::browse(const QString &type, const QString &domain)
{
    checkMainThread("Bonjour::browse");
    auto browser = std::make_unique<FakeBonjourBrowser>(this, type, domain);
    m_browsers.removeIf([](const auto &each) { return !each; });
    m_browsers.append(browser.get());
    browser->start(isAllowedType(type) && isAllowedDomain(domain));
    return browser;
}

std::unique_ptr<BonjourResolution> FakeBonjourRegistry::resolve(const BonjourService &service, int timeoutMs)
{
    checkMainThread("Bonjour::resolve");
    auto resolution = std::make_unique<FakeBonjourResolution>(service);
    if (!m_daemonRunning) {
        resolution->finish(BonjourError::Unavailable, kNoDaemonText);
        return resolution;
    }
    // A service already on the network settles the lookup without starting the time limit.
    for (const Entry &entry : std::as_const(m_entries)) {
        if (resolution->offer(entry.service, entry.address, entry.port, entry.answersResolution))
            return resolution;
    }
    resolution->start(timeoutMs);
    // Just lookups still waiting are kept, since add() and stopDaemon() have nothing to tell a
    // settled one.
    m_resolutions.removeIf([](const auto &each) { return !each; });
    m_resolutions.append(resolution.get());
    return resolution;
}

bool FakeBonjourRegistry::announce(const QList<Announcement> &services)
{
    checkMainThread("FakeBonjourRegistry::announce");
    // The whole list is checked before anything is added. One refused service leaves the network
    // as it was, and an accepted list reaches a browser as one batch.
    QList<Entry> entries;
    for (const Announcement &announcement : services) {
        // Within one list a name may occur once, whatever its type. Against services already on
        // the network, name and type must both match to collide.
        const bool takenInBatch = std::any_of(entries.cbegin(), entries.cend(), [&](const Entry &entry) {
            return entry.service.name.compare(announcement.name, Qt::CaseInsensitive) == 0;
        });
        if (!isAllowedName(announcement.name) || !isAllowedType(announcement.type) || takenInBatch
            || indexOfName(announcement.name, announcement.type) >= 0)
            return false;
        // The null owner marks a service of another host: withdraw() accepts it and stopDaemon()
        // leaves it in place.
        entries.append(Entry{BonjourService{announcement.name, announcement.type, BonjourService::kLocalDomain},
                             announcement.port, announcement.address, announcement.answersResolution, nullptr});
    }
    add(entries);
    return true;
}

bool FakeBonjourRegistry::takeOver(const Announcement &service)
{
    checkMainThread("FakeBonjourRegistry::takeOver");
    const int index = indexOfName(service.name, service.type);
    if (index < 0 || !m_entries.at(index).owner)
        return false;
    // Copied before removeOwnedBy() takes the entry out of m_entries. The removal also has to come
    // before announce(), which refuses a name still in use.
    const QPointer<FakeBonjourPublication> owner = m_entries.at(index).owner;
    removeOwnedBy(owner);
    owner->fail(BonjourError::NameInUse, kCollisionText);
    return announce(service);
}

void FakeBonjourRegistry::withdraw(const QString &name, const QString &type)
{
    checkMainThread("FakeBonjourRegistry::withdraw");
    const int index = indexOfName(name, type);
    // A service published through publish() is left alone here; it goes with its publication.
    if (index < 0 || m_entries.at(index).owner)
        return;
    const Entry entry = m_entries.takeAt(index);
    for (const QPointer<FakeBonjourBrowser> &browser : std::as_const(m_browsers)) {
        if (browser)
            browser->forget(entry.service.name);
    }
}

void FakeBonjourRegistry::stopDaemon()
{
    checkMainThread("FakeBonjourRegistry::stopDaemon");
    m_daemonRunning = false;
    // What this machine published goes with the daemon; other hosts' services stay.
    for (const QPointer<FakeBonjourPublication> &publication : std::as_const(m_publications)) {
        // One that was stopped or refused has no entry left and has already had its outcome.
        if (!publication || !publication->isRunning())
            continue;
        removeOwnedBy(publication);
        publication->fail(BonjourError::DaemonGone, kDaemonGoneText);
    }
    for (const QPointer<FakeBonjourBrowser> &browser : std::as_const(m_browsers)) {
        if (browser)
            browser->end(BonjourError::DaemonGone, kDaemonGoneText);
    }
    for (const QPointer<FakeBonjourResolution> &resolution : std::as_const(m_resolutions)) {
        if (resolution)
            resolution->finish(BonjourError::DaemonGone, kDaemonGoneText);
    }
}

void FakeBonjourRegistry::startDaemon()
{
    checkMainThread("FakeBonjourRegistry::startDaemon");
    // Publications and browsers ended by stopDaemon() stay ended. The services still in m_entries
    // are there for new browsers and lookups.
    m_daemonRunning = true;
}

QList<BonjourService> FakeBonjourRegistry::services() const
{
    QList<BonjourService> list;
    for (const Entry &entry : m_entries)
        list.append(entry.service);
    return list;
}

int FakeBonjourRegistry::runningBrowserCount() const
{
    // Browsers that were deleted, stopped or ended by an error do not count, even while their
    // pointers are still in the list.
    return int(std::count_if(m_browsers.cbegin(), m_browsers.cend(),
                             [](const QPointer<FakeBonjourBrowser> &browser) { return browser && browser->isRunning(); }));
}

void FakeBonjourRegistry::add(const QList<Entry> &entries)
{
    m_entries.append(entries);
    // Without a daemon the entries are stored but offered to nobody. A browse() or resolve() after
    // startDaemon() reads them from m_entries.
    if (!m_daemonRunning)
        return;
    QList<BonjourService> batch;
    for (const Entry &entry : entries)
        batch.append(entry.service);
    for (const QPointer<FakeBonjourBrowser> &browser : std::as_const(m_browsers)) {
        if (browser)
            browser->offer(batch);
    }
    // Separate from the browsers' batch, because a lookup needs the address, the port and whether
    // the service answers, which BonjourService is not given here.
    for (const Entry &entry : entries) {
        for (const QPointer<FakeBonjourResolution> &resolution : std::as_const(m_resolutions)) {
            if (resolution)
                resolution->offer(entry.service, entry.address, entry.port, entry.answersResolution);
        }
    }
}

void FakeBonjourRegistry::removeOwnedBy(const FakeBonjourPublication *publication)
{
    // Goes from the end because takeAt() moves the later entries down by one: going forwards,
    // removing index 2 would skip the entry that was at 3.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).owner != publication)
            continue;
        const Entry entry = m_entries.takeAt(i);
        for (const QPointer<FakeBonjourBrowser> &browser : std::as_const(m_browsers)) {
            if (browser)
                browser->forget(entry.service.name);
        }
    }
}
