#pragma once

#include "support/LibraryFileItems.h"

#include <QRegularExpression>
#include <QStringDecoder>

// Library files come in UTF-8, read where they stand; any other encoding is decoded first.
// Every reading test runs a document through both: as written, and as its UTF-16 copy.
enum class Encoding { Utf8, Utf16 };
inline constexpr Encoding kEncodings[] = {Encoding::Utf8, Encoding::Utf16};

inline const char *encodingName(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? "UTF-8" : "UTF-16";
}

// The UTF-16 copy (little-endian, with a byte-order mark) of a UTF-8 document, its
// declaration naming UTF-16. A byte that is not UTF-8 becomes a lone surrogate (U+DC00 plus
// the byte), so a document unsound in the one encoding is unsound in the other.
inline QByteArray utf16Copy(const QByteArray &utf8Document)
{
    QString text = QString::fromUtf8(utf8Document);
    if (text.toUtf8() != utf8Document) {
        text.clear();
        for (qsizetype at = 0; at < utf8Document.size();) {
            // The sequence its lead byte announces, if it decodes on its own.
            const uchar lead = uchar(utf8Document[at]);
            const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString character = decoder.decode(QByteArrayView(utf8Document).sliced(at, std::min(length, utf8Document.size() - at)));
            if (!decoder.hasError() && !character.contains(QChar::ReplacementCharacter)) {
                text += character;
                at += length;
            } else {
                text += QChar(char16_t(0xDC00 + uchar(utf8Document[at++])));
            }
        }
    }
    static const QRegularExpression utf8Name(QStringLiteral("^(\\x{FEFF}?<\\?xml [^>]*encoding=([\"']))UTF-8\\2"),
                                             QRegularExpression::CaseInsensitiveOption);
    const qsizetype declarationEnd = text.indexOf(u'>') + 1;
    text.replace(0, declarationEnd, text.left(declarationEnd).replace(utf8Name, QStringLiteral("\\1UTF-16\\2")));
    if (!text.startsWith(QChar::ByteOrderMark))
        text.prepend(QChar::ByteOrderMark);
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

inline QByteArray encoded(const QByteArray &utf8Document, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? utf8Document : utf16Copy(utf8Document);
}

// The items of a document as its bytes stand; none when it is unreadable.
inline LibraryFileItems readBytes(const QByteArray &bytes, QString *error = nullptr)
{
    return libraryItemsOfDocument(bytes, error);
}

// The items of a UTF-8 document, read as written or as its UTF-16 copy.
inline LibraryFileItems readDocument(const QByteArray &utf8Document, QString *error = nullptr,
                                     Encoding encoding = Encoding::Utf8)
{
    return readBytes(encoded(utf8Document, encoding), error);
}

// Every member of each item, a null text told apart from an empty one, for comparing what
// two reads gave.
inline QStringList describeItems(const QList<MusicLibraryItem> &items)
{
    const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("(null)") : u'"' + value + u'"'; };
    QStringList lines;
    for (const MusicLibraryItem &item : items) {
        lines << QStringList{text(item.title), text(item.artistName), text(item.albumTitle), text(item.albumArtist),
                             text(item.kind), text(item.location),
                             item.hasPersistentID ? item.persistentIDString() : QStringLiteral("(no id)"),
                             QString::number(item.totalTime), QString::number(item.trackNumber),
                             QString::number(item.discNumber), QString::number(int(item.mediaKind)),
                             QString::number(item.isCompilation), QString::number(item.isUserDisabled)}
                     .join(u' ');
    }
    return lines;
}
