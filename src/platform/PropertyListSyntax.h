#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include "platform/XmlCharacters.h"

// Pieces of the property-list format that the writer, the common-form scanner and the
// general reader share, so that each rule is written once and the two readers cannot drift
// apart on it (XML's own character rules are XmlCharacters.h's). Internal to the
// PropertyList*.cpp files.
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
