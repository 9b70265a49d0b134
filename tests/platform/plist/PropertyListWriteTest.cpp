/*
 * Pins down the exact text PropertyList::write() produces and the values it turns down. The layout
 * tests compare whole documents or fragments byte for byte, including indentation, key order and
 * the wrapping of base64 data. The refusal tests expect an empty document together with an error
 * that gives the path to the offending value, and expect normalized() to refuse the same input.
 * Where text or types are changed on the way out, the document is read back as well, to show that
 * the written form still means the same.
 */
#include "platform/PropertyList.h"
#include "support/StrictVariant.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QVariantHash>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Precedes every document whatever its top value is, so the tests below spell out just the body
// and the closing tag.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n";

QByteArray written(const QVariant &value)
{
    QString error;
    const QByteArray document = PropertyList::write(value, &error);
    // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return document;
}

TEST(PropertyListWrite, SmallDictionaryHasTheAppleLayout)
{
    // The payload keys are listed out of order on purpose of the check: QVariantMap iterates in
    // key order, so "added" is written first although it is inserted near the end. The explicit
    // length 8 on the data keeps its leading zero byte, which would otherwise end the literal at
    // once.
    const QVariantMap message{
        {QStringLiteral("action"), QStringLiteral("trackChanged")},
        {QStringLiteral("payload"),
         QVariantMap{
             {QStringLiteral("name"), QStringLiteral("Rock & Roll <Live>")},
             {QStringLiteral("duration"), 245},
             {QStringLiteral("rating"), 0.5},
             {QStringLiteral("explicit"), false},
             {QStringLiteral("loved"), true},
             {QStringLiteral("tags"), QVariantList{}},
             {QStringLiteral("extra"), QVariantMap{}},
             {QStringLiteral("comment"), QString()},
             {QStringLiteral("art"), QByteArray("\x00\x01\x02hello", 8)},
             {QStringLiteral("added"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
             {QStringLiteral("list"), QVariantList{qint64(-7), QStringLiteral("x")}},
         }},
    };
    // Each level adds one tab. Base64 lines stand at the same depth as their <data> tag, not one
    // deeper, and empty containers shrink to a single tag while an empty string keeps its pair.
    const QByteArray expected = kHeader
        + "<dict>\n"
          "\t<key>action</key>\n"
          "\t<string>trackChanged</string>\n"
          "\t<key>payload</key>\n"
          "\t<dict>\n"
          "\t\t<key>added</key>\n"
          "\t\t<date>2023-11-14T22:13:20Z</date>\n"
          "\t\t<key>art</key>\n"
          "\t\t<data>\n"
          "\t\tAAECaGVsbG8=\n"
          "\t\t</data>\n"
          "\t\t<key>comment</key>\n"
          "\t\t<string></string>\n"
          "\t\t<key>duration</key>\n"
          "\t\t<integer>245</integer>\n"
          "\t\t<key>explicit</key>\n"
          "\t\t<false/>\n"
          "\t\t<key>extra</key>\n"
          "\t\t<dict/>\n"
          "\t\t<key>list</key>\n"
          "\t\t<array>\n"
          "\t\t\t<integer>-7</integer>\n"
          "\t\t\t<string>x</string>\n"
          "\t\t</array>\n"
          "\t\t<key>loved</key>\n"
          "\t\t<true/>\n"
          "\t\t<key>name</key>\n"
          "\t\t<string>Rock &amp; Roll &lt;Live&gt;</string>\n"
          "\t\t<key>rating</key>\n"
          "\t\t<real>0.5</real>\n"
          "\t\t<key>tags</key>\n"
          "\t\t<array/>\n"
          "\t</dict>\n"
          "</dict>\n"
          "</plist>\n";
    EXPECT_EQ(written(message).toStdString(), expected.toStdString());
}

TEST(PropertyListWrite, ScalarsAndEmptyContainersAtTheTop)
{
    struct Case {
        QVariant value;
        QByteArray body;
    };
    // A whole real such as 1.0 is written as plain 1, so the <real> tag alone keeps it from being
    // read as an integer. The offset date stands for 23:13:20 on its own clock, one hour ahead of
    // the 22:13:20 expected in the document.
    const Case cases[] = {
        {QVariantMap{}, "<dict/>\n"},
        {QVariantList{}, "<array/>\n"},
        {QString(), "<string></string>\n"},
        {true, "<true/>\n"},
        {qint64(std::numeric_limits<qint64>::min()), "<integer>-9223372036854775808</integer>\n"},
        {1.0, "<real>1</real>\n"},
        {0.1, "<real>0.1</real>\n"},
        {1e300, "<real>1e+300</real>\n"},
        {std::numeric_limits<double>::infinity(), "<real>+infinity</real>\n"},
        {-std::numeric_limits<double>::infinity(), "<real>-infinity</real>\n"},
        {std::numeric_limits<double>::quiet_NaN(), "<real>nan</real>\n"},
        {QByteArray(), "<data>\n</data>\n"},
        // Sub-second parts are dropped; a local time is written in UTC.
        {QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::OffsetFromUTC, 3600), "<date>2023-11-14T22:13:20Z</date>\n"},
    };
    for (const Case &c : cases) {
        // Names the value in a failure, since the loop runs all cases inside one test.
        SCOPED_TRACE(describeVariant(c.value).toStdString());
        EXPECT_EQ(written(c.value).toStdString(), QByteArray(kHeader + c.body + "</plist>\n").toStdString());
    }
}

TEST(PropertyListWrite, DataIsWrappedLikeApplesWriter)
{
    // Lines end at column 76 with a tab counting 8, and stop narrowing after 8 tabs.
    QByteArray bytes;
    // The product exceeds 255 and wraps, which spreads the bytes over all 256 values. 300 bytes
    // give exactly 400 base64 characters without padding.
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 7));
    const QByteArray base64 = bytes.toBase64();
    // Gives line lengths of 76, 68, 52, 12 and 12. Depths 8 and 10 lie on and past the point where
    // narrowing stops; at depth 0 the 400 characters fill five lines and leave 20 for a sixth.
    for (int depth : {0, 1, 3, 8, 10}) {
        SCOPED_TRACE(depth);
        QVariant value = bytes;
        // Each pass wraps the value in one more array, so the data ends up exactly depth levels,
        // and so depth tabs, in.
        for (int i = 0; i < depth; ++i)
            value = QVariantList{value};
        const QByteArray document = written(value);
        const QByteArray tabs(depth, '\t');
        // Capped separately from the tags: at depth 10 the <data> tags have ten tabs but the lines
        // between them only eight.
        const QByteArray lineTabs(qMin(depth, 8), '\t');
        const qsizetype lineLength = 76 - 8 * qMin(depth, 8);

        QByteArray expectedData = tabs + "<data>\n";
        // mid() stops at the end of the text, so the last line is simply shorter and still gets
        // its newline.
        for (qsizetype from = 0; from < base64.size(); from += lineLength)
            expectedData += lineTabs + base64.mid(from, lineLength) + '\n';
        expectedData += tabs + "</data>\n";
        // A fragment is enough here, because the enclosing arrays add their own tags around it.
        EXPECT_TRUE(document.contains(expectedData)) << document.toStdString();

        const PropertyList::ReadResult back = PropertyList::read(document);
        ASSERT_TRUE(back.ok()) << back.error.toStdString();
        EXPECT_EQ(strictVariantDifference(value, back.value).toStdString(), "");
    }
}

