/*
 * Compares services and puts errors into words; equality passes types and domains through
 * comparable() but takes names as they are.
 */
#include "platform/BonjourService.h"

QString BonjourService::comparable(const QString &typeOrDomain)
{
    // "_Trovine._TCP." and "_trovine._tcp" both give "_trovine._tcp". One dot at most is cut, and
    // an empty text stays empty.
    QString text = typeOrDomain.toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool operator==(const BonjourService &a, const BonjourService &b)
{
    return a.name == b.name && BonjourService::comparable(a.type) == BonjourService::comparable(b.type)
        && BonjourService::comparable(a.domain) == BonjourService::comparable(b.domain);
}

QString bonjourErrorName(BonjourError error)
{
    // Without a default label, a compiler can warn when a new enumerator has no case; Failed
    // leaves the switch for the last return.
    switch (error) {
    case BonjourError::NameInUse:
        return QStringLiteral("name in use");
    case BonjourError::DaemonGone:
        return QStringLiteral("discovery daemon gone");
    case BonjourError::Unavailable:
        return QStringLiteral("no discovery daemon");
    case BonjourError::BadArgument:
        return QStringLiteral("name, type or domain not allowed");
    case BonjourError::TimedOut:
        return QStringLiteral("timed out");
    case BonjourError::Failed:
        break;
    }
    return QStringLiteral("failed");
}
