/*
 * Drives a Bonjour layer through a BonjourTestNetwork and compares the texts it reported with the
 * lists expected. A Session makes the publications, browsers and resolutions, pairs them with
 * recorders as soon as they exist and holds both until the check ends. A check typically waits for
 * the report it expects, may let posted events run so that a surplus report shows up too, and then
 * compares the recorded list. An ASSERT leaves the check at once, while the Session still tests
 * the threads of its reports as it is destroyed.
 */
#include "support/BonjourContract.h"

#include "support/BonjourRecorder.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace BonjourContract {
namespace {

// Keeps an object of the layer together with the recorder listening to it. Members are destroyed
// in reverse order, so the recorder goes first and whatever the object reports while being
// destroyed is no longer written down.
template<typename Object>
struct Recorded {
    std::unique_ptr<Object> object;
    std::unique_ptr<BonjourRecorder> recorder;

    // Returns the list as it stands at the call. Reports that come later are not in a copy taken
    // earlier, so take it after waiting.
    QStringList events() const { return recorder->events(); }
};

// The objects of one check, made through the layer under test; every report they made must
// have come on the main thread.
class Session
{
public:
    explicit Session(BonjourTestNetwork &network)
        : m_network(network)
    {
    }
    // The body runs before the members are destroyed, so the plain pointers in m_recorders still
    // point to live recorders here.
    ~Session()
    {
        for (const BonjourRecorder *recorder : std::as_const(m_recorders))
            EXPECT_EQ(recorder->reportsOffMainThread(), 0);
    }

    // Returns without waiting for the outcome, which lets a check expect a refusal as well as a
    // success.
    Recorded<BonjourPublication> &publish(const QString &name, quint16 port)
    {
        return keep(m_publications, m_network.bonjour().publish(name, kType, kDomain, port));
    }
    // Publishes and waits until the service stands.
    Recorded<BonjourPublication> &publishStanding(const QString &name, quint16 port)
    {
        Recorded<BonjourPublication> &publication = publish(name, port);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so fits only
        // functions returning void. After a failed wait the caller still gets a valid publication
        // and goes on.
        EXPECT_TRUE(publication.recorder->waitFor(QStringLiteral("published"), m_network.answerMs()))
            << name.toStdString() << ": " << publication.events().join(u", ").toStdString();
        return publication;
    }
    Recorded<BonjourBrowser> &browse() { return keep(m_browsers, m_network.bonjour().browse(kType, kDomain)); }
    // The reports of a new search until its first batch ended (or the wait gave up).
    QStringList firstBatch()
    {
        Recorded<BonjourBrowser> &search = browse();
        // The result is dropped on purpose: after a wait that gave up, the caller gets the reports
        // so far and its own comparison fails.
        search.recorder->waitForBatchEnd(m_network.answerMs());
        // Stopping may add "stopped" to the list returned, so callers look for "found" entries in
        // it instead of comparing the whole list.
        search.object->stop();
        return search.events();
    }
    Recorded<BonjourResolution> &resolve(const QString &name, int timeoutMs)
    {
        return keep(m_resolutions, m_network.bonjour().resolve(BonjourService{name, kType, kDomain}, timeoutMs));
    }
    // Waits for the one report of `resolution`, letting its time limit pass.
    QStringList outcome(Recorded<BonjourResolution> &resolution, int timeoutMs)
    {
        // The condition ends the wait at the first report, so a long limit costs no time when the
        // answer is quick. With no report the list stays empty and matches no expected outcome.
        m_network.waitPast(timeoutMs, [&] { return !resolution.events().isEmpty(); });
        EventWait::drainPosted();
        return resolution.events();
    }

private:
    // Takes over the object, starts recording it and returns a reference that stays good for the
    // life of the Session. The list holds pointers to the entries, so an entry does not move when
    // a later push_back makes the vector grow.
    template<typename Object>
    Recorded<Object> &keep(std::vector<std::unique_ptr<Recorded<Object>>> &list, std::unique_ptr<Object> object)
    {
        auto recorder = std::make_unique<BonjourRecorder>(object.get());
        // The pointer remains valid after the move below, which hands over ownership but leaves
        // the recorder at its address.
        m_recorders.append(recorder.get());
        list.push_back(std::make_unique<Recorded<Object>>(Recorded<Object>{std::move(object), std::move(recorder)}));
        return *list.back();
    }

