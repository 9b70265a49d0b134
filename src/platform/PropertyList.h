#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// XML property lists <-> QVariant.
//
// Value mapping, both ways:
//   <dict>    QVariantMap (text keys)          <array>  QVariantList
//   <string>  QString                          <data>   QByteArray (base64 in the document)
//   <integer> qint64 (read as qint64; values   <real>   double
//             beyond it fail the read)         <true/> <false/>  bool
//   <date>    QDateTime in UTC, ISO 8601 "YYYY-MM-DDTHH:MM:SSZ"
// Writing also takes int/uint/long types (as <integer>), float, QStringList and QVariantHash.
// Anything else (an invalid or null QVariant, a QImage, a QObject) has no property-list form.
//
// Documents are written the way the other end of the link writes them: XML declaration,
// the Apple DOCTYPE line, <plist version="1.0">, one element a line, tab indentation, lines
// ended by LF. A CR inside a string is written as the character reference "&#13;" so that
// it survives XML's line-end normalisation and never appears raw on the wire (a raw CR LF
// ends a link message).
//
// Reading never fetches the DTD and refuses documents that declare entities; malformed
// input, a document over the size limit or nested deeper than the depth limit gives an
// error, never a crash.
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
// property-list form (then `error`, when given, says which).
QByteArray write(const QVariant &value, QString *error = nullptr);

} // namespace PropertyList
