/*
 * Checks the reading of iTunes library files, from one document in memory up to files found
 * through the user defaults. Documents come from a generator with known tracks or are put together
 * around a few item dictionaries, and many are read in more than one encoding with the same result
 * expected. Two rules run through the tests: a fault inside one member costs that member alone,
 * while broken XML makes the whole document unreadable. Items reach the caller through a callback,
 * which for a first look can also end the read early.
 */
#include "LibraryDocuments.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "support/LibraryFileItems.h"
#include "support/SyntheticLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = MusicLibraryItem::MediaKind;

// A library document with the given item dictionaries (their inner XML) under "Tracks".
QByteArray libraryWithItems(const QStringList &items)
{
    // Items get the keys 1, 2 and so on. The number goes in first and the item's XML last, so that
    // a percent sign in the XML is not taken for a place marker.
    QString body;
    int number = 1;
    for (const QString &item : items)
        body += QStringLiteral("<key>%1</key><dict>%2</dict>\n").arg(number++).arg(item);
    // Tracks stands between Playlists and Music Folder, whose own Name and text must not end up in
    // an item.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\"><dict>"
                          "<key>Major Version</key><integer>1</integer>"
                          "<key>Playlists</key><array><dict><key>Name</key><string>Early</string></dict></array>"
                          "<key>Tracks</key><dict>%1</dict>"
                          "<key>Music Folder</key><string>file:///srv/music/</string>"
                          "</dict></plist>\n")
        .arg(body)
        .toUtf8();
}

TEST(ITunesXmlLibrary, ReadsEveryGeneratedItemInOrder)
{
    SyntheticLibrary::Options options;
    // 640 tracks must be enough for each of the rare kinds counted below to turn up.
    options.trackCount = 640;
    const QList<SyntheticLibrary::Track> expected = SyntheticLibrary::tracks(options);
    for (Encoding encoding : kEncodings) {
    SCOPED_TRACE(encodingName(encoding));
    QString error;
    const auto library = readDocument(SyntheticLibrary::document(expected), &error, encoding);
    // Stops here on failure, since the optional is read through just below.
    ASSERT_TRUE(library) << qPrintable(error);

    const QList<MusicLibraryItem> items = *library;
    ASSERT_EQ(items.size(), expected.size());
    int compilations = 0, secondDiscs = 0, nonAscii = 0, topBit = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MusicLibraryItem &item = items[i];
        const SyntheticLibrary::Track &track = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.title, track.name);
        EXPECT_EQ(item.artistName, track.artist);
        EXPECT_EQ(item.albumTitle, track.album);
        // A track without album artist must give a null string and not an empty one, which
        // QString's == would not tell apart.
        EXPECT_EQ(item.albumArtist.isNull(), track.albumArtist.isEmpty());
        EXPECT_EQ(item.albumArtist, track.albumArtist.isEmpty() ? QString() : track.albumArtist);
        EXPECT_EQ(item.location, track.location);
        EXPECT_TRUE(item.hasPersistentID);
        EXPECT_EQ(item.persistentID, track.persistentID);
        EXPECT_EQ(item.totalTime, quint32(track.totalTime));
        EXPECT_EQ(item.trackNumber, track.trackNumber);
        EXPECT_EQ(item.discNumber, quint32(track.discNumber));
        EXPECT_EQ(item.isCompilation, track.compilation);
        EXPECT_EQ(item.isUserDisabled, track.disabled);
        // Podcast is asked first, so a track with both marks counts as a podcast.
        const Kind kind = track.podcast ? Kind::Podcast : track.movie ? Kind::Movie : Kind::Song;
        EXPECT_EQ(item.mediaKind, kind);
        compilations += track.compilation;
        secondDiscs += track.discNumber == 2;
        // Persistent IDs use all 64 bits; one with bit 63 set would be lost by a reader that
        // parses into a signed number.
        topBit += (track.persistentID >> 63) != 0;
        for (QChar c : track.name)
            nonAscii += c.unicode() > 127;
    }
    // The generator must exercise what it promises, or the comparisons above prove little.
    EXPECT_GT(compilations, 0);
    EXPECT_GT(secondDiscs, 0);
    EXPECT_GT(nonAscii, 0);
    EXPECT_GT(topBit, 0);
    }
}

