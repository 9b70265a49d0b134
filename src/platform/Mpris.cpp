#include "platform/Mpris.h"

#include "platform/MusicLibraryItem.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mpris {

namespace {

QVariant demarshalArgument(const QDBusArgument &argument)
{
    switch (argument.currentType()) {
    case QDBusArgument::ArrayType: {
        const bool texts = argument.currentSignature() == QLatin1String("as");
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(demarshal(argument.asVariant()));
        argument.endArray();
        if (texts) {
            QStringList strings;
            for (const QVariant &item : std::as_const(list))
                strings.append(item.toString());
            return strings;
        }
        return list;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = demarshal(argument.asVariant());
            const QVariant value = demarshal(argument.asVariant());
            argument.endMapEntry();
            map.insert(key.toString(), value);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd())
            fields.append(demarshal(argument.asVariant()));
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return demarshal(argument.asVariant());
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    return {};
}

// The first sentence of `words` (simplified: single spaces). A sentence ends at '.', '!' or '?'
// followed by a space, unless that mark lies within a path: a player names the file it could
// not open, and a folder's or file's name holds ". " as any other ("/home/u/Music/Mr. Big/01
// Daddy.flac", "/music/Mr. Big - 01 Daddy.flac"). A mark after a word of a path (one holding '/')
// ends the sentence only when what follows is a sentence of its own: no '/' in it, and a mark at
// its end.
QString firstSentence(const QString &words)
{
    const auto isMark = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?'); };
    // The next mark followed by a space from `from` on, else the end.
    const auto nextEnd = [&](qsizetype from) {
        for (qsizetype i = from; i + 1 < words.size(); ++i) {
            if (isMark(words.at(i)) && words.at(i + 1) == QLatin1Char(' '))
                return i;
        }
        return words.size();
    };
    const auto sentenceFollows = [&](qsizetype from) {
        const qsizetype end = nextEnd(from);
        if (QStringView(words).sliced(from, end - from).contains(QLatin1Char('/')))
            return false;
        return end < words.size() || isMark(words.back());
    };
    for (qsizetype end = nextEnd(0); end < words.size(); end = nextEnd(end + 1)) {
        const qsizetype wordStart = words.lastIndexOf(QLatin1Char(' '), end) + 1;
        const bool afterPathWord = QStringView(words).sliced(wordStart, end - wordStart).contains(QLatin1Char('/'));
        if (!afterPathWord || sentenceFollows(end + 2))
            return words.left(end + 1);
    }
    return words;
}

// `words` (simplified) cut at the last space within `most` characters, with "…" after: never
// inside a word (a first word longer than that is kept whole), nor inside a path: a sentence
// whose first word holding '/' begins before the cut is kept whole, for the file a player could
// not open is what the user reads it for, and where a path with spaces in it ends is not known.
QString shortened(const QString &words, qsizetype most)
{
    qsizetype cut = words.lastIndexOf(QLatin1Char(' '), most);
    if (cut <= 0)
        cut = words.indexOf(QLatin1Char(' '));
    if (cut <= 0)
        return words;
    for (qsizetype start = 0; start < cut;) {
        qsizetype end = words.indexOf(QLatin1Char(' '), start);
        if (end < 0)
            end = words.size();
        if (QStringView(words).sliced(start, end - start).contains(QLatin1Char('/')))
            return words;
        start = end + 1;
    }
    return words.left(cut) + QStringLiteral("…");
}

} // namespace

QString instanceOf(const QString &busName)
{
    static const QRegularExpression instance(QStringLiteral("\\.instance(?:[-_]?[0-9]+)+$"));
    const QRegularExpressionMatch match = instance.match(busName);
    return match.hasMatch() ? busName.left(match.capturedStart()) : busName;
}

bool isInstanceName(const QString &busName, const QString &serviceName)
{
    if (serviceName.isEmpty() || !busName.startsWith(serviceName))
        return false;
    return busName.size() == serviceName.size() || instanceOf(busName) == serviceName;
}

QDBusMessage playerPropertyGet(const QString &service, const QString &property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, kObjectPath, kPropertiesInterface, kGetMethod);
    call.setArguments({kPlayerInterface, property});
    return call;
}

QVariant demarshal(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QDBusVariant>())
        return demarshal(value.value<QDBusVariant>().variant());
    if (type == QMetaType::fromType<QDBusArgument>())
        return demarshalArgument(value.value<QDBusArgument>());
    if (type == QMetaType::fromType<QVariantList>()) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = demarshal(item);
        return list;
    }
    if (type == QMetaType::fromType<QVariantMap>()) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = demarshal(it.value());
        return map;
    }
    return value;
}

