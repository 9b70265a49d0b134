#pragma once

#include "platform/Bonjour.h"

#include <QString>
#include <functional>
#include <ostream>

// A DNS-SD network for the checks every Bonjour layer must pass: the layer under test, another
// publisher on the same network, and the discovery daemon, which a check may stop and start.
class BonjourTestNetwork
{
public:
    virtual ~BonjourTestNetwork() = default;

    virtual Bonjour &bonjour() = 0;
    // Another program on this network publishes `name` for the link's type on `port`; true
    // once the service stands.
    virtual bool publishElsewhere(const QString &name, quint16 port) = 0;
    virtual void stopDaemon() = 0;
    virtual void startDaemon() = 0;
    // Waits until `done` holds, letting at most `limitMs` pass on the clock the layer's time
    // limits run on, plus the time the network may take to answer.
    virtual bool waitPast(int limitMs, const std::function<bool()> &done) = 0;
    // How long an answer of the network may take (a publication standing, a batch ending).
    virtual int answerMs() const = 0;
};

// The checks, each a whole test body (gtest assertions inside). Both the in-process registry
// and the Avahi layer run them, so the registry behaves as the real daemon does.
namespace BonjourContract {

inline const QString kType = QStringLiteral("_Trovine._tcp.");
inline const QString kDomain = QStringLiteral("local");

// Names DNS-SD carries (at most 63 bytes of UTF-8, anything else allowed), each found exactly
// as published.
inline constexpr const char *kNamesCarried[] = {
    "Living Room", "Caf\u00e9 Mac", "Dot.In Name", "Name (2)",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", // 63 bytes
    "€€€€€€€€€€€€€€€€€€€€€", // 21 characters, 63 bytes
};
// Names it cannot carry.
inline constexpr const char *kNamesRefused[] = {
    "",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", // 64 bytes
    "€€€€€€€€€€€€€€€€€€€€€€", // 22 characters, 66 bytes
};

// A name published twice; the second publisher is refused.
struct Collision {
    const char *first;
    const char *second;
    bool firstElsewhere; // the first publisher is another program
};
inline constexpr Collision kCollisions[] = {
    {"Den", "Den", false},
    {"Den", "DEN", false}, // DNS-SD does not tell letter case apart
    {"Den", "Den", true},
};
inline void PrintTo(const Collision &collision, std::ostream *os)
{
    *os << collision.first << " then " << collision.second << (collision.firstElsewhere ? " (first elsewhere)" : "");
}

// Published under `name`, found under exactly that name as a batch of one, resolved to
// 127.0.0.1 and the port.
void publishedServiceIsFoundAndResolved(BonjourTestNetwork &network, const QString &name);
// Two services of ours and one published elsewhere, standing when a search starts, come as
// one batch: each once, the last with more-coming false.
void standingServicesFormOneBatch(BonjourTestNetwork &network);
// A service published while a search runs, after its first batch, is a batch of its own.
void laterServiceIsABatchOfItsOwn(BonjourTestNetwork &network);
// `second` is refused with NameInUse while `first` stands (published by us, or elsewhere),
// and `first` keeps standing.
void takenNameIsRefused(BonjourTestNetwork &network, const QString &first, const QString &second,
                        bool firstElsewhere);
// A name DNS-SD cannot carry fails with BadArgument.
void unfitNameIsRefused(BonjourTestNetwork &network, const QString &name);
// stop() reports stopped once; the service leaves the network; a resolution of it fails by
// its time limit.
void stoppedServiceLeavesTheNetwork(BonjourTestNetwork &network);
// Without a daemon: publishing fails and resolving fails with Unavailable; a search reports
// will-search, then did-not-search.
void withoutDaemonNothingHappens(BonjourTestNetwork &network);
// The daemon going away ends a standing publication with DaemonGone (not a stop) and a
// running search with did-not-search; stop() afterwards still reports stopped; a daemon that
// comes back serves new publications.
void daemonGoingAwayIsNotAStop(BonjourTestNetwork &network);
// A resolution names the service in another letter case: DNS finds it all the same.
void resolutionIgnoresLetterCase(BonjourTestNetwork &network);

} // namespace BonjourContract
