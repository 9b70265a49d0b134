#include "platform/Utf8XmlScanner.h"

#include "platform/XmlCharacters.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using XmlCharacters::decodeUtf8;
using XmlCharacters::isChar;
using XmlCharacters::isNameChar;
using XmlCharacters::isNameStart;
using XmlCharacters::kInvalid;

// Characters are checked this far ahead of the reading position: close enough that the
// bytes are still in the cache when the scan reaches them.
constexpr qsizetype kCheckAhead = 1024 * 1024;
// Bytes behind the scanner are handed to the consumed handler in steps of this size.
constexpr qsizetype kConsumedChunk = 8 * 1024 * 1024;
// From this many attributes on, a tag's attribute names are kept in a set.
constexpr qsizetype kFewAttributes = 16;

bool isSpace(char c)
{
    return XmlCharacters::isSpace(uchar(c));
}

// What a byte may be, for the byte-wise passes: an ASCII name character (kNameStart may
// also begin a name; XML's own classes), or a byte that makes character data more than plain
// text.
using XmlCharacters::kNameChar;
using XmlCharacters::kNameStart;
enum : quint8 { kReference = 4, kBracket = 8, kCarriageReturn = 16 };
constexpr std::array<quint8, 256> kByteClass = [] {
    std::array<quint8, 256> table{};
    for (int c = 0; c < 0x80; ++c)
        table[c] = XmlCharacters::kAsciiNameClass[c];
    table['&'] = kReference;
    table[']'] = kBracket;
    table['\r'] = kCarriageReturn;
    return table;
}();

// The first '<', or byte of one of the `classes` (kReference, kBracket, kCarriageReturn),
// in [p, end); `end` when there is none. Character data runs up to the next '<', and these
// are the bytes in it that need a closer look.
const char *findSpecial(const char *p, const char *end, quint8 classes)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time, compared with each byte looked for ('<' again for those not
    // looked for).
    const __m128i open = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8(classes & kReference ? '&' : '<');
    const __m128i bracket = _mm_set1_epi8(classes & kBracket ? ']' : '<');
    const __m128i carriageReturn = _mm_set1_epi8(classes & kCarriageReturn ? '\r' : '<');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, ampersand)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_cmpeq_epi8(v, carriageReturn)));
        if (const int mask = _mm_movemask_epi8(hits))
            return p + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; p < end; ++p) {
        if (*p == '<' || (kByteClass[uchar(*p)] & classes))
            return p;
    }
    return end;
}

// The first byte in [p, until) that does not begin a sound character (invalid UTF-8, or a
// character XML does not allow), or the end of the last character that begins before
// `until`; a character may run on to `end`.
const char *firstUnsoundCharacter(const char *p, const char *until, const char *end)
{
    while (p < until) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while they are plain ASCII text: no byte below 0x20 but
        // tab, LF and CR, none from 0x80 on (negative as signed bytes).
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        while (until - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
            const int mask = _mm_movemask_epi8(_mm_andnot_si128(allowed, _mm_cmplt_epi8(v, space)));
            if (mask) {
                p += __builtin_ctz(unsigned(mask));
                break;
            }
            p += 16;
        }
        if (p >= until)
            break;
#endif
        const uchar c = uchar(*p);
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            if (c < 0x80) {
                ++p;
                continue;
            }
            const char *start = p;
            if (!isChar(decodeUtf8(p, end)))
                return start;
            continue;
        }
        return p;
    }
    return p;
}

// memcmp for the short names of a document's elements, without a call per tag.
bool sameBytes(const char *a, const char *b, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

Utf8XmlScanner::Utf8XmlScanner(const char *begin, const char *end)
    : m_begin(begin), m_end(end), m_p(begin), m_checked(begin), m_checkpoint(begin), m_consumed(begin)
{
}

bool Utf8XmlScanner::fail(const char *at, const char *message)
{
    if (!m_error) {
        m_error = message;
        m_errorAt = at;
    }
    return false;
}

QString Utf8XmlScanner::errorString() const
{
    if (!m_error)
        return QString();
    // Lines end in LF, CR LF or a lone CR.
    qsizetype line = 1;
    for (const char *p = m_begin; p < m_errorAt && p < m_end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == m_end || p[1] != '\n')))
            ++line;
    }
    return QStringLiteral("%1 (line %2)").arg(QLatin1StringView(m_error)).arg(line);
}

