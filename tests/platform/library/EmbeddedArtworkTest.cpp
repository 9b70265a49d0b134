#include "platform/EmbeddedArtwork.h"
#include "platform/MusicLibrary.h"
#include "support/PngBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// An ID3v2.3 frame: id, big-endian size, two flag bytes, body.
QByteArray id3Frame(const char *id, const QByteArray &body)
{
    QByteArray frame(id);
    char size[4];
    qToBigEndian<quint32>(quint32(body.size()), size);
    frame.append(size, 4).append("\0\0", 2).append(body);
    return frame;
}

QByteArray pictureFrame(quint8 type, const QByteArray &picture)
{
    QByteArray body;
    body.append('\0').append("image/png").append('\0').append(char(type)).append("cover").append('\0').append(picture);
    return id3Frame("APIC", body);
}

// A small MP3: an ID3v2.3 tag with the given frames, then ten silent MPEG-1 Layer III frames
// (128 kbit/s, 44.1 kHz: 417 bytes each).
QByteArray mp3(const QByteArray &frames)
{
    QByteArray tag("ID3\x03\x00\x00", 6);
    const quint32 size = quint32(frames.size());
    tag.append(char((size >> 21) & 0x7F)).append(char((size >> 14) & 0x7F)).append(char((size >> 7) & 0x7F)).append(char(size & 0x7F));
    tag.append(frames);
    for (int i = 0; i < 10; ++i)
        tag.append(QByteArray("\xFF\xFB\x90\x64", 4)).append(QByteArray(413, '\0'));
    return tag;
}

class EmbeddedArtworkFiles : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(EmbeddedArtworkFiles, ReadsTheFrontCoverOfAnMp3)
{
    const QString path = write(QStringLiteral("Song ü.mp3"),
                               mp3(id3Frame("TIT2", QByteArray("\0Title", 6)) + pictureFrame(4, pngOfSize({20, 10}))
                                   + pictureFrame(3, pngOfSize({30, 40}))));
    const QImage cover = EmbeddedArtwork::read(QFile::encodeName(path));
    ASSERT_FALSE(cover.isNull());
    EXPECT_EQ(cover.size(), QSize(30, 40)); // the front cover, not the first picture
    // Without a front cover, the first picture stands in for it.
    const QString noFront = write(QStringLiteral("No front.mp3"),
                                  mp3(pictureFrame(4, pngOfSize({20, 10})) + pictureFrame(5, pngOfSize({30, 40}))));
    EXPECT_EQ(EmbeddedArtwork::read(QFile::encodeName(noFront)).size(), QSize(20, 10));

    // A library file's song reaches it through the item's file:// address, and only through
    // one, read as the song list reads it: the item's local path, then the library file's
    // picture of that file.
    const QString encodedPath = QUrl::fromLocalFile(path).path(QUrl::FullyEncoded);
    const struct {
        const char *name;
        QString location;
        QSize cover; // 0 x 0: no image
    } cases[] = {
        {"file:///", QUrl::fromLocalFile(path).toString(), {30, 40}},
        {"file://localhost/, as library files write it", QStringLiteral("file://localhost") + encodedPath, {30, 40}},
        {"host in capitals", QStringLiteral("file://LOCALHOST") + encodedPath, {30, 40}},
        {"not a file address", QStringLiteral("http://127.0.0.1:9/cover.mp3"), {0, 0}},
    };
    for (const auto &c : cases) {
        MusicLibraryItem item;
        item.location = c.location;
        const QByteArray itemPath = item.localFilePathBytes();
        const QImage image = itemPath.isNull() ? QImage() : MusicLibrary::artworkForFile(MusicLibrary::Source::LibraryFile, itemPath);
        EXPECT_EQ(image.size(), c.cover) << c.name << ": " << qPrintable(c.location);
    }
}

TEST_F(EmbeddedArtworkFiles, FilesWithoutPictureGiveNoImage)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"no picture frame", mp3(id3Frame("TIT2", QByteArray("\0Title", 6)))},
        {"picture that is no image", mp3(pictureFrame(3, QByteArray("not an image at all")))},
        {"not a media file", QByteArray("plain text, no tags")},
        {"empty file", QByteArray()},
    };
    for (const auto &c : cases) {
        const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".mp3"), c.bytes);
        EXPECT_TRUE(EmbeddedArtwork::read(QFile::encodeName(path)).isNull()) << c.name;
    }
    EXPECT_TRUE(EmbeddedArtwork::read(QFile::encodeName(m_dir.filePath(QStringLiteral("absent.mp3")))).isNull());
}

TEST(EmbeddedArtwork, DecodingIsBoundedBelowTheToolkitDefault)
{
    // 4200 x 4200 at 32 bits needs about 67 MB: over the decoding limit, though under the
    // toolkit's own default, so only the limit set here refuses it.
    EXPECT_TRUE(EmbeddedArtwork::decode(pngOfSize({4200, 4200})).isNull());
    const QImage fits = EmbeddedArtwork::decode(pngOfSize({2000, 2000}));
    EXPECT_EQ(fits.size(), QSize(2000, 2000));
    EXPECT_TRUE(EmbeddedArtwork::decode(QByteArray()).isNull());
}

} // namespace
