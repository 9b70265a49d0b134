/*
 * Checks the text helpers with tables of input and expected output. The cleaning and encoding
 * tests build on each other: cleanString trims and strips, encodeString then turns spaces into
 * %20, and encodeQueryValue goes on to percent-encode the other characters that a query can't
 * carry. The remaining tests cover digests, entity decoding, comparisons that ignore case, and
 * random strings.
 */
#include "model/StringHelpers.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// The tables spell characters beyond ASCII as UTF-8 bytes, which keeps them independent of the
// encoding of the source file.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(MD5, KnownVectors)
{
    // RFC 1321, appendix A.5, plus a text beyond ASCII (its UTF-8 bytes are digested).
    const std::pair<const char *, const char *> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"Caf\xc3\xa9", "4655bd14eebfaf444e5b33d6851dbbd0"},
    };
    for (const auto &[text, digest] : cases)
        EXPECT_EQ(StringHelpers::MD5(u(text)), QString::fromLatin1(digest)) << text;
}

TEST(CleanString, TrimsBreaksAndRemovesQueryCharacters)
{
    // In the first case the ends are trimmed, the slash and brackets go, and CR and LF become a
    // space each, which leaves two before "Tour". Literals are split after some hex escapes
    // because an escape takes in every hex digit that follows: "\x0b" and "d" written together
    // would be one escape.
    const std::pair<const char *, const char *> cases[] = {
        {"  Live/Dub (Remix)\r\nTour  ", "LiveDub Remix  Tour"},
        {"Rock & Roll", "Rock  Roll"},
        {"\t\n Hello \r\n", "Hello"},
        {"a\nb\rc\x0b" "d\x0c" "e", "a b c d e"},
        {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d", "a b c d"},     // NEL, LS, PS inside
        {"\xe2\x80\x83" "Em\xc2\xa0space\xe3\x80\x80", "Em\xc2\xa0space"},  // Zs at the ends only
        {"+&=\"#%/<>?@\\^`{|}[]()", ""},
        {"It's fine! Yes, really: 100", "It's fine! Yes, really: 100"},
        {"Tab\tinside", "Tab\tinside"},
        {"Bj\xc3\xb6rk \xe6\x9d\xb1\xe4\xba\xac", "Bj\xc3\xb6rk \xe6\x9d\xb1\xe4\xba\xac"},
        {"", ""},
        {"   ", ""},
        {"(  )", "  "}, // removal happens after trimming
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(StringHelpers::cleanString(u(input)), u(expected)) << input;
}

TEST(EncodeString, CleansThenEncodesSpaces)
{
    // Cleaning has to come first, or it would strip the percent signs of the added %20. "100% #1
    // Hits" is cleaned to "100 1 Hits" and then becomes "100%201%20Hits". Nothing collapses runs
    // of spaces, so "AC/DC & Friends" keeps the two around the removed ampersand.
    const std::pair<const char *, const char *> cases[] = {
        {"Live/Dub (Remix)", "LiveDub%20Remix"},
        {" Caf\xc3\xa9 Ol\xc3\xa9 ", "Caf\xc3\xa9%20Ol\xc3\xa9"},
        {" \t&%#?\r\n ", ""},
        {"+ & =", "%20%20"}, // trimming comes before removal: inner spaces stay
        {"AC/DC & Friends", "ACDC%20%20Friends"},
        {"Line\r\nBreak", "Line%20%20Break"},
        {"Tab\there", "Tab\there"},
        {"100% #1 Hits", "100%201%20Hits"},
        {"", ""},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(StringHelpers::encodeString(u(input)), u(expected)) << input;
}

TEST(EncodeQueryValue, EncodesWhatEncodeStringLeavesAsUtf8)
{
    // Encoding works on UTF-8 bytes, so one character can give several groups: the two UTF-16
    // units of the guitar give four. The slash is removed by the cleaning and never reaches the
    // encoder. A no-break space keeps its own code, %C2%A0, and doesn't turn into %20.
    const std::pair<const char *, const char *> cases[] = {
        {"  blue lake", "blue%20lake"},
        {"AB/CD", "ABCD"},
        {"Tab\there", "Tab%09here"},
        {"Zo\xc3\xab", "Zo%C3%AB"},
        {"Caf\xc3\xa9 Ol\xc3\xa9", "Caf%C3%A9%20Ol%C3%A9"},
        {"Em\xc2\xa0space", "Em%C2%A0space"},
        {"\xf0\x9f\x8e\xb8 Solo", "%F0%9F%8E%B8%20Solo"}, // a pair of surrogates, one character
        {"It's fine! Yes, really: 1*2~3", "It's%20fine!%20Yes,%20really:%201*2~3"},
        {"Del\x7f", "Del%7F"},
        {"", ""},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(StringHelpers::encodeQueryValue(u(input)), u(expected)) << input;
}

TEST(HtmlDecoded, DecodesTheFiveEntitiesOnly)
{
    // The result of a replacement must not be decoded again: "&amp;lt;" gives "&lt;" and not "<".
    // Names are case-sensitive and need their semicolon, and whatever isn't recognized stays as it
    // is.
    const std::pair<const char *, const char *> cases[] = {
        {"Rock &amp; Roll &lt;Live&gt;", "Rock & Roll <Live>"},
        {"&quot;Hi&quot; &apos;there&apos;", "\"Hi\" 'there'"},
        {"&#39;", "&#39;"},
        {"&AMP;", "&AMP;"},
        {"&nbsp;&copy;", "&nbsp;&copy;"},
        {"&amp;lt;", "&lt;"}, // decoded once
        {"&amp", "&amp"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(StringHelpers::htmlDecoded(u(input)), u(expected)) << input;
}

TEST(Contains, IgnoresCaseButNotAccents)
{
    // An e followed by the combining acute accent: two code points that are canonically equivalent
    // to the single U+00E9.
    const QString eCombining = QStringLiteral("e") + QChar(0x0301);
    struct Case {
        QString text, part;
        bool expected;
    };
    // An empty part is never found, not even in an empty text, whereas QString::contains() would
    // find it. The Greek case shows that case folding reaches beyond ASCII.
    const Case cases[] = {
        {"Hello World", "WORLD", true},
        {"Hello World", "lo wo", true},
        {"Hello World", "Worlds", false},
        {u("Caf\xc3\xa9"), "cafe", false},
        {u("Caf\xc3\xa9"), u("CAF\xc3\x89"), true},
        {"Caf" + eCombining, u("caf\xc3\xa9"), true}, // canonically equivalent
        {u("caf\xc3\xa9"), "Caf" + eCombining, true},
        {"Hello", "", false},
        {"", "", false},
        {"", "a", false},
        {u("\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1"), u("\xcf\x83\xce\xbf\xcf\x86"), true}, // Greek
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringHelpers::contains(c.text, c.part), c.expected)
            << c.text.toStdString() << " / " << c.part.toStdString();
}

TEST(EqualsIgnoringCase, CanonicalAndCaseInsensitive)
{
    const QString eCombining = QStringLiteral("e") + QChar(0x0301);
    struct Case {
        QString a, b;
        bool expected;
    };
    // Blanks count, so a trailing one makes the texts differ. Two empty texts are equal here,
    // though contains() finds no empty part in an empty text. The accented cases set composed
    // letters against a base letter with a combining mark, in the other case as well.
    const Case cases[] = {
        {"Abbey Road", "ABBEY ROAD", true},
        {"Abbey Road", "Abbey Road ", false},
        {u("Caf\xc3\xa9"), "CAF" + eCombining.toUpper(), true},
        {u("Caf\xc3\xa9"), "Cafe", false},
        {u("\xc3\x85ngstr\xc3\xb6m"), u("A\xcc\x8a" "NGSTRO\xcc\x88" "M"), true},
        {"", "", true},
        {"", " ", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringHelpers::equalsIgnoringCase(c.a, c.b), c.expected)
            << c.a.toStdString() << " / " << c.b.toStdString();
}

TEST(RandomString, LengthAndAlphabet)
{
    const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // A length of zero or less gives the empty string and is no error.
    for (qint64 length : {qint64(0), qint64(-3), qint64(-1)})
        EXPECT_TRUE(StringHelpers::randomStringWithLength(length).isEmpty()) << length;

    const QString id = StringHelpers::randomStringWithLength(16);
    EXPECT_EQ(id.size(), 16);
    for (QChar c : id)
        EXPECT_TRUE(alphabet.contains(c)) << int(c.unicode());

    // Every character of the alphabet can be drawn (a wrong bound or offset would lose
    // some); with 62 * 300 draws the chance of missing one by luck is about 62 * e^-300.
    const QString many = StringHelpers::randomStringWithLength(62 * 300);
    // The set drops repeats. With 62 members, all of them checked to be in the alphabet, it is the
    // whole alphabet.
    const QSet<QChar> seen(many.cbegin(), many.cend());
    EXPECT_EQ(seen.size(), 62);
    for (QChar c : seen)
        EXPECT_TRUE(alphabet.contains(c)) << int(c.unicode());
    // Guards against a generator that repeats itself; two independent draws agree with a chance of
    // 1 in 62^16.
    EXPECT_NE(StringHelpers::randomStringWithLength(16), id);
}

} // namespace