bool Utf8XmlScanner::startsWith(const char *p, QByteArrayView literal) const
{
    return m_end - p >= literal.size() && std::memcmp(p, literal.data(), size_t(literal.size())) == 0;
}

const char *Utf8XmlScanner::skipSpace(const char *p) const
{
    while (p < m_end && isSpace(*p))
        ++p;
    return p;
}

const char *Utf8XmlScanner::find(const char *p, char c) const
{
    return p < m_end ? static_cast<const char *>(std::memchr(p, c, size_t(m_end - p))) : nullptr;
}

// The end of the XML name that starts at `p`; `p` itself when none does.
const char *Utf8XmlScanner::scanName(const char *p) const
{
    // ASCII names first, those of every element a library holds.
    const char *q = p;
    if (q < m_end && (kByteClass[uchar(*q)] & kNameStart)) {
        ++q;
        while (q < m_end && (kByteClass[uchar(*q)] & kNameChar))
            ++q;
    }
    if (q == m_end || uchar(*q) < 0x80)
        return q;
    while (q < m_end) {
        const char *next = q;
        const char32_t character = decodeUtf8(next, m_end);
        if (character == kInvalid || !(q == p ? isNameStart(character) : isNameChar(character)))
            break;
        q = next;
    }
    return q;
}

bool Utf8XmlScanner::checkCharacters(const char *until)
{
    if (until <= m_checked)
        return true;
    const char *stop = firstUnsoundCharacter(m_checked, until, m_end);
    if (stop < until) {
        const char *p = stop;
        return fail(stop, decodeUtf8(p, m_end) == kInvalid ? "bytes that are not UTF-8" : "a character XML does not allow");
    }
    m_checked = stop;
    return true;
}

bool Utf8XmlScanner::checkpoint()
{
    if (!checkCharacters(m_end - m_p > kCheckAhead ? m_p + kCheckAhead : m_end))
        return false;
    m_checkpoint = m_end - m_p > kCheckAhead / 2 ? m_p + kCheckAhead / 2 : m_end;
    if (m_onConsumed && m_p - m_consumed >= kConsumedChunk) {
        m_onConsumed(m_consumed, m_p);
        m_consumed = m_p;
    }
    return true;
}

bool Utf8XmlScanner::readDeclaration()
{
    if (m_declarationRead)
        return !m_error;
    m_declarationRead = true;
    if (startsWith(m_p, "\xEF\xBB\xBF"))
        m_p += 3;
    // "<?xml" followed by a name character is a processing instruction ("<?xml-stylesheet").
    if (!startsWith(m_p, "<?xml") || (m_p + 5 < m_end && !isSpace(m_p[5]) && m_p[5] != '?'))
        return true;
    const char *p = m_p + 5;
    QByteArrayView version, standalone;
    if (!readDeclarationMember(p, "version", version))
        return false;
    bool soundVersion = version.size() > 2 && version.startsWith("1.");
    for (qsizetype i = 2; i < version.size(); ++i)
        soundVersion = soundVersion && isAsciiDigit(version[i]);
    if (!soundVersion)
        return fail(m_p, "malformed XML declaration");
    if (!readDeclarationMember(p, "encoding", m_declaredEncoding) || !readDeclarationMember(p, "standalone", standalone))
        return false;
    // An encoding name is a letter, then letters, digits, '.', '_' and '-'.
    bool soundEncoding = m_declaredEncoding.isNull() || (!m_declaredEncoding.isEmpty() && isAsciiLetter(m_declaredEncoding[0]));
    for (qsizetype i = 1; i < m_declaredEncoding.size(); ++i) {
        const char c = m_declaredEncoding[i];
        soundEncoding = soundEncoding && (isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '-');
    }
    const bool soundStandalone = standalone.isNull() || standalone == "yes" || standalone == "no";
    p = skipSpace(p);
    if (!soundEncoding || !soundStandalone || !startsWith(p, "?>"))
        return fail(m_p, "malformed XML declaration");
    m_p = p + 2;
    return true;
}

