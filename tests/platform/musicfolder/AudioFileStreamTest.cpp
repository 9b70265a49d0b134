#include "platform/AudioFileStream.h"
#include "platform/AudioFileTags.h"
#include "support/ByteNamedFiles.h"
#include "support/SyntheticAudioFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

// Tags are read through a stream that reads a file in blocks and keeps two of them: whatever
// lies across a block's end, or is read in one go larger than a block, or sits at the end of
// the file, reads as TagLib's own file stream reads it.
namespace {

using Tags = SyntheticAudioFiles::Tags;

// What TagLib reads of the file at `path` through its own file stream, as AudioFileTags keeps
// it.
QStringList readByTagLib(const QByteArray &path)
{
    const TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.tag() || !ref.audioProperties())
        return {QStringLiteral("unread")};
    const TagLib::PropertyMap properties = ref.file()->properties();
    const auto albumArtist = properties.find("ALBUMARTIST");
    return {QString::fromStdString(ref.tag()->title().to8Bit(true)), QString::fromStdString(ref.tag()->artist().to8Bit(true)),
            QString::fromStdString(ref.tag()->album().to8Bit(true)),
            albumArtist == properties.end() ? QString() : QString::fromStdString(albumArtist->second.front().to8Bit(true)),
            QString::number(ref.tag()->track()), QString::number(ref.audioProperties()->lengthInMilliseconds())};
}

QStringList readByAudioFileTags(const QByteArray &path)
{
    MusicLibraryItem song;
    if (AudioFileTags::read(path, song) != AudioFileTags::Outcome::Read)
        return {QStringLiteral("unread")};
    return {song.title, song.artistName, song.albumTitle, song.albumArtist, QString::number(song.trackNumber),
            QString::number(song.totalTime)};
}

class AudioFileStreamTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    ByteNamedFiles m_files{QFile::encodeName(m_dir.filePath(QStringLiteral("files")))};
};

TEST_F(AudioFileStreamTest, TagsAcrossBlocksAndAtTheEndReadAsTagLibReadsThem)
{
    constexpr int kBlock = int(AudioFileStream::kBlockBytes);
    const Tags tags{QStringLiteral("Far Title"), QStringLiteral("Far Artist"), QStringLiteral("Far Album"),
                    QStringLiteral("Far Band"), 7, 0, false};
    QList<QByteArray> files;

    // An ID3v2 tag of three blocks (a large front cover), the frames after it, and the album
    // only in an ID3v1 tag at the end.
    Tags noAlbum = tags;
    noAlbum.album.clear();
    const QByteArray mp3 = m_files.writeTagged("cover.mp3", SyntheticAudioFiles::silentMpegFrames(400), noAlbum,
                                               QByteArray(3 * kBlock / 2, 'p'));
    {
        TagLib::MPEG::File file(mp3.constData());
        file.ID3v1Tag(true)->setAlbum("End Album");
        ASSERT_TRUE(file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone));
    }
    files << mp3;

    // An ID3v1 tag lying across the first block's end, after the frames.
    QByteArray straddling = SyntheticAudioFiles::silentMpegFrames((kBlock - 64) / 417);
    straddling += QByteArray(kBlock - 64 - int(straddling.size()), '\0');
    straddling += SyntheticAudioFiles::id3v1Tag("Straddling", "Edge Artist", "Edge Album");
    files << m_files.write("straddling.mp3", straddling);

    // A FLAC file whose picture, read in one go, is larger than a block, and whose comments
    // come after it.
    const QByteArray flac = m_files.write("picture.flac", SyntheticAudioFiles::silentFlac(3000));
    {
        TagLib::FLAC::File file(flac.constData());
        auto *picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType("image/png");
        picture->setData(TagLib::ByteVector(uint(2 * kBlock + 100), 'q'));
        file.addPicture(picture);
        ASSERT_TRUE(file.save());
    }
    ASSERT_TRUE(ByteNamedFiles::writeTags(flac, tags));
    files << flac;

    // A WAV file whose tag chunk follows a block and a half of samples.
    files << m_files.writeTagged("long.wav", SyntheticAudioFiles::silentWav(12000), tags);

    for (const QByteArray &path : std::as_const(files)) {
        SCOPED_TRACE(path.constData());
        const QStringList expected = readByTagLib(path);
        ASSERT_NE(expected.value(0), QStringLiteral("unread"));
        EXPECT_EQ(readByAudioFileTags(path).join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
    }
    // What the files were made to hold, read back.
    EXPECT_EQ(readByAudioFileTags(mp3).value(2).toStdString(), "End Album");
    EXPECT_EQ(readByAudioFileTags(files[1]).value(0).toStdString(), "Straddling");
    EXPECT_EQ(readByAudioFileTags(flac).value(0).toStdString(), "Far Title");
}

// A pipe put where a song was (between the listing of the folder and the read) is refused
// at once, not waited on until something writes to it.
TEST_F(AudioFileStreamTest, APipeWhereASongWasIsRefusedAtOnce)
{
    const QByteArray pipe = m_files.path("song.mp3");
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    auto read = std::async(std::launch::async, [&pipe] {
        MusicLibraryItem song;
        return AudioFileTags::read(pipe, song);
    });
    const bool done = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!done) {
        // Lets the read that waits for a writer go, so that the test ends.
        const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(read.get(), AudioFileTags::Outcome::Unreadable);
}

} // namespace
