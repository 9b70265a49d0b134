#include "support/SyntheticAudioFiles.h"

#include <QtEndian>

namespace {

constexpr int kFrameBytes = 417;

void appendSynchsafe(QByteArray &out, quint32 size)
{
    out.append(char((size >> 21) & 0x7F)).append(char((size >> 14) & 0x7F)).append(char((size >> 7) & 0x7F)).append(char(size & 0x7F));
}

void appendTextFrame(QByteArray &out, const char *id, const QString &text)
{
    if (text.isEmpty())
        return;
    const QByteArray body = '\x03' + text.toUtf8(); // encoding 3: UTF-8
    out.append(id, 4);
    appendSynchsafe(out, quint32(body.size()));
    out.append("\0\0", 2).append(body);
}

} // namespace

namespace SyntheticAudioFiles {

void appendRiffChunk(QByteArray &out, const char *id, const QByteArray &body)
{
    out.append(id, 4);
    const quint32 size = qToLittleEndian(quint32(body.size()));
    out.append(reinterpret_cast<const char *>(&size), 4).append(body);
    if (body.size() % 2)
        out.append('\0');
}

QByteArray pcmFormatChunk()
{
    QByteArray format;
    const auto put16 = [&](quint16 value) {
        value = qToLittleEndian(value);
        format.append(reinterpret_cast<const char *>(&value), 2);
    };
    const auto put32 = [&](quint32 value) {
        value = qToLittleEndian(value);
        format.append(reinterpret_cast<const char *>(&value), 4);
    };
    put16(1);    // PCM
    put16(1);    // mono
    put32(8000); // samples per second
    put32(8000); // bytes per second
    put16(1);    // block alignment
    put16(8);    // bits per sample
    return format;
}

int mpegLengthMs(int frames)
{
    // Bits over 128 kbit/s, rounded as TagLib rounds.
    return int((qint64(frames) * kFrameBytes * 8 + 64) / 128);
}

QByteArray silentMpegFrames(int frames)
{
    QByteArray frame(kFrameBytes, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB); // MPEG-1, Layer III, no CRC
    frame[2] = char(0x90); // 128 kbit/s, 44.1 kHz, no padding
    frame[3] = char(0x64); // joint stereo
    return frame.repeated(frames);
}

QByteArray id3v2Tag(const Tags &tags)
{
    QByteArray frames;
    appendTextFrame(frames, "TIT2", tags.title);
    appendTextFrame(frames, "TPE1", tags.artist);
    appendTextFrame(frames, "TALB", tags.album);
    appendTextFrame(frames, "TPE2", tags.albumArtist);
    if (tags.track > 0)
        appendTextFrame(frames, "TRCK", QString::number(tags.track));
    if (tags.disc > 0)
        appendTextFrame(frames, "TPOS", QString::number(tags.disc));
    if (tags.compilation)
        appendTextFrame(frames, "TCMP", QStringLiteral("1"));
    QByteArray tag("ID3\x04\x00\x00", 6);
    appendSynchsafe(tag, quint32(frames.size()));
    return tag + frames;
}

QByteArray taggedMp3(const Tags &tags, int frames)
{
    return id3v2Tag(tags) + silentMpegFrames(frames);
}

QByteArray silentWav(int milliseconds)
{
    return taggedWav({}, milliseconds);
}

QByteArray taggedWav(const Tags &tags, int milliseconds)
{
    const QByteArray format = pcmFormatChunk();
    QByteArray body("WAVE");
    appendRiffChunk(body, "fmt ", format);
    appendRiffChunk(body, "data", QByteArray(qsizetype(milliseconds) * 8, char(0x80)));
    if (!tags.title.isEmpty() || !tags.artist.isEmpty() || !tags.album.isEmpty())
        appendRiffChunk(body, "id3 ", id3v2Tag(tags));
    QByteArray file;
    appendRiffChunk(file, "RIFF", body);
    return file;
}

} // namespace SyntheticAudioFiles
