#include "platform/MusicLibraryItem.h"

#include <QDir>
#include <QUrl>
#include <algorithm>
#include <array>
#include <string_view>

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
    // No file name holds a NUL ("%00"): the system would stop at it and open the file named
    // by the bytes before it, while the player is sent the whole address.
    if (!path.startsWith('/') || path.contains('\0'))
        return QByteArray();
    return cleanedPath(path);
}

QString MusicLibraryItem::localFileAddress(const QString &location)
{
    const QByteArray path = localFilePathBytes(location);
    return path.isNull() ? QString() : fileAddress(path);
}

QString MusicLibraryItem::fileAddress(QByteArrayView path)
{
    // The bytes QUrl leaves as they are in the path of a fully encoded file address; every
    // other byte, including each byte of a non-ASCII character's UTF-8 form, is written %XX.
    // Built straight into the string, sized first: a load makes one for every song, and
    // QByteArray::toPercentEncoding with QByteArray::fromPercentEncoding in the song list's
    // file index made the load of 94,000 songs 42 ms (10%) slower.
    static constexpr auto kKept = [] {
        std::array<bool, 256> kept{};
        for (int c = 'a'; c <= 'z'; ++c)
            kept[size_t(c)] = true;
        for (int c = 'A'; c <= 'Z'; ++c)
            kept[size_t(c)] = true;
        for (int c = '0'; c <= '9'; ++c)
            kept[size_t(c)] = true;
        for (const char c : std::string_view("/!$&'()*+,;=:@[]~-._"))
            kept[size_t(quint8(c))] = true;
        return kept;
    }();
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    static constexpr char16_t kScheme[] = u"file://";
    constexpr qsizetype schemeLength = 7;
    qsizetype length = schemeLength;
    for (const char c : path)
        length += kKept[quint8(c)] ? 1 : 3;
    QString address(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(address.data());
    out = std::copy(kScheme, kScheme + schemeLength, out);
    for (const char c : path) {
        const auto byte = quint8(c);
        if (kKept[byte]) {
            *out++ = char16_t(byte);
        } else {
            *out++ = u'%';
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 15];
        }
    }
    return address;
}