TEST(PropertyListWrite, CarriageReturnIsWrittenAsReferenceAndSurvives)
{
    // Covers a carriage return before a line feed, on its own and at the very end. Written raw, an
    // XML parser would turn both "\r\n" and a lone "\r" into "\n"; a character reference is exempt
    // from that, and the line feeds can stay as they are.
    const QString title = QStringLiteral("Line one\r\nLine two\rthree\n\r");
    const QVariantMap message{{QStringLiteral("title\r"), title},
                              {QStringLiteral("list"), QStringList{QStringLiteral("a\r\nb")}}};
    const QByteArray document = written(message);
    EXPECT_FALSE(document.contains('\r'));
    EXPECT_TRUE(document.contains("<string>Line one&#13;\nLine two&#13;three\n&#13;</string>"))
        << document.toStdString();
    EXPECT_TRUE(document.contains("<key>title&#13;</key>"));

    const PropertyList::ReadResult back = PropertyList::read(document);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    // A QStringList comes back as a QVariantList, as a property list has just one kind of array.
    const QVariantMap expected{{QStringLiteral("title\r"), title},
                               {QStringLiteral("list"), QVariantList{QStringLiteral("a\r\nb")}}};
    EXPECT_EQ(strictVariantDifference(expected, back.value).toStdString(), "");
}