// One `name="value"` of the declaration, white space first. A member that is not there
// leaves `value` null and `p` where it was; a malformed one fails.
bool Utf8XmlScanner::readDeclarationMember(const char *&p, QByteArrayView name, QByteArrayView &value)
{
    const char *q = skipSpace(p);
    if (q == p || !startsWith(q, name))
        return true;
    q += name.size();
    value = readAssignedValue(q);
    if (value.isNull())
        return fail(m_p, "malformed XML declaration");
    p = q;
    return true;
}

// The quote that closes the quoted text at `q`; null when no quote opens there or none closes.
const char *Utf8XmlScanner::closingQuote(const char *q) const
{
    return q < m_end && (*q == '"' || *q == '\'') ? find(q + 1, *q) : nullptr;
}

// `="value"` or `='value'`, with white space allowed around the '=', from `p` on: the value
// (never null, though it may be empty), `p` moved past it; a null view when there is none.
QByteArrayView Utf8XmlScanner::readAssignedValue(const char *&p) const
{
    const char *q = skipSpace(p);
    if (q == m_end || *q != '=')
        return {};
    q = skipSpace(q + 1);
    const char *close = closingQuote(q);
    if (!close)
        return {};
    p = close + 1;
    return QByteArrayView(q + 1, close);
}

bool Utf8XmlScanner::nextTag(Tag &tag)
{
    if (m_error || (!m_declarationRead && !readDeclaration()))
        return false;
    if (m_p >= m_checkpoint && !checkpoint())
        return false;
    for (;;) {
        const char *open = passCharacterData(m_p);
        if (!open)
            return false;
        if (open == m_end)
            return fail(m_end, m_rootSeen ? "premature end of document" : "no root element");
        m_p = open;
        if (open + 1 < m_end && (open[1] == '!' || open[1] == '?')) {
            if (!readMarkup(nullptr))
                return false;
            continue;
        }
        return readTag(tag);
    }
}

// Passes over the character data from `p` on, checking it, not decoding it: the next '<'
// or the end, or null at an error. Outside the root element only white space may stand.
const char *Utf8XmlScanner::passCharacterData(const char *p)
{
    if (m_open.isEmpty()) {
        for (; p < m_end && *p != '<'; ++p) {
            if (!isSpace(*p)) {
                fail(p, m_rootSeen ? "content after the root element" : "text outside the root element");
                return nullptr;
            }
        }
        return p;
    }
    for (;;) {
        p = findSpecial(p, m_end, kReference | kBracket);
        if (p == m_end || *p == '<')
            return p;
        if (*p == '&') {
            if (!readReference(p, m_end, nullptr))
                return nullptr;
        } else if (m_end - p >= 3 && p[1] == ']' && p[2] == '>') {
            fail(p, "\"]]>\" in character data");
            return nullptr;
        } else {
            ++p;
        }
    }
}

// The reference at `p` (an '&'), which ends before `end`; its character appended to `out`
// when there is one; `p` moved past it.
bool Utf8XmlScanner::readReference(const char *&p, const char *end, QByteArray *out)
{
    const char *q = p + 1;
    if (q < end && *q == '#') {
        char32_t character = 0;
        const char *next = XmlCharacters::readCharacterReference(q + 1, end, character);
        if (!next)
            return fail(p, "malformed character reference");
        if (!isChar(character))
            return fail(p, "a reference to a character XML does not allow");
        if (out)
            XmlCharacters::appendUtf8(*out, character);
        p = next;
        return true;
    }
    const char *nameEnd = std::min(scanName(q), end);
    if (nameEnd == q || nameEnd == end || *nameEnd != ';')
        return fail(p, "'&' that starts no reference");
    const char character = XmlCharacters::predefinedEntity(q, nameEnd);
    if (!character)
        return fail(p, "a reference to an undeclared entity");
    if (out)
        out->append(character);
    p = nameEnd + 1;
    return true;
}

