/*
 * Extracts the cover picture stored in an audio file's tags and decodes it to an image. read()
 * opens the file with TagLib, pictureData() picks the tag by the file's actual type, and the
 * chosen picture's bytes are copied out and passed to decode(). Failure at any step, from a
 * missing file to a broken picture, gives a null image, so callers cannot tell the causes apart.
 */
#include "platform/EmbeddedArtwork.h"

#include <QBuffer>
#include <QImageReader>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

// The size is tested before the bytes are copied, and a picture over the limit counts as none. The
// copy is deep, so it does not depend on TagLib's file object.
QByteArray toByteArray(const TagLib::ByteVector &bytes)
{
    if (qint64(bytes.size()) > EmbeddedArtwork::kMaxPictureBytes)
        return QByteArray();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Takes the first front cover wherever it stands in the tag, else the first picture of any type. A
// null tag gives no bytes.
QByteArray fromID3v2(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return QByteArray();
    const TagLib::ID3v2::FrameList frames = tag->frameListMap()["APIC"];
    TagLib::ID3v2::AttachedPictureFrame *chosen = nullptr;
    for (TagLib::ID3v2::Frame *frame : frames) {
        // Frames held as another type than an attached picture are passed over.
        auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (!picture)
            continue;
        if (!chosen)
            chosen = picture;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
            chosen = picture;
            break;
        }
    }
    return chosen ? toByteArray(chosen->picture()) : QByteArray();
}

// Chooses as fromID3v2() does. FLAC files and the Vorbis and Opus comments share this picture
// type.
QByteArray fromPictureList(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    TagLib::FLAC::Picture *chosen = nullptr;
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (!chosen)
            chosen = picture;
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) {
            chosen = picture;
            break;
        }
    }
    return chosen ? toByteArray(chosen->data()) : QByteArray();
}

// File types not listed here give no bytes, which decode() turns into a null image.
QByteArray pictureData(TagLib::File *file)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return fromID3v2(mpeg->ID3v2Tag());
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        return fromPictureList(flac->pictureList());
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        TagLib::MP4::Tag *tag = mp4->tag();
        if (!tag || !tag->contains("covr"))
            return QByteArray();
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        // No type is looked at here: the first cover is taken.
        return covers.isEmpty() ? QByteArray() : toByteArray(covers.front().data());
    }
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file))
        return vorbis->tag() ? fromPictureList(vorbis->tag()->pictureList()) : QByteArray();
    if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file))
        return opus->tag() ? fromPictureList(opus->tag()->pictureList()) : QByteArray();
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return wav->hasID3v2Tag() ? fromID3v2(wav->ID3v2Tag()) : QByteArray();
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return aiff->hasID3v2Tag() ? fromID3v2(aiff->tag()) : QByteArray();
    return QByteArray();
}

} // namespace

namespace EmbeddedArtwork {

QImage read(const QByteArray &localFilePath)
{
    // TagLib would block opening a pipe, and says on stderr that a missing file is missing.
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as no regular file
    // instead of throwing.
    if (localFilePath.isEmpty()
        || !std::filesystem::is_regular_file(std::string_view(localFilePath.constData(), size_t(localFilePath.size())), error))
        return QImage();
    // Audio properties are not needed: skipping them spares a scan of the whole file.
    TagLib::FileRef ref(localFilePath.constData(), false);
    if (ref.isNull())
        return QImage();
    return decode(pictureData(ref.file()));
}

QImage decode(const QByteArray &data)
{
    // Repeated here for data that did not come through toByteArray().
    if (data.isEmpty() || data.size() > kMaxPictureBytes)
        return QImage();
    QBuffer buffer;
    // Set before opening, as QBuffer ignores new data while it is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small compressed picture can unpack to a huge one; an image that needs more memory than
    // this makes the read fail.
    reader.setAllocationLimit(kAllocationLimitMB);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

} // namespace EmbeddedArtwork