TEST(PropertyListWrite, RefusesTextXmlCannotCarry)
{
    // Control characters other than tab, line feed and carriage return, the two code points XML
    // leaves out at the end of the first plane, and both ends of each surrogate range.
    const char16_t refused[] = {0x0000, 0x0001, 0x0008, 0x000B, 0x000C, 0x000E, 0x001F,
                                0xFFFE, 0xFFFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF};
    for (const char16_t c : refused) {
        // The plain letters on either side keep a surrogate from finding a partner, so it stays an
        // unpaired one.
        const QString bad = QStringLiteral("ab") + QChar(c) + QStringLiteral("cd");
        // Builds the form used in the message, padded to four digits: 0x000B gives "b", then "B",
        // then "U+000B".
        const QString codePoint = QStringLiteral("U+") + QString::number(int(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        struct Placement {
            const char *name;
            QVariant value;
            QString path;
        };
        // The same text is tried in each position a string can take. A path joins dictionary keys
        // with "/" and adds array positions in brackets counted from 0, so the second item under
        // "payload" is /payload[1]; a value with nothing around it has no path and is named in
        // words.
        const Placement placements[] = {
            {"top string", bad, QStringLiteral("the top value")},
            {"string in array in dict",
             QVariantMap{{QStringLiteral("payload"), QVariantList{QStringLiteral("fine"), bad}}},
             QStringLiteral("/payload[1]")},
            {"dict key", QVariantMap{{bad, 1}}, QStringLiteral("/") + bad},
            {"string list item", QVariantMap{{QStringLiteral("names"), QStringList{bad}}},
             QStringLiteral("/names[0]")},
        };
        for (const Placement &placement : placements) {
            SCOPED_TRACE(std::string(placement.name) + " with " + codePoint.toStdString());
            QString error;
            // One bad string sinks the whole document; no partial output is returned.
            EXPECT_TRUE(PropertyList::write(placement.value, &error).isEmpty());
            EXPECT_TRUE(error.contains(codePoint))
                << error.toStdString();
            EXPECT_TRUE(error.contains(placement.path)) << error.toStdString();
            EXPECT_FALSE(PropertyList::normalized(placement.value, &error).isValid());
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(PropertyListWrite, KeepsTheEdgesOfWhatXmlCarries)
{
    QString text;
    // The nearest permitted neighbours of what the test above refuses: U+D7FF and U+E000 enclose
    // the surrogates, and U+FFFD comes just before U+FFFE. A range check that is off by one fails
    // here or there.
    for (const char16_t c : {char16_t(0x09), char16_t(0x0A), char16_t(0x20), char16_t(0xD7FF),
                             char16_t(0xE000), char16_t(0xFFFD)})
        text += QChar(c);
    text += QString::fromUtf8("\xF0\x9F\x8E\xB5"); // U+1F3B5, a surrogate pair
    text += QString::fromUtf8("\xF4\x8F\xBF\xBD"); // U+10FFFD, the last plane
    // Used as key and as value, since both have to carry the same characters.
    const QVariantMap value{{text, text}};
    const PropertyList::ReadResult back = PropertyList::read(written(value));
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    EXPECT_EQ(strictVariantDifference(value, back.value).toStdString(), "");
}

TEST(PropertyListWrite, RefusesValuesWithoutPropertyListForm)
{
    // A live object, so that the pointer below is refused for its type and not for being null.
    QObject object;
    struct Case {
        const char *name;
        QVariant value;
    };
    // Some of these look convertible but are still refused: the largest quint64 is
    // 18446744073709551615 and would turn into -1 as a qint64, and a QChar is not accepted as a
    // string of one character.
    const Case cases[] = {
        {"invalid QVariant", QVariant()},
        {"null pointer", QVariant::fromValue(nullptr)},
        {"image", QImage(2, 2, QImage::Format_RGB32)},
        {"object pointer", QVariant::fromValue(&object)},
        {"invalid date", QDateTime()},
        {"unsigned beyond qint64", QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"char", QVariant::fromValue(QChar(u'x'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the value three levels down, behind a valid sibling, so the error has to carry a
        // key, an index and another key: /payload[1]/art.
        const QVariantMap message{
            {QStringLiteral("action"), QStringLiteral("trackChanged")},
            {QStringLiteral("payload"), QVariantList{1, QVariantMap{{QStringLiteral("art"), c.value}}}},
        };
        QString error;
        EXPECT_TRUE(PropertyList::write(message, &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("/payload[1]/art"))) << error.toStdString();

        // Each call gets an error string of its own, so text left by one cannot satisfy the check
        // on another.
        QString topError;
        EXPECT_TRUE(PropertyList::write(c.value, &topError).isEmpty());
        EXPECT_FALSE(topError.isEmpty());

        QString normaliseError;
        EXPECT_FALSE(PropertyList::normalized(message, &normaliseError).isValid());
        EXPECT_TRUE(normaliseError.contains(QStringLiteral("/payload[1]/art"))) << normaliseError.toStdString();
    }
}

TEST(PropertyListWrite, OtherQtTypesTakeTheirPropertyListForm)
{
    // QVariantHash has no dependable iteration order, so the writer has to sort these keys for the
    // document to be repeatable.
    QVariantHash hash;
    hash.insert(QStringLiteral("zeta"), 1);
    hash.insert(QStringLiteral("Alpha"), 2);
    hash.insert(QStringLiteral("beta"), 3);
    hash.insert(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), 4);
    // Values chosen to expose a wrong conversion: 4000000000 would turn negative in a 32-bit int,
    // 9223372036854775807 is the largest unsigned value that still fits qint64, and 0.25 is exact
    // in a float, so widening it adds no stray digits.
    const QVariantMap input{
        {QStringLiteral("int"), int(-5)},
        {QStringLiteral("uint"), uint(4000000000u)},
        {QStringLiteral("short"), QVariant::fromValue<short>(-3)},
        {QStringLiteral("ulonglong"), QVariant::fromValue<quint64>(9223372036854775807ull)},
        {QStringLiteral("float"), 0.25f},
        {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QString()}},
        {QStringLiteral("hash"), hash},
    };
    const QVariantMap expected{
        {QStringLiteral("int"), qint64(-5)},
        {QStringLiteral("uint"), qint64(4000000000)},
        {QStringLiteral("short"), qint64(-3)},
        {QStringLiteral("ulonglong"), qint64(9223372036854775807)},
        {QStringLiteral("float"), 0.25},
        {QStringLiteral("strings"), QVariantList{QStringLiteral("a"), QString()}},
        {QStringLiteral("hash"), QVariantMap{{QStringLiteral("zeta"), qint64(1)},
                                             {QStringLiteral("Alpha"), qint64(2)},
                                             {QStringLiteral("beta"), qint64(3)},
                                             {QString::fromUtf8("\xC3\xA9t\xC3\xA9"), qint64(4)}}},
    };
    const QByteArray document = written(input);
    // A hash's keys come out sorted, as a map's do (code-unit order: upper case first).
    const qsizetype alpha = document.indexOf("<key>Alpha</key>");
    const qsizetype beta = document.indexOf("<key>beta</key>");
    const qsizetype zeta = document.indexOf("<key>zeta</key>");
    const qsizetype ete = document.indexOf("<key>\xC3\xA9t\xC3\xA9</key>");
    // indexOf() gives -1 for a key that is absent; the first test and the chain of comparisons
    // together rule that out for all four. The accented key starts with U+00E9, which sorts after
    // "z" at U+007A.
    EXPECT_TRUE(alpha >= 0 && alpha < beta && beta < zeta && zeta < ete) << document.toStdString();

    const PropertyList::ReadResult back = PropertyList::read(document);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    EXPECT_EQ(strictVariantDifference(expected, back.value).toStdString(), "");
    EXPECT_EQ(strictVariantDifference(expected, PropertyList::normalized(input)).toStdString(), "");
}

} // namespace
