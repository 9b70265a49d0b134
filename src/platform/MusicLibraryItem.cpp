#include "platform/MusicLibraryItem.h"

#include "platform/MusicFolderLibrary.h"

#include <QDir>
#include <QUrl>

namespace {

// QDir::cleanPath's rules on an absolute path's bytes. They concern only '/' and '.', so the
// bytes go through it spelt as Latin-1, one character a byte, and come back as they were,
// whatever the name's encoding. Most paths need nothing: they are left alone.
QByteArray cleanedPath(QByteArray path)
{
    if (path.contains("//") || path.contains("/./") || path.contains("/../") || path.endsWith("/.")
        || path.endsWith("/..") || (path.size() > 1 && path.endsWith('/')))
        path = QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
    return path;
}

} // namespace

QString MusicLibraryItem::formatPersistentID(quint64 id)
{
    return QString::number(id, 16).toUpper().rightJustified(16, QLatin1Char('0'));
}

QByteArray MusicLibraryItem::localFilePathBytes(const QString &location)
{
    const QUrl url(location);
    if (!url.isLocalFile())
        return QByteArray();
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return QByteArray();
    // Fully encoded, the path keeps each %XX of the address and writes every other character
    // beyond ASCII (and a '%' without two hexadecimal digits after it) as its UTF-8 bytes
    // percent-encoded: decoded, it gives the name's bytes, whatever their encoding. Decoded
    // by QUrl, to text, the bytes of a name that is not UTF-8 would be lost.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/'))
        return QByteArray();
    return cleanedPath(path);
}

QString MusicLibraryItem::localFilePath(const QString &location)
{
    const QByteArray path = localFilePathBytes(location);
    return path.isNull() ? QString() : QString::fromUtf8(path);
}

QString MusicLibraryItem::localFileAddress(const QString &location)
{
    const QByteArray path = localFilePathBytes(location);
    return path.isNull() ? QString() : MusicFolderLibrary::fileAddress(path);
}