// Damage at computed places is repeatable only if equal options give equal bytes; another seed
// must give another library.
TEST(ITunesXmlLibrary, GeneratorIsDeterministic)
{
    SyntheticLibrary::Options options;
    options.trackCount = 200;
    const QByteArray first = SyntheticLibrary::document(options);
    EXPECT_EQ(first, SyntheticLibrary::document(options));
    options.seed = 2;
    EXPECT_NE(first, SyntheticLibrary::document(options));
}

TEST(ITunesXmlLibrary, ReadsMembersLenientlyOneByOne)
{
    struct Case {
        const char *name;
        QString xml;
        std::function<void(const MusicLibraryItem &)> check;
    };
    // The rows are read with a plain second item after them. Null means that a member was absent
    // or refused, empty that it was there without text.
    const Case cases[] = {
        {"name of the wrong type is absent", QStringLiteral("<key>Name</key><integer>4</integer><key>Artist</key><string>A</string>"),
         [](const MusicLibraryItem &item) {
             EXPECT_TRUE(item.title.isNull());
             EXPECT_EQ(item.artistName, u"A");
         }},
        {"empty string is present", QStringLiteral("<key>Name</key><string/><key>Artist</key><string></string>"),
         [](const MusicLibraryItem &item) {
             EXPECT_FALSE(item.title.isNull());
             EXPECT_TRUE(item.title.isEmpty());
             EXPECT_FALSE(item.artistName.isNull());
         }},
        {"top bit set", QStringLiteral("<key>Persistent ID</key><string>FEDCBA9876543210</string>"),
         [](const MusicLibraryItem &item) {
             EXPECT_TRUE(item.hasPersistentID);
             // All 16 hexadecimal digits are kept; 17, as in a later row, are too many for 64 bits
             // and the item counts as having no ID.
             EXPECT_EQ(item.persistentID, 0xFEDCBA9876543210ULL);
             EXPECT_EQ(item.persistentIDString(), u"FEDCBA9876543210");
         }},
        {"short lower-case id", QStringLiteral("<key>Persistent ID</key><string>ab</string>"),
         [](const MusicLibraryItem &item) {
             EXPECT_TRUE(item.hasPersistentID);
             // Fewer than 16 digits are accepted, in small letters too, and the ID is written back
             // in full length and capitals.
             EXPECT_EQ(item.persistentIDString(), u"00000000000000AB");
         }},
        {"id that is not hexadecimal", QStringLiteral("<key>Persistent ID</key><string>XYZ</string>"),
         [](const MusicLibraryItem &item) { EXPECT_FALSE(item.hasPersistentID); }},
        {"id of 17 digits", QStringLiteral("<key>Persistent ID</key><string>1FEDCBA9876543210</string>"),
         [](const MusicLibraryItem &item) { EXPECT_FALSE(item.hasPersistentID); }},
        {"id given as integer", QStringLiteral("<key>Persistent ID</key><integer>12</integer>"),
         [](const MusicLibraryItem &item) { EXPECT_FALSE(item.hasPersistentID); }},
        {"numbers of the wrong type", QStringLiteral("<key>Track Number</key><string>3</string><key>Disc Number</key><real>2.0</real>"
                                                     "<key>Total Time</key><integer>-5</integer>"),
         [](const MusicLibraryItem &item) {
             // A text, a real and a negative number are each refused and leave 0: "3" is not
             // converted, 2.0 is not rounded and -5 does not wrap to a huge unsigned value.
             EXPECT_EQ(item.trackNumber, 0);
             EXPECT_EQ(item.discNumber, 0u);
             EXPECT_EQ(item.totalTime, 0u);
         }},
        {"flags", QStringLiteral("<key>Compilation</key><true/><key>Disabled</key><false/>"),
         [](const MusicLibraryItem &item) {
             EXPECT_TRUE(item.isCompilation);
             EXPECT_FALSE(item.isUserDisabled);
         }},
        {"flag as text is not set", QStringLiteral("<key>Disabled</key><string>true</string>"),
         [](const MusicLibraryItem &item) { EXPECT_FALSE(item.isUserDisabled); }},
        {"video before the named kind", QStringLiteral("<key>Has Video</key><true/><key>TV Show</key><true/>"),
         [](const MusicLibraryItem &item) { EXPECT_EQ(item.mediaKind, Kind::TVShow); }},
        {"video alone", QStringLiteral("<key>Has Video</key><true/>"),
         [](const MusicLibraryItem &item) { EXPECT_EQ(item.mediaKind, Kind::HomeVideo); }},
        {"audiobook by kind", QStringLiteral("<key>Kind</key><string>Protected AAC audiobook file</string>"),
         [](const MusicLibraryItem &item) { EXPECT_EQ(item.mediaKind, Kind::Audiobook); }},
        {"nested values are skipped", QStringLiteral("<key>Artwork</key><dict><key>Name</key><string>Inner</string></dict>"
                                                     "<key>Name</key><string>Outer</string>"),
         [](const MusicLibraryItem &item) {
             // The Name inside the Artwork dictionary belongs to that dictionary, so the item's
             // title is the outer one.
             EXPECT_EQ(item.title, u"Outer");
             EXPECT_EQ(item.mediaKind, Kind::Song);
         }},
        {"escaped text", QStringLiteral("<key>Album</key><string>Rock &amp; Roll &lt;Live&gt; &#x6771;&#127925;&quot;&apos;</string>"),
         [](const MusicLibraryItem &item) { EXPECT_EQ(item.albumTitle, QString::fromUtf16(u"Rock & Roll <Live> 東🎵\"'")); }},
        {"comments, character data and line ends",
         QStringLiteral("<!-- a --><key>Artist</key><!-- b --><string>A<!-- c -->B<![CDATA[<&>]]>\r\nC</string>"
                        "<key>Album</key>\n\t<string>Über</string>"),
         [](const MusicLibraryItem &item) {
             // Comments fall out and join A and B, character data is taken letter by letter, and
             // the pair \r\n becomes one \n, as XML demands.
             EXPECT_EQ(item.artistName, QStringLiteral("AB<&>\nC"));
             EXPECT_EQ(item.albumTitle, QString::fromUtf16(u"Über"));
         }},
        {"escaped key", QStringLiteral("<key>N&#97;me</key><string>Escaped</string><key>Album &amp; More</key><string>X</string>"),
         [](const MusicLibraryItem &item) {
             // The key is decoded before it is compared: N&#97;me is Name, while "Album & More" is
             // a different key from Album.
             EXPECT_EQ(item.title, u"Escaped");
             EXPECT_TRUE(item.albumTitle.isNull());
         }},
        {"value without key is skipped", QStringLiteral("<string>stray</string><key>Name</key><string>Kept</string>"),
         [](const MusicLibraryItem &item) { EXPECT_EQ(item.title, u"Kept"); }},
    };
    for (const Case &c : cases) {
        for (Encoding encoding : kEncodings) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(encodingName(encoding));
        QString error;
        // The second item is the control: it shows that reading went on at the right place after
        // the first.
        const auto library = readDocument(libraryWithItems({c.xml, QStringLiteral("<key>Name</key><string>Next</string>")}), &error, encoding);
        ASSERT_TRUE(library) << qPrintable(error);
        const QList<MusicLibraryItem> items = *library;
        ASSERT_EQ(items.size(), 2);
        c.check(items[0]);
        // A bad member never disturbs the next item.
        EXPECT_EQ(items[1].title, u"Next");
        }
    }
}

