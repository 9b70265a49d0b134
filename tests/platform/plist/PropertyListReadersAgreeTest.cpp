// The two roads of PropertyList::read(): the common-form scanner and the general reader on
// Qt's XML reader must give the same value, or both refuse, for every document.

#include "platform/PropertyList.h"
#include "support/StrictVariant.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The lambda sets fields by name and leaves the others, such as the size limit, at their defaults.
// The numbers are low so that short documents can meet a limit or pass it by one; the pairs in
// OnLimits are built on them.
const PropertyList::Limits kSmallLimits = [] {
    PropertyList::Limits limits;
    limits.maxDepth = 3;
    limits.maxTextBytes = 8;
    limits.maxValues = 12;
    limits.finiteRealsOnly = true;
    return limits;
}();

// Both roads on `document`: the scanner, when it takes the document, gives what the general
// reader gives; read() gives it too. Returns whether the scanner took it.
bool expectRoadsAgree(const QByteArray &document, const PropertyList::Limits &limits = {})
{
    const PropertyList::ReadResult general = PropertyList::readWithXmlReader(document, limits);
    const PropertyList::ReadResult combined = PropertyList::read(document, limits);
    const std::optional<QVariant> scanned = PropertyList::scanCommonForm(document, limits);
    // Success and value have to match. The error texts are not compared, so the two roads may word
    // a refusal differently.
    EXPECT_EQ(general.ok(), combined.ok()) << general.error.toStdString() << " | " << document.toStdString();
    EXPECT_EQ(strictVariantDifference(general.value, combined.value).toStdString(), "") << document.toStdString();
    // No result from the scanner is not a failure, since the document then belongs to the general
    // reader. Taking a document that the general reader refuses is one, because the outcome would
    // then depend on the road.
    if (scanned) {
        EXPECT_TRUE(general.ok()) << "the scanner took what the general reader refuses (" << general.error.toStdString()
                                  << "): " << document.toStdString();
        EXPECT_EQ(strictVariantDifference(general.value, *scanned).toStdString(), "") << document.toStdString();
    }
    return scanned.has_value();
}

// Random values of every kind, with the texts and numbers where readers tend to differ.
class ValueMaker
{
public:
    // The seed fixes the sequence of values, so a failing round comes back on the next run. With
    // commonForm false, value() can also draw the dates and special reals of its default case.
    explicit ValueMaker(quint32 seed, bool commonForm) : m_random(seed), m_commonForm(commonForm) { }

    QVariant value(int depth = 0)
    {
        const int kinds = depth >= 4 ? 6 : 8;
        // The number drawn selects the case below. At depth 0 a common-form maker draws 0 to 7,
        // and the other kind of maker can also draw 8, which lands in default. A new kind needs a
        // wider range here.
        switch (m_random.bounded(kinds + (m_commonForm ? 0 : 1))) {
        case 0:
            return text();
        case 1: {
            // Both ends of qint64 are here, and so are the largest and smallest numbers of 18
            // digits. Eighteen digits fit whatever they are, while the 19 digits of
            // 9223372036854775807 are where a reader has to watch for overflow.
            static const qint64 integers[] = {0, 1, -1, 42, 1000000007, std::numeric_limits<qint64>::max(),
                                              std::numeric_limits<qint64>::min(), 999999999999999999LL,
                                              -999999999999999999LL};
            return integers[m_random.bounded(int(std::size(integers)))];
        }
        case 2: {
            // Includes the smallest normal double, about 2.2e-308, and the largest finite one,
            // about 1.8e308. Subnormal numbers are kept for the default case, because the scanner
            // does not take them.
            static const double reals[] = {0.0, -0.0, 0.1, -12.5, 1e300, 1e-300, 2.2250738585072014e-308,
                                           123456789.123456789, 1e-5, 3.0, 6.02214076e23, 1.7976931348623157e308};
            return reals[m_random.bounded(int(std::size(reals)))];
        }
        case 3:
            return m_random.bounded(2) == 0;
        case 4: {
            // The buffer can start uninitialized because the loop fills it. Lengths of 0 to 199
            // include the three remainders of a base64 group, so no, one or two padding characters
            // can occur.
            QByteArray bytes(m_random.bounded(200), Qt::Uninitialized);
            for (char &byte : bytes)
                byte = char(m_random.bounded(256));
            return bytes;
        }
        case 5:
            return text(); // texts are the most common value of all
        case 6: {
            QVariantList list;
            for (int i = m_random.bounded(5); i > 0; --i)
                list.append(value(depth + 1));
            return list;
        }
        case 7: {
            QVariantMap map;
            // Keys come from text() too, so they can be empty or need escaping. insert() replaces
            // the value of a key drawn twice, so the map can hold fewer entries than the loop
            // made.
            for (int i = m_random.bounded(5); i > 0; --i)
                map.insert(text(), value(depth + 1));
            return map;
        }
        default: {
            // What the scanner leaves to the general reader: dates, reals it does not take.
            static const QVariant others[] = {QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(), 4.9e-324, 1e-310};
            return others[m_random.bounded(int(std::size(others)))];
        }
        }
    }

