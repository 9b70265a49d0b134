/*
 * Compares two QVariants by walking both trees together, depth first, and stops at the first
 * mismatch. Types are compared before values at every level, so the later branches can read both
 * sides as the same type. The path grows on the way down and opens the message, while an empty
 * string passed back up means no difference so far.
 */
#include "support/StrictVariant.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace {

// For {"a": [1, 2]} against {"a": [1, 2.0]} the path grows from empty to "/a" to "/a[1]", and the
// result is "/a[1]: type double, expected int".
QString difference(const QVariant &expected, const QVariant &actual, const QString &path)
{
    const QString where = path.isEmpty() ? QStringLiteral("top") : path;
    if (expected.typeId() != actual.typeId()) {
        return QStringLiteral("%1: type %2, expected %3")
            .arg(where, QString::fromLatin1(actual.metaType().name()),
                 QString::fromLatin1(expected.metaType().name()));
    }
    switch (expected.typeId()) {
    // Both are invalid here, and there is no value to compare.
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double e = expected.toDouble();
        const double a = actual.toDouble();
        // NaN never equals itself and 0.0 == -0.0 holds, so both cases need their own test.
        const bool same = (std::isnan(e) && std::isnan(a))
            || (e == a && std::signbit(e) == std::signbit(a));
        return same ? QString()
                    : QStringLiteral("%1: %2, expected %3").arg(where).arg(a, 0, 'g', 17).arg(e, 0, 'g', 17);
    }
    case QMetaType::QDateTime: {
        const QDateTime e = expected.toDateTime();
        const QDateTime a = actual.toDateTime();
        // QDateTime's == compares instants: 12:00 UTC equals 14:00 at +02:00, so the time kind is
        // checked as well.
        if (e == a && e.timeSpec() == a.timeSpec())
            return QString();
        return QStringLiteral("%1: %2 (time kind %3), expected %4 (time kind %5)")
            .arg(where, a.toString(Qt::ISODateWithMs)).arg(int(a.timeSpec()))
            .arg(e.toString(Qt::ISODateWithMs)).arg(int(e.timeSpec()));
    }
    case QMetaType::QVariantList: {
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        if (e.size() != a.size())
            return QStringLiteral("%1: %2 items, expected %3").arg(where).arg(a.size()).arg(e.size());
        for (qsizetype i = 0; i < e.size(); ++i) {
            const QString inner = difference(e.at(i), a.at(i), path + QStringLiteral("[%1]").arg(i));
            if (!inner.isEmpty())
                return inner;
        }
        return QString();
    }
    case QMetaType::QVariantMap: {
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // QMap keeps its keys sorted, so insertion order plays no part; equal keys also mean that
        // a.value() below finds every entry.
        if (e.keys() != a.keys()) {
            return QStringLiteral("%1: keys (%2), expected (%3)")
                .arg(where, a.keys().join(QLatin1Char(',')), e.keys().join(QLatin1Char(',')));
        }
        for (auto it = e.cbegin(); it != e.cend(); ++it) {
            const QString inner = difference(it.value(), a.value(it.key()), path + QLatin1Char('/') + it.key());
            if (!inner.isEmpty())
                return inner;
        }
        return QString();
    }
    default:
        // The types already match, so == has nothing to convert.
        if (expected == actual)
            return QString();
        return QStringLiteral("%1: %2, expected %3").arg(where, describeVariant(actual), describeVariant(expected));
    }
}

} // namespace

QString strictVariantDifference(const QVariant &expected, const QVariant &actual)
{
    return difference(expected, actual, QString());
}

QString describeVariant(const QVariant &value)
{
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}