    BonjourTestNetwork &m_network;
    // Not owners: the recorders belong to the entries in the three lists below. One list for all
    // three kinds lets the destructor check them in a single loop.
    QList<const BonjourRecorder *> m_recorders;
    std::vector<std::unique_ptr<Recorded<BonjourPublication>>> m_publications;
    std::vector<std::unique_ptr<Recorded<BonjourBrowser>>> m_browsers;
    std::vector<std::unique_ptr<Recorded<BonjourResolution>>> m_resolutions;
};

// Picks the names out of a search's reports, sorted so that a check need not depend on the order
// of finding. Duplicates stay in, so a service reported twice makes the comparison fail.
QStringList sortedFoundNames(const QStringList &events)
{
    QStringList names;
    for (const QString &event : events) {
        // Splitting "found Living Room last" at the spaces gives four fields. Fields 1 to -2 leave
        // out the first and the last, and "Living Room" remains with its space.
        if (event.startsWith(QLatin1String("found ")))
            names.append(event.section(QLatin1Char(' '), 1, -2));
    }
    names.sort();
    return names;
}

// Published on loopback, a service is this machine's. A real daemon answers both look-ups, the
// IPv6 one with ::1, and the IPv4 answer wins: ::1 would mean the IPv4 answer went astray and
// the time limit picked the other.
bool resolvedOnLoopback(const QStringList &outcome, quint16 port)
{
    // Compares the whole list, so no report at all, or a second one after the right answer, counts
    // as a failure.
    return outcome == QStringList{QStringLiteral("resolved 127.0.0.1 %1").arg(port)};
}

// A resolution meant to fail by its time limit.
constexpr int kResolveLimitMs = 1500;
// A resolution meant to succeed: a limit a loaded machine cannot reach, waited for only until
// the answer comes.
constexpr int kResolveInTimeMs = 30000;

} // namespace

// Follows one service through publishing, browsing and resolving. The name resolved is the one the
// browser delivered, so a name altered on the way would show.
void publishedServiceIsFoundAndResolved(BonjourTestNetwork &network, const QString &name)
{
    Session session(network);
    session.publishStanding(name, 4711);

    Recorded<BonjourBrowser> &search = session.browse();
    ASSERT_TRUE(search.recorder->waitForBatchEnd(network.answerMs())) << search.events().join(u", ").toStdString();
    EXPECT_EQ(search.events(), QStringList({QStringLiteral("willSearch"), QStringLiteral("found ") + name + QStringLiteral(" last")}));
    // Guards constFirst() below, which must not be called on an empty list.
    ASSERT_EQ(search.recorder->found().size(), 1);
    // A copy, because found() returns a temporary list that is gone after this statement.
    const BonjourService found = search.recorder->found().constFirst();
    EXPECT_EQ(found.name, name);
    EXPECT_TRUE(found == (BonjourService{name, kType, kDomain}));

    Recorded<BonjourResolution> &resolution = session.resolve(found.name, kResolveInTimeMs);
    const QStringList outcome = session.outcome(resolution, kResolveInTimeMs);
    EXPECT_TRUE(resolvedOnLoopback(outcome, 4711)) << outcome.join(u", ").toStdString();
}