TEST(ITunesXmlLibrary, EveryTruncationIsUnreadableAndDamageNeverCrashes)
{
    SyntheticLibrary::Options options;
    options.trackCount = 12;
    const QByteArray document = SyntheticLibrary::document(options);
    for (Encoding encoding : kEncodings) {
        SCOPED_TRACE(encodingName(encoding));
        // Cut anywhere before the root closes, the document is unreadable as a whole: no
        // partial list comes out.
        const qsizetype rootEnd = document.lastIndexOf("</plist>");
        // Cuts 29 bytes apart sample the document, starting with an empty one. The last lies
        // before the closing tag of the root.
        for (qsizetype cut = 0; cut < rootEnd; cut += 29)
            ASSERT_FALSE(readDocument(document.left(cut), nullptr, encoding)) << "cut at " << cut;
    }
    // Bytes overwritten here and there: whatever the reader makes of it, it stays within the
    // document (never more items than entries), returns, and makes the same of the UTF-16
    // copy: the same items or a refusal for the same reason.
    quint32 state = 12345;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = document;
        for (int flips = 0; flips < 4; ++flips) {
            // The state starts from a fixed number and wraps at 32 bits, so the same places are
            // hit in each run.
            state = state * 1664525u + 1013904223u;
            const qsizetype at = qsizetype(state % quint32(damaged.size()));
            damaged[at] = "<>/&;\"x\0!?[]#\xC3"[state >> 28];
        }
        SCOPED_TRACE(round);
        QString errors[2];
        const auto library = readDocument(damaged, &errors[0]);
        const auto copy = readDocument(damaged, &errors[1], Encoding::Utf16);
        // Both encodings must agree on whether the document is readable before their items or
        // reasons are compared.
        ASSERT_EQ(bool(library), bool(copy)) << qPrintable(errors[0] + u" / " + errors[1]);
        if (library) {
            EXPECT_LE(library->size(), 12);
            EXPECT_EQ(describeItems(*library), describeItems(*copy));
        } else if (!errors[0].startsWith(u"bytes that are not") && !errors[1].startsWith(u"bytes that are not")) {
            // Unsound bytes are found first in the UTF-16 copy, as it is decoded; every
            // other reason is the same.
            EXPECT_EQ(errors[0], errors[1]);
        }
        refused += !library;
    }
    // Most damage breaks the XML; some lands in text, where it may stand.
    EXPECT_GT(refused, 150);
    // At least one of the 300 rounds has to stay readable, or the comparison of items above would
    // not have run.
    EXPECT_LT(refused, 300);
}

