/*
 * Checks the library reader by giving it whole documents and comparing either the songs it returns
 * or the reason it gives for refusing. Most documents come from `Library`, which fills a fixed
 * two-song template with the part a case changes. The case tables pair each document with its
 * expected titles or refusal, and `expectReadAlike` runs them through the reader in both
 * encodings. The later tests cover empty input, reported line numbers, how the encoding is
 * recognised, and characters split across the reader's steps. Since line numbers and nesting
 * depths are worked out from the template's layout, a change to it shifts the expected values.
 */
#include "LibraryDocuments.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

// The library reader holds a document to XML 1.0's rules, whatever its encoding: every
// well-formed document reads, every other one is refused whole.

namespace {

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const QByteArray kDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// A library of two songs, "A" and "B", as a library file lays it out, with the parts a case
// changes. Song A's dictionary stands on line 8.
class Library
{
public:
    // A setter replaces its part and adds nothing to what was there. A case that sets the prolog
    // thus loses both the default declaration and the DOCTYPE, and has to put back whichever it
    // still needs, as with `kDeclaration + ...`.
    Library &prolog(const QByteArray &text) { return set(m_prolog, text); }     // before the root
    Library &plistTag(const QByteArray &text) { return set(m_plistTag, text); } // the root's start tag
    Library &top(const QByteArray &text) { return set(m_top, text); }           // in the top dictionary, before "Tracks"
    Library &item(const QByteArray &text) { return set(m_item, text); }         // in song A's dictionary, after its name
    Library &tracks(const QByteArray &text) { return set(m_tracks, text); }     // in "Tracks", between the two songs
    Library &afterTop(const QByteArray &text) { return set(m_afterTop, text); } // in the root, after the top dictionary
    Library &epilog(const QByteArray &text) { return set(m_epilog, text); }     // after the root

    // The conversion is implicit so that a chain of setters can stand directly where a `Case` or a
    // reading function wants bytes.
    operator QByteArray() const
    {
        return m_prolog + m_plistTag + "\n<dict>\n<key>Major Version</key><integer>1</integer>\n" + m_top
            + "<key>Tracks</key>\n<dict>\n<key>1</key><dict><key>Name</key><string>A</string>" + m_item + "</dict>\n"
            + m_tracks + "<key>2</key><dict><key>Name</key><string>B</string></dict>\n</dict>\n"
            + "<key>Playlists</key><array><dict><key>Name</key><string>Early</string></dict></array>\n</dict>"
            + m_afterTop + "</plist>" + m_epilog;
    }

private:
    // Returning the object itself lets calls be chained on one temporary, which lives until the
    // end of the full expression, long enough to be converted to bytes.
    Library &set(QByteArray &part, const QByteArray &text)
    {
        part = text;
        return *this;
    }

    // These defaults make an untouched `Library()` well-formed, so whatever a case sees refused
    // comes from the part it set.
    QByteArray m_prolog = kDeclaration + kDoctype;
    QByteArray m_plistTag = "<plist version=\"1.0\">";
    QByteArray m_top, m_item, m_tracks, m_afterTop;
    QByteArray m_epilog = "\n";
};

// Song A's dictionary with `text` as the text of a member nobody reads.
QByteArray withComments(const QByteArray &text)
{
    // The text goes in raw, with nothing escaped. That is what lets a case plant a bare '&' or a
    // broken byte, and also why a well-formed case has to write its own references.
    return Library().item("<key>Comments</key><string>" + text + "</string>");
}

// A skipped member whose value nests `depth` arrays.
QByteArray nested(int depth)
{
    // In song A's dictionary four elements are already open: the root, the top dictionary,
    // "Tracks" and the song. So `nested(508)` reaches 512 open elements, which must read, and
    // `nested(509)` reaches 513, which must not. Inside a `<string>` five are open, so there 508
    // arrays are already one too many.
    return "<key>Deep</key>" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth);
}

// A null `refusal` means the document must read and give exactly `titles`. Otherwise it must be
// refused and `titles` is not looked at, which is why the malformed cases leave it empty.
struct Case {
    const char *name;
    QByteArray document;
    QStringList titles;            // the songs read, in order
    const char *refusal = nullptr; // or how the reason for refusing begins
};

