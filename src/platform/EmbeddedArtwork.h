#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The cover picture embedded in a media file (ID3v2 in MP3, WAV and AIFF files, the
// picture blocks of FLAC and Ogg files, the "covr" atom of MP4/M4A files), read with TagLib.
//
// Pictures come from files the user collected, so they are treated as outside input: a
// picture larger than kMaxPictureBytes is ignored, and decoding is bounded by
// kAllocationLimitMB, so a crafted header cannot make the decoder allocate gigabytes.
namespace EmbeddedArtwork {

constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
constexpr int kAllocationLimitMB = 64;

// The front cover when the file marks one, else its first picture; a null image when the
// file is not a regular file, cannot be read, holds no picture or the picture does not
// decode. The path is the file system's bytes (MusicLibraryItem::localFilePathBytes), so a
// name in any encoding is found. Any thread.
QImage read(const QByteArray &localFilePath);

// Decodes image data with the same bounds; used for every picture the system receives.
QImage decode(const QByteArray &data);

} // namespace EmbeddedArtwork
