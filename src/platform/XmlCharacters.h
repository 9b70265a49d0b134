#pragma once

#include <QByteArray>
#include <QStringView>

#include <algorithm>
#include <array>

// The character rules of XML 1.0 and of its UTF-8 text, written once for every reader and
// writer of XML in the program (the library scanner, the property-list scanner, reader and
// writer), so that they cannot come to disagree on what a document may hold.
namespace XmlCharacters {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;
// Beyond the last code point: what a character reference too large for any saturates to.
inline constexpr char32_t kBeyondUnicode = 0x110000;

// True when a DOCTYPE's text carries an internal subset ("[ ... ]" outside a quoted literal),
// the only place entities or other declarations of a document could come from.
inline bool hasInternalSubset(QStringView doctype)
{
    QChar quote;
    for (const QChar c : doctype) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            return true;
        }
    }
    return false;
}

// XML's white space: space, tab, line feed, carriage return.
inline constexpr bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// XML 1.0 "Char": no control characters but tab, LF and CR, no surrogates, no U+FFFE/U+FFFF.
inline constexpr bool isChar(char32_t c)
{
    if (c >= 0x20)
        return c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    return c == 0x9 || c == 0xA || c == 0xD;
}

// What an ASCII byte may be in a name: kNameChar, and kNameStart when a name may begin with it.
enum : quint8 { kNameChar = 1, kNameStart = 2 };
inline constexpr std::array<quint8, 128> kAsciiNameClass = [] {
    std::array<quint8, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = table[c - 'a' + 'A'] = kNameStart | kNameChar;
    table[':'] = table['_'] = kNameStart | kNameChar;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = kNameChar;
    table['-'] = table['.'] = kNameChar;
    return table;
}();

// NameStartChar and NameChar of XML 1.0's fifth edition (which admit more letters than
// older readers do).
inline constexpr bool isNameStart(char32_t c)
{
    if (c < 0x80)
        return kAsciiNameClass[c] & kNameStart;
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

inline constexpr bool isNameChar(char32_t c)
{
    if (c < 0x80)
        return kAsciiNameClass[c] & kNameChar;
    return isNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The character of the strict UTF-8 sequence at `p` (no overlong forms, no surrogates,
// nothing above U+10FFFF), `p` moved past it; kInvalid, `p` unmoved, for anything else.
// Whether XML allows the character is isChar()'s to say.
inline char32_t decodeUtf8(const char *&p, const char *end)
{
    const auto byte = [](const char *at) { return static_cast<unsigned char>(*at); };
    const unsigned char lead = byte(p);
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return kInvalid;
    }
    if (end - p < length)
        return kInvalid;
    for (int i = 1; i < length; ++i) {
        if ((byte(p + i) & 0xC0) != 0x80)
            return kInvalid;
        c = (c << 6) | (byte(p + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kInvalid;
    p += length;
    return c;
}

// Writes `c` (at most U+10FFFF, no surrogate) as UTF-8 at `out`; returns the end.
inline char *encodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

inline void appendUtf8(QByteArray &out, char32_t c)
{
    char bytes[4];
    out.append(bytes, encodeUtf8(c, bytes) - bytes);
}

// The character a predefined entity (amp, lt, gt, quot, apos) stands for, given its name;
// 0 for any other name.
inline char predefinedEntity(const char *name, const char *nameEnd)
{
    static constexpr struct {
        const char *name;
        char character;
    } kPredefined[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto &entity : kPredefined) {
        const char *n = entity.name;
        const char *p = name;
        while (p < nameEnd && *n && *p == *n)
            ++p, ++n;
        if (p == nameEnd && !*n)
            return entity.character;
    }
    return 0;
}

// The number of a character reference, from `p` just past its "&#" to its ';': decimal
// digits, or 'x' and hexadecimal ones, with any number of leading zeros. Returns the position
// past the ';' and sets `c` (kBeyondUnicode for any number past U+10FFFF); null when the
// reference is malformed. Whether XML allows the character is isChar()'s to say.
inline const char *readCharacterReference(const char *p, const char *end, char32_t &c)
{
    const bool hexadecimal = p < end && *p == 'x';
    if (hexadecimal)
        ++p;
    const char *const digits = p;
    c = 0;
    for (; p < end; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (hexadecimal && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (hexadecimal && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        c = std::min<char32_t>(c * (hexadecimal ? 16 : 10) + char32_t(digit), kBeyondUnicode);
    }
    if (p == digits || p == end || *p != ';')
        return nullptr;
    return p + 1;
}

} // namespace XmlCharacters