// The result when a case's change neither adds a song nor renames one.
const QStringList kAB = {"A", "B"};

// Song A's dictionary already holds the name "A" before the `item` part, so a case that adds a
// second "Name" expects the later one to win: `C<![CDATA[<&>]]>D` gives "C<&>D". Line ends are
// normalised even in CDATA, so "a\r\nb\rc" reads as "a\nb\nc". Songs come in document order and
// not by key: key 3 stands between 1 and 2, and its empty dictionary still counts as an item, with
// an empty title.
std::vector<Case> wellFormedCases()
{
    return {
        {"as written", Library(), kAB},
        {"CDATA in a skipped value", withComments("<![CDATA[1 < 2 & 3 ]] > ]]>"), kAB},
        {"CDATA in a kept value", Library().item("<key>Name</key><string>C<![CDATA[<&>]]>D</string>"), {"C<&>D", "B"}},
        {"CDATA in a key", Library().item("<key><![CDATA[Na]]>me</key><string>K</string>"), {"K", "B"}},
        {"CDATA between elements",
         Library().top("<![CDATA[t]]>").item("<![CDATA[ ]]>").tracks("<![CDATA[<x>]]>").afterTop("<![CDATA[z]]>"), kAB},
        {"line ends in CDATA", Library().item("<key>Name</key><string><![CDATA[a\r\nb\rc]]></string>"), {"a\nb\nc", "B"}},
        {"character references with leading zeros",
         Library().item("<key>Name</key><string>&#x0000000041;&#0000066;&#x0000000000000000000000000043;</string>"),
         {"ABC", "B"}},
        {"references in skipped text", withComments("&#x0000000041;&#128512;&amp;&lt;&gt;&quot;&apos;&#9;"), kAB},
        {"references in attribute values", Library().plistTag("<plist version=\"1&#x2E;0\" note='&amp;&lt;&#34;'>"), kAB},
        {"brackets and '>' in text", Library().item("<key>Name</key><string>]] > ]</string>"), {"]] > ]", "B"}},
        {"comments and processing instructions everywhere",
         Library()
             .prolog(kDeclaration + "<!-- saved -->\n<?xml-stylesheet href=\"a.css\"?>\n" + kDoctype + "<!---->")
             .item("<!-- - --><?app x?><key>Comments</key><string>x<!-- in -->y<?pi?></string>")
             .epilog("\n<!-- end --><?done?>\n"),
         kAB},
        {"declaration in single quotes, with standalone", Library().prolog("<?xml version='1.0' encoding='utf-8' standalone='yes' ?>"), kAB},
        {"declaration of a later 1.x version", Library().prolog("<?xml version=\"1.1\"?>"), kAB},
        {"neither declaration nor DOCTYPE", Library().prolog(""), kAB},
        {"DOCTYPE with a system identifier", Library().prolog(kDeclaration + "<!DOCTYPE plist SYSTEM 'file:///x.dtd' >"), kAB},
        {"DOCTYPE with a name alone", Library().prolog("<!DOCTYPE plist>"), kAB},
        {"byte-order mark", Library().prolog("\xEF\xBB\xBF" + kDeclaration + kDoctype), kAB},
        {"white space and attributes in tags", Library().item("<key >Name</key\n><string\tlang=\"en\" dir='ltr' >T</string >"), {"T", "B"}},
        {"names XML allows", Library().item("<key>Extra</key><x:\xC3\xBC-1.a_b/><key>Other</key><\xC3\xB1 \xE6\x9D\xB1='1'/>"), kAB},
        {"text beside the elements", Library().plistTag("<plist version=\"1.0\">text").top("words").afterTop(" more "), kAB},
        {"an empty item", Library().tracks("<key>3</key><dict/>"), {"A", "", "B"}},
        {"nesting at the limit", Library().item(nested(508)), kAB},
    };
}

