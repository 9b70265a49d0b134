#pragma once

#include <QMetaType>
#include <QString>

// One DNS-SD service instance as the link sees it: an instance name, a service type
// ("_Trovine._tcp.") and a domain ("local."). Type and domain may be written with or without
// their final dot and in any letter case (DNS does not tell them apart); names compare
// exactly, letter case included, as the link compares them. A discovery daemon compares names
// without regard to case: "Study" and "STUDY" cannot both be published on one network.
struct BonjourService {
    // The domain of the local network, as DNS-SD names it.
    static inline const QString kLocalDomain = QStringLiteral("local.");

    QString name;
    QString type;
    QString domain;

    // A type or domain in one spelling for comparing: lower case, without the final dot.
    static QString comparable(const QString &typeOrDomain);

    friend bool operator==(const BonjourService &a, const BonjourService &b);
    friend bool operator!=(const BonjourService &a, const BonjourService &b) { return !(a == b); }
};
Q_DECLARE_METATYPE(BonjourService)

// Why a publication, browse or resolution did not happen or ended.
enum class BonjourError {
    NameInUse,   // publication: the name is taken on the network (no other name is tried)
    DaemonGone,  // the discovery daemon went away while the operation ran
    Unavailable, // no discovery daemon could be reached when the operation was asked for
    BadArgument, // a name, type or domain DNS-SD cannot carry (a name over 63 bytes, ...)
    TimedOut,    // resolution: no address within the time limit
    Failed,      // anything else the daemon refused
};
Q_DECLARE_METATYPE(BonjourError)

// A short English name of `error`, for console lines.
QString bonjourErrorName(BonjourError error);