    // Joins up to three pieces, so difficult sequences also arise across a seam: ]] followed by >
    // makes the one XML forbids in text, and CR followed by LF makes a line end. Pieces that look
    // like references or tags are literal text here and have to come back letter for letter.
    QString text()
    {
        static const char16_t *const pieces[] = {u"", u"a", u"Track", u" ", u"&", u"<", u">", u"\"", u"'", u"]]",
                                                 u"]]>", u"\r", u"\n", u"\t", u"\r\n", u"\u00E9", u"\u65E5\u672C",
                                                 u"\U0001F3B5", u"\u0085", u"\u2028", u"\uFFFD", u"\uE000",
                                                 u"\u007F", u"&amp;", u"&#13;", u"<key>"};
        QString text;
        for (int i = m_random.bounded(4); i > 0; --i)
            text += QString::fromUtf16(pieces[m_random.bounded(int(std::size(pieces)))]);
        return text;
    }

private:
    // Its state moves on with each draw, so adding or removing a draw changes the values that
    // follow.
    QRandomGenerator m_random;
    bool m_commonForm;
};

TEST(PropertyListReadersAgree, OnWhatTheWriterWrites)
{
    for (const bool commonForm : {true, false}) {
        ValueMaker maker(commonForm ? 7 : 8, commonForm);
        int scanned = 0;
        for (int round = 0; round < 400; ++round) {
            const QVariant value = maker.value();
            const QByteArray document = PropertyList::write(value);
            ASSERT_FALSE(document.isEmpty()) << describeVariant(value).toStdString();
            const PropertyList::ReadResult read = PropertyList::read(document);
            ASSERT_TRUE(read.ok()) << read.error.toStdString();
            // The yardstick is normalized(value) rather than the value as made, because that is
            // the form a value is expected to have after being written and read back.
            EXPECT_EQ(strictVariantDifference(PropertyList::normalized(value), read.value).toStdString(), "");
            // For the common-form maker the road itself is under test: a document that reads
            // correctly but was left to the general reader still counts as a failure.
            if (expectRoadsAgree(document))
                ++scanned;
            else if (commonForm)
                ADD_FAILURE() << "the scanner left this to the general reader: " << document.toStdString();
        }
        // Everything this writer writes is in the common form, but for dates and the reals
        // that only the general reader takes.
        if (!commonForm) {
            // Dates and special reals turn up in some of these documents, so the scanner need not
            // take them all. Asking for at least one catches a scanner that takes nothing.
            EXPECT_GT(scanned, 0);
        }
    }
}

