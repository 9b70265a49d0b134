#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Deterministic synthetic music libraries in the iTunes XML format, for tests and benchmarks.
//
// The same options always give the same document, byte for byte. A library is made of
// albums of 6 to 15 tracks: every tenth album is a compilation (each track by another
// artist, album artist "Various Artists"), every seventh one spans two discs, and the names
// draw on non-ASCII syllables (accents, Cyrillic, Greek, CJK). Persistent ids are spread
// over all 64 bits, so about half have the top bit set. Every 50th item is a podcast
// episode, a film or a song the user unticked, which a song list must leave out. A
// "Playlists" section follows the tracks, as real files have.
namespace SyntheticLibrary {

struct Options {
    int trackCount = 1000;
    quint64 seed = 1;
};

struct Track {
    int trackID = 0;
    quint64 persistentID = 0;
    QString name;
    QString artist;
    QString album;
    QString albumArtist; // empty when the file has no "Album Artist"
    QString kind;
    QString location;
    qint64 totalTime = 0;
    int trackNumber = 0;
    int discNumber = 0; // 0: the file has no "Disc Number"
    bool compilation = false;
    bool disabled = false;
    bool podcast = false;
    bool movie = false;
};

QList<Track> tracks(const Options &options);
QByteArray document(const QList<Track> &tracks);
QByteArray document(const Options &options);
// Writes document(options) to `path`; false when the file cannot be written.
bool writeFile(const QString &path, const Options &options);

} // namespace SyntheticLibrary
