#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

// Pieces of the property-list format that the writer, the common-form scanner and the
// general reader share, so that each rule is written once and the two readers cannot drift
// apart on it. Internal to the PropertyList*.cpp files.
namespace PropertyList::Syntax {

// The elements of the format.
inline constexpr char kPlist[] = "plist";
inline constexpr char kDict[] = "dict";
inline constexpr char kArray[] = "array";
inline constexpr char kKey[] = "key";
inline constexpr char kString[] = "string";
inline constexpr char kInteger[] = "integer";
inline constexpr char kReal[] = "real";
inline constexpr char kTrue[] = "true";
inline constexpr char kFalse[] = "false";
inline constexpr char kData[] = "data";
inline constexpr char kDate[] = "date";

// The header every document this writer makes starts with, and Apple's and plistlib's too.
inline constexpr char kXmlDeclaration[] = R"(<?xml version="1.0" encoding="UTF-8"?>)";
inline constexpr char kDoctype[] = R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" )"
                                   R"("http://www.apple.com/DTDs/PropertyList-1.0.dtd">)";
inline constexpr char kPlistStart[] = R"(<plist version="1.0">)";

// XML 1.0 "Char" for one code point.
inline bool isXmlCharacter(char32_t c)
{
    if (c >= 0x20)
        return c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    return c == 0x9 || c == 0xA || c == 0xD;
}

// Writes `point` (at most U+10FFFF, no surrogate) as UTF-8 at `out`; returns the end.
inline char *encodeUtf8(char32_t point, char *out)
{
    if (point < 0x80) {
        *out++ = char(point);
    } else if (point < 0x800) {
        *out++ = char(0xC0 | (point >> 6));
        *out++ = char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        *out++ = char(0xE0 | (point >> 12));
        *out++ = char(0x80 | ((point >> 6) & 0x3F));
        *out++ = char(0x80 | (point & 0x3F));
    } else {
        *out++ = char(0xF0 | (point >> 18));
        *out++ = char(0x80 | ((point >> 12) & 0x3F));
        *out++ = char(0x80 | ((point >> 6) & 0x3F));
        *out++ = char(0x80 | (point & 0x3F));
    }
    return out;
}

// The first code point of `text` that XML 1.0 cannot carry at all, not even as a reference
// (an unpaired surrogate counts as one), or -1 when the whole text is fine.
qint64 firstCharacterXmlCannotHold(QStringView text);

// The length of `text` in UTF-8.
qint64 utf8Length(QStringView text);

// The bytes of a <data> element's text: base64 with white space (space, tab, CR, LF)
// anywhere. False for any other character, a lone character in the last group (it would
// carry fewer than 8 bits), or anything else the strict decoder refuses.
bool decodeBase64(QByteArrayView text, QByteArray *bytes);

// The texts of <integer>, <real> and <date> as the general reader takes them: surrounding
// white space ignored; integers in decimal or 0x-hexadecimal within qint64; reals in any
// decimal spelling plus nan and infinity; dates as YYYY-MM-DDTHH:MM:SSZ, a real calendar day.
bool parseInteger(const QString &text, qint64 *value);
bool parseReal(const QString &text, double *value);
bool parseDate(const QString &text, QDateTime *value);

} // namespace PropertyList::Syntax