// Where a fault stands can decide the reason: a CDATA section before the root is named as such,
// while after the root it is just content after the root element. Several faults come after both
// songs, as in the document chopped by 40 bytes, which ends just after the '<' of the end tag that
// follows "Early". Such cases show that songs already read are not handed out.
std::vector<Case> malformedCases()
{
    // The byte cases each break UTF-8 differently: C0 AF spells '/' in two bytes where one is
    // enough, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past
    // the last code point. In the UTF-16 copy a stray FF becomes the lone surrogate U+DCFF. The
    // expected reason stops at "UTF-" because the rest of the name depends on the encoding. The
    // NUL is built with an explicit size, as a plain literal would end at it.
    std::vector<Case> cases = {
        {"a byte that is not UTF-8", withComments("\xFF"), {}, "bytes that are not UTF-"},
        {"a sequence cut short", withComments("\xC3"), {}, "bytes that are not UTF-"},
        {"an overlong form", withComments("\xC0\xAF"), {}, "bytes that are not UTF-"},
        {"an encoded surrogate", withComments("\xED\xA0\x80"), {}, "bytes that are not UTF-"},
        {"a character past Unicode", withComments("\xF4\x90\x80\x80"), {}, "bytes that are not UTF-"},
        {"a byte that is not UTF-8 in a tag", Library().item("<key>N\xFF</key>"), {}, "bytes that are not UTF-"},
        {"a control character", withComments("\x01"), {}, "a character XML does not allow"},
        {"a NUL", withComments(QByteArray(1, '\0')), {}, "a character XML does not allow"},
        {"U+FFFE", withComments("\xEF\xBF\xBE"), {}, "a character XML does not allow"},
        {"a control character outside the root", Library().epilog("\n\x1F"), {}, "a character XML does not allow"},
        {"a raw '&' in skipped text", withComments("Rock & Roll"), {}, "'&' that starts no reference"},
        {"a raw '&' in kept text", Library().item("<key>Name</key><string>Rock & Roll</string>"), {}, "'&' that starts no reference"},
        {"a raw '&' between members", Library().item("&"), {}, "'&' that starts no reference"},
        {"a raw '&' in a key", Library().item("<key>R&B</key><string>x</string>"), {}, "'&' that starts no reference"},
        {"a raw '&' in an attribute value", Library().plistTag("<plist version=\"1.0\" note=\"a & b\">"), {}, "'&' that starts no reference"},
        {"an unclosed reference", withComments("&amp"), {}, "'&' that starts no reference"},
        {"an undeclared entity", withComments("&nbsp;"), {}, "a reference to an undeclared entity"},
        {"an undeclared entity in an attribute", Library().plistTag("<plist version=\"&v;\">"), {}, "a reference to an undeclared entity"},
        {"\"]]>\" in skipped text", withComments("a]]>b"), {}, "\"]]>\" in character data"},
        {"\"]]>\" in kept text", Library().item("<key>Name</key><string>a]]>b</string>"), {}, "\"]]>\" in character data"},
        {"\"]]>\" between members", Library().tracks("]]>"), {}, "\"]]>\" in character data"},
        {"'<' in an attribute value", Library().plistTag("<plist version=\"1<0\">"), {}, "'<' in an attribute value"},
        {"an attribute given twice", Library().plistTag("<plist version=\"1.0\" version='1.0'>"), {}, "an attribute given twice"},
        {"an attribute without a value", Library().plistTag("<plist version>"), {}, "malformed attribute"},
        {"an unquoted attribute value", Library().plistTag("<plist version=1.0>"), {}, "malformed attribute"},
        {"attributes without space between", Library().plistTag("<plist a=\"1\"b=\"2\">"), {}, "malformed tag"},
        {"a tag name that starts with a digit", Library().item("<1key/>"), {}, "malformed tag"},
        {"an end tag with an attribute", Library().item("<key>Name</key><string>x</string a=\"1\">"), {}, "malformed end tag"},
        {"a mismatched end tag", Library().item("<key>Name</key><string>x</integer>"), {}, "mismatched end tag"},
        {"an end tag longer than its start tag's name", Library().item("<key>Name</key><string>x</strings>"), {}, "mismatched end tag"},
        {"an element left open", Library().item("<array>"), {}, "mismatched end tag"},
        {"\"--\" inside a comment", Library().item("<!-- a -- b -->"), {}, "\"--\" inside a comment"},
        {"a comment ending in \"--->\"", Library().item("<!-- a --->"), {}, "\"--\" inside a comment"},
        {"an unterminated comment", Library().epilog("<!-- open"), {}, "unterminated comment"},
        {"an unterminated CDATA section", Library().item("<![CDATA[ open"), {}, "unterminated CDATA section"},
        {"an unterminated processing instruction", Library().epilog("<?pi open"), {}, "unterminated processing instruction"},
        {"a CDATA section before the root", Library().prolog(kDeclaration + "<![CDATA[x]]>"), {}, "a CDATA section outside the root element"},
        {"a CDATA section after the root", Library().epilog("<![CDATA[x]]>"), {}, "content after the root element"},
        {"text before the root", Library().prolog(kDeclaration + "text"), {}, "text outside the root element"},
        {"text after the root", Library().epilog("\ntext"), {}, "content after the root element"},
        {"an element after the root", Library().epilog("<plist/>"), {}, "content after the root element"},
        {"an element after the top dictionary", Library().afterTop("<dict/>"), {}, "content after the top dictionary"},
        {"a value after the top dictionary", Library().afterTop("<string>x</string>"), {}, "content after the top dictionary"},
        {"junk in the declaration", Library().prolog("<?xml version=\"1.0\" junk=\"x\"?>"), {}, "malformed XML declaration"},
        {"a declaration without version", Library().prolog("<?xml encoding=\"UTF-8\"?>"), {}, "malformed XML declaration"},
        {"a declaration of version 2", Library().prolog("<?xml version=\"2.0\"?>"), {}, "malformed XML declaration"},
        {"a declaration of version \"1.\"", Library().prolog("<?xml version=\"1.\"?>"), {}, "malformed XML declaration"},
        {"standalone neither yes nor no", Library().prolog("<?xml version=\"1.0\" standalone=\"maybe\"?>"), {}, "malformed XML declaration"},
        {"declaration members out of order", Library().prolog("<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>"), {}, "malformed XML declaration"},
        {"declaration members without space between", Library().prolog("<?xml version=\"1.0\"encoding=\"UTF-8\"?>"), {}, "malformed XML declaration"},
        {"an empty encoding name", Library().prolog("<?xml version=\"1.0\" encoding=\"\"?>"), {}, "malformed XML declaration"},
        {"an encoding name that is no name", Library().prolog("<?xml version=\"1.0\" encoding=\"8-UTF\"?>"), {}, "malformed XML declaration"},
        {"an unterminated declaration", Library().prolog("<?xml version=\"1.0\" <plist/>"), {}, "malformed XML declaration"},
        {"a declaration after white space", Library().prolog("\n" + kDeclaration), {}, "a misplaced XML declaration"},
        {"a declaration after a comment", Library().prolog("<!-- first -->" + kDeclaration), {}, "a misplaced XML declaration"},
        {"a declaration in capitals", Library().prolog("<?XML version=\"1.0\"?>"), {}, "a misplaced XML declaration"},
        {"a declaration inside the root", Library().item("<?xml version=\"1.0\"?>"), {}, "a misplaced XML declaration"},
        {"an empty DOCTYPE subset", Library().prolog(kDeclaration + "<!DOCTYPE plist []>"), {}, "the document declares markup of its own"},
        {"a DOCTYPE subset of a comment", Library().prolog(kDeclaration + "<!DOCTYPE plist [<!-- c -->]>"), {}, "the document declares markup of its own"},
        {"an element declaration",
         Library().prolog(kDeclaration + "<!DOCTYPE plist PUBLIC \"-//A//B\" \"x.dtd\" [<!ELEMENT plist ANY>]>"), {},
         "the document declares markup of its own"},
        {"entity declarations",
         Library().prolog(kDeclaration + "<!DOCTYPE plist [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]>").item("<key>Name</key><string>&b;</string>"),
         {}, "the document declares markup of its own"},
        {"two DOCTYPEs", Library().prolog(kDeclaration + kDoctype + kDoctype), {}, "a misplaced DOCTYPE"},
        {"a DOCTYPE inside the root", Library().item("<!DOCTYPE plist>"), {}, "a misplaced DOCTYPE"},
        {"a DOCTYPE after the root", Library().epilog("<!DOCTYPE plist>"), {}, "content after the root element"},
        {"a DOCTYPE without a name", Library().prolog("<!DOCTYPE>"), {}, "malformed DOCTYPE"},
        {"a public identifier without a system one", Library().prolog("<!DOCTYPE plist PUBLIC \"-//A//B\">"), {}, "malformed DOCTYPE"},
        {"a public identifier with a brace", Library().prolog("<!DOCTYPE plist PUBLIC \"{A}\" \"x.dtd\">"), {}, "malformed DOCTYPE"},
        {"a DOCTYPE in lower case", Library().prolog("<!doctype plist>"), {}, "malformed markup"},
        {"nesting past the limit", Library().item(nested(509)), {}, "elements nested too deeply"},
        {"nesting past the limit in a kept value",
         Library().item("<key>Name</key><string>" + nested(508) + "</string>"), {}, "elements nested too deeply"},
        {"no root element", kDeclaration + kDoctype, {}, "no root element"},
        {"not XML", "Tracks: none", {}, "text outside the root element"},
        {"another root", "<html><body/></html>", {}, "not a property list"},
        {"an empty root", "<plist/>", {}, "not a property list"},
        {"a root without dictionary", "<plist version=\"1.0\"><array/></plist>", {}, "the property list holds no dictionary"},
        {"a document cut short", QByteArray(Library()).chopped(40), {}, "premature end of document"},
    };
    // Character references: malformed ones, and ones to characters XML does not allow.
    for (const char *reference : {"&#;", "&#x;", "&#X41;", "&#x41", "&#12a;", "&# 65;", "&#-65;"})
        cases.push_back({reference, withComments(reference), {}, "malformed character reference"});
    // These are well-formed as references but name no allowed character: control characters,
    // U+FFFE and U+FFFF, both ends of the surrogate range, and 0x110000, the first value past
    // Unicode. The last two guard against overflow: if the value wrapped at 32 bits, the final one
    // would come out as 0x41 and pass for an "A".
    for (const char *reference : {"&#0;", "&#1;", "&#x1F;", "&#xFFFE;", "&#xFFFF;", "&#xD800;", "&#xDFFF;", "&#x110000;",
                                  "&#99999999999999999999;", "&#x100000000000000041;"})
        cases.push_back({reference, withComments(reference), {}, "a reference to a character XML does not allow"});
    return cases;
}