// Character data or CDATA content in [from, to) appended to `out` with its line ends
// normalised and, for character data, its references resolved.
bool Utf8XmlScanner::appendText(const char *from, const char *to, QByteArray &out, bool references)
{
    while (from < to) {
        const char c = *from;
        if (c == '\r') {
            out.append('\n');
            ++from;
            if (from < to && *from == '\n')
                ++from;
        } else if (c == '&' && references) {
            if (!readReference(from, to, &out))
                return false;
        } else if (c == ']' && references && to - from >= 3 && from[1] == ']' && from[2] == '>') {
            return fail(from, "\"]]>\" in character data");
        } else {
            out.append(c);
            ++from;
        }
    }
    return true;
}

bool Utf8XmlScanner::readTag(Tag &tag)
{
    const char *const start = m_p;
    const char *p = m_p + 1;
    tag.isEnd = p < m_end && *p == '/';
    tag.isEmpty = false;
    if (tag.isEnd) {
        ++p;
        // The common case: the name of the open element, then '>'.
        if (!m_open.isEmpty()) {
            const QByteArrayView open = m_open.last();
            if (m_end - p > open.size() && p[open.size()] == '>' && sameBytes(p, open.data(), open.size())) {
                tag.name = QByteArrayView(p, open.size());
                m_open.removeLast();
                m_p = p + open.size() + 1;
                return true;
            }
        }
    }
    const char *nameEnd = scanName(p);
    if (nameEnd == m_end)
        return fail(m_end, "premature end of document");
    if (nameEnd == p)
        return fail(start, "malformed tag");
    tag.name = QByteArrayView(p, nameEnd);
    p = nameEnd;
    if (tag.isEnd) {
        p = skipSpace(p);
        if (p == m_end)
            return fail(m_end, "premature end of document");
        if (*p != '>')
            return fail(start, "malformed end tag");
        if (m_open.isEmpty() || m_open.last() != tag.name)
            return fail(start, m_open.isEmpty() ? "end tag outside the root element" : "mismatched end tag");
        m_open.removeLast();
        m_p = p + 1;
        return true;
    }
    // Most tags have no attributes: their name ends at the '>' or "/>".
    if (p + 1 < m_end && *p == '>') {
        ++p;
    } else if (p + 2 < m_end && p[0] == '/' && p[1] == '>') {
        tag.isEmpty = true;
        p += 2;
    } else if (!readAttributes(p, tag)) {
        return false;
    }
    if (m_open.isEmpty() && m_rootSeen)
        return fail(start, "content after the root element");
    if (m_open.size() >= kMaxDepth)
        return fail(start, "elements nested too deeply");
    m_rootSeen = true;
    if (!tag.isEmpty)
        m_open.append(tag.name);
    m_p = p;
    return true;
}

