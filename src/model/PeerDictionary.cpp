/*
 * Each reader fetches the value by key and decides by its stored type, not by whether QVariant
 * could convert it, since QVariant would turn the text "12" into a number. A missing key gives an
 * invalid QVariant, whose type matches none of the accepted ones, so absence needs no separate
 * test.
 */
#include "model/PeerDictionary.h"

#include <QVariantHash>
#include <cmath>

namespace PeerDictionary {

std::optional<QString> text(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> integer(const QVariantMap &dictionary, const QString &key, qint64 minimum,
                              qint64 maximum)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const QVariant value = dictionary.value(key);
    qint64 number = 0;
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        number = value.toLongLong();
        break;
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedNumber = value.toULongLong();
        // Clamped before the cast, which would otherwise turn 2^63 into a negative number.
        number = unsignedNumber > qulonglong(kMax) ? kMax : qint64(unsignedNumber);
        break;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double real = value.toDouble();
        if (std::isnan(real))
            return std::nullopt;
        // 2^63 is exactly representable; anything at or beyond it (or below -2^63) is clamped
        // before the conversion, which would otherwise be undefined.
        constexpr double kLimit = 9223372036854775808.0;
        // Infinities also end in the two clamping branches; in between, the cast drops the
        // fraction, so -2.9 gives -2.
        if (real >= kLimit)
            number = kMax;
        else if (real <= -kLimit)
            number = kMin;
        else
            number = static_cast<qint64>(real);
        break;
    }
    default:
        return std::nullopt;
    }
    // qBound requires minimum <= maximum, so an inverted range reads as absent. With 0 to 100, 250
    // gives 100 and -3 gives 0.
    if (minimum > maximum)
        return std::nullopt;
    return qBound(minimum, number, maximum);
}

std::optional<bool> boolean(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<QVariantMap> dictionary(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    // A hash has the same text keys but is a different type, so its entries are copied into a map;
    // nested values are carried over unconverted.
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

std::optional<QVariantList> list(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    // A string list has its own type id; toList gives one text variant per element.
    if (value.typeId() == QMetaType::QStringList)
        return value.toList();
    return std::nullopt;
}

} // namespace PeerDictionary