// Waits until all three services stand before searching, since one still being set up could arrive
// as a later batch.
void standingServicesFormOneBatch(BonjourTestNetwork &network)
{
    Session session(network);
    session.publishStanding(QStringLiteral("Alpha"), 4721);
    session.publishStanding(QStringLiteral("Beta"), 4722);
    ASSERT_TRUE(network.publishElsewhere(QStringLiteral("Gamma"), 4723));

    Recorded<BonjourBrowser> &search = session.browse();
    ASSERT_TRUE(search.recorder->waitForBatchEnd(network.answerMs())) << search.events().join(u", ").toStdString();
    EventWait::drainPosted();
    const QStringList events = search.events();
    // One "willSearch" and three "found" make four. The assertion also keeps the at() calls below
    // within the list.
    ASSERT_EQ(events.size(), 4) << events.join(u", ").toStdString();
    EXPECT_EQ(events.at(0), QStringLiteral("willSearch"));
    EXPECT_TRUE(events.at(1).endsWith(QLatin1String(" more"))) << events.at(1).toStdString();
    EXPECT_TRUE(events.at(2).endsWith(QLatin1String(" more"))) << events.at(2).toStdString();
    EXPECT_TRUE(events.at(3).endsWith(QLatin1String(" last"))) << events.at(3).toStdString();
    EXPECT_EQ(sortedFoundNames(events), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
}

// Ends the first batch before publishing "Later"; otherwise both services could come in one batch
// and "First" would read "more".
void laterServiceIsABatchOfItsOwn(BonjourTestNetwork &network)
{
    Session session(network);
    session.publishStanding(QStringLiteral("First"), 4731);
    Recorded<BonjourBrowser> &search = session.browse();
    ASSERT_TRUE(search.recorder->waitForBatchEnd(network.answerMs())) << search.events().join(u", ").toStdString();

    session.publish(QStringLiteral("Later"), 4732);
    ASSERT_TRUE(search.recorder->waitFor(QStringLiteral("found Later last"), network.answerMs()))
        << search.events().join(u", ").toStdString();
    EXPECT_EQ(search.events(), QStringList({QStringLiteral("willSearch"), QStringLiteral("found First last"),
                                            QStringLiteral("found Later last")}));
}

// Publishes the same name twice on different ports, 4741 and 4742, so only the name can clash. For
// "Den" then "DEN" the second must record "failed name in use", and a new search must still report
// "found Den last".
void takenNameIsRefused(BonjourTestNetwork &network, const QString &first, const QString &second, bool firstElsewhere)
{
    Session session(network);
    // Stays null when the other program publishes first, as there is then no recorder to ask.
    // Otherwise it points to an entry that the second publish() does not move.
    Recorded<BonjourPublication> *standing = nullptr;
    if (firstElsewhere) {
        ASSERT_TRUE(network.publishElsewhere(first, 4741));
    } else {
        standing = &session.publishStanding(first, 4741);
    }

    Recorded<BonjourPublication> &refused = session.publish(second, 4742);
    ASSERT_TRUE(refused.recorder->waitFor(QStringLiteral("failed name in use"), network.answerMs()))
        << refused.events().join(u", ").toStdString();
    EventWait::drainPosted();
    EXPECT_EQ(refused.events(), QStringList{QStringLiteral("failed name in use")});
    if (standing) {
        EXPECT_EQ(standing->events(), QStringList{QStringLiteral("published")});
    }
    EXPECT_TRUE(session.firstBatch().contains(QStringLiteral("found ") + first + QStringLiteral(" last")));
}

// Type and domain are the ones the other checks publish with, so the name alone can cause the
// refusal.
void unfitNameIsRefused(BonjourTestNetwork &network, const QString &name)
{
    Session session(network);
    Recorded<BonjourPublication> &refused = session.publish(name, 4751);
    ASSERT_TRUE(refused.recorder->waitFor(QStringLiteral("failed name, type or domain not allowed"), network.answerMs()))
        << refused.events().join(u", ").toStdString();
    EventWait::drainPosted();
    EXPECT_EQ(refused.events(), QStringList{QStringLiteral("failed name, type or domain not allowed")});
}

void stoppedServiceLeavesTheNetwork(BonjourTestNetwork &network)
{
    Session session(network);
    Recorded<BonjourPublication> &gone = session.publishStanding(QStringLiteral("Gone"), 4761);
    session.publishStanding(QStringLiteral("Stays"), 4762);

    // Stopped twice to show that the second call adds no report; the list compared at the end
    // holds a single "stopped".
    gone.object->stop();
    gone.object->stop();
    ASSERT_TRUE(gone.recorder->waitFor(QStringLiteral("stopped"), network.answerMs()));

    // The network forgets a withdrawn service within moments: search again until a batch (which
    // always holds the service that stays) no longer lists it.
    bool left = false;
    // A batch of "Gone" and "Stays" means another attempt, and so does an empty list from a search
    // that timed out. Only "Stays" alone ends the loop early, after at most five searches.
    for (int attempt = 0; attempt < 5 && !left; ++attempt) {
        const QStringList names = sortedFoundNames(session.firstBatch());
        left = names == QStringList{QStringLiteral("Stays")};
    }
    EXPECT_TRUE(left);
    EXPECT_EQ(gone.events(), QStringList({QStringLiteral("published"), QStringLiteral("stopped")}));

    // The daemon still runs, so the failure expected is the time limit of 1500 ms and not a
    // missing daemon.
    Recorded<BonjourResolution> &resolution = session.resolve(QStringLiteral("Gone"), kResolveLimitMs);
    EXPECT_EQ(session.outcome(resolution, kResolveLimitMs), QStringList{QStringLiteral("failed timed out")});
}

// Stops the daemon before any object is made, so publication, search and resolution all start
// without one.
void withoutDaemonNothingHappens(BonjourTestNetwork &network)
{
    network.stopDaemon();
    Session session(network);

    Recorded<BonjourPublication> &publication = session.publish(QStringLiteral("Nobody"), 4771);
    ASSERT_TRUE(publication.recorder->waitFor(QStringLiteral("failed no discovery daemon"), network.answerMs()))
        << publication.events().join(u", ").toStdString();
    // A publication that has failed still answers stop() with "stopped", so an owner can wait for
    // that report in either case.
    publication.object->stop();
    ASSERT_TRUE(publication.recorder->waitFor(QStringLiteral("stopped"), network.answerMs()));
    EXPECT_EQ(publication.events(), QStringList({QStringLiteral("failed no discovery daemon"), QStringLiteral("stopped")}));

    Recorded<BonjourBrowser> &search = session.browse();
    ASSERT_TRUE(search.recorder->waitFor(QStringLiteral("didNotSearch no discovery daemon"), network.answerMs()))
        << search.events().join(u", ").toStdString();
    EventWait::drainPosted();
    EXPECT_EQ(search.events(), QStringList({QStringLiteral("willSearch"), QStringLiteral("didNotSearch no discovery daemon")}));

    // Expects the missing daemon as the reason, not "failed timed out", although the same short
    // limit is given.
    Recorded<BonjourResolution> &resolution = session.resolve(QStringLiteral("Nobody"), kResolveLimitMs);
    EXPECT_EQ(session.outcome(resolution, kResolveLimitMs), QStringList{QStringLiteral("failed no discovery daemon")});
    network.startDaemon();
}

// Sets up a standing publication and a search past its first batch, so that both are active when
// the daemon goes.
void daemonGoingAwayIsNotAStop(BonjourTestNetwork &network)
{
    Session session(network);
    Recorded<BonjourPublication> &publication = session.publishStanding(QStringLiteral("Den"), 4781);
    Recorded<BonjourBrowser> &search = session.browse();
    ASSERT_TRUE(search.recorder->waitForBatchEnd(network.answerMs())) << search.events().join(u", ").toStdString();

    network.stopDaemon();
    ASSERT_TRUE(publication.recorder->waitFor(QStringLiteral("failed discovery daemon gone"), network.answerMs()))
        << publication.events().join(u", ").toStdString();
    ASSERT_TRUE(search.recorder->waitFor(QStringLiteral("didNotSearch discovery daemon gone"), network.answerMs()))
        << search.events().join(u", ").toStdString();
    EventWait::drainPosted();
    // Compared before stop() is called, so a "stopped" in the list could only have come from the
    // daemon's going.
    EXPECT_EQ(publication.events(), QStringList({QStringLiteral("published"), QStringLiteral("failed discovery daemon gone")}));

    publication.object->stop();
    ASSERT_TRUE(publication.recorder->waitFor(QStringLiteral("stopped"), network.answerMs()));

    network.startDaemon();
    // A new object with a recorder of its own, so the "published" awaited cannot be the one the
    // first publication recorded.
    Recorded<BonjourPublication> &again = session.publish(QStringLiteral("Den"), 4781);
    EXPECT_TRUE(again.recorder->waitFor(QStringLiteral("published"), network.answerMs()))
        << again.events().join(u", ").toStdString();
}

// Resolves directly, without a search, so the differently cased name reaches the layer as written.
// Port 4791 in the answer shows that the published service was the one found.
void resolutionIgnoresLetterCase(BonjourTestNetwork &network)
{
    Session session(network);
    session.publishStanding(QStringLiteral("Living Room"), 4791);
    Recorded<BonjourResolution> &resolution = session.resolve(QStringLiteral("LIVING ROOM"), kResolveInTimeMs);
    const QStringList outcome = session.outcome(resolution, kResolveInTimeMs);
    EXPECT_TRUE(resolvedOnLoopback(outcome, 4791)) << outcome.join(u", ").toStdString();
}

} // namespace BonjourContract