// An optional holding an empty list is the answer here; no value at all is kept for a document
// that can't be read.
TEST(ITunesXmlLibrary, LibraryWithoutTracksIsEmptyNotUnreadable)
{
    const auto library = readDocument(QByteArrayLiteral("<plist version=\"1.0\"><dict><key>Major Version</key><integer>1</integer></dict></plist>"));
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->isEmpty());
}

TEST(ITunesXmlLibrary, PersistentIDsFormatAsSixteenUpperCaseDigits)
{
    // 171 is 10 * 16 + 11, so AB, with 14 zeros in front to fill 16 places. The values with the
    // top bit set would expose a signed conversion.
    const struct {
        quint64 id;
        const char *text;
    } cases[] = {
        {0, "0000000000000000"},
        {171, "00000000000000AB"},
        {0x8000000000000000ULL, "8000000000000000"},
        {0xFFFFFFFFFFFFFFFFULL, "FFFFFFFFFFFFFFFF"},
        {0x0123456789abcdefULL, "0123456789ABCDEF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MusicLibraryItem::formatPersistentID(c.id), QLatin1String(c.text)) << c.id;
}

class MusicLibraryOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A store of the test's own keeps the library path of the person running it out of play,
        // and what the tests set stays out of the real settings.
        UserDefaults::setStandard(new UserDefaults(m_dir.filePath(QStringLiteral("defaults.plist"))));
    }
    // Dropped while its folder is still there: left in place, it would save at exit and
    // bring the deleted folder back.
    void TearDown() override { UserDefaults::setStandard(nullptr); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(MusicLibraryOpen, ReadsTheFileNamedInTheUserDefault)
{
    SyntheticLibrary::Options options;
    options.trackCount = 30;
    ASSERT_TRUE(SyntheticLibrary::writeFile(path(QStringLiteral("Library.xml")), options));
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), path(QStringLiteral("Library.xml")));

    QString error;
    int items = 0;
    // Counts items as they are handed over; the reader itself returns only success or failure.
    const auto count = [&items](MusicLibraryItem &&) { ++items; };
    ASSERT_TRUE(MusicLibrary::readMediaItems(QStringLiteral("1.0"), count, &error)) << qPrintable(error);
    EXPECT_EQ(items, 30);
    items = 0;
    // Version 2.0 is refused before the first item, with a reason in error, although the same file
    // was just read.
    EXPECT_FALSE(MusicLibrary::readMediaItems(QStringLiteral("2.0"), count, &error));
    EXPECT_EQ(items, 0);
    EXPECT_FALSE(error.isEmpty());
}

