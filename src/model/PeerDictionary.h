#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <limits>
#include <optional>

// Lenient readers for dictionaries that arrive from a linked Mac (track, album and station
// dictionaries and message payloads). A missing key and a value of another type both read
// as absent; nothing throws or asserts. Numbers are clamped to the asked range before any
// integer conversion, so an out-of-range or fractional value from a peer can never overflow.
namespace PeerDictionary {

// A string value.
std::optional<QString> text(const QVariantMap &dictionary, const QString &key);

// A number (integer or real; a Boolean is not a number) clamped to [minimum, maximum].
// Reals are rounded toward zero; NaN reads as absent.
std::optional<qint64> integer(const QVariantMap &dictionary, const QString &key,
                              qint64 minimum = std::numeric_limits<qint64>::min(),
                              qint64 maximum = std::numeric_limits<qint64>::max());

// A Boolean value (a number is not a Boolean).
std::optional<bool> boolean(const QVariantMap &dictionary, const QString &key);

// A nested dictionary.
std::optional<QVariantMap> dictionary(const QVariantMap &dictionary, const QString &key);

// An array.
std::optional<QVariantList> list(const QVariantMap &dictionary, const QString &key);

} // namespace PeerDictionary
