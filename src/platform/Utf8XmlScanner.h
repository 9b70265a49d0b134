#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <functional>

// A pull scanner over an XML document held in memory as UTF-8. It checks that the document
// is well-formed as it goes, walks it tag by tag, and decodes only the text a caller asks for;
// everything else is passed over byte-wise. The caller's walk decides what the elements mean.
//
// It holds a document to the rules of XML 1.0 for a document without an internal DTD subset:
//  - every byte sequence is UTF-8, and every character is one XML allows (no control
//    characters but tab, line feed and carriage return; no U+FFFE or U+FFFF);
//  - the XML declaration stands only at the very start (after a byte-order mark): version
//    "1." and digits, then optionally an encoding name and standalone "yes" or "no", in that
//    order; no processing instruction elsewhere may be named "xml" in any letter case;
//  - at most one DOCTYPE, before the root element, with an optional SYSTEM or PUBLIC
//    identifier; an internal subset ("[...]") makes the document unreadable, whatever it
//    holds: declarations are never read, so nothing a document declares is expanded or
//    fetched;
//  - comments hold no "--"; CDATA sections stand only inside the root element;
//  - tags have XML names (by the name characters of XML 1.0's fifth edition, which admit
//    more letters than older readers), attributes are written name="value" or name='value'
//    with no '<' in the value, each attribute at most once per tag, and every end tag
//    matches the start tag it closes;
//  - character data and attribute values use '&' only to start a reference: one of the five
//    predefined entities (amp, lt, gt, apos, quot), or a decimal (&#65;) or hexadecimal
//    (&#x41;) character reference, with any number of leading zeros, to a character XML
//    allows; a reference to any other entity makes the document unreadable (no DTD is read,
//    so none can be known); character data never holds "]]>";
//  - exactly one root element, with only white space, comments and processing instructions
//    (and the declaration and DOCTYPE) before it and only white space, comments and
//    processing instructions after it.
// Beyond XML it refuses elements nested more than kMaxDepth deep (the root is at depth 1).
//
// Line ends in the text handed out are normalised as XML says (CR LF and a lone CR become
// LF). Characters are checked a little ahead of the reading position and to the end of the
// document by finish(), so a document is only known to be well-formed once finish() returned
// true; a walk must not hand anything on as sound before then (what it handed on earlier
// is dropped when finish() fails). The first error stops the scan: every later call
// returns false, and errorString() says what was wrong and on which line.
class Utf8XmlScanner
{
public:
    static constexpr int kMaxDepth = 512;

    struct Tag {
        QByteArrayView name;
        bool isEnd = false;
        bool isEmpty = false; // <name/>: no end tag follows
    };

    Utf8XmlScanner(const char *begin, const char *end);

    // Reads the byte-order mark and the XML declaration, if there are any; nextTag() calls it
    // when nobody did. After it, declaredEncoding() holds the declaration's encoding name
    // (empty without one).
    bool readDeclaration();
    QByteArrayView declaredEncoding() const { return m_declaredEncoding; }

    // The next start or end tag, passing over character data, comments, processing
    // instructions, CDATA sections and the DOCTYPE. False at the first error, and at the end
    // of the document (an error too: call finish() once the root element has closed).
    bool nextTag(Tag &tag);
    // The text of the element `start` (the tag nextTag() just returned), up to and including
    // its end tag: character data and CDATA sections with references resolved; child
    // elements are skipped with their text. `text` views the document when the text stands
    // there as it is, or else `buffer`; either stays valid until the next call that passes
    // the same buffer.
    bool readText(const Tag &start, QByteArrayView &text, QByteArray &buffer);
    // The same as a string; an element without text gives an empty string, never a null one.
    bool readText(const Tag &start, QString &text);
    // Passes over the element `start`, everything in it and its end tag.
    bool skipElement(const Tag &start);
    // Once the root element has closed: checks the rest of the document.
    bool finish();

    // Stops the scan for a rule of the caller's own, at the current position.
    bool fail(const char *message) { return fail(m_p, message); }
    QString errorString() const;

    // Called now and then with bytes that lie behind the scanner (for a memory-mapped
    // document, whose pages may then be dropped). Views into them stay valid: they are read
    // again should anything touch them.
    void setConsumedHandler(std::function<void(const char *, const char *)> handler)
    {
        m_onConsumed = std::move(handler);
    }

private:
    bool fail(const char *at, const char *message);
    bool startsWith(const char *p, QByteArrayView literal) const;
    const char *skipSpace(const char *p) const;
    const char *scanName(const char *p) const;
    const char *find(const char *p, char c) const;

    bool checkpoint();
    bool checkCharacters(const char *until);
    const char *passCharacterData(const char *p);
    bool readReference(const char *&p, const char *end, QByteArray *out);
    bool appendText(const char *from, const char *to, QByteArray &out, bool references);

    bool readTag(Tag &tag);
    bool readAttributes(const char *&p, Tag &tag);
    bool readMarkup(QByteArray *cdata); // "<!" or "<?" at m_p
    bool readComment();
    bool readCdata(QByteArray *out);
    bool readProcessingInstruction();
    bool readDoctype();
    bool readDeclarationMember(const char *&p, QByteArrayView name, QByteArrayView &value);
    const char *closingQuote(const char *q) const;
    QByteArrayView readAssignedValue(const char *&p) const;

    const char *const m_begin;
    const char *const m_end;
    const char *m_p;
    const char *m_checked;    // characters before this point are known to be sound
    const char *m_checkpoint; // where nextTag() checks further ahead next
    const char *m_consumed;
    const char *m_errorAt = nullptr;
    const char *m_error = nullptr;
    bool m_declarationRead = false;
    bool m_doctypeSeen = false;
    bool m_rootSeen = false;
    QByteArrayView m_declaredEncoding;
    QVarLengthArray<QByteArrayView, 32> m_open; // names of the open elements, root first
    QVarLengthArray<QByteArrayView, 8> m_attributes;
    QSet<QByteArrayView> m_manyAttributes; // for a tag with more than a few
    QByteArray m_textBuffer;
    std::function<void(const char *, const char *)> m_onConsumed;
};
