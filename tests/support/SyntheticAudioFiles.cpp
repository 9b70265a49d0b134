#include "support/SyntheticAudioFiles.h"

#include <QtEndian>
#include <algorithm>
#include <utility>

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

QByteArray silentFlac(int milliseconds)
{
    const quint32 samples = quint32(std::clamp(milliseconds, 2, 8000)) * 8;
    QByteArray file("fLaC");
    // The last metadata block (0x80), of type STREAMINFO (0), 34 bytes long.
    file.append(char(0x80)).append(char(0)).append(char(0)).append(char(34));
    const auto append16 = [](QByteArray &out, quint32 value) { out.append(char(value >> 8)).append(char(value)); };
    append16(file, samples); // smallest block
    append16(file, samples); // largest block
    file.append(QByteArray(6, char(0))); // frame sizes unknown
    // 20 bits of sample rate (8000), 3 of channels less one (0), 5 of bits per sample less
    // one (7), 36 of the number of samples.
    const quint64 packed = (quint64(8000) << 44) | (quint64(0) << 41) | (quint64(7) << 36) | quint64(samples);
    for (int shift = 56; shift >= 0; shift -= 8)
        file.append(char(packed >> shift));
    file.append(QByteArray(16, char(0))); // no MD5 of the samples
    // The frame: its header (sync code, fixed blocks; block size in 16 bits at the header's
    // end; rate, channels and sample size from STREAMINFO; frame number 0) and its CRC-8.
    QByteArray frame;
    frame.append(char(0xFF)).append(char(0xF8)).append(char(0x70)).append(char(0x00)).append(char(0x00));
    append16(frame, samples - 1);
    quint8 crc8 = 0;
    for (const char byte : std::as_const(frame)) {
        crc8 ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc8 = quint8(crc8 & 0x80 ? (crc8 << 1) ^ 0x07 : crc8 << 1);
    }
    frame.append(char(crc8));
    // One constant subframe (type 0) of the value 0, then the frame's CRC-16.
    frame.append(char(0x00)).append(char(0x00));
    quint16 crc16 = 0;
    for (const char byte : std::as_const(frame)) {
        crc16 ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc16 = quint16(crc16 & 0x8000 ? (crc16 << 1) ^ 0x8005 : crc16 << 1);
    }
    append16(frame, crc16);
    return file + frame;
}

} // namespace SyntheticAudioFiles
