#pragma once

#include <QByteArrayView>
#include <QString>
#include <algorithm>

// The bound on a song's texts (title, artist, album, album artist). A song file is outside
// input and a tag can hold megabytes, which would otherwise go on into the library file, the
// search index, the views and the link. Applied where a text comes in: when a file's tags are
// read (AudioFileTags) and when the library file is decoded (MusicFolderCache), since a file
// written by an older build may hold longer texts. Any thread.
namespace TagText {

// In UTF-16 code units: far beyond any real title, artist or album.
constexpr qsizetype kMaxLength = 4096;

// `text` cut at kMaxLength, never between the two halves of a surrogate pair.
inline QString bounded(QString text)
{
    if (text.size() <= kMaxLength)
        return text;
    text.truncate(text.at(kMaxLength - 1).isHighSurrogate() ? kMaxLength - 1 : kMaxLength);
    return text;
}

// The UTF-8 `utf8` decoded and cut the same way. No UTF-16 code unit comes from more than
// three bytes (a character of three, a pair from four, a replacement character for each byte
// of an invalid sequence): only the first 3 * kMaxLength bytes, and three more that finish a
// character the cut would leave half read, are decoded.
inline QString bounded(QByteArrayView utf8)
{
    return bounded(QString::fromUtf8(utf8.first(std::min(utf8.size(), 3 * kMaxLength + 3))));
}

} // namespace TagText