// A file read where it stands (memory-mapped), large enough that the pages read are let go
// during the scan: it reads in full, in either encoding, and a fault near its end still
// makes it unreadable.
TEST_F(MusicLibraryOpen, LargeFilesReadWholeOrNotAtAll)
{
    SyntheticLibrary::Options options;
    options.trackCount = 7000;
    const QByteArray document = SyntheticLibrary::document(options);
    // Guards the point of the test: were the generated file smaller, pages might not be released
    // during the scan at all.
    ASSERT_GT(document.size(), 9 * 1024 * 1024);
    // The damage goes into the last value of the file, its playlists.
    const qsizetype lastValue = document.lastIndexOf("<string>") + 8;
    // The insertion goes in at lastValue, 8 characters past the start of the last opening string
    // tag. That is the length of the tag, so it is the first place inside the text. Rows without a
    // refusal are expected to read in full.
    const struct {
        const char *name;
        bool utf16;
        QByteArray insertion;
        const char *refusal;
    } cases[] = {
        {"as written", false, {}, nullptr},
        {"UTF-16 copy", true, {}, nullptr},
        {"a control character near the end", false, "\x02", "a character XML does not allow"},
        {"a raw '&' near the end", false, "&", "'&' that starts no reference"},
        {"a byte that is not UTF-8 near the end", false, "\xFE", "bytes that are not UTF-8"},
    };
    QStringList firstAndLast;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path(QStringLiteral("Large.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (c.utf16) {
            ASSERT_GT(file.write(utf16Copy(document)), 0);
        } else {
            // Front part, insertion and rest are written in turn; with an empty insertion the file
            // is the document unchanged.
            ASSERT_EQ(file.write(document.constData(), lastValue), lastValue);
            ASSERT_EQ(file.write(c.insertion), c.insertion.size());
            ASSERT_EQ(file.write(document.constData() + lastValue, document.size() - lastValue), document.size() - lastValue);
        }
        // Closed first so that buffered bytes are written out before the file is read by name.
        file.close();
        QString error;
        const auto library = libraryItemsOfFile(file.fileName(), &error);
        if (c.refusal) {
            EXPECT_FALSE(library);
            EXPECT_TRUE(error.startsWith(QLatin1String(c.refusal))) << qPrintable(error);
            continue;
        }
        ASSERT_TRUE(library) << qPrintable(error);
        const QList<MusicLibraryItem> items = *library;
        ASSERT_EQ(items.size(), options.trackCount);
        const QStringList described = describeItems({items.first(), items.last()});
        // The first readable case has nothing to compare with and is checked against itself; the
        // UTF-16 copy is then held against it.
        EXPECT_EQ(described, firstAndLast.isEmpty() ? described : firstAndLast);
        firstAndLast = described;
    }
}

