#pragma once

#include <QByteArray>
#include <QString>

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

// The length in milliseconds TagLib reports for `frames` frames of silentMpegFrames
// (computed from the bit rate and the size of the frames, rounded, as for a file without
// a Xing header).
int mpegLengthMs(int frames);
// MPEG-1 Layer III frames of silence: 128 kbit/s, 44.1 kHz, 417 bytes each.
QByteArray silentMpegFrames(int frames);
// An ID3v2.4 tag with the texts in UTF-8: title, artist, album, album artist, track,
// disc and the compilation flag, each only when set.
QByteArray id3v2Tag(const Tags &tags);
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
// A FLAC file of silence without tags: 8 kHz, 8-bit, mono, `milliseconds` long (at most 8 s):
// the stream's information block, then one frame whose one subframe is a constant.
QByteArray silentFlac(int milliseconds);

} // namespace SyntheticAudioFiles
