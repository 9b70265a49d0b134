/*
 * Checks the text form in which messages travel: an XML property list closed by one CR LF. Each
 * test builds a dictionary, serializes it and either reads it back through a small receiver or
 * expects the empty text. The receiver cuts at the first CR LF, so the tests hold only if line
 * breaks inside values never appear raw in the output. Type, value and leftover text are checked
 * after the trip.
 */
#include "model/MessageEncoding.h"

#include "model/PandoraItem.h"
#include "model/Track.h"
#include "platform/PropertyList.h"

#include <QImage>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The receiving side of the link: everything up to the first CR LF is one message.
QVariant readFramed(const QString &wire, QString *rest = nullptr)
{
    // The search and the cuts work on UTF-8 bytes, so the offset stays right when the text holds
    // characters of several bytes.
    const QByteArray bytes = wire.toUtf8();
    const qsizetype end = bytes.indexOf("\r\n");
    // Without a terminator the message is incomplete: the result is an invalid value and the
    // caller's rest is left as it was.
    if (end < 0)
        return {};
    // The two bytes of the terminator belong to neither part, so the rest starts at end + 2.
    if (rest)
        *rest = QString::fromUtf8(bytes.mid(end + 2));
    const PropertyList::ReadResult result = PropertyList::read(bytes.left(end));
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    return result.value;
}

