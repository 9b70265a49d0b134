/*
 * Creates files whose names are raw bytes and removes them again. Paths stay QByteArray and reach
 * the disk through std::filesystem, std::ofstream and TagLib, so no name passes through QString.
 * writeTagged() builds on write() and writeTags(), then opens the file a second time when a cover
 * is given. Failures are recorded as non-fatal gtest expectations, so the path is returned even
 * after one.
 */
#include "support/ByteNamedFiles.h"

#include <QString>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

namespace {

std::filesystem::path fileSystemPath(const QByteArray &bytes)
{
    // The size is passed so that the bytes are taken by count and not up to the first NUL.
    return std::filesystem::path(std::string(bytes.constData(), size_t(bytes.size())));
}

TagLib::String tagText(const QString &text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

} // namespace

ByteNamedFiles::ByteNamedFiles(QByteArray folder)
    : m_folder(std::move(folder))
{
    std::error_code error;
    std::filesystem::create_directories(fileSystemPath(m_folder), error);
    EXPECT_FALSE(error) << m_folder.constData() << ": " << error.message();
}

ByteNamedFiles::~ByteNamedFiles()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(fileSystemPath(m_folder), error);
}

QByteArray ByteNamedFiles::write(const QByteArray &relative, const QByteArray &bytes) const
{
    const QByteArray target = path(relative);
    std::error_code error;
    std::filesystem::create_directories(fileSystemPath(target).parent_path(), error);
    EXPECT_FALSE(error) << target.toPercentEncoding("/").constData() << ": " << error.message();
    std::ofstream file(fileSystemPath(target), std::ios::binary | std::ios::trunc);
    file.write(bytes.constData(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so an error that shows up just then is still seen by the check
    // below.
    file.close();
    EXPECT_TRUE(file.good()) << "could not write " << target.toPercentEncoding("/").constData();
    return target;
}

QByteArray ByteNamedFiles::writeTagged(const QByteArray &relative, const QByteArray &audio,
                                       const SyntheticAudioFiles::Tags &tags, const QByteArray &frontCover) const
{
    const QByteArray target = write(relative, audio);
    EXPECT_TRUE(writeTags(target, tags)) << "TagLib could not tag " << target.toPercentEncoding("/").constData();
    if (frontCover.isEmpty())
        return target;
    // writeTags() has saved and closed the file by now, so its text tags are read back here and
    // saved again together with the picture.
    TagLib::FileRef file(target.constData());
    TagLib::ID3v2::Tag *tag = nullptr;
    // The true makes TagLib create the tag when the MPEG file has none. For a format other than
    // these two the pointer stays null and the call ends below.
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file.file()))
        tag = mpeg->ID3v2Tag(true);
    else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file.file()))
        tag = wav->ID3v2Tag();
    EXPECT_NE(tag, nullptr) << "no ID3v2 tag for a picture in " << target.toPercentEncoding("/").constData();
    if (!tag)
        return target;
    // addFrame() takes ownership of the frame, so it is not deleted here.
    auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setMimeType("image/png");
    picture->setPicture(TagLib::ByteVector(frontCover.constData(), uint(frontCover.size())));
    tag->addFrame(picture);
    EXPECT_TRUE(file.save()) << "TagLib could not save the picture in " << target.toPercentEncoding("/").constData();
    return target;
}

bool ByteNamedFiles::writeTags(const QByteArray &path, const SyntheticAudioFiles::Tags &tags)
{
    TagLib::PropertyMap properties;
    const auto set = [&properties](const char *key, const QString &value) {
        if (!value.isEmpty())
            properties.replace(key, TagLib::StringList(tagText(value)));
    };
    set("TITLE", tags.title);
    set("ARTIST", tags.artist);
    set("ALBUM", tags.album);
    set("ALBUMARTIST", tags.albumArtist);
    // Zero or less means not given: track 7 sets TRACKNUMBER to "7", track 0 sets no key.
    if (tags.track > 0)
        set("TRACKNUMBER", QString::number(tags.track));
    if (tags.disc > 0)
        set("DISCNUMBER", QString::number(tags.disc));
    if (tags.compilation)
        set("COMPILATION", QStringLiteral("1"));
    TagLib::FileRef file(path.constData());
    if (file.isNull())
        return false;
    file.file()->setProperties(properties);
    return file.save();
}