// The attributes of a start tag, from the end of its name `p` to past its '>' or "/>".
bool Utf8XmlScanner::readAttributes(const char *&p, Tag &tag)
{
    if (!m_attributes.isEmpty()) { // clearing is not free
        m_attributes.clear();
        m_manyAttributes.clear();
    }
    for (;;) {
        const char *q = skipSpace(p);
        if (q == m_end)
            return fail(m_p, "premature end of document");
        if (*q == '>' || (*q == '/' && q + 1 < m_end && q[1] == '>')) {
            tag.isEmpty = *q == '/';
            p = q + (tag.isEmpty ? 2 : 1);
            return true;
        }
        const char *nameEnd = scanName(q);
        if (q == p || nameEnd == q)
            return fail(m_p, "malformed tag"); // attributes stand after white space
        const QByteArrayView name(q, nameEnd);
        p = nameEnd;
        const QByteArrayView value = readAssignedValue(p);
        if (value.isNull())
            return fail(m_p, "malformed attribute");
        if (value.contains('<'))
            return fail(m_p, "'<' in an attribute value");
        const char *const valueEnd = value.data() + value.size();
        for (const char *r = value.data(); (r = static_cast<const char *>(std::memchr(r, '&', size_t(valueEnd - r))));) {
            if (!readReference(r, valueEnd, nullptr))
                return false;
        }
        // Each attribute once; a set past a few, so a flood of them costs linear time.
        bool repeated = false;
        if (m_attributes.size() < kFewAttributes) {
            repeated = m_attributes.contains(name);
            m_attributes.append(name);
        } else {
            if (m_manyAttributes.isEmpty())
                m_manyAttributes = QSet<QByteArrayView>(m_attributes.begin(), m_attributes.end());
            repeated = m_manyAttributes.contains(name);
            m_manyAttributes.insert(name);
        }
        if (repeated)
            return fail(m_p, "an attribute given twice");
    }
}

// A comment, CDATA section, processing instruction or DOCTYPE at m_p; a CDATA section's
// text is appended to `cdata` when given.
bool Utf8XmlScanner::readMarkup(QByteArray *cdata)
{
    if (m_p[1] == '?')
        return readProcessingInstruction();
    if (startsWith(m_p, "<!--"))
        return readComment();
    if (startsWith(m_p, "<![CDATA["))
        return readCdata(cdata);
    if (startsWith(m_p, "<!DOCTYPE"))
        return readDoctype();
    return fail(m_p, "malformed markup");
}

bool Utf8XmlScanner::readComment()
{
    const char *p = m_p + 4;
    const void *dashes = p < m_end ? memmem(p, size_t(m_end - p), "--", 2) : nullptr;
    if (!dashes)
        return fail(m_p, "unterminated comment");
    p = static_cast<const char *>(dashes);
    if (p + 2 == m_end || p[2] != '>')
        return fail(p, "\"--\" inside a comment");
    m_p = p + 3;
    return true;
}

bool Utf8XmlScanner::readCdata(QByteArray *out)
{
    if (m_open.isEmpty())
        return fail(m_p, "a CDATA section outside the root element");
    const char *data = m_p + 9;
    const void *close = data < m_end ? memmem(data, size_t(m_end - data), "]]>", 3) : nullptr;
    if (!close)
        return fail(m_p, "unterminated CDATA section");
    if (out && !appendText(data, static_cast<const char *>(close), *out, false))
        return false;
    m_p = static_cast<const char *>(close) + 3;
    return true;
}

bool Utf8XmlScanner::readProcessingInstruction()
{
    const char *p = m_p + 2;
    const char *nameEnd = scanName(p);
    if (nameEnd == p)
        return fail(m_p, "malformed processing instruction");
    if (QByteArrayView(p, nameEnd).compare("xml", Qt::CaseInsensitive) == 0)
        return fail(m_p, "a misplaced XML declaration");
    if (!startsWith(nameEnd, "?>") && (nameEnd == m_end || !isSpace(*nameEnd)))
        return fail(m_p, "malformed processing instruction");
    const void *close = memmem(nameEnd, size_t(m_end - nameEnd), "?>", 2);
    if (!close)
        return fail(m_p, "unterminated processing instruction");
    m_p = static_cast<const char *>(close) + 2;
    return true;
}