// Comparing titles treats a null string and an empty one as equal, so this cannot tell a missing
// name from an empty one. `describeItems` keeps them apart when the two encodings are compared.
QStringList titles(const QList<MusicLibraryItem> &items)
{
    QStringList result;
    for (const MusicLibraryItem &item : items)
        result << item.title;
    return result;
}

// Each case read as written (UTF-8) and as its UTF-16 copy: both read the same songs, or
// both are refused for the same reason, on the same line.
void expectReadAlike(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 holds what the UTF-8 read gave and slot 1 what the UTF-16 read gave. Both are
        // declared inside the outer loop, so nothing carries over from one case to the next.
        QString errors[2];
        QStringList descriptions[2];
        for (Encoding encoding : kEncodings) {
            SCOPED_TRACE(encodingName(encoding));
            QString &error = errors[encoding == Encoding::Utf16];
            const auto library = readDocument(c.document, &error, encoding);
            // An `EXPECT` lets the case go on after a failure, so the branches below test
            // `library` again before dereferencing it.
            EXPECT_EQ(bool(library), !c.refusal) << qPrintable(error);
            if (c.refusal) {
                EXPECT_TRUE(error.startsWith(QLatin1String(c.refusal))) << qPrintable(error);
            } else if (library) {
                EXPECT_EQ(titles(*library), c.titles);
                descriptions[encoding == Encoding::Utf16] = describeItems(*library);
            }
        }
        // For a refused case both lists stay empty and this holds trivially. If just one encoding
        // reads the document, its list has entries and the other has none, so the difference shows
        // here too.
        EXPECT_EQ(descriptions[0], descriptions[1]);
        // Unsound bytes are told apart by encoding; every other reason is the same.
        if (!QLatin1String(c.refusal).startsWith(QLatin1String("bytes that are not"))) {
            // This compares the full messages, including the line number at the end, where the
            // check above looked only at how they begin. Well-formed cases come here as well,
            // because a null `refusal` makes an empty string that does not start with the prefix.
            EXPECT_EQ(errors[0], errors[1]);
        }
    }
}

