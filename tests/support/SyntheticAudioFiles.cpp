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

void appendTextFrame(QByteArray &out, const char *id, const QStringList &values)
{
    if (values.isEmpty() || (values.size() == 1 && values.front().isEmpty()))
        return;
    const QByteArray body = '\x03' + values.join(QChar(0)).toUtf8(); // encoding 3: UTF-8
    out.append(id, 4);
    appendSynchsafe(out, quint32(body.size()));
    out.append("\0\0", 2).append(body);
}

// An MP4 box: its big-endian size, its four-letter type, its body.
QByteArray box(const char *type, const QByteArray &body)
{
    QByteArray out;
    const quint32 size = qToBigEndian(quint32(8 + body.size()));
    out.append(reinterpret_cast<const char *>(&size), 4).append(type, 4).append(body);
    return out;
}

QByteArray bigEndian32(quint32 value)
{
    value = qToBigEndian(value);
    return QByteArray(reinterpret_cast<const char *>(&value), 4);
}

QByteArray bigEndian16(quint16 value)
{
    value = qToBigEndian(value);
    return QByteArray(reinterpret_cast<const char *>(&value), 2);
}

// The identity transformation of the movie and track headers.
QByteArray identityMatrix()
{
    QByteArray matrix;
    for (const quint32 value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        matrix.append(bigEndian32(value));
    return matrix;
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
    QList<Field> fields{{"TIT2", {tags.title}}, {"TPE1", {tags.artist}}, {"TALB", {tags.album}}, {"TPE2", {tags.albumArtist}}};
    if (tags.track > 0)
        fields.append({"TRCK", {QString::number(tags.track)}});
    if (tags.disc > 0)
        fields.append({"TPOS", {QString::number(tags.disc)}});
    if (tags.compilation)
        fields.append({"TCMP", {QStringLiteral("1")}});
    return id3v2Frames(fields);
}

QByteArray id3v2Frames(const QList<Field> &fields)
{
    QByteArray frames;
    for (const Field &field : fields)
        appendTextFrame(frames, field.key.constData(), field.values);
    QByteArray tag("ID3\x04\x00\x00", 6);
    appendSynchsafe(tag, quint32(frames.size()));
    return tag + frames;
}

QByteArray id3v1Tag(const QByteArray &title, const QByteArray &artist, const QByteArray &album)
{
    QByteArray tag("TAG");
    for (const QByteArray *text : {&title, &artist, &album})
        tag.append(text->left(30).leftJustified(30, '\0'));
    tag.append(QByteArray(4 + 30, '\0')); // year, comment
    tag.append(char(0xFF));                // no genre
    return tag;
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

QByteArray untaggedM4a(int milliseconds)
{
    constexpr quint32 kRate = 44100;
    const auto duration = quint32(qint64(std::max(milliseconds, 1)) * kRate / 1000);
    const QByteArray fullBoxHeader(4, '\0'); // version 0, no flags

    QByteArray movieHeader = fullBoxHeader + bigEndian32(0) + bigEndian32(0) + bigEndian32(kRate) + bigEndian32(duration);
    movieHeader += bigEndian32(0x00010000) + bigEndian16(0x0100) + QByteArray(10, '\0') + identityMatrix();
    movieHeader += QByteArray(24, '\0') + bigEndian32(2); // the next track's id

    QByteArray trackHeader = QByteArray("\0\0\0\x07", 4) + bigEndian32(0) + bigEndian32(0) + bigEndian32(1);
    trackHeader += bigEndian32(0) + bigEndian32(duration) + QByteArray(8, '\0') + bigEndian16(0) + bigEndian16(0);
    trackHeader += bigEndian16(0x0100) + bigEndian16(0) + identityMatrix() + bigEndian32(0) + bigEndian32(0);

    const QByteArray mediaHeader = fullBoxHeader + bigEndian32(0) + bigEndian32(0) + bigEndian32(kRate)
        + bigEndian32(duration) + bigEndian16(0x55C4) /* "und" */ + bigEndian16(0);
    const QByteArray handler = fullBoxHeader + bigEndian32(0) + QByteArray("soun") + QByteArray(12, '\0')
        + QByteArray("SoundHandler", 13);

    // The AAC decoder's configuration: AAC LC, 44.1 kHz, two channels, 128 kbit/s.
    QByteArray decoderConfig = QByteArray("\x40\x15\0\0\0", 5) + bigEndian32(128000) + bigEndian32(128000);
    decoderConfig += QByteArray("\x05\x02\x12\x10", 4);
    QByteArray elementaryStream = bigEndian16(1) + QByteArray(1, '\0');
    elementaryStream += char(0x04) + QByteArray(1, char(decoderConfig.size())) + decoderConfig;
    elementaryStream += QByteArray("\x06\x01\x02", 3);
    const QByteArray esds =
        box("esds", fullBoxHeader + char(0x03) + QByteArray(1, char(elementaryStream.size())) + elementaryStream);
    QByteArray sampleEntry = QByteArray(6, '\0') + bigEndian16(1) + QByteArray(8, '\0');
    sampleEntry += bigEndian16(2) + bigEndian16(16) + bigEndian16(0) + bigEndian16(0) + bigEndian32(kRate << 16) + esds;
    const QByteArray sampleTable = box("stsd", fullBoxHeader + bigEndian32(1) + box("mp4a", sampleEntry))
        + box("stts", fullBoxHeader + bigEndian32(0)) + box("stsc", fullBoxHeader + bigEndian32(0))
        + box("stsz", fullBoxHeader + bigEndian32(0) + bigEndian32(0)) + box("stco", fullBoxHeader + bigEndian32(0));

    const QByteArray mediaInformation = box("smhd", fullBoxHeader + bigEndian32(0))
        + box("dinf", box("dref", fullBoxHeader + bigEndian32(1) + box("url ", QByteArray("\0\0\0\x01", 4))))
        + box("stbl", sampleTable);
    const QByteArray media = box("mdhd", mediaHeader) + box("hdlr", handler) + box("minf", mediaInformation);
    const QByteArray movie = box("mvhd", movieHeader) + box("trak", box("tkhd", trackHeader) + box("mdia", media));
    const QByteArray fileType = QByteArray("M4A ") + bigEndian32(0) + QByteArray("M4A mp42isom");
    return box("ftyp", fileType) + box("moov", movie) + box("mdat", {});
}

QByteArray silentFlac(int milliseconds)
{
    return commentedFlac({}, milliseconds);
}

QByteArray commentedFlac(const QList<Field> &comments, int milliseconds)
{
    return picturedFlac(comments, QByteArray(), milliseconds);
}

QByteArray picturedFlac(const QList<Field> &comments, const QByteArray &frontCover, int milliseconds)
{
    const quint32 samples = quint32(std::clamp(milliseconds, 2, 120'000)) * 8;
    // Frames of 8 s at most (a frame holds fewer than 65,536 samples), numbered from 0.
    constexpr quint32 kFrameSamples = 64'000;
    const quint32 blockSize = std::min(samples, kFrameSamples);
    const auto append16 = [](QByteArray &out, quint32 value) { out.append(char(value >> 8)).append(char(value)); };
    const auto append32 = [](QByteArray &out, quint32 value) {
        out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    };
    // The metadata blocks, each its type and body: STREAMINFO (0), 34 bytes long, first.
    QList<std::pair<int, QByteArray>> blocks;
    QByteArray info;
    append16(info, blockSize); // smallest block (the last one left out)
    append16(info, blockSize); // largest block
    info.append(QByteArray(6, char(0))); // frame sizes unknown
    // 20 bits of sample rate (8000), 3 of channels less one (0), 5 of bits per sample less
    // one (7), 36 of the number of samples.
    const quint64 packed = (quint64(8000) << 44) | (quint64(0) << 41) | (quint64(7) << 36) | quint64(samples);
    for (int shift = 56; shift >= 0; shift -= 8)
        info.append(char(packed >> shift));
    info.append(QByteArray(16, char(0))); // no MD5 of the samples
    blocks.append({0, info});
    if (!comments.isEmpty()) {
        // VORBIS_COMMENT (4): its counts little-endian, as in Ogg Vorbis.
        const auto appendLength = [](QByteArray &out, qsizetype value) {
            const quint32 length = qToLittleEndian(quint32(value));
            out.append(reinterpret_cast<const char *>(&length), 4);
        };
        const QByteArray vendor("trovine tests");
        QByteArray block;
        appendLength(block, vendor.size());
        block.append(vendor);
        QList<QByteArray> lines;
        for (const Field &field : comments) {
            for (const QString &value : field.values)
                lines.append(field.key + '=' + value.toUtf8());
        }
        appendLength(block, lines.size());
        for (const QByteArray &line : std::as_const(lines)) {
            appendLength(block, line.size());
            block.append(line);
        }
        blocks.append({4, block});
    }
    if (!frontCover.isEmpty()) {
        // PICTURE (6), big-endian: the front cover (3), its MIME type, no description, its
        // size and colours left 0 (readers take them from the picture), its bytes.
        const QByteArray mimeType =
            frontCover.startsWith("\x89PNG") ? QByteArray("image/png") : QByteArray("image/jpeg");
        QByteArray block;
        append32(block, 3);
        append32(block, quint32(mimeType.size()));
        block.append(mimeType);
        append32(block, 0);
        for (int field = 0; field < 4; ++field)
            append32(block, 0);
        append32(block, quint32(frontCover.size()));
        block.append(frontCover);
        blocks.append({6, block});
    }
    QByteArray file("fLaC");
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const auto &[type, body] = blocks.at(i);
        // The last block's type carries 0x80; the length takes 24 bits.
        file.append(char(type | (i + 1 == blocks.size() ? 0x80 : 0)));
        file.append(char(body.size() >> 16)).append(char(body.size() >> 8)).append(char(body.size()));
        file.append(body);
    }
    for (quint32 done = 0, number = 0; done < samples; done += blockSize, ++number) {
        // Each frame: its header (sync code, fixed blocks; block size in 16 bits at the
        // header's end; rate, channels and sample size from STREAMINFO; its number, below 128
        // in one byte) and its CRC-8.
        QByteArray frame;
        frame.append(char(0xFF)).append(char(0xF8)).append(char(0x70)).append(char(0x00)).append(char(number));
        append16(frame, std::min(blockSize, samples - done) - 1);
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
        file.append(frame);
    }
    return file;
}

QByteArray paddedFlac(const QByteArray &flac, int bytes)
{
    // The metadata blocks follow "fLaC", each a byte of type (its top bit set on the last)
    // and 24 bits of length; the padding becomes the last.
    constexpr qsizetype kHeader = 4;
    qsizetype at = 4;
    while (at + kHeader <= flac.size() && !(quint8(flac[at]) & 0x80))
        at += kHeader + ((qsizetype(quint8(flac[at + 1])) << 16) | (qsizetype(quint8(flac[at + 2])) << 8) | quint8(flac[at + 3]));
    const qsizetype padding = bytes - flac.size() - kHeader;
    if (at + kHeader > flac.size() || padding < 0 || padding >= (1 << 24))
        return flac;
    QByteArray padded = flac;
    padded[at] = char(quint8(padded[at]) & 0x7F);
    at += kHeader + ((qsizetype(quint8(flac[at + 1])) << 16) | (qsizetype(quint8(flac[at + 2])) << 8) | quint8(flac[at + 3]));
    QByteArray block;
    block.append(char(0x81)).append(char(padding >> 16)).append(char(padding >> 8)).append(char(padding));
    block.append(QByteArray(padding, char(0)));
    return padded.insert(at, block);
}

QByteArray silentAdts(int frames)
{
    // The header, without a CRC: sync word, MPEG-4, layer 0, no CRC (0xFFF1); profile AAC-LC
    // (1), 44.1 kHz (index 4), one channel; the frame's length (7 + 4 = 11 bytes) in 13 bits;
    // buffer fullness 0x7FF (variable rate); one raw data block.
    // The block: a single channel element (id 0, tag 0), global gain 100, a long window with
    // no scale factor bands (so no spectral data: silence), no pulse, TNS or gain control
    // data, then the END element (id 7), 32 bits in all.
    static const char frame[] = {'\xFF', '\xF1', '\x50', '\x40', '\x01', '\x7F', '\xFC', '\x00', '\xC8', '\x00', '\x07'};
    return QByteArray(frame, sizeof frame).repeated(frames);
}

} // namespace SyntheticAudioFiles
