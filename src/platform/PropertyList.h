#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// XML property lists <-> QVariant.
//
// Value mapping, both ways:
//   <dict>    QVariantMap (text keys)          <array>  QVariantList
//   <string>  QString                          <data>   QByteArray (base64 in the document)
//   <integer> qint64 (read as qint64; values   <real>   double
//             beyond it fail the read)         <true/> <false/>  bool
//   <date>    QDateTime in UTC, ISO 8601 "YYYY-MM-DDTHH:MM:SSZ"
// Writing also takes int/uint/long/short types (as <integer>; an unsigned value above the
// qint64 range is refused), float, QStringList and QVariantHash. Anything else (an invalid or
// null QVariant, an invalid QDateTime, a QImage, a QObject) has no property-list form.
// Dates carry whole seconds, as the other end writes them: a sub-second part is dropped.
//
// Documents are written the way the other end of the link writes them: XML declaration,
// the Apple DOCTYPE line, <plist version="1.0">, one element a line, tab indentation, lines
// ended by LF, the top value not indented, an empty <dict/> or <array/> as one element, and
// <data> as base64 on lines of its own, indented like the tag and wrapped at 76 columns
// (a tab counting 8). Text escapes &, <, > and " as entities (Apple leaves " and > raw;
// readers take both forms). A CR inside a string is written as the character reference
// "&#13;" so that it survives XML's line-end normalisation and never appears raw on the wire
// (a raw CR LF ends a link message). Text that XML 1.0 cannot carry at all (the control characters
// U+0000-U+0008, U+000B, U+000C, U+000E-U+001F, unpaired surrogates, U+FFFE, U+FFFF) is
// refused with an error rather than dropped or mangled, in strings and keys alike.
//
// Reading never fetches the DTD and refuses documents that declare entities or carry any
// internal DTD subset; malformed input, an unknown element, a dict key without a value, a
// key given twice in one dict (refused: the two values would make the dict ambiguous), an
// integer beyond qint64, bad base64 or a bad date, a document over the size limit or nested
// deeper than the depth limit gives an error, never a crash. The depth counts containers:
// with maxDepth 2, [[1]] reads and [[[1]]] does not. As Apple's reader does, a document whose
// root element is the value itself (no <plist> around it) is accepted; the writer always
// puts <plist> around it.
//
// Every function is free of shared state and may be called from any thread.
namespace PropertyList {

struct Limits {
    qint64 maxDocumentBytes = 64 * 1024 * 1024;
    int maxDepth = 64;
};

struct ReadResult {
    QVariant value;
    QString error; // empty when the read succeeded
    bool ok() const { return error.isEmpty(); }
};

ReadResult read(const QByteArray &document, const Limits &limits = {});

// The XML document for `value`, or an empty array when some value inside has no
// property-list form (then `error`, when given, says which and where).
QByteArray write(const QVariant &value, QString *error = nullptr);

// `value` as read() would give it back after write(): int types become qint64, float
// becomes double, QStringList a QVariantList, QVariantHash a QVariantMap, dates UTC whole
// seconds. An invalid QVariant (and `error` set) when some value inside has no
// property-list form or holds text XML cannot carry.
QVariant normalized(const QVariant &value, QString *error = nullptr);

// The dictionary the property-list file at `path` holds; nothing, with `problem` set when
// given, when the file cannot be opened or read or holds something else.
std::optional<QVariantMap> readDictionaryFile(const QString &path, QString *problem = nullptr);

} // namespace PropertyList