TEST(LibraryXmlRules, WellFormedDocumentsReadInEveryEncoding)
{
    expectReadAlike(wellFormedCases());
}

TEST(LibraryXmlRules, OtherDocumentsAreRefusedWholeInEveryEncoding)
{
    expectReadAlike(malformedCases());
}

TEST(LibraryXmlRules, EmptyDocumentsAreRefused)
{
    // The first document has no bytes at all. The second is only a UTF-16LE byte-order mark: it is
    // not empty, but no characters follow the mark, so it fails for want of a root and gets a
    // different reason.
    QString error;
    EXPECT_FALSE(readBytes(QByteArray(), &error));
    EXPECT_EQ(error, u"the document is empty");
    EXPECT_FALSE(readBytes("\xFF\xFE", &error));
    EXPECT_TRUE(error.startsWith(u"no root element")) << qPrintable(error);
}

TEST(LibraryXmlRules, RefusalsNameTheLine)
{
    const struct {
        QByteArray document;
        int line;
    } cases[] = {
        {withComments("&"), 8},
        {withComments("\x01"), 8},
        {Library().prolog(kDeclaration + "<!DOCTYPE plist [\n]>\n"), 2},
        {Library().epilog("\n\n<x/>"), 14},
        {Library().epilog("\r\n\r<x/>"), 14},
        {Library().item("<array>"), 8},
    };
    for (const auto &c : cases) {
        for (Encoding encoding : kEncodings) {
            QString error;
            EXPECT_FALSE(readDocument(c.document, &error, encoding));
            EXPECT_TRUE(error.endsWith(QStringLiteral("(line %1)").arg(c.line))) << qPrintable(error) << " " << encodingName(encoding);
        }
    }
}