std::optional<QString> text(const QVariantMap &metadata, const QString &key)
{
    const QVariant value = metadata.value(key);
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> artists(const QVariantMap &metadata, const QString &key)
{
    const QVariant value = metadata.value(key);
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList names = value.toStringList();
        if (names.isEmpty())
            return std::nullopt;
        return names.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

std::optional<qint64> integer(const QVariantMap &metadata, const QString &key)
{
    const QVariant value = metadata.value(key);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<double> real(const QVariantMap &metadata, const QString &key)
{
    const QVariant value = metadata.value(key);
    if (value.metaType().id() == QMetaType::Double)
        return value.toDouble();
    if (const auto whole = integer(metadata, key))
        return double(*whole);
    return std::nullopt;
}

std::optional<double> volume(const QVariant &value)
{
    const std::optional<double> number = real({{kVolumeProperty, value}}, kVolumeProperty);
    if (!number || !std::isfinite(*number) || *number < 0.0)
        return std::nullopt;
    return number;
}

std::optional<QString> trackAddress(const QVariantMap &metadata)
{
    const std::optional<QString> address = text(metadata, kUrlKey);
    if (!address || !address->startsWith(QLatin1Char('/')))
        return address;
    // A D-Bus text is UTF-8: its bytes are the name's.
    return MusicLibraryItem::fileAddress(address->toUtf8());
}

std::optional<qint64> microseconds(const QVariantMap &values, const QString &key)
{
    const QVariant value = values.value(key);
    switch (value.metaType().id()) {
    case QMetaType::ULongLong:
        // Beyond qint64 the bits would read as a negative number.
        return qint64(std::min<qulonglong>(value.toULongLong(), qulonglong(std::numeric_limits<qint64>::max())));
    case QMetaType::Double: {
        // Quirk: Haruna 0.10 and SMPlayer 22.7 send mpris:length as a double ("d"), not as
        // the int64 MPRIS names.
        const double real = value.toDouble();
        if (!std::isfinite(real))
            return std::nullopt;
        // 2^63 is the first double past qint64; the bound below is the last one within it.
        constexpr double kLargest = 9223372036854774784.0;
        return qint64(std::clamp(real, -kLargest, kLargest));
    }
    default:
        return integer(values, key);
    }
}

std::optional<QString> trackId(const QVariantMap &metadata)
{
    const QVariant value = metadata.value(kTrackIdKey);
    QString id;
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        id = value.value<QDBusObjectPath>().path();
    else if (value.metaType() == QMetaType::fromType<QString>())
        id = value.toString(); // older Spotify clients send "spotify:track:..." as a text
    if (id.isEmpty() || id == kNoTrackPath)
        return std::nullopt;
    return id;
}

QStringList objectPaths(const QVariant &value)
{
    QStringList paths;
    if (value.metaType() == QMetaType::fromType<QList<QDBusObjectPath>>()) {
        for (const QDBusObjectPath &path : value.value<QList<QDBusObjectPath>>())
            paths << path.path();
        return paths;
    }
    for (const QVariant &item : demarshal(value).toList()) {
        if (item.metaType() == QMetaType::fromType<QDBusObjectPath>())
            paths << item.value<QDBusObjectPath>().path();
    }
    return paths;
}

bool isTimeout(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return true;
    default:
        return false;
    }
}

bool isNotServed(const QDBusError &error)
{
    const QDBusError::ErrorType type = error.type();
    return type == QDBusError::UnknownMethod || type == QDBusError::UnknownObject || type == QDBusError::UnknownInterface;
}

bool isTimeout(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage && reply.service().isEmpty() && isTimeout(QDBusError(reply));
}

bool isGone(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    // QtDBus has no type of its own for NameHasNoOwner.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return true;
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return true;
    case QDBusError::NoReply:
        // Made by the bus, not by the time-out here: the player left before it answered.
        return !reply.service().isEmpty();
    default:
        return false;
    }
}

QString failureInWords(const QDBusMessage &reply)
{
    // Longer than this, a message is shortened (shortened()).
    constexpr qsizetype kMostCharacters = 80;
    if (reply.type() != QDBusMessage::ErrorMessage)
        return {};
    if (isTimeout(reply))
        return QStringLiteral("it did not answer");
    if (isGone(reply)) {
        // The bus's NoReply: it was there when asked, and left without answering.
        if (QDBusError(reply).type() == QDBusError::NoReply)
            return QStringLiteral("it quit");
        return QStringLiteral("it is not running");
    }
    // The first sentence: libdbus goes on with possible causes.
    QString words = firstSentence(reply.errorMessage().simplified());
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    if (words.size() > kMostCharacters)
        words = shortened(words, kMostCharacters);
    if (words.isEmpty())
        words = reply.errorName().section(QLatin1Char('.'), -1);
    return QStringLiteral("it answered \"%1\"").arg(words);
}

std::optional<PropertiesChange> propertiesChange(const QDBusMessage &message, const QString &interface)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return std::nullopt;
    PropertiesChange change;
    change.interface = arguments.at(0).toString();
    if (!interface.isEmpty() && change.interface != interface)
        return std::nullopt;
    change.changed = demarshal(arguments.at(1)).toMap();
    if (arguments.size() > 2)
        change.invalidated = arguments.at(2).toStringList();
    return change;
}

QString describeError(const QDBusMessage &reply)
{
    return reply.errorName() + QStringLiteral(" \"") + reply.errorMessage() + QLatin1Char('"');
}

std::optional<QVariant> answer(const QDBusPendingCall &call)
{
    return answer(call.reply());
}

std::optional<QVariant> answer(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return demarshal(reply.arguments().constFirst());
}

} // namespace Mpris
