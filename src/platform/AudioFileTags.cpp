#include "platform/AudioFileTags.h"

#include "platform/TagText.h"

#include <QFile>
#include <algorithm>
#include <climits>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mp4properties.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

namespace {

// The extensions TagLib picks a reader by, less the tracker-module formats (.mod, .s3m, .it,
// .xm), which hold no tags worth a library and are mostly game music.
constexpr const char *kAudioExtensions[] = {
    "mp3", "mp2", "m4a", "m4b", "m4p", "mp4", "aac", "3g2", "flac", "oga", "ogg", "opus", "spx",
    "wav", "wma", "asf", "aif", "aiff", "aifc", "ape", "mpc", "wv", "tta",
};

QString text(const TagLib::String &value)
{
    if (value.isEmpty())
        return QString();
    // TagLib keeps a text as UTF-16 code units, one in each wchar_t however wide that is (so
    // QString::fromStdWString, which takes 32-bit wchar_t for UTF-32, would spoil every
    // character beyond the first plane). A text past the bound is copied only as far as the
    // cut can reach.
    const qsizetype size = std::min(qsizetype(value.size()), TagText::kMaxLength + 1);
    const wchar_t *units = value.toCWString();
    QString result(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char16_t(units[i]);
    return TagText::bounded(std::move(result));
}

QString property(const TagLib::PropertyMap &properties, const char *key)
{
    const auto found = properties.find(key);
    if (found == properties.end() || found->second.isEmpty())
        return QString();
    return text(found->second.front());
}

// "3" and "3/12" (position of total) both give 3.
quint32 leadingNumber(const QString &value)
{
    qsizetype end = 0;
    while (end < value.size() && value.at(end).isDigit())
        ++end;
    bool ok = false;
    const uint number = QStringView(value).left(end).toUInt(&ok);
    return ok ? number : 0;
}

QString kindName(TagLib::File *file)
{
    if (dynamic_cast<TagLib::MPEG::File *>(file))
        return QStringLiteral("MPEG audio file");
    if (dynamic_cast<TagLib::FLAC::File *>(file) || dynamic_cast<TagLib::Ogg::FLAC::File *>(file))
        return QStringLiteral("FLAC audio file");
    if (dynamic_cast<TagLib::Ogg::Vorbis::File *>(file))
        return QStringLiteral("Ogg Vorbis audio file");
    if (dynamic_cast<TagLib::Ogg::Opus::File *>(file))
        return QStringLiteral("Opus audio file");
    if (dynamic_cast<TagLib::Ogg::Speex::File *>(file))
        return QStringLiteral("Speex audio file");
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        const auto *properties = mp4->audioProperties();
        if (properties && properties->codec() == TagLib::MP4::Properties::ALAC)
            return QStringLiteral("Apple Lossless audio file");
        return QStringLiteral("AAC audio file");
    }
    if (dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return QStringLiteral("WAV audio file");
    if (dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return QStringLiteral("AIFF audio file");
    if (dynamic_cast<TagLib::ASF::File *>(file))
        return QStringLiteral("Windows Media audio file");
    if (dynamic_cast<TagLib::APE::File *>(file))
        return QStringLiteral("Monkey's Audio file");
    if (dynamic_cast<TagLib::MPC::File *>(file))
        return QStringLiteral("Musepack audio file");
    if (dynamic_cast<TagLib::WavPack::File *>(file))
        return QStringLiteral("WavPack audio file");
    if (dynamic_cast<TagLib::TrueAudio::File *>(file))
        return QStringLiteral("True Audio file");
    return QStringLiteral("Audio file");
}

QString baseName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return QFile::decodeName(name);
}

} // namespace

namespace AudioFileTags {

bool hasAudioExtension(QByteArrayView fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot <= 0 || fileName.size() - dot - 1 > 4)
        return false;
    const QByteArrayView extension = fileName.sliced(dot + 1);
    for (const char *known : kAudioExtensions) {
        if (extension.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Outcome read(const QByteArray &path, MusicLibraryItem &item)
{
    // The stream is opened first so that a file we may not read is told apart from one that
    // does not parse.
    TagLib::FileStream stream(path.constData(), true);
    if (!stream.isOpen())
        return Outcome::Unreadable;
    const TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file()->isValid())
        return Outcome::NotAudio;
    const TagLib::AudioProperties *audio = ref.audioProperties();
    if (!audio || audio->sampleRate() <= 0 || audio->channels() <= 0)
        return Outcome::NotAudio;

    item = MusicLibraryItem();
    item.mediaKind = MusicLibraryItem::MediaKind::Song;
    item.kind = kindName(ref.file());
    item.totalTime = quint32(std::max(0, audio->lengthInMilliseconds()));
    if (const TagLib::Tag *tag = ref.tag()) {
        item.title = text(tag->title());
        item.artistName = text(tag->artist());
        item.albumTitle = text(tag->album());
        item.trackNumber = qint32(std::min<uint>(tag->track(), uint(INT32_MAX)));
    }
    const TagLib::PropertyMap properties = ref.file()->properties();
    item.albumArtist = property(properties, "ALBUMARTIST");
    item.discNumber = leadingNumber(property(properties, "DISCNUMBER"));
    const QString compilation = property(properties, "COMPILATION");
    item.isCompilation = compilation == QLatin1String("1") || compilation.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (item.title.isEmpty())
        item.title = baseName(path);
    return Outcome::Read;
}

} // namespace AudioFileTags