// A one-song library in `encoding` with `declaration` before its root, the byte-order mark
// written or not.
QByteArray oneSong(const QString &title, QStringConverter::Encoding encoding, const QString &declaration,
                   bool byteOrderMark = true)
{
    const QString text = declaration + u"<plist version=\"1.0\"><dict><key>Tracks</key><dict><key>1</key><dict>"
        + u"<key>Name</key><string>" + title + u"</string></dict></dict></dict></plist>\n";
    // The mark is on by default, and callers that want the bytes alone to tell the encoding must
    // pass false. For Latin-1 the flag has no effect, as that encoding has no byte-order mark.
    QStringEncoder encoder(encoding, byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    // `encode` returns a proxy that does the work only when converted. The declared return type
    // forces that here, while `encoder` and `text` still exist; returning the proxy through `auto`
    // would leave it pointing at a dead encoder.
    return encoder.encode(text);
}

// The name is written as given, whatever encoding the bytes end up in. That is what lets the
// refused cases contradict their own declaration.
QString declaring(const char *encoding)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding));
}

TEST(LibraryXmlRules, EncodingsAreToldByMarkOrDeclaration)
{
    using E = QStringConverter::Encoding;
    // The title mixes characters of one, two, three and four UTF-8 bytes, and the last of them is
    // a surrogate pair in UTF-16. The Latin-1 title leaves out the euro sign and the emoji, which
    // that encoding cannot hold.
    const QString title = QString::fromUtf16(u"Ünïcødé €😀");
    const QString latin1Title = QString::fromUtf16(u"Ünïcødé");
    // The UTF-32LE mark, FF FE 00 00, begins with the UTF-16LE one, FF FE, so a reader that
    // settled on the shorter mark would fail that case. Without a mark, the opening '<' is 3C 00
    // or 00 3C depending on byte order. The US-ASCII document does carry the UTF-8 mark, by
    // `oneSong`'s default, and must still read, whereas a marked document declaring ISO-8859-1 is
    // among the refused ones below.
    const struct {
        const char *name;
        QByteArray document;
        QString title;
    } reading[] = {
        {"UTF-8 without declaration", oneSong(title, E::Utf8, {}, false), title},
        {"UTF-8 with a byte-order mark", oneSong(title, E::Utf8, declaring("UTF-8")), title},
        {"UTF-16LE with a byte-order mark", oneSong(title, E::Utf16LE, declaring("UTF-16")), title},
        {"UTF-16BE with a byte-order mark", oneSong(title, E::Utf16BE, declaring("UTF-16")), title},
        {"UTF-16BE naming its byte order", oneSong(title, E::Utf16BE, declaring("UTF-16BE")), title},
        {"UTF-16LE without byte-order mark", oneSong(title, E::Utf16LE, declaring("UTF-16"), false), title},
        {"UTF-16BE without byte-order mark or declaration", oneSong(title, E::Utf16BE, {}, false), title},
        {"UTF-32LE", oneSong(title, E::Utf32LE, declaring("UTF-32")), title},
        {"UTF-32BE", oneSong(title, E::Utf32BE, declaring("UTF-32")), title},
        {"ISO-8859-1", oneSong(latin1Title, E::Latin1, declaring("ISO-8859-1")), latin1Title},
        {"US-ASCII", oneSong(QStringLiteral("Plain"), E::Utf8, declaring("US-ASCII")), QStringLiteral("Plain")},
    };
    for (const auto &c : reading) {
        QString error;
        const auto library = readBytes(c.document, &error);
        // This has to be an `ASSERT`, since the next lines dereference `library`.
        ASSERT_TRUE(library) << c.name << ": " << qPrintable(error);
        ASSERT_EQ(library->size(), 1) << c.name;
        EXPECT_EQ(library->first().title, c.title) << c.name;
    }

    QByteArray loneHighSurrogate = oneSong(QStringLiteral("A"), E::Utf16LE, declaring("UTF-16"));
    // The sizes are given because the byte strings contain zeros. The title is the only capital
    // "A" in the document, so just that character changes: 41 00 becomes 00 D8, the high surrogate
    // U+D800, and the '<' that follows cannot complete the pair. The length stays even, so the
    // surrogate is the only thing wrong.
    loneHighSurrogate.replace(QByteArray("A\0", 2), QByteArray("\x00\xD8", 2));
    QByteArray endsInHighSurrogate = oneSong(QStringLiteral("A"), E::Utf16LE, declaring("UTF-16"));
    // Here the high surrogate is the very last unit, so the input ends where its second half is
    // due. This checks the end of decoding, where no following character shows up the error.
    endsInHighSurrogate.append("\x00\xD8", 2);
    QByteArray beyondUnicode = oneSong(QStringLiteral("A"), E::Utf32LE, declaring("UTF-32"));
    // Read little-endian, 00 00 11 00 is 0x110000, the first value beyond the last code point,
    // 0x10FFFF.
    beyondUnicode.replace(QByteArray("A\0\0\0", 4), QByteArray("\x00\x00\x11\x00", 4));
    // In UTF-16LE bytes the plain name "UTF-16" is accepted above, but "UTF-16BE" contradicts them
    // and is refused. The odd-length case appends a single byte, half a unit, after an otherwise
    // complete document.
    const struct {
        const char *name;
        QByteArray document;
        const char *refusal;
    } refused[] = {
        {"UTF-16 declaring UTF-8", oneSong(title, E::Utf16LE, declaring("UTF-8")), "the declaration names another encoding than UTF-16LE"},
        {"UTF-16LE declaring the other byte order", oneSong(title, E::Utf16LE, declaring("UTF-16BE")),
         "the declaration names another encoding than UTF-16LE"},
        {"UTF-8 with a byte-order mark declaring Latin-1", oneSong(title, E::Utf8, declaring("ISO-8859-1")),
         "the declaration names another encoding than UTF-8"},
        {"ASCII-compatible bytes declaring UTF-16", oneSong(title, E::Utf8, declaring("UTF-16"), false),
         "the declaration names another encoding than the document's"},
        {"an encoding nobody knows", oneSong(QStringLiteral("A"), E::Utf8, declaring("x-no-such-encoding"), false),
         "an encoding this reader does not know"},
        {"UTF-16 of an odd length", oneSong(title, E::Utf16LE, declaring("UTF-16")) + '\n', "bytes that are not UTF-16LE"},
        {"UTF-16 with a lone surrogate", loneHighSurrogate, "bytes that are not UTF-16LE"},
        {"UTF-16 ending in half a pair", endsInHighSurrogate, "bytes that are not UTF-16LE"},
        {"UTF-32 beyond Unicode", beyondUnicode, "bytes that are not UTF-32LE"},
    };
    for (const auto &c : refused) {
        QString error;
        EXPECT_FALSE(readBytes(c.document, &error)) << c.name;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.refusal))) << c.name << ": " << qPrintable(error);
    }
}

