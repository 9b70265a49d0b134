#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Small valid audio files, written byte by byte, for tests and benchmarks that need real
// files in a music folder (TagLib and mpv read them like any other).
namespace SyntheticAudioFiles {

struct Tags {
    QString title;
    QString artist;
    QString album;
    QString albumArtist;
    int track = 0;
    int disc = 0;
    bool compilation = false;
};

// A text field given in several values, as a tag can hold them: an ID3v2 frame id or a
// Vorbis comment name, and its values in order.
struct Field {
    QByteArray key;
    QStringList values;
};

// The length in milliseconds TagLib reports for `frames` frames of silentMpegFrames
// (computed from the bit rate and the size of the frames, rounded, as for a file without
// a Xing header).
int mpegLengthMs(int frames);
// MPEG-1 Layer III frames of silence: 128 kbit/s, 44.1 kHz, 417 bytes each.
QByteArray silentMpegFrames(int frames);
// An ID3v2.4 tag with the texts in UTF-8: title, artist, album, album artist, track,
// disc and the compilation flag, each only when set.
QByteArray id3v2Tag(const Tags &tags);
// An ID3v2.4 tag of text frames in UTF-8, each holding its field's values one after another
// with a NUL between them, as version 2.4 holds several values.
QByteArray id3v2Frames(const QList<Field> &fields);
// An ID3v1 tag: its 128 bytes, title, artist and album cut at 30 bytes.
QByteArray id3v1Tag(const QByteArray &title, const QByteArray &artist, const QByteArray &album);
// A tagged MP3 file: id3v2Tag, then `frames` frames of silence.
QByteArray taggedMp3(const Tags &tags, int frames = 10);
// Appends a RIFF chunk: its four-letter id, its little-endian size, its body, and a pad byte
// after a body of odd size.
void appendRiffChunk(QByteArray &out, const char *id, const QByteArray &body);
// The body of a WAV "fmt " chunk: PCM, 8 kHz, 8-bit, mono (8,000 bytes a second).
QByteArray pcmFormatChunk();
// A WAV file of silence without tags: 8 kHz, 8-bit, mono, `milliseconds` long.
QByteArray silentWav(int milliseconds);
// The same with an ID3v2 tag (id3v2Tag) in an "id3 " chunk, as tag editors write one.
QByteArray taggedWav(const Tags &tags, int milliseconds);
// An M4A file without tags, as an AAC encoder writes its header: 44.1 kHz stereo, `milliseconds`
// long, and no samples (TagLib reads the length and format from the header alone; a player
// has nothing to play). Tags go in through TagLib (ByteNamedFiles::writeTags).
QByteArray untaggedM4a(int milliseconds);
// A FLAC file of silence without tags: 8 kHz, 8-bit, mono, `milliseconds` long (at most
// 120 s): the stream's information block, then a frame for each 8 s whose one subframe is a
// constant.
QByteArray silentFlac(int milliseconds);
// The same with a Vorbis comment block: one comment NAME=value for each value of each field.
QByteArray commentedFlac(const QList<Field> &comments, int milliseconds);
// The same with `frontCover` (PNG or JPEG bytes) in a picture block as the front cover, as
// tag editors embed one; none when empty.
QByteArray picturedFlac(const QList<Field> &comments, const QByteArray &frontCover, int milliseconds);
// A FLAC file (silentFlac, commentedFlac, picturedFlac) with a PADDING block after its other metadata
// blocks, as tag editors leave room for tags to grow, that makes it `bytes` long (when it is
// shorter): a file of the size of a song's, whose audio TagLib never reads.
QByteArray paddedFlac(const QByteArray &flac, int bytes);
// A raw AAC stream as a .aac file holds one, which TagLib 1.13 cannot read: `frames` ADTS
// frames (AAC-LC, 44.1 kHz, mono, 1,024 samples each, so 43 make about a second), each a
// 7-byte header and one channel element of silence. mpv plays it.
QByteArray silentAdts(int frames);

} // namespace SyntheticAudioFiles
