/*
 * Sends messages through the encoder, the frame reader and the decoder, and compares what comes
 * back value for value and type for type. The round-trip tests go through roundTrip(), which joins
 * encodeMessage(), LinkFrameReader and decodeMessage(). The tests of limits and refusals hand
 * their documents straight to decodeMessage(), often after PropertyList::write(), so that content
 * the encoder may turn down still reaches the decoder. Fixtures from another writer check the
 * reader independently of the project's own writer. The tests share helpers but keep no state
 * between them.
 */
#include "model/Album.h"
#include "model/MessageEncoding.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "platform/PropertyList.h"
#include "remote/LinkFrameReader.h"
#include "remote/RemoteMessageKeys.h"
#include "support/StrictVariant.h"
#include "support/SyntheticLinkMessages.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using MessageEncoding::DecodedMessage;
using Outcome = MessageEncoding::DecodedMessage::Outcome;

// The value ends up inside two dictionaries, the message and its payload. The nesting cases take 2
// off the limit for that reason.
QVariantMap messageWith(const QVariant &payloadValue)
{
    return {{QStringLiteral("action"), QStringLiteral("playTrack")},
            {QStringLiteral("payload"), QVariantMap{{QStringLiteral("value"), payloadValue}}}};
}

// Writes `message`, carries its bytes through a frame reader and decodes the frame.
DecodedMessage roundTrip(const QVariantMap &message)
{
    const QByteArray wire = MessageEncoding::encodeMessage(message);
    // The terminator is part of the encoder's output but not of the frame: the reader strips it,
    // so decodeMessage() gets the bare document.
    EXPECT_TRUE(wire.endsWith("\r\n"));
    LinkFrameReader reader;
    reader.append(wire);
    const std::optional<QByteArray> frame = reader.takeFrame();
    EXPECT_TRUE(frame.has_value());
    EXPECT_FALSE(reader.hasFrame()) << "one message, one frame";
    // A missing frame has already failed the test by now. The empty bytes keep this call well
    // defined, where dereferencing an empty optional would not be.
    return MessageEncoding::decodeMessage(frame.value_or(QByteArray()));
}

// Wraps a text in the given number of containers, from the inside out, with a dictionary for even
// i and a list for odd i. nested(3) is {k: [{k: core}]}, and nested(0) is the bare text. Both
// kinds of container therefore count in the nesting limit's test.
QVariant nested(int containers)
{
    QVariant value = QStringLiteral("core");
    // Both branches are wrapped in QVariant because a list and a map have no common type for the
    // conditional operator to yield.
    for (int i = 0; i < containers; ++i)
        value = i % 2 ? QVariant(QVariantList{value}) : QVariant(QVariantMap{{QStringLiteral("k"), value}});
    return value;
}

