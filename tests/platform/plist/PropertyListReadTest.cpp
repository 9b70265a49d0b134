/*
 * Feeds documents to PropertyList::read() as raw bytes and checks what comes back: a value
 * compared with one built by hand, or a refusal whose error text holds an expected fragment.
 * Tables of named cases cover accepted and refused spellings, and separate tests cover limits,
 * truncation, network access and random damage. The helpers before the first test build documents,
 * limits and expected values for them. The tests share constant documents but no changing state,
 * so they can run in any order.
 */
#include "platform/PropertyList.h"
#include "support/StrictVariant.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A link message laid out the way Apple's writer lays it out: tab indentation, base64 lines
// of 76 columns counting a tab as 8, raw UTF-8 text.
const QByteArray kAppleMessage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>action</key>\n"
    "\t<string>trackChanged</string>\n"
    "\t<key>payload</key>\n"
    "\t<dict>\n"
    "\t\t<key>albumArt</key>\n"
    "\t\t<data>\n"
    "\t\tCzBVep/E6Q4zWH2ix+wRNluApcrvFDleg6jN8hc8YYar0PUaP2SJrtP4HUJn\n"
    "\t\tjLHW+yBFao+02f4jSG2St9wBJktwlbrfBClOc5i94gcsUXabwOUKL1R5nsPo\n"
    "\t\tDTJXfKHG6xA1Wn+kye4TOF2Cp8zxFjtgharP9Bk+Y4it0vccQWaLsNX6H0Rp\n"
    "\t\tjrPY/SJHbJG22wAlSm+Uud4DKE1yl7zhBitQdZq/5AkuU3idwucMMVZ7oMXq\n"
    "\t\tDzRZfqPI7RI3XIGmy/AVOl+Eqc4=\n"
    "\t\t</data>\n"
    "\t\t<key>album</key>\n"
    "\t\t<string>Caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC</string>\n"
    "\t\t<key>duration</key>\n"
    "\t\t<integer>245</integer>\n"
    "\t\t<key>explicit</key>\n"
    "\t\t<false/>\n"
    "\t\t<key>lastPlayed</key>\n"
    "\t\t<date>2024-02-29T23:59:58Z</date>\n"
    "\t\t<key>name</key>\n"
    "\t\t<string>Rock &amp; Roll &lt;Live&gt;</string>\n"
    "\t\t<key>rating</key>\n"
    "\t\t<real>0.80000000000000004</real>\n"
    "\t\t<key>recent</key>\n"
    "\t\t<array>\n"
    "\t\t\t<array>\n"
    "\t\t\t\t<integer>-1</integer>\n"
    "\t\t\t\t<string></string>\n"
    "\t\t\t</array>\n"
    "\t\t\t<array/>\n"
    "\t\t\t<dict/>\n"
    "\t\t\t<true/>\n"
    "\t\t</array>\n"
    "\t\t<key>small</key>\n"
    "\t\t<data>\n"
    "\t\tAAECAwQFBgcICQ==\n"
    "\t\t</data>\n"
    "\t</dict>\n"
    "</dict>\n"
    "</plist>\n";