// A look at the first items of a library (is it of this computer?) reads them as a full read
// does and stops there: damage after them is not even reached, in either encoding.
TEST_F(MusicLibraryOpen, AFirstLookReadsOnlyTheItemsItWants)
{
    SyntheticLibrary::Options options;
    options.trackCount = 300;
    const QByteArray document = SyntheticLibrary::document(options);
    const auto whole = libraryItemsOfDocument(document);
    ASSERT_TRUE(whole);
    // Taken from a full read of the sound document, as the yardstick for the short look.
    const QStringList firstFive = describeItems(whole->mid(0, 5));
    // Damage in the sixth item: a full read refuses the file.
    qsizetype sixth = 0;
    // The search goes on one character past each hit, so after six rounds sixth points just behind
    // the opening bracket of the sixth Name key. The broken reference is put there, inside the
    // tag.
    for (int item = 0; item < 6; ++item)
        sixth = document.indexOf("<key>Name</key>", sixth) + 1;
    const QByteArray damaged = document.left(sixth) + "&broken;" + document.mid(sixth);
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"UTF-8", damaged},
        {"UTF-16", utf16Copy(damaged)},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        QFile file(path(QStringLiteral("Damaged.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(f.bytes), f.bytes.size());
        file.close();
        // Shows that the file is really unreadable as a whole, or the success below would say
        // nothing.
        EXPECT_FALSE(libraryItemsOfFile(file.fileName()));

        QList<MusicLibraryItem> items;
        QString error;
        // The callback answers whether it wants more. It says yes after items 1 to 4 and no after
        // the fifth, so the read ends with success before the damage in the sixth.
        EXPECT_TRUE(ITunesXmlLibrary::readFirstItems(file.fileName(), [&items](MusicLibraryItem &&item) {
            items.append(std::move(item));
            return items.size() < 5;
        }, &error)) << qPrintable(error);
        EXPECT_EQ(describeItems(items), firstFive);
        // A look that wants more meets the damage.
        items.clear();
        EXPECT_FALSE(ITunesXmlLibrary::readFirstItems(file.fileName(), [&items](MusicLibraryItem &&item) {
            items.append(std::move(item));
            return true;
        }, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(MusicLibraryOpen, MissingOrUnreadableFileGivesNoLibrary)
{
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), path(QStringLiteral("absent.xml")));
    int items = 0;
    const auto count = [&items](MusicLibraryItem &&) { ++items; };
    QString error;
    EXPECT_FALSE(MusicLibrary::readMediaItems(QStringLiteral("1.0"), count, &error));
    EXPECT_FALSE(error.isEmpty());

    // A directory where the file should be.
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), m_dir.path());
    // This call passes no place for the reason; a refusal must work without one.
    EXPECT_FALSE(MusicLibrary::readMediaItems(QStringLiteral("1.0"), count));
    // Holds for both attempts: neither the missing file nor the folder handed over an item.
    EXPECT_EQ(items, 0);
}

TEST_F(MusicLibraryOpen, DefaultPathLiesInTheMusicFolder)
{
    // Without the user default, libraryPath has to fall back to one of the default paths.
    UserDefaults::standard().removeObject(QLatin1String(MusicLibrary::kLibraryPathKey));
    const QStringList defaults = MusicLibrary::defaultLibraryPaths();
    ASSERT_FALSE(defaults.isEmpty());
    EXPECT_TRUE(defaults.contains(MusicLibrary::libraryPath()));
    for (const QString &candidate : defaults)
        EXPECT_TRUE(candidate.endsWith(QLatin1String(".xml"))) << qPrintable(candidate);
}

} // namespace