QByteArray fixture(const char *name)
{
    // The source directory is compiled in as a macro, so the working directory of the test run
    // does not matter. A file that cannot be opened fails the test and yields empty bytes, with
    // which the caller carries on.
    QFile file(QStringLiteral(TROVINE_SOURCE_DIR "/tests/remote/link/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Types matter here as much as values. That is why integers are spelled as qint64, the type the
// reader gives back; a plain int would come back as a different type.
TEST(LinkCodec, PayloadShapesComeBackTypeForType)
{
    const struct {
        const char *name;
        QVariant value;
    } cases[] = {
        {"text", QStringLiteral("Everything In Its Right Place")},
        {"empty text", QString()},
        {"non-ASCII text", QString::fromUtf8("J\xC3\xB3ga \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5")},
        {"CR LF inside a title", QStringLiteral("Line one\r\nLine two\r")},
        {"markup characters", QStringLiteral("A & B <Live> \"quoted\" 'single' ]]>")},
        {"integer", qint64(-7)},
        {"integer extremes", QVariantList{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}},
        {"real", 12.5},
        {"negative zero", -0.0},
        {"Booleans", QVariantList{true, false}},
        {"data with every byte value", [] {
             // char(i) keeps the low eight bits, so the 512 bytes hold each value twice. 512 is
             // 170 groups of three with two bytes left over, so the Base64 text also has to end in
             // padding.
             QByteArray bytes;
             for (int i = 0; i < 512; ++i)
                 bytes.append(char(i));
             return QVariant(bytes);
         }()},
        {"empty data", QByteArray()},
        {"date", QDateTime(QDate(2026, 12, 14), QTime(5, 30, 0), Qt::UTC)},
        {"empty dictionary", QVariantMap{}},
        {"empty list", QVariantList{}},
        {"nesting to the limit", nested(MessageEncoding::kMaxNesting - 2)},
        {"track dictionary", SyntheticLinkMessages::trackDictionary(4)},
        {"album dictionary with tracks", SyntheticLinkMessages::albumDictionary(true)},
        {"Pandora item dictionary", SyntheticLinkMessages::pandoraDictionary()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap message = messageWith(c.value);
        const DecodedMessage decoded = roundTrip(message);
        // An ASSERT, because comparing values makes no sense without a decoded message. It ends
        // the whole test, so the cases after a failing one do not run.
        ASSERT_EQ(decoded.outcome, Outcome::Message) << decoded.error.toStdString();
        // Comparing the description with an empty text makes a failure print what differs, instead
        // of a bare false.
        EXPECT_EQ(strictVariantDifference(message, decoded.message).toStdString(), "");
    }
}

TEST(LinkCodec, EveryActionsMessageComesBack)
{
    // The messages come from SyntheticLinkMessages, so one added to all() is covered here without
    // a change to this test.
    for (const QVariantMap &message : SyntheticLinkMessages::all()) {
        SCOPED_TRACE(message.value(QStringLiteral("action")).toString().toStdString());
        const DecodedMessage decoded = roundTrip(message);
        ASSERT_EQ(decoded.outcome, Outcome::Message) << decoded.error.toStdString();
        EXPECT_EQ(strictVariantDifference(message, decoded.message).toStdString(), "");
    }
}

// The samples stand for what the model writes: same keys, same value types.
TEST(LinkCodec, SampleItemDictionariesHaveTheModelsLayout)
{
    // Describes a dictionary by its keys and value types alone. QVariantMap iterates in key order,
    // so the order of insertion has no effect: a qint64 "number" and a text "id" give "id:QString
    // number:qlonglong". It does not descend, so a nested list shows only as its type.
    auto layout = [](const QVariantMap &dictionary) {
        QStringList entries;
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
            entries.append(it.key() + QLatin1Char(':') + QLatin1String(it.value().metaType().name()));
        return entries.join(QLatin1Char(' ')).toStdString();
    };
    // The track gets three sources and a play key for each of them, so that the model has all
    // three keys to write out.
    const TrackPtr track = Track::create(ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio,
                                         QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("a"),
                                         QStringLiteral("b"), 10, true, 1);
    track->setITunesPlayKey(QStringLiteral("0123456789ABCDEF"));
    track->setSpotifyPlayKey(QStringLiteral("spotify:track:1"));
    track->setRdioPlayKey(QStringLiteral("t1"));
    // The track and the album are normalized before the comparison, so that the types compared are
    // those the property list code works with.
    const QVariantMap modelTrack = PropertyList::normalized(track->trackToDictionary()).toMap();
    EXPECT_EQ(layout(SyntheticLinkMessages::trackDictionary(1)), layout(modelTrack));
    // Equal layouts would still pass if the model and the sample gained or lost the same key. The
    // fixed count catches that.
    EXPECT_EQ(modelTrack.size(), 11);

    const AlbumPtr album = Album::SpotifyAlbum(QStringLiteral("id"), QStringLiteral("spotify:album:1"),
                                               QStringLiteral("n"), QStringLiteral("a"),
                                               QStringLiteral("http://127.0.0.1:1/a.jpg"), false);
    album->setSourceType(ItemSourceType::iTunes | ItemSourceType::Spotify);
    // The album needs a track before its dictionary is made: the comparison below calls first() on
    // the track list, which requires a list that is not empty.
    album->appendTrack(track);
    QVariantMap modelAlbum = PropertyList::normalized(album->albumToDictionary(true)).toMap();
    QVariantMap sampleAlbum = SyntheticLinkMessages::albumDictionary(true);
    // layout() shows the tracks only as a list type, so the dictionaries inside the list are
    // compared on their own.
    EXPECT_EQ(layout(sampleAlbum.value(QStringLiteral("tracks")).toList().first().toMap()),
              layout(modelAlbum.value(QStringLiteral("tracks")).toList().first().toMap()));
    EXPECT_EQ(layout(sampleAlbum), layout(modelAlbum));

    const QVariantMap modelPandora = PandoraItem(QStringLiteral("1"), QStringLiteral("n")).itemToDictionary();
    EXPECT_EQ(layout(SyntheticLinkMessages::pandoraDictionary()), layout(modelPandora));
}

// The expected values are spelled out by hand and the documents come from fixtures. A mistake made
// alike in the project's writer and reader would cancel out in a round trip, but it shows here.
TEST(LinkCodec, DocumentsOfAnotherWriterReadToTheSameValues)
{
    QVariantMap track{
        {QStringLiteral("trackName"), QString::fromUtf8("J\xC3\xB3ga \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC")},
        {QStringLiteral("albumName"), QStringLiteral("Homogenic \"Deluxe\" & <Live>")},
        {QStringLiteral("artistName"), QString::fromUtf8("Bj\xC3\xB6rk")},
        {QStringLiteral("id"), QStringLiteral("spotify:track:2kRFrWaLWiKq48YYVdG7")},
        {QStringLiteral("iTunesPlayKey"), QStringLiteral("3F2A9C41D07BE607")},
        {QStringLiteral("spotifyPlayKey"), QStringLiteral("spotify:track:2kRFrWaLWiKq48YYVdG7")},
        {QStringLiteral("duration"), qint64(305)},
        {QStringLiteral("explicit"), false},
        {QStringLiteral("number"), qint64(7)},
        {QStringLiteral("discNumber"), qint64(1)},
    };
    // A copy with two changed values, so that the search results hold two distinct tracks and a
    // swapped or repeated entry would be noticed.
    QVariantMap laterTrack = track;
    laterTrack.insert(QStringLiteral("number"), qint64(8));
    laterTrack.insert(QStringLiteral("explicit"), true);
    // Three rounds of 256 values make 768 bytes, a multiple of three, so this Base64 text has 1024
    // letters and no padding, unlike the 512-byte case above.
    QByteArray image;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            image.append(char(i));

    const struct {
        const char *file;
        QVariantMap expected;
    } cases[] = {
        {"plistlib-trackChanged.plist",
         {{QStringLiteral("action"), QStringLiteral("trackChanged")},
          {QStringLiteral("payload"),
           QVariantMap{{QStringLiteral("trackDictionary"), track},
                       {QStringLiteral("source"), QStringLiteral("Spotify")},
                       {QStringLiteral("trackDuration"), qint64(305)},
                       {QStringLiteral("playerPosition"), qint64(12)},
                       {QStringLiteral("iTunesAvailable"), true},
                       {QStringLiteral("SpotifyAvailable"), true},
                       {QStringLiteral("RdioAvailable"), false},
                       {QStringLiteral("PandoraAvailable"), false},
                       {QStringLiteral("ClientName"), QString::fromUtf8("Zo\xC3\xAB's MacBook")}}}}},
        {"plistlib-processSearchResults.plist",
         {{QStringLiteral("action"), QStringLiteral("processSearchResults")},
          {QStringLiteral("payload"),
           QVariantMap{{QStringLiteral("searchTerm"), QStringLiteral("line\nbreak")},
                       {QStringLiteral("AvailableSources"), qint64(3)},
                       {QStringLiteral("tracks"), QVariantList{track, laterTrack}},
                       {QStringLiteral("albums"),
                        QVariantList{QVariantMap{
                            {QStringLiteral("id"), QStringLiteral("a1")},
                            {QStringLiteral("iTunesPlayKey"), QStringLiteral("iTunes")},
                            {QStringLiteral("albumName"), QString::fromUtf8("\xC3\x81g\xC3\xA6tis byrjun")},
                            {QStringLiteral("artistName"), QString::fromUtf8("Sigur R\xC3\xB3s")},
                            {QStringLiteral("discNumber"), qint64(1)},
                            {QStringLiteral("tracks"), QVariantList{}}}}}}}}},
        {"plistlib-albumArtChanged.plist",
         {{QStringLiteral("action"), QStringLiteral("albumArtChanged")},
          {QStringLiteral("payload"), QVariantMap{{QStringLiteral("imageData"), image}}}}},
        {"plistlib-playPause.plist",
         {{QStringLiteral("action"), QStringLiteral("playPause")}, {QStringLiteral("payload"), QVariantMap{}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray document = fixture(c.file);
        // The fixture is decoded as it stands, without a frame reader, since decodeMessage() takes
        // the document alone.
        const DecodedMessage decoded = MessageEncoding::decodeMessage(document);
        ASSERT_EQ(decoded.outcome, Outcome::Message) << decoded.error.toStdString();
        EXPECT_EQ(strictVariantDifference(c.expected, decoded.message).toStdString(), "");
        // The fast road takes this layout too, and the general reader agrees with it.
        const std::optional<QVariant> scanned = PropertyList::scanCommonForm(document);
        // This has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(scanned.has_value());
        EXPECT_EQ(strictVariantDifference(PropertyList::readWithXmlReader(document).value, *scanned).toStdString(), "");
    }

    // A binary property list must be refused with an error text, not mistaken for a message or for
    // a top value of the wrong type.
    const DecodedMessage binary = MessageEncoding::decodeMessage(fixture("binary-playPause.plist"));
    EXPECT_EQ(binary.outcome, Outcome::Undecodable);
    EXPECT_FALSE(binary.error.isEmpty());
}

// These documents are well formed, so the outcome has to be NotADictionary and not Undecodable.
// The connection treats the two differently: in its framing test a top-level array leaves no log
// line, while garbage leaves one.
TEST(LinkCodec, TopValuesOtherThanADictionaryAreNoMessage)
{
    for (const QVariant &top : {QVariant(QVariantList{QStringLiteral("action")}), QVariant(QStringLiteral("x")),
                                QVariant(qint64(1))}) {
        const DecodedMessage decoded = MessageEncoding::decodeMessage(PropertyList::write(top));
        EXPECT_EQ(decoded.outcome, Outcome::NotADictionary) << describeVariant(top).toStdString();
    }
}

// Each limit of the link: a message just inside reads, one just over is refused whole, on
// both roads of the reader.
TEST(LinkCodec, LimitsJustBelowAndJustAbove)
{
    // The limit is in bytes, not characters. With a limit of 10, five letters U+00E9 would fill
    // it, and one more x would make eleven bytes.
    const qint64 text = MessageEncoding::kMaxTextBytes;
    // Two-byte letters and a reference that stands for one byte: the limit counts the
    // text's UTF-8 after references are resolved.
    const QString twoByteLetters(int(text / 2), QChar(0xE9));
    // The letters and the resolved ampersand together make exactly the limit, although the
    // reference itself takes five bytes in the document.
    const QByteArray referenceAtTheLimit =
        "<plist version=\"1.0\"><dict><key>action</key><string>" + QByteArray(text - 1, 'a')
        + "&amp;</string><key>payload</key><dict/></dict></plist>";
    // One letter more than in the document above, so the resolved carriage return is the one byte
    // too many.
    const QByteArray referenceOverTheLimit =
        "<plist version=\"1.0\"><dict><key>action</key><string>" + QByteArray(text, 'a')
        + "&#13;</string><key>payload</key><dict/></dict></plist>";
    // manyValues(10), for example, has six list entries besides the four values around them.
    // Dictionary keys are not counted.
    auto manyValues = [](qint64 count) {
        // The message dictionary, its "action", its "payload" and the list are four values.
        return messageWith(QVariantList(count - 4, QVariant(true)));
    };
    // In each row "inside" sits exactly at the limit and "over" is a single unit past it, so an
    // off-by-one in either direction fails a case.
    const struct {
        const char *name;
        QVariantMap inside;
        QVariantMap over;
    } cases[] = {
        {"nesting", messageWith(nested(MessageEncoding::kMaxNesting - 2)),
         messageWith(nested(MessageEncoding::kMaxNesting - 1))},
        {"text", messageWith(QString(text, QLatin1Char('x'))), messageWith(QString(text + 1, QLatin1Char('x')))},
        {"text in two-byte letters", messageWith(twoByteLetters), messageWith(QString(twoByteLetters + QLatin1Char('x')))},
        {"key", messageWith(QVariantMap{{QString(text, QLatin1Char('k')), 1}}),
         messageWith(QVariantMap{{QString(text + 1, QLatin1Char('k')), 1}})},
        {"values", manyValues(MessageEncoding::kMaxValues), manyValues(MessageEncoding::kMaxValues + 1)},
    };
    // These limits are wide enough for every "over" document. That shows the document itself is
    // well formed, so its refusal below can only come from the link's own limits.
    const PropertyList::Limits unlimited{1 << 30, 1000};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // PropertyList::write() is used instead of encodeMessage(), so that no check on the
        // sending side can keep a document from the decoder.
        const QByteArray inside = PropertyList::write(c.inside);
        const QByteArray over = PropertyList::write(c.over);
        ASSERT_TRUE(PropertyList::read(over, unlimited).ok()) << "over only the link's limit";
        const DecodedMessage insideDecoded = MessageEncoding::decodeMessage(inside);
        EXPECT_EQ(insideDecoded.outcome, Outcome::Message) << insideDecoded.error.toStdString();
        const DecodedMessage overDecoded = MessageEncoding::decodeMessage(over);
        EXPECT_EQ(overDecoded.outcome, Outcome::Undecodable);
    }
    EXPECT_EQ(MessageEncoding::decodeMessage(referenceAtTheLimit).outcome, Outcome::Message);
    EXPECT_EQ(MessageEncoding::decodeMessage(referenceOverTheLimit).outcome, Outcome::Undecodable);
}

// Sender and receiver check for themselves: encodeMessage() will not write such a value, and
// decodeMessage() will not accept a document that contains one anyway.
TEST(LinkCodec, RealsThatAreNotFiniteAreRefusedOnBothEnds)
{
    for (const double real : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(real);
        QString error;
        EXPECT_TRUE(MessageEncoding::encodeMessage(messageWith(real), &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("not finite"))) << error.toStdString();
        // No error is asked for here; the empty text alone tells of the refusal.
        EXPECT_EQ(MessageEncoding::serializeMessage(messageWith(real)), QString());

        // PropertyList::write() does write the value, which gives the decoder a document that
        // encodeMessage() would not produce.
        const QByteArray written = PropertyList::write(messageWith(real));
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(MessageEncoding::decodeMessage(written).outcome, Outcome::Undecodable);
    }
    // The largest finite real is still allowed. Only the outcome is checked here, not the value.
    EXPECT_EQ(roundTrip(messageWith(std::numeric_limits<double>::max())).outcome, Outcome::Message);
}

// The size is worked out backwards from the frame limit, with 4096 bytes set aside for the markup.
// If 6300 bytes were left, 6300 * 60 / 63 gives 6000 letters, which are 1500 groups of four and so
// 4500 bytes of data. Dividing by 4 before multiplying by 3 rounds down to whole groups.
TEST(LinkCodec, TheSenderWritesNoFrameOverTheLimit)
{
    // Base64 takes four bytes for three, its lines of 60 letters three more (two tabs and a
    // line feed), and the header a few.
    const qsizetype fits = qsizetype((MessageEncoding::kMaxFrameBytes - 4096) * 60 / 63 / 4 * 3);
    const QByteArray wire = MessageEncoding::encodeMessage(messageWith(QByteArray(fits, 'x')));
    ASSERT_FALSE(wire.isEmpty());
    // The limit applies to the frame without its CR LF, hence the 2.
    EXPECT_LE(wire.size() - 2, MessageEncoding::kMaxFrameBytes);
    EXPECT_EQ(MessageEncoding::decodeMessage(wire.chopped(2)).outcome, Outcome::Message);

    QString error;
    // The Base64 letters alone already exceed the limit, whatever the markup adds. With a limit of
    // 400 this is 301 bytes, which need 101 groups or 404 letters.
    const qsizetype tooBig = MessageEncoding::kMaxFrameBytes / 4 * 3 + 1;
    EXPECT_TRUE(MessageEncoding::encodeMessage(messageWith(QByteArray(tooBig, 'x')), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("frame limit"))) << error.toStdString();
}

} // namespace