TEST(PropertyListReadersAgree, OnDocumentsAtTheEdgeOfTheCommonForm)
{
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // The return type is spelled out so that the joined pieces become a QByteArray before the
    // lambda returns, even where Qt's operator+ yields a lazy builder that refers to its operands.
    auto plist = [&](const QByteArray &body) -> QByteArray { return header + body + "\n</plist>\n"; };
    // The cases sit on both sides of a border. Leading zeros are taken in references, where
    // hexadecimal 41 is A and decimal 66 is B, but an integer of twenty digits is left alone
    // although its value is 1. Both ends of qint64 are taken and one step beyond is not.
    const struct {
        const char *name;
        QByteArray document;
        // Whether the scanner takes the document, not whether it reads. A comment and a duplicate
        // key are both false here, yet the general reader accepts the first and refuses the
        // second.
        bool scanned;
    } cases[] = {
        {"no white space at all", "<plist version=\"1.0\"><array><true/><dict/></array></plist>", true},
        {"no declaration, white space first", "\n\t <plist version=\"1.0\"><true/></plist>", true},
        {"keys out of order", plist("<dict><key>b</key><true/><key>a</key><false/><key>c</key><true/></dict>"), true},
        {"named and numeric references", plist("<string>&amp;&lt;&gt;&quot;&apos;&#13;&#x1F3B5;&#233;</string>"), true},
        {"raw non-ASCII", plist("<string>\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5\xC2\x85</string>"), true},
        {"byte-order mark opening a text", plist("<array><string>\xEF\xBB\xBF" "a</string><string>&#xFEFF;&#xFEFF;</string>"
                                                 "<string>\xEF\xBB\xBF\xEF\xBB\xBF</string></array>"), true},
        {"integers", plist("<array><integer>007</integer><integer>-0</integer><integer>123456789012345678</integer></array>"), true},
        {"reals", plist("<array><real>-0</real><real>1E5</real><real>2.5e-3</real><real>0.0e0</real></array>"), true},
        {"data with spaces", plist("<data> AAEC\n\tAw== </data>"), true},
        {"empty data", plist("<data></data>"), true},
        {"empty key and string", plist("<dict><key></key><string></string></dict>"), true},
        // Left to the general reader, which reads or refuses them on its own.
        {"CR LF line ends", "<plist version=\"1.0\">\r\n<true/>\r\n</plist>\r\n", false},
        {"empty-element string", plist("<string/>"), false},
        {"space inside a tag", plist("<dict ></dict>"), false},
        {"comment", plist("<!-- x --><true/>"), false},
        {"byte-order mark", "\xEF\xBB\xBF<plist version=\"1.0\"><true/></plist>", false},
        {"CDATA", plist("<string><![CDATA[a]]></string>"), false},
        {"references with leading zeros", plist("<string>&#x0000000041;&#00000000000066;</string>"), true},
        {"upper-case X in a reference", plist("<string>&#X41;</string>"), false},
        {"reference to a character XML forbids", plist("<string>&#1;</string>"), false},
        {"reference to a surrogate", plist("<string>&#xD800;</string>"), false},
        {"unknown entity", plist("<string>&copy;</string>"), false},
        {"]]> in text", plist("<string>a]]>b</string>"), false},
        {"raw control character", plist("<string>a\x01</string>"), false},
        {"raw U+FFFE", plist("<string>\xEF\xBF\xBE</string>"), false},
        {"overlong UTF-8", plist("<string>\xC0\xAF</string>"), false},
        {"encoded surrogate", plist("<string>\xED\xA0\x80</string>"), false},
        {"truncated UTF-8", plist("<string>\xE6\x97</string>"), false},
        {"Latin-1 byte", plist("<string>caf\xE9</string>"), false},
        {"plus sign", plist("<integer>+5</integer>"), false},
        {"hexadecimal", plist("<integer>0x1F</integer>"), false},
        {"qint64 extremes", plist("<array><integer>9223372036854775807</integer><integer>-9223372036854775808</integer></array>"), true},
        {"integer just beyond qint64", plist("<integer>9223372036854775808</integer>"), false},
        {"negative integer just beyond qint64", plist("<integer>-9223372036854775809</integer>"), false},
        {"twenty digits", plist("<integer>00000000000000000001</integer>"), false},
        {"integer with spaces", plist("<integer> 5 </integer>"), false},
        {"real beyond double", plist("<real>1e400</real>"), false},
        {"subnormal real", plist("<real>4.9e-324</real>"), false},
        {"real underflowing to zero", plist("<real>1e-400</real>"), false},
        {"real without digits before the point", plist("<real>.5</real>"), false},
        {"real nan", plist("<real>nan</real>"), false},
        {"duplicate key", plist("<dict><key>a</key><true/><key>a</key><false/></dict>"), false},
        {"key without value", plist("<dict><key>a</key></dict>"), false},
        {"bad base64", plist("<data>AAAAA</data>"), false},
        {"CR in data", plist("<data>AAEC\r\nAw==</data>"), false},
        {"trailing text", plist("<true/>") + "x", false},
        {"trailing element", plist("<true/>") + "<plist/>", false},
        {"two values", plist("<true/><false/>"), false},
        {"date", plist("<date>2024-02-29T23:59:58Z</date>"), false},
        {"true with end tag", plist("<true></true>"), false},
        {"no plist element", "<dict/>", false},
        {"other version", "<plist version=\"2.0\"><true/></plist>", false},
        {"wrong closing tag", plist("<array></dict>"), false},
        {"truncated", header + "<array><true/>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expectRoadsAgree(c.document), c.scanned);
        // Under the small limits the scanner may decline a document it took before, so the return
        // value is dropped and agreement alone counts.
        expectRoadsAgree(c.document, kSmallLimits);
    }
}

// Limits: each one just inside and just over, on both roads.
TEST(PropertyListReadersAgree, OnLimits)
{
    const QByteArray open = "<plist version=\"1.0\">";
    const QByteArray close = "</plist>";
    // Each numeric pair meets a limit exactly and then passes it by one. Eleven trues and their
    // array are 12 values, and a twelfth true makes 13. Text is counted in UTF-8 bytes after
    // references are expanded: four two-byte letters are 8, and 1234567 with an ampersand
    // reference is also 8, not the 12 bytes it takes in the document. The last pair tests a
    // yes-or-no rule instead.
    const struct {
        const char *name;
        QByteArray inside;
        QByteArray over;
    } cases[] = {
        {"depth", open + "<array><array><dict/></array></array>" + close,
         open + "<array><array><array><dict/></array></array></array>" + close},
        {"depth of empty containers", open + "<array><array><array/></array></array>" + close,
         open + "<array><array><array><array/></array></array></array>" + close},
        {"text bytes", open + "<string>12345678</string>" + close, open + "<string>123456789</string>" + close},
        {"text bytes of two-byte letters", open + "<string>\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9</string>" + close,
         open + "<string>\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x</string>" + close},
        {"text bytes with a reference", open + "<string>1234567&amp;</string>" + close,
         open + "<string>12345678&amp;</string>" + close},
        {"key bytes", open + "<dict><key>12345678</key><true/></dict>" + close,
         open + "<dict><key>123456789</key><true/></dict>" + close},
        {"values", open + "<array>" + QByteArray("<true/>").repeated(11) + "</array>" + close,
         open + "<array>" + QByteArray("<true/>").repeated(12) + "</array>" + close},
        {"finite reals", open + "<real>1.5</real>" + close, open + "<real>+infinity</real>" + close},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(PropertyList::read(c.inside, kSmallLimits).ok());
        // Shows that the document is well formed, so the refusal on the next line comes from the
        // small limits.
        EXPECT_TRUE(PropertyList::read(c.over).ok()) << "over no default limit";
        EXPECT_FALSE(PropertyList::read(c.over, kSmallLimits).ok());
        expectRoadsAgree(c.inside, kSmallLimits);
        expectRoadsAgree(c.over, kSmallLimits);
    }
    // kSmallLimits leaves the size alone, so it is tested here. The document is 36 bytes: a limit
    // of 36 reads it and 35 refuses it, in read() and in the scanner when called directly.
    const QByteArray document = open + "<true/>" + close;
    EXPECT_TRUE(PropertyList::read(document, PropertyList::Limits{document.size(), 1}).ok());
    EXPECT_FALSE(PropertyList::read(document, PropertyList::Limits{document.size() - 1, 1}).ok());
    EXPECT_FALSE(PropertyList::scanCommonForm(document, PropertyList::Limits{document.size() - 1, 1}).has_value());
}

TEST(PropertyListReadersAgree, OnMangledDocuments)
{
    // A common-form maker, so that before the edits these are documents the scanner takes. The
    // damage then tests where it gives up, not documents it would have declined anyway.
    ValueMaker maker(22, true);
    QRandomGenerator random(2222);
    // Mixes forms the scanner declines, such as comments and CDATA, with tags that unbalance the
    // structure. The two bytes of one UTF-8 letter are listed separately, as either is malformed
    // when it stands alone.
    static const char *const tokens[] = {"<", ">", "&", ";", "/", "\"", "'", "]]>", "\r", "\r\n", " ", "\t", "\xC3",
                                         "\xA9", "\xEF\xBB\xBF", "<!-- -->", "<![CDATA[x]]>", "&amp;", "&#13;",
                                         "&#x1F;", "<true/>", "<dict>", "</dict>", "<key>k</key>", "<string>",
                                         "</string>", "<array/>", " x=\"1\"", "<?pi?>", "-", "0", "e", "."};
    for (int round = 0; round < 1500; ++round) {
        QByteArray document = PropertyList::write(maker.value());
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits && !document.isEmpty(); ++e) {
            const qsizetype at = random.bounded(int(document.size()));
            switch (random.bounded(3)) {
            case 0:
                document[at] = char(random.bounded(256));
                break;
            case 1:
                document.remove(at, 1 + random.bounded(8));
                break;
            default:
                document.insert(at, tokens[random.bounded(int(std::size(tokens)))]);
                break;
            }
        }
        // Many of these documents no longer read, which is fine as long as both roads refuse. The
        // second call adds limits that can be hit before or after the damage.
        expectRoadsAgree(document);
        expectRoadsAgree(document, kSmallLimits);
        // The checks inside expectRoadsAgree() do not end the loop, so this stops at the first
        // document that fails, before later failures bury it.
        if (HasFailure())
            break;
    }
}

} // namespace