// The reader checks and decodes a document in steps (of a mebibyte); characters that
// straddle a step's end read as any other.
TEST(LibraryXmlRules, CharactersAcrossStepsRead)
{
    // This has to equal the reader's own step. With any other value the documents below would
    // still be read, but the characters would no longer fall on the end of a step and the test
    // would prove nothing.
    constexpr qsizetype kStep = 1024 * 1024;
    const QByteArray head = "<plist version=\"1.0\"><dict><key>Tracks</key><dict><key>1</key><dict><key>Name</key><string>";
    const QByteArray tail = "</string></dict></dict></dict></plist>\n";
    // UTF-8: a four-byte character at every position across the first mebibyte's end.
    for (qsizetype start = kStep - 3; start <= kStep; ++start) {
        // The padding puts the emoji's first byte at offset `start`, counted from the beginning of
        // the document. From `kStep - 3` to `kStep - 1` the step's end leaves three, two and one
        // of its bytes in the first step; at `kStep` the whole character opens the second. The "y"
        // after it shows that decoding resumes at the right byte.
        const QByteArray title = QByteArray(start - head.size(), 'x') + "\xF0\x9F\x98\x80" + "y";
        QString error;
        const auto library = readBytes(head + title + tail, &error);
        ASSERT_TRUE(library) << start << ": " << qPrintable(error);
        // `value(0)` gives a default item when the list is empty, so a document read without songs
        // fails the comparison instead of reaching past the end.
        EXPECT_EQ(library->value(0).title, QString::fromUtf8(title)) << start;
    }
    // UTF-16: a surrogate pair whose first half ends the first mebibyte, byte-order mark
    // included.
    const QString prefix = QString::fromLatin1(head);
    // One step holds `kStep / 2` UTF-16 units. The mark takes one, and the prefix with the padding
    // takes `kStep / 2 - 2`, so the emoji's high surrogate is the step's last unit and its low
    // surrogate the first of the next.
    const QString title = QString(kStep / 2 - 2 - prefix.size(), u'x') + QString::fromUtf8("\xF0\x9F\x98\x80") + u'y';
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray document = encoder.encode(prefix + title + QString::fromLatin1(tail));
    // Confirms the arithmetic before relying on it: U+1F600 is the pair D83D DE00, and D83D is
    // stored little-endian as 3D D8. Should the mark or the padding change, this stops the test
    // rather than letting it pass without a split pair.
    ASSERT_EQ(document.mid(kStep - 2, 2), QByteArray("\x3D\xD8", 2));
    QString error;
    const auto library = readBytes(document, &error);
    ASSERT_TRUE(library) << qPrintable(error);
    EXPECT_EQ(library->value(0).title, title);
}

} // namespace