// <!DOCTYPE name>, <!DOCTYPE name SYSTEM "uri"> or <!DOCTYPE name PUBLIC "id" "uri">; the
// identifiers are checked, never fetched.
bool Utf8XmlScanner::readDoctype()
{
    if (m_rootSeen || m_doctypeSeen)
        return fail(m_p, "a misplaced DOCTYPE");
    m_doctypeSeen = true;
    const char *p = m_p + 9;
    const char *q = skipSpace(p);
    const char *nameEnd = scanName(q);
    if (q == p || nameEnd == q)
        return fail(m_p, "malformed DOCTYPE");
    p = nameEnd;
    q = skipSpace(p);
    const auto literal = [&](bool publicIdentifier) {
        const char *close = closingQuote(q);
        if (!close)
            return false;
        for (const char *c = q + 1; publicIdentifier && c < close; ++c) {
            const bool letterOrDigit = isAsciiLetter(*c) || isAsciiDigit(*c);
            if (!letterOrDigit && (*c == '\0' || !std::strchr(" \r\n-'()+,./:=?;!*#@$_%", *c)))
                return false;
        }
        p = close + 1;
        q = skipSpace(p);
        return true;
    };
    if (q > p && (startsWith(q, "SYSTEM") || startsWith(q, "PUBLIC"))) {
        const bool isPublic = *q == 'P';
        p = q + 6;
        q = skipSpace(p);
        if (q == p || (isPublic && (!literal(true) || q == p)) || !literal(false))
            return fail(m_p, "malformed DOCTYPE");
    }
    if (q < m_end && *q == '[')
        return fail(q, "the document declares markup of its own (a DOCTYPE subset)");
    if (q == m_end || *q != '>')
        return fail(m_p, "malformed DOCTYPE");
    m_p = q + 1;
    return true;
}

bool Utf8XmlScanner::readText(const Tag &start, QByteArrayView &text, QByteArray &buffer)
{
    if (m_error)
        return false;
    if (start.isEmpty) {
        text = QByteArrayView("", 0);
        return true;
    }
    // The common case: plain text straight up to the end tag, handed out where it stands.
    const char *open = findSpecial(m_p, m_end, kReference | kBracket | kCarriageReturn);
    if (m_end - open >= 2 && open[0] == '<' && open[1] == '/') {
        const char *from = m_p;
        Tag end;
        m_p = open;
        if (!readTag(end))
            return false;
        text = QByteArrayView(from, open);
        return true;
    }
    buffer.clear();
    const qsizetype depth = m_open.size();
    for (;;) {
        open = find(m_p, '<');
        if (!open)
            return fail(m_end, "premature end of document");
        if (!appendText(m_p, open, buffer, true))
            return false;
        m_p = open;
        if (open + 1 < m_end && (open[1] == '!' || open[1] == '?')) {
            if (!readMarkup(&buffer))
                return false;
            continue;
        }
        Tag tag;
        if (!readTag(tag))
            return false;
        if (m_open.size() < depth)
            break;
        if (!skipElement(tag)) // markup inside a value is skipped, its text dropped
            return false;
    }
    text = QByteArrayView(buffer);
    return true;
}

bool Utf8XmlScanner::readText(const Tag &start, QString &text)
{
    QByteArrayView bytes;
    if (!readText(start, bytes, m_textBuffer))
        return false;
    text = QString::fromUtf8(bytes);
    if (text.isNull())
        text = QLatin1String("");
    return true;
}

bool Utf8XmlScanner::skipElement(const Tag &start)
{
    if (start.isEmpty)
        return !m_error;
    const qsizetype depth = m_open.size();
    Tag tag;
    while (nextTag(tag)) {
        if (m_open.size() < depth)
            return true;
    }
    return false;
}

bool Utf8XmlScanner::finish()
{
    if (m_error)
        return false;
    if (!m_rootSeen || !m_open.isEmpty())
        return fail(m_p, "premature end of document");
    for (;;) {
        const char *open = passCharacterData(m_p);
        if (!open)
            return false;
        if (open == m_end)
            break;
        m_p = open;
        if (!startsWith(m_p, "<!--") && !startsWith(m_p, "<?"))
            return fail(m_p, "content after the root element");
        if (!readMarkup(nullptr))
            return false;
    }
    m_p = m_end;
    return checkCharacters(m_end);
}
