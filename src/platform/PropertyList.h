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
// Attributes: property-list elements carry none but the `version` of <plist>. A document
// with any other attribute, on any element, or with more than that one on <plist>, is
// refused by a single pass over its characters before the XML reader sees it (over the text
// as the XML reader will decode it where the encoding does not keep ASCII as it is, so that
// UTF-7's "+ADw-" for '<' hides no start tag). Qt's reader checks
// the attributes of one element for duplicates pairwise, so a start tag with tens of
// thousands of attributes would otherwise cost seconds; with the pass a read costs time in
// proportion to the document's size whatever it holds.
//
// Reading takes two roads to one answer. A scanner of the common form (the layout this
// writer, Apple's and Python's plistlib produce: UTF-8, the usual header, no comments, the
// usual element spellings) reads most documents several times faster than the XML reader;
// whatever it does not recognise, it leaves to the general reader on Qt's XML reader, which
// takes every well-formed document. Both give the same value, or both refuse, for every
// document: the tests and the link's fuzz target hold them to it.
//
// Every function is free of shared state and may be called from any thread.
namespace PropertyList {

struct Limits {
    qint64 maxDocumentBytes = 64 * 1024 * 1024;
    int maxDepth = 64;
    // A <string> or <key> longer than this many bytes in UTF-8 (after references are
    // resolved) is refused; 0 sets no limit.
    qint64 maxTextBytes = 0;
    // A document holding more values than this (every value counts: containers, the entries
    // inside them and scalars alike; keys do not) is refused; 0 sets no limit.
    qint64 maxValues = 0;
    // Refuse a <real> that is not finite (nan, infinity).
    bool finiteRealsOnly = false;
};

struct ReadResult {
    QVariant value;
    QString error; // empty when the read succeeded
    bool ok() const { return error.isEmpty(); }
};

ReadResult read(const QByteArray &document, const Limits &limits = {});

// The two roads of read(), each on its own, for the tests and the fuzz target that hold them
// to the same answers. scanCommonForm() gives the value, or no result when the document is not
// in the common form or breaks a limit (then read() asks readWithXmlReader(), which says why);
// it never refuses a document itself.
std::optional<QVariant> scanCommonForm(const QByteArray &document, const Limits &limits = {});
ReadResult readWithXmlReader(const QByteArray &document, const Limits &limits = {});

struct WriteOptions {
    // Refuse a real that is not finite (nan, infinity) instead of writing it.
    bool finiteRealsOnly = false;
};

// The XML document for `value`, or an empty array when some value inside has no
// property-list form (then `error`, when given, says which and where).
QByteArray write(const QVariant &value, QString *error = nullptr, const WriteOptions &options = {});

// `value` as read() would give it back after write(): int types become qint64, float
// becomes double, QStringList a QVariantList, QVariantHash a QVariantMap, dates UTC whole
// seconds. An invalid QVariant (and `error` set) when some value inside has no
// property-list form or holds text XML cannot carry.
QVariant normalized(const QVariant &value, QString *error = nullptr);

// The dictionary the property-list file at `path` holds; nothing, with `problem` set when
// given, when the file cannot be opened or read or holds something else.
std::optional<QVariantMap> readDictionaryFile(const QString &path, QString *problem = nullptr);

} // namespace PropertyList