TEST(SerializeMessage, EmptyDictionaryIsAPropertyListFollowedByOneCrLf)
{
    const QString wire = MessageEncoding::serializeMessage({});
    // Must hold before going on, as the next check cuts two characters off the end.
    ASSERT_TRUE(wire.endsWith(QStringLiteral("\r\n")));
    EXPECT_FALSE(wire.chopped(2).contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(wire.startsWith(QStringLiteral("<?xml")));
    EXPECT_TRUE(wire.contains(QStringLiteral("<plist version=\"1.0\">")));
    QString rest;
    const QVariant value = readFramed(wire, &rest);
    // An empty map and a failed read both give an empty toMap(), so the type is checked first.
    EXPECT_EQ(value.typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(value.toMap().isEmpty());
    EXPECT_TRUE(rest.isEmpty());
}

TEST(SerializeMessage, RoundTripsEveryPropertyListValue)
{
    // The texts carry what XML or the framing could damage: a CR LF, a lone CR, an ampersand,
    // angle brackets and characters beyond ASCII.
    const TrackPtr track = Track::SpotifyTrack(
        QStringLiteral("sp"), QStringLiteral("spotify:track:1"),
        QString::fromUtf8("Line one\r\nLine two \xe2\x80\x94 Bj\xc3\xb6rk \xe6\x9d\xb1\xe4\xba\xac"),
        QStringLiteral("A & B <Live>"), QStringLiteral("Band\r"), 1500, true, 3);
    QByteArray art(256, '\0');
    for (int i = 0; i < art.size(); ++i)
        art[i] = char(i); // every byte value, including CR and LF
    // One entry for each kind of value a property list can hold, with maps and lists inside each
    // other, the largest 64-bit integer and an empty string.
    const QVariantMap payload = {
        {QStringLiteral("trackDictionary"), track->trackToDictionary()},
        {QStringLiteral("stations"),
         QVariantList{PandoraItem(QStringLiteral("1"), QStringLiteral("Jazz")).itemToDictionary(),
                      PandoraItem(QStringLiteral("2"), QString::fromUtf8("Caf\xc3\xa9\n")).itemToDictionary()}},
        {QStringLiteral("albumArt"), art},
        {QStringLiteral("iTunesAvailable"), true},
        {QStringLiteral("SpotifyAvailable"), false},
        {QStringLiteral("playerPosition"), 12.5},
        {QStringLiteral("volume"), qint64(-7)},
        {QStringLiteral("big"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("when"),
         QDateTime(QDate(2026, 12, 14), QTime(5, 30, 0), QTimeZone::utc())},
        {QStringLiteral("nested"),
         QVariantMap{{QStringLiteral("deeper"), QVariantMap{{QStringLiteral("list"),
                                                            QVariantList{1, QStringLiteral("x")}}}}}},
        {QStringLiteral("empty"), QString()},
    };
    const QVariantMap message = {{QStringLiteral("action"), QStringLiteral("trackChanged")},
                                 {QStringLiteral("payload"), payload}};

    const QString wire = MessageEncoding::serializeMessage(message);
    ASSERT_FALSE(wire.isEmpty());
    // Exactly one CR LF, at the very end: the titles' CR LF must not cut the frame.
    EXPECT_EQ(wire.indexOf(QStringLiteral("\r\n")), wire.size() - 2);
    // Stricter than the check above: the artist's lone CR must be escaped too. An XML parser turns
    // a raw CR into LF, so "Band\r" would otherwise come back changed.
    EXPECT_EQ(wire.count(QLatin1Char('\r')), 1);

    QString rest;
    const QVariantMap read = readFramed(wire, &rest).toMap();
    EXPECT_TRUE(rest.isEmpty());
    EXPECT_EQ(read.value(QStringLiteral("action")), QStringLiteral("trackChanged"));
    const QVariantMap readPayload = read.value(QStringLiteral("payload")).toMap();
    // A QVariantMap lists its keys in sorted order, so this compares the key sets whatever the
    // order of insertion. It also proves that no entry was dropped on the way.
    EXPECT_EQ(readPayload.keys(), payload.keys());

    const QVariantMap readTrack = readPayload.value(QStringLiteral("trackDictionary")).toMap();
    EXPECT_EQ(readTrack.value(QStringLiteral("trackName")).toString(), track->name());
    EXPECT_EQ(readTrack.value(QStringLiteral("albumName")).toString(), track->albumName());
    EXPECT_EQ(readTrack.value(QStringLiteral("artistName")).toString(), QStringLiteral("Band\r"));
    // The type is checked apart from the value, because QVariant compares numbers and Booleans
    // across types and a 1 could pass for true.
    EXPECT_EQ(readTrack.value(QStringLiteral("explicit")).typeId(), QMetaType::Bool);
    EXPECT_EQ(readTrack.value(QStringLiteral("explicit")), true);
    // The dictionary holds 2 for the 1500 given to the factory. The conversion is part of
    // trackToDictionary(), not of the serializer, as the comparison of the whole dictionary below
    // shows.
    EXPECT_EQ(readTrack.value(QStringLiteral("duration")), qint64(2));
    EXPECT_EQ(readTrack, track->trackToDictionary());

    const QVariantList stations = readPayload.value(QStringLiteral("stations")).toList();
    // Stops the test before stations[1] is read from a list that is too short.
    ASSERT_EQ(stations.size(), 2);
    EXPECT_EQ(stations[1].toMap().value(QStringLiteral("name")), QString::fromUtf8("Caf\xc3\xa9\n"));
    // A string would also convert through toByteArray(), so only the type shows that the bytes
    // travelled as data.
    EXPECT_EQ(readPayload.value(QStringLiteral("albumArt")).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(readPayload.value(QStringLiteral("albumArt")).toByteArray(), art);
    EXPECT_EQ(readPayload.value(QStringLiteral("iTunesAvailable")).typeId(), QMetaType::Bool);
    EXPECT_EQ(readPayload.value(QStringLiteral("SpotifyAvailable")), false);
    EXPECT_EQ(readPayload.value(QStringLiteral("playerPosition")).toDouble(), 12.5);
    EXPECT_EQ(readPayload.value(QStringLiteral("volume")), qint64(-7));
    // A double cannot hold this value exactly, so the check fails if integers pass through
    // floating point.
    EXPECT_EQ(readPayload.value(QStringLiteral("big")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(readPayload.value(QStringLiteral("when")).toDateTime(),
              QDateTime(QDate(2026, 12, 14), QTime(5, 30, 0), QTimeZone::utc()));
    // The 1 in the inner list goes in as an int. QVariant compares integers by value, so it may
    // come back in a wider type and still be equal.
    EXPECT_EQ(readPayload.value(QStringLiteral("nested")), payload.value(QStringLiteral("nested")));
    // A missing key would give an empty string as well; the comparison of keys above rules that
    // out.
    EXPECT_EQ(readPayload.value(QStringLiteral("empty")).toString(), QString());
}

TEST(SerializeMessage, TwoMessagesOnOneStreamSplitAtTheirTerminators)
{
    // The title's own CR LF would end the first frame early if it were written raw.
    const QString first = MessageEncoding::serializeMessage(
        {{QStringLiteral("action"), QStringLiteral("playTrack")},
         {QStringLiteral("payload"), QVariantMap{{QStringLiteral("title"), QStringLiteral("a\r\nb")}}}});
    const QString second = MessageEncoding::serializeMessage(
        {{QStringLiteral("action"), QStringLiteral("requestBroadcast")},
         {QStringLiteral("payload"), QVariantMap{}}});
    QString rest;
    const QVariantMap one = readFramed(first + second, &rest).toMap();
    EXPECT_EQ(one.value(QStringLiteral("payload")).toMap().value(QStringLiteral("title")),
              QStringLiteral("a\r\nb"));
    // The rest must be the second message unchanged: no byte of it is lost to the first frame and
    // nothing of the first is left in front.
    EXPECT_EQ(rest, second);
    EXPECT_EQ(readFramed(rest).toMap().value(QStringLiteral("action")),
              QStringLiteral("requestBroadcast"));
}

TEST(SerializeMessage, AValueWithoutPropertyListFormGivesTheEmptyText)
{
    QObject object;
    // The last case hides an invalid value in a list two levels below the payload, so the check
    // must reach every depth.
    const std::pair<const char *, QVariant> cases[] = {
        {"null marker", QVariant()},
        {"image", QImage(2, 2, QImage::Format_RGB32)},
        {"object", QVariant::fromValue(&object)},
        {"nested deep", QVariantMap{{QStringLiteral("list"), QVariantList{1, QVariant()}}}},
    };
    for (const auto &[what, value] : cases) {
        const QVariantMap message = {
            {QStringLiteral("action"), QStringLiteral("playTrack")},
            {QStringLiteral("payload"), QVariantMap{{QStringLiteral("value"), value}}}};
        // One unfit value voids the whole message. The result is empty, without even a terminator,
        // rather than a message with the value left out.
        EXPECT_EQ(MessageEncoding::serializeMessage(message), QString()) << what;
    }
}

} // namespace
