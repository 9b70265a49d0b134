/*
 * Makes up a music library from a seed and a track count and writes it out as an XML property
 * list. tracks() fills albums disc by disc until the count is reached, document() turns the list
 * into bytes, and writeFile() puts those bytes on disk. One random sequence feeds the names,
 * lengths and persistent ids, so the order of the draws is part of the result: adding, dropping or
 * moving a draw changes what comes after it.
 */
#include "support/SyntheticLibrary.h"

#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamWriter>

namespace SyntheticLibrary {
namespace {

// splitmix64: a fixed, portable sequence (the standard distributions are not portable).
class Sequence
{
public:
    explicit Sequence(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // The state moves on by a fixed step and the mixing works on a copy. Unsigned overflow
        // wraps by definition, so the numbers agree on each platform.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The remainder is taken in unsigned 64 bits before narrowing, so it
    // can't turn negative; bound must be above zero, as zero would divide by zero.
    int below(int bound) { return int(next() % quint64(bound)); }

private:
    quint64 m_state;
};

// The size of this table is the bound of the draw in word(), so adding or removing a syllable
// changes the names made from a given seed.
const char16_t *const kSyllables[] = {
    u"la",  u"mor", u"ven", u"tio", u"ska", u"rå",  u"ñu",   u"zoë", u"kö",  u"bel",
    u"dra", u"sun", u"ил",  u"ва",  u"ση",  u"λα",  u"東",   u"京",  u"ri",  u"ost",
    u"ji",  u"ar",  u"qué", u"mi",  u"çe",  u"ßo",  u"phon", u"nei", u"o",   u"yū",
};

QString word(Sequence &sequence, int syllables)
{
    QString text;
    for (int i = 0; i < syllables; ++i)
        text += QString::fromUtf16(kSyllables[sequence.below(int(std::size(kSyllables)))]);
    // Needs at least one syllable, since an empty string has no first character; phrase() passes 1
    // to 3. The upper-casing maps one character to one, so a word that starts with ß keeps it.
    text[0] = text[0].toUpper();
    return text;
}

QString phrase(Sequence &sequence)
{
    // One to three words. The word count is drawn first, then the syllable count of a word before
    // its syllables.
    const int words = 1 + sequence.below(3);
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts << word(sequence, 1 + sequence.below(3));
    return parts.join(QLatin1Char(' '));
}

} // namespace

QList<Track> tracks(const Options &options)
{
    Sequence sequence(options.seed);
    QList<Track> result;
    result.reserve(options.trackCount);
    // A pool of artists, so that artists recur across albums as in a real collection.
    const int artistCount = qMax(1, options.trackCount / 40);
    QStringList artists;
    // 1000 tracks give 25 artists, and fewer than 80 give a single one, which also keeps the bound
    // of the later draws above zero. The number at the end keeps two artists apart when their
    // phrases happen to be equal.
    for (int i = 0; i < artistCount; ++i)
        artists << phrase(sequence) + QStringLiteral(" %1").arg(i);

    int albumIndex = 0;
    while (result.size() < options.trackCount) {
        // Both flags follow from the album's position and not from the sequence. Albums 9, 19 and
        // 29 are compilations, 6, 13 and 20 have two discs, and album 69 is both.
        const bool compilation = albumIndex % 10 == 9;
        const bool twoDiscs = albumIndex % 7 == 6;
        const QString album = phrase(sequence) + QStringLiteral(" (%1)").arg(albumIndex);
        const QString albumArtist = artists[sequence.below(artistCount)];
        // The length is per disc, so a full two-disc album holds 12 to 30 tracks.
        const int perDisc = 6 + sequence.below(10);
        // Both loops check the total again, so the list stops at exactly trackCount, if need be in
        // the middle of an album.
        for (int disc = 1; disc <= (twoDiscs ? 2 : 1) && result.size() < options.trackCount; ++disc) {
            for (int number = 1; number <= perDisc && result.size() < options.trackCount; ++number) {
                Track track;
                // Ids run 1000, 1002, 1004: unique and rising, but with gaps, so an id can't be
                // mistaken for an index.
                track.trackID = 1000 + 2 * int(result.size());
                track.persistentID = sequence.next();
                track.name = phrase(sequence);
                track.album = album;
                track.compilation = compilation;
                if (compilation) {
                    track.artist = artists[sequence.below(artistCount)];
                    track.albumArtist = QStringLiteral("Various Artists");
                } else {
                    // Outside compilations, albums 0, 3, 6 and so on leave the album artist empty
                    // on their tracks.
                    track.artist = albumArtist;
                    // Most files of an album name the album artist; some leave it out.
                    if (albumIndex % 3 != 0)
                        track.albumArtist = albumArtist;
                }
                // Album 6 gets discs 1 and 2, album 4 gets 0 and album 5 gets 1. Zero makes
                // document() leave out the disc keys; two discs take precedence, as in album 20.
                track.discNumber = twoDiscs ? disc : (albumIndex % 4 == 0 ? 0 : 1);
                track.trackNumber = number;
                track.totalTime = 90000 + sequence.below(300000);
                track.kind = QStringLiteral("MPEG audio file");
                // Taken before the append, so it is this track's own index. Indexes 17, 67 and 117
                // are podcasts, 33 and 83 films, 41 and 91 disabled; a library of 17 tracks or
                // fewer has none of these.
                const int index = int(result.size());
                if (index % 50 == 17)
                    track.podcast = true;
                else if (index % 50 == 33)
                    track.movie = true;
                else if (index % 50 == 41)
                    track.disabled = true;
                if (track.podcast || track.movie)
                    track.kind = QStringLiteral("MPEG-4 video file");
                // The first call fills %1 and %2 together, the next ones the lowest marker left,
                // so track 7 becomes "07". Full encoding turns spaces and non-ASCII letters into
                // percent escapes.
                track.location = QUrl::fromLocalFile(QStringLiteral("/srv/music/%1/%2/%3 %4.mp3")
                                                         .arg(track.artist, track.album)
                                                         .arg(number, 2, 10, QLatin1Char('0'))
                                                         .arg(track.name))
                                     .toString(QUrl::FullyEncoded);
                result.append(track);
            }
        }
        ++albumIndex;
    }
    return result;
}

QByteArray document(const QList<Track> &tracks)
{
    QByteArray bytes;
    bytes.reserve(tracks.size() * 1200);
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(-1); // tabs, as the library files have them
    writer.writeStartDocument();
    writer.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    writer.writeStartElement(QStringLiteral("plist"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("dict"));
    // A property list dictionary is a flat run of key and value elements, so a key must be
    // followed directly by its value. The helpers below write both together.
    auto key = [&](const QString &name) { writer.writeTextElement(QStringLiteral("key"), name); };
    auto string = [&](const QString &name, const QString &value) {
        key(name);
        writer.writeTextElement(QStringLiteral("string"), value);
    };
    auto integer = [&](const QString &name, qint64 value) {
        key(name);
        writer.writeTextElement(QStringLiteral("integer"), QString::number(value));
    };
    // Written just for flags that are set; a false one has no key.
    auto flag = [&](const QString &name) {
        key(name);
        writer.writeEmptyElement(QStringLiteral("true"));
    };

    integer(QStringLiteral("Major Version"), 1);
    integer(QStringLiteral("Minor Version"), 1);
    string(QStringLiteral("Application Version"), QStringLiteral("12.9.5.5"));
    string(QStringLiteral("Music Folder"), QStringLiteral("file:///srv/music/"));
    key(QStringLiteral("Tracks"));
    writer.writeStartElement(QStringLiteral("dict"));
    for (const Track &track : tracks) {
        key(QString::number(track.trackID));
        writer.writeStartElement(QStringLiteral("dict"));
        integer(QStringLiteral("Track ID"), track.trackID);
        string(QStringLiteral("Name"), track.name);
        string(QStringLiteral("Artist"), track.artist);
        if (!track.albumArtist.isEmpty())
            string(QStringLiteral("Album Artist"), track.albumArtist);
        string(QStringLiteral("Album"), track.album);
        string(QStringLiteral("Genre"), QStringLiteral("Électronique"));
        string(QStringLiteral("Kind"), track.kind);
        integer(QStringLiteral("Size"), track.totalTime * 16);
        integer(QStringLiteral("Total Time"), track.totalTime);
        if (track.discNumber > 0) {
            integer(QStringLiteral("Disc Number"), track.discNumber);
            integer(QStringLiteral("Disc Count"), track.discNumber > 1 ? 2 : 1);
        }
        integer(QStringLiteral("Track Number"), track.trackNumber);
        // Derived from the id: 1000 % 30 is 10, which gives 2000. The even ids of tracks() give
        // even years from 1990 to 2018.
        integer(QStringLiteral("Year"), 1990 + track.trackID % 30);
        key(QStringLiteral("Date Added"));
        writer.writeTextElement(QStringLiteral("date"), QStringLiteral("2014-03-01T10:00:00Z"));
        integer(QStringLiteral("Bit Rate"), 256);
        integer(QStringLiteral("Sample Rate"), 44100);
        if (track.compilation)
            flag(QStringLiteral("Compilation"));
        if (track.disabled)
            flag(QStringLiteral("Disabled"));
        if (track.podcast)
            flag(QStringLiteral("Podcast"));
        if (track.movie) {
            flag(QStringLiteral("Has Video"));
            flag(QStringLiteral("Movie"));
        }
        // Sixteen hex digits, padded with zeros and upper-cased: 0xAB becomes 00000000000000AB.
        string(QStringLiteral("Persistent ID"), QStringLiteral("%1").arg(track.persistentID, 16, 16, QLatin1Char('0')).toUpper());
        string(QStringLiteral("Track Type"), QStringLiteral("File"));
        string(QStringLiteral("Location"), track.location);
        integer(QStringLiteral("File Folder Count"), 5);
        integer(QStringLiteral("Library Folder Count"), 1);
        writer.writeEndElement();
    }
    writer.writeEndElement(); // Tracks
    key(QStringLiteral("Playlists"));
    writer.writeStartElement(QStringLiteral("array"));
    writer.writeStartElement(QStringLiteral("dict"));
    string(QStringLiteral("Name"), QStringLiteral("Library"));
    flag(QStringLiteral("Master"));
    key(QStringLiteral("Playlist Items"));
    writer.writeStartElement(QStringLiteral("array"));
    // The playlist refers to tracks by the ids that key the dictionary above, podcasts, films and
    // disabled songs included.
    for (const Track &track : tracks) {
        writer.writeStartElement(QStringLiteral("dict"));
        integer(QStringLiteral("Track ID"), track.trackID);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement(); // top dict
    writer.writeEndElement(); // plist
    writer.writeEndDocument();
    return bytes;
}

QByteArray document(const Options &options)
{
    return document(tracks(options));
}

bool writeFile(const QString &path, const Options &options)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result of write() needs no check here: QSaveFile remembers a write error and commit()
    // then returns false, leaving an existing file as it was.
    file.write(document(options));
    return file.commit();
}

} // namespace SyntheticLibrary
