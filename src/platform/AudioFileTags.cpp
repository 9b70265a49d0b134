#include "platform/AudioFileTags.h"

#include "platform/AudioFileStream.h"
#include "platform/TagText.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <memory>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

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

// A name field with every value the file holds for it, joined with ", ". A file may name two
// artists in two values (two ARTIST comments in a FLAC or Ogg file, an ID3v2.4 frame with two
// texts, an APE item with two); TagLib's Tag::artist() and the like join them with a bare
// space, which makes one name of two ("Alice Multi Bob Multi") that a search for either does
// not find as a name. The property map keeps them apart. A field the map lacks is taken from
// `tag` as before: for MP3 and WAV files the map is that of the file's first non-empty tag
// alone, where `tag` also looks in the others (an ID3v1 title under an ID3v2 tag without one);
// a field Tag has no reader for (the album artist) passes no `field`.
QString names(const TagLib::PropertyMap &properties, const char *key, const TagLib::Tag *tag,
              TagLib::String (TagLib::Tag::*field)() const)
{
    const auto found = properties.find(key);
    if (found != properties.end()) {
        QString joined;
        for (const TagLib::String &value : found->second) {
            if (value.isEmpty())
                continue;
            if (!joined.isNull())
                joined += QLatin1String(", ");
            joined += text(value);
            if (joined.size() > TagText::kMaxLength)
                break;
        }
        if (!joined.isNull())
            return TagText::bounded(std::move(joined));
    }
    return tag && field ? text((tag->*field)()) : QString();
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

// TagLib 1.13 reads no raw AAC stream (ADTS frames one after another, as radio recorders and
// some converters write .aac files, which mpv and desktop players play): such a file is a song
// without tags when GIO, reading its first bytes as a file manager does, takes them for audio.
// The name alone is not asked (GIO would answer audio/aac for any file named so), and only
// files named .aac are: a FLAC or MP3 file TagLib refuses is damaged, whatever its first bytes
// say.
bool isRawAacStream(TagLib::IOStream &stream, QByteArrayView path)
{
    // What GIO itself reads of a file to guess its type.
    constexpr unsigned int kSniffBytes = 4096;
    if (path.size() < 4 || path.last(4).compare(QByteArrayView(".aac"), Qt::CaseInsensitive) != 0)
        return false;
    stream.seek(0);
    const TagLib::ByteVector head = stream.readBlock(kSniffBytes);
    if (head.isEmpty())
        return false;
    gboolean uncertain = FALSE;
    const std::unique_ptr<gchar, decltype(&g_free)> type(
        g_content_type_guess(nullptr, reinterpret_cast<const guchar *>(head.data()), head.size(), &uncertain), &g_free);
    return !uncertain && type && g_str_has_prefix(type.get(), "audio/");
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
    AudioFileStream stream(path);
    if (!stream.isOpen())
        return Outcome::Unreadable;
    const TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    const TagLib::AudioProperties *audio = ref.isNull() || !ref.file()->isValid() ? nullptr : ref.audioProperties();
    if (!audio || audio->sampleRate() <= 0 || audio->channels() <= 0) {
        if (!isRawAacStream(stream, QByteArrayView(path)))
            return Outcome::NotAudio;
        // Its length would take a walk over every frame of the stream: it stays unknown (0).
        item = MusicLibraryItem();
        item.mediaKind = MusicLibraryItem::MediaKind::Song;
        item.kind = QStringLiteral("AAC audio file");
        item.title = baseName(path);
        item.titleSource = MusicLibraryItem::TitleSource::FileName;
        return Outcome::Read;
    }

    item = MusicLibraryItem();
    item.mediaKind = MusicLibraryItem::MediaKind::Song;
    item.kind = kindName(ref.file());
    item.totalTime = quint32(std::max(0, audio->lengthInMilliseconds()));
    const TagLib::Tag *tag = ref.tag();
    if (tag)
        item.trackNumber = qint32(std::min<uint>(tag->track(), uint(INT32_MAX)));
    const TagLib::PropertyMap properties = ref.file()->properties();
    item.title = names(properties, "TITLE", tag, &TagLib::Tag::title);
    item.artistName = names(properties, "ARTIST", tag, &TagLib::Tag::artist);
    item.albumTitle = names(properties, "ALBUM", tag, &TagLib::Tag::album);
    item.albumArtist = names(properties, "ALBUMARTIST", tag, nullptr);
    item.discNumber = leadingNumber(property(properties, "DISCNUMBER"));
    const QString compilation = property(properties, "COMPILATION");
    item.isCompilation = compilation == QLatin1String("1") || compilation.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    item.titleSource = MusicLibraryItem::TitleSource::Tags;
    if (item.title.isEmpty()) {
        item.title = baseName(path);
        item.titleSource = MusicLibraryItem::TitleSource::FileName;
    }
    return Outcome::Read;
}

} // namespace AudioFileTags