// Builds by hand the value kAppleMessage must read as, so the two have to be changed together. Key
// order is no concern: the document puts albumArt before album, while a QVariantMap sorts its
// keys.
QVariantMap appleMessageValue()
{
    QByteArray art;
    // Rebuilds the 200 bytes behind albumArt. The first three are 11, 48 and 85, which base64
    // spells CzBV, the start of the data block. 200 is 66 groups of three and two bytes over,
    // hence the single padding character at its end. A changed formula or count needs a newly
    // encoded block.
    for (int i = 0; i < 200; ++i)
        art.append(char((i * 37 + 11) % 256));
    QByteArray small;
    // Bytes 0 to 9 make a short base64 line with two padding characters. The first byte is zero,
    // so a reader that handled data as a zero-terminated string would lose the whole value.
    for (int i = 0; i < 10; ++i)
        small.append(char(i));
    // Integers are given as qint64 and the rating as a double, so the expected types are explicit.
    // The document spells the rating 0.80000000000000004, which parses to the same double as 0.8.
    // The empty list and the empty map in recent have to stay distinct kinds.
    return QVariantMap{
        {QStringLiteral("action"), QStringLiteral("trackChanged")},
        {QStringLiteral("payload"),
         QVariantMap{
             {QStringLiteral("albumArt"), art},
             {QStringLiteral("album"), QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC")},
             {QStringLiteral("duration"), qint64(245)},
             {QStringLiteral("explicit"), false},
             {QStringLiteral("lastPlayed"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)},
             {QStringLiteral("name"), QStringLiteral("Rock & Roll <Live>")},
             {QStringLiteral("rating"), 0.8},
             {QStringLiteral("recent"), QVariantList{QVariantList{qint64(-1), QString()}, QVariantList{},
                                                     QVariantMap{}, true}},
             {QStringLiteral("small"), small},
         }},
    };
}

// A bundled defaults file as Xcode saves one.
const QByteArray kAppleDefaults =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>Auto Connect</key>\n"
    "\t<true/>\n"
    "\t<key>Hotkeys</key>\n"
    "\t<array>\n"
    "\t\t<dict>\n"
    "\t\t\t<key>Key Code</key>\n"
    "\t\t\t<integer>49</integer>\n"
    "\t\t\t<key>Modifiers</key>\n"
    "\t\t\t<integer>0x180000</integer>\n"
    "\t\t</dict>\n"
    "\t</array>\n"
    "\t<key>Poll Interval</key>\n"
    "\t<real>1.5</real>\n"
    "\t<key>Volume Step</key>\n"
    "\t<integer>5</integer>\n"
    "</dict>\n"
    "</plist>\n";

// Takes a zero-terminated literal, so a document with a zero byte inside would be cut there and
// has to go to PropertyList::read() as a QByteArray instead.
PropertyList::ReadResult readText(const char *text, const PropertyList::Limits &limits = {})
{
    return PropertyList::read(QByteArray(text), limits);
}

// The document in UTF-16, little-endian.
QByteArray utf16(const char16_t *text)
{
    const QString document = QString::fromUtf16(text);
    // size() counts 16-bit units, so the length in bytes is twice that. The constructor copies the
    // bytes, which lets the result outlive the local string.
    return QByteArray(reinterpret_cast<const char *>(document.utf16()), document.size() * 2);
}

// Wraps one integer in the given number of arrays. The container depth is exactly the argument,
// because neither the integer nor the plist element counts, and that lets the depth test aim at a
// limit and at one past it.
QByteArray nestedArrays(int depth)
{
    return "<plist>" + QByteArray("<array>").repeated(depth) + "<integer>1</integer>"
        + QByteArray("</array>").repeated(depth) + "</plist>";
}

TEST(PropertyListRead, AppleWrittenDocuments)
{
    struct Case {
        const char *name;
        QByteArray document;
        QVariant expected;
    };
    const Case cases[] = {
        {"link message", kAppleMessage, appleMessageValue()},
        {"defaults file", kAppleDefaults,
         QVariantMap{{QStringLiteral("Auto Connect"), true},
                     {QStringLiteral("Hotkeys"),
                      QVariantList{QVariantMap{{QStringLiteral("Key Code"), qint64(49)},
                                               {QStringLiteral("Modifiers"), qint64(0x180000)}}}},
                     {QStringLiteral("Poll Interval"), 1.5},
                     {QStringLiteral("Volume Step"), qint64(5)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyList::ReadResult result = PropertyList::read(c.document);
        // ASSERT ends the whole test at the first refused document. Going on would compare the
        // expected value with the result of a failed read and bury the error text.
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(strictVariantDifference(c.expected, result.value).toStdString(), "");
    }
}

TEST(PropertyListRead, AcceptedVariations)
{
    // A plain literal becomes a QByteArray up to its first zero byte. The UTF-16 case has zero
    // bytes in its ASCII letters, so it comes from utf16(), which passes a length; the expected
    // bytes 0 to 3 pass a length of 4 for the same reason.
    struct Case {
        const char *name;
        QByteArray document;
        QVariant expected;
    };
    // Some results worked through: 0x1F is 31 and -0x10 is -16, with the sign before the prefix.
    // In the data case AAEC gives bytes 0, 1 and 2, and the unpadded Aw gives 3. A reference to
    // character 13 stays a carriage return while a raw CR LF pair becomes one LF, because XML
    // normalises line ends before it expands references. NaN is unequal to itself, so a plain ==
    // could not check the reals.
    const Case cases[] = {
        {"bare root value", "<dict><key>a</key><integer>1</integer></dict>",
         QVariantMap{{QStringLiteral("a"), qint64(1)}}},
        {"bare scalar root", "<string>x</string>", QStringLiteral("x")},
        {"no version attribute", "<plist><true/></plist>", true},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><false/></plist>", false},
        {"comments and processing instructions",
         "<!-- a --><?x y?><plist><!-- b --><array><!-- c --><string>a<!-- d -->b</string></array></plist><!-- e -->",
         QVariantList{QStringLiteral("ab")}},
        {"CDATA and character references",
         "<plist><string><![CDATA[<&>]]>&#233;&#x1F3B5;&#13;</string></plist>",
         QString::fromUtf8("<&>\xC3\xA9\xF0\x9F\x8E\xB5\r")},
        {"whitespace inside a string is kept", "<plist><string>  a\n\tb  </string></plist>",
         QStringLiteral("  a\n\tb  ")},
        {"raw CR LF in text becomes LF (XML rule)", "<plist><string>a\r\nb</string></plist>", QStringLiteral("a\nb")},
        {"empty key", "<plist><dict><key/><string>v</string></dict></plist>",
         QVariantMap{{QString(), QStringLiteral("v")}}},
        {"hexadecimal and signed integers",
         "<plist><array><integer>0x1F</integer><integer>-0x10</integer><integer> +42 </integer>"
         "<integer>-9223372036854775808</integer><integer>9223372036854775807</integer>"
         "<integer>0x7FFFFFFFFFFFFFFF</integer></array></plist>",
         QVariantList{qint64(31), qint64(-16), qint64(42), std::numeric_limits<qint64>::min(),
                      std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()}},
        {"real spellings",
         "<plist><array><real>1E3</real><real>.5</real><real>-0.0</real><real>7</real><real>NaN</real>"
         "<real>+infinity</real><real>-infinity</real><real>inf</real></array></plist>",
         QVariantList{1000.0, 0.5, -0.0, 7.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity()}},
        {"true and false as start and end tags", "<plist><array><true></true><false> </false></array></plist>",
         QVariantList{true, false}},
        {"data with spaces, CR LF and no padding", "<plist><data>\r\n  AAEC\r\n  Aw\r\n</data></plist>",
         QByteArray("\x00\x01\x02\x03", 4)},
        {"date surrounded by whitespace", "<plist><date>\n\t1970-01-01T00:00:00Z\n</date></plist>",
         QDateTime::fromSecsSinceEpoch(0, Qt::UTC)},
        {"other declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xE9</string></plist>",
         QString::fromUtf8("\xC3\xA9")},
        {"UTF-16 with a byte-order mark", utf16(u"\uFEFF<plist version=\"1.0\"><true/></plist>"), true},
        {"version in single quotes", "<plist version='1.0'><integer>3</integer></plist>", qint64(3)},
        {"markup-like text where no tag can be",
         "<!DOCTYPE plist SYSTEM \"a>b.dtd\"><!-- <dict x=\"1\"> --><?pi <a b=\"c\">?>"
         "<plist version=\"1.0\"><string><![CDATA[<string x=\"1\">]]> y=\"2\" &gt;</string></plist>",
         QStringLiteral("<string x=\"1\"> y=\"2\" >")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyList::ReadResult result = PropertyList::read(c.document);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(strictVariantDifference(c.expected, result.value).toStdString(), "");
    }
    // With no content to go by, the element name alone has to decide the type: empty string, map,
    // list or byte array. Two are empty-element tags and two are start and end tags.
    const PropertyList::ReadResult empties =
        readText("<plist><array><string/><dict></dict><array></array><data/></array></plist>");
    ASSERT_TRUE(empties.ok()) << empties.error.toStdString();
    EXPECT_EQ(strictVariantDifference(QVariantList{QString(), QVariantMap{}, QVariantList{}, QByteArray()},
                                      empties.value)
                  .toStdString(),
              "");
}

// Declarations inside the DOCTYPE are refused as such, even when they define no entity. In the
// nested case a is 10 characters, b 100, c 1000 and d 10000, so expanding the string would give
// 100000 characters from a few hundred bytes.
TEST(PropertyListRead, MalformedDocumentsGiveAnError)
{
    struct Case {
        const char *name;
        QByteArray document;
        // A fragment the error has to contain, not the whole message, so the words around it can
        // change freely. Rewording the fragment itself in the reader means updating the table.
        const char *errorMentions;
    };
    // 9223372036854775808 is 2 to the 63rd, one above the largest qint64; 0x8000000000000000 is
    // the same number and must be refused, not wrapped to a negative one. Five base64 characters
    // are a group of four plus 6 bits, too few for a byte. In UTF-7, +2AA- decodes to U+D800 and
    // +3AA- to U+DC00, lone halves of a surrogate pair, which XML does not allow as characters.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"only whitespace", " \n\t", "empty"},
        {"not XML", "hello", ""},
        {"truncated", "<plist><dict><key>a</key><string>b</str", ""},
        {"mismatched tags", "<plist><array></dict></plist>", ""},
        {"wrong root", "<html><body/></html>", "unknown element <html>"},
        {"empty plist", "<plist version=\"1.0\"></plist>", "no value"},
        {"two values in plist", "<plist><true/><false/></plist>", "more than one"},
        {"plist inside a value", "<plist><array><plist><true/></plist></array></plist>", "<plist> inside"},
        {"unknown element", "<plist><array><integer>1</integer><null/></array></plist>", "unknown element <null>"},
        {"unknown element inside a string", "<plist><string>a<b>c</b></string></plist>", "<b> inside <string>"},
        {"text beside elements", "<plist><array>loose<true/></array></plist>", "unexpected text"},
        {"entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY name \"value\">]><plist><string>&name;</string></plist>",
         "DTD declarations"},
        {"billion laughs",
         "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<plist><string>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</string></plist>",
         "DTD declarations"},
        {"internal subset without entities", "<!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><true/></plist>",
         "DTD declarations"},
        {"undeclared entity with external DTD",
         "<!DOCTYPE plist SYSTEM \"PropertyList-1.0.dtd\"><plist><string>&copy;</string></plist>", "entity"},
        {"undeclared entity", "<plist><string>&copy;</string></plist>", ""},
        {"key without value at the end", "<plist><dict><key>a</key></dict></plist>", "\"a\" has no value"},
        {"key followed by key", "<plist><dict><key>a</key><key>b</key><true/></dict></plist>", "\"a\" has no value"},
        {"value without key", "<plist><dict><true/></dict></plist>", "without a key"},
        {"duplicate key",
         "<plist><dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict></plist>",
         "\"a\" appears twice"},
        {"key outside a dict", "<plist><array><key>a</key></array></plist>", "unknown element <key>"},
        {"bad base64 character", "<plist><data>AA*A</data></plist>", "base64"},
        {"base64 with a lone final character", "<plist><data>AAAAA</data></plist>", "base64"},
        {"base64 with padding in the middle", "<plist><data>AA==AA==</data></plist>", "base64"},
        {"non-ASCII in data", "<plist><data>AA\xC3\xA9" "A</data></plist>", "base64"},
        {"integer with letters", "<plist><integer>12a</integer></plist>", "integer"},
        {"integer with a fraction", "<plist><integer>1.5</integer></plist>", "integer"},
        {"empty integer", "<plist><integer></integer></plist>", "integer"},
        {"integer above qint64", "<plist><integer>9223372036854775808</integer></plist>", "integer"},
        {"integer below qint64", "<plist><integer>-9223372036854775809</integer></plist>", "integer"},
        {"hexadecimal above qint64", "<plist><integer>0x8000000000000000</integer></plist>", "integer"},
        {"bad real", "<plist><real>one</real></plist>", "real"},
        {"real beyond double", "<plist><real>1e999</real></plist>", "real"},
        {"empty real", "<plist><real/></plist>", "real"},
        {"date without Z", "<plist><date>2024-01-01T00:00:00</date></plist>", "date"},
        {"date with space", "<plist><date>2024-01-01 00:00:00Z</date></plist>", "date"},
        {"date with month 13", "<plist><date>2024-13-01T00:00:00Z</date></plist>", "date"},
        {"date on 30 February", "<plist><date>2023-02-30T00:00:00Z</date></plist>", "date"},
        {"date at hour 24", "<plist><date>2023-01-01T24:00:00Z</date></plist>", "date"},
        {"text in true", "<plist><true>yes</true></plist>", "holds text"},
        {"two roots", "<plist><true/></plist><plist><true/></plist>", ""},
        {"an attribute on a value", "<plist version=\"1.0\"><integer z=\"1\">3</integer></plist>", "attribute"},
        {"a second attribute on plist", "<plist version=\"1.0\" x=\"y\"><true/></plist>", "attribute"},
        {"version given twice", "<plist version=\"1.0\" version=\"1.0\"><true/></plist>", "attribute"},
        {"a namespace declaration", "<plist xmlns=\"urn:x\"><true/></plist>", "attribute"},
        {"an attribute on a bare root value", "<dict a='1'/>", "attribute"},
        {"an attribute on an empty element", "<plist><true x=\"1\"/></plist>", "attribute"},
        {"an attribute in UTF-16", utf16(u"\uFEFF<plist><true x=\"1\"/></plist>"), "attribute"},
        // UTF-7 spells '<' as "+ADw-": a pass over the bytes alone would see no start tag there.
        {"an attribute behind UTF-7's spelling of '<'",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-plist x=\"1\"><true/></plist>", "attribute"},
        {"an attribute in a declared single-byte encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><true x=\"1\"/></plist>", "attribute"},
        {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-no-such-thing\"?><plist><true/></plist>",
         "encoding"},
        {"UTF-7 spelling an unpaired surrogate",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?><plist><string>+2AA-</string></plist>", "XML cannot carry"},
        {"UTF-7 spelling an unpaired surrogate in a key",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?><plist><dict><key>a+3AA-</key><true/></dict></plist>",
         "XML cannot carry"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyList::ReadResult result = PropertyList::read(c.document);
        EXPECT_FALSE(result.ok());
        // A refusal must not leave a partial value behind, such as the dict entries read before
        // the bad one, or a caller that looks at the value first could use it.
        EXPECT_FALSE(result.value.isValid());
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.errorMentions))) << result.error.toStdString();
    }
}

TEST(PropertyListRead, EveryTruncationOfAMessageFails)
{
    // The offset just past the closing plist tag. The newline after it is left out, because the
    // document is complete without it; the longest prefix in the loop lacks just the final angle
    // bracket and must still fail.
    const qsizetype end = kAppleMessage.indexOf("</plist>") + qsizetype(strlen("</plist>"));
    for (qsizetype length = 0; length < end; ++length) {
        const PropertyList::ReadResult result = PropertyList::read(kAppleMessage.left(length));
        EXPECT_FALSE(result.ok()) << "prefix of " << length << " bytes was read";
    }
    EXPECT_TRUE(PropertyList::read(kAppleMessage.left(end)).ok());
}

// Depth counts nested arrays and dicts, not scalars or the plist element. Limits is filled by
// position, first the size in bytes and then the depth, so reordering those two fields would
// change what these tests ask.
TEST(PropertyListRead, DepthLimitCountsContainers)
{
    const PropertyList::Limits three{1 << 20, 3};
    EXPECT_TRUE(readText("<plist><array><dict><key>k</key><array><true/></array></dict></array></plist>", three).ok());
    // With a depth of 0 a scalar root still reads, while the next line shows that a single empty
    // array is already one level too deep.
    EXPECT_TRUE(readText("<plist><true/></plist>", PropertyList::Limits{1024, 0}).ok());
    EXPECT_FALSE(readText("<plist><array/></plist>", PropertyList::Limits{1024, 0}).ok());

    // Array, dict and array use up the three levels, so the innermost dict is the fourth
    // container. It is refused even though it is empty.
    const PropertyList::ReadResult tooDeep = readText(
        "<plist><array><dict><key>k</key><array><dict/></array></dict></array></plist>", three);
    EXPECT_FALSE(tooDeep.ok());
    EXPECT_TRUE(tooDeep.error.contains(QStringLiteral("deeper than 3"))) << tooDeep.error.toStdString();

    // Siblings do not add up: depth is how deep, not how many.
    EXPECT_TRUE(PropertyList::read("<plist><array>" + QByteArray("<array><array/></array>").repeated(50)
                                       + "</array></plist>",
                                   three)
                    .ok());

    // Takes the default depth from the struct instead of repeating its number, so both checks stay
    // on the boundary when the default changes.
    const PropertyList::Limits defaults;
    EXPECT_TRUE(PropertyList::read(nestedArrays(defaults.maxDepth)).ok());
    EXPECT_FALSE(PropertyList::read(nestedArrays(defaults.maxDepth + 1)).ok());
    // Far deeper than any stack could recurse: refused without a crash.
    EXPECT_FALSE(PropertyList::read(nestedArrays(200000)).ok());
}

TEST(PropertyListRead, SizeLimitIsAParameter)
{
    // The limit is inclusive: a document of exactly this many bytes reads, and a limit one byte
    // lower refuses it. The message nests four containers deep, so the depth of 64 plays no part.
    const qint64 size = kAppleMessage.size();
    EXPECT_TRUE(PropertyList::read(kAppleMessage, PropertyList::Limits{size, 64}).ok());
    const PropertyList::ReadResult over = PropertyList::read(kAppleMessage, PropertyList::Limits{size - 1, 64});
    EXPECT_FALSE(over.ok());
    EXPECT_TRUE(over.error.contains(QStringLiteral("over the limit"))) << over.error.toStdString();
}

TEST(PropertyListRead, NeverFetchesADtdOrExternalEntity)
{
    QTcpServer server;
    // Without a port argument the system picks a free one, which serverPort() reports. This has to
    // be an ASSERT: with no listener, the final check for a connection would pass whatever the
    // reader did.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    const QByteArray withExternalDtd = "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"" + base
        + "/PropertyList-1.0.dtd\"><plist version=\"1.0\"><string>x</string></plist>";
    const PropertyList::ReadResult plain = PropertyList::read(withExternalDtd);
    ASSERT_TRUE(plain.ok()) << plain.error.toStdString();
    EXPECT_EQ(plain.value.toString(), QStringLiteral("x"));

    // An external general entity used in text, and after it an external parameter entity used
    // inside the DTD. Unlike the plain external DTD above, both make the read fail.
    EXPECT_FALSE(PropertyList::read("<!DOCTYPE plist [<!ENTITY ext SYSTEM \"" + base
                                    + "/ext\">]><plist><string>&ext;</string></plist>")
                     .ok());
    EXPECT_FALSE(PropertyList::read("<!DOCTYPE plist [<!ENTITY % remote SYSTEM \"" + base
                                    + "/remote\"> %remote;]><plist><true/></plist>")
                     .ok());
    // A fetch would have connected while read() ran; the listening socket queues it.
    EXPECT_FALSE(server.waitForNewConnection(100));
}

TEST(PropertyListRead, MangledDocumentsNeverCrash)
{
    // Deterministic mutations of a real message: the reader either reads a value or
    // reports an error, and never both.
    QRandomGenerator random(20240229);
    int readable = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray document = kAppleMessage;
        const int edits = 1 + int(random.bounded(4));
        // Positions are drawn below the current size, so the document must not be empty. Removals
        // take up to 20 bytes at a time, which is why the size is checked again before each edit.
        for (int e = 0; e < edits && !document.isEmpty(); ++e) {
            const qsizetype at = random.bounded(int(document.size()));
            switch (random.bounded(4)) {
            case 0:
                document[at] = char(random.bounded(256));
                break;
            case 1:
                document.remove(at, 1 + random.bounded(20));
                break;
            case 2:
                // Copies 1 to 40 bytes from one random place to another, which can repeat a tag or
                // key or split one. mid() returns fewer bytes when the range runs past the end.
                document.insert(at, document.mid(random.bounded(int(document.size())), 1 + random.bounded(40)));
                break;
            default:
                // The literal holds five markup characters and an explicit zero byte, so the index
                // runs from 0 to 5. Index 5 inserts the zero byte, where a C string would end.
                document.insert(at, "<&]]>\0"[random.bounded(6)]);
                break;
            }
        }
        const PropertyList::ReadResult result = PropertyList::read(document);
        EXPECT_EQ(result.ok(), result.value.isValid()) << document.toStdString();
        if (result.ok())
            ++readable;
    }
    // Some mutations only touch text or whitespace; the rest must have been refused.
    EXPECT_LT(readable, 3000);
}

} // namespace
