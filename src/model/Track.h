#pragma once

#include "model/MusicItem.h"
#include "model/MusicItemSourceType.h"

#include <QVariantMap>

class Album;
class Favorite;
class Track;

using TrackPtr = std::shared_ptr<Track>;

// One song: a music item with album title, artist, length in whole seconds, explicit flag and
// track number, plus three links: the album whose list holds it (weak), the service it is to
// be played with, and the stored favourite it was built from (owning).
class Track : public MusicItem
{
    Q_OBJECT

public:
    static TrackPtr create(ItemSourceType sourceType, const QString &id, const QString &name,
                           const QString &albumName, const QString &artistName, qint64 duration,
                           bool isExplicit, qint64 trackNumber);

    // Factories: the source set is the one service; the play key is stored after creation.
    static TrackPtr iTunesTrack(const QString &id, const QString &playKey, const QString &name,
                                const QString &albumName, const QString &artistName,
                                qint64 duration, bool isExplicit, qint64 trackNumber);
    // `durationMs` in milliseconds; stored as whole seconds (see secondsFromMilliseconds).
    static TrackPtr SpotifyTrack(const QString &id, const QString &playKey, const QString &name,
                                 const QString &albumName, const QString &artistName,
                                 qint64 durationMs, bool isExplicit, qint64 trackNumber);
    static TrackPtr RdioTrack(const QString &id, const QString &playKey, const QString &name,
                              const QString &albumName, const QString &artistName,
                              qint64 duration, bool isExplicit, qint64 trackNumber);
    // Empty source set, no play key.
    static TrackPtr UnknownTrack(const QString &id, const QString &name, const QString &albumName,
                                 const QString &artistName, qint64 duration, bool isExplicit,
                                 qint64 trackNumber);

    // Nearest whole second of `ms` / 1000 in single precision, halves away from zero
    // (0 -> 0, 999 -> 1, 1499 -> 1, 1500 -> 2).
    static qint64 secondsFromMilliseconds(qint64 ms);

    QString albumName() const { return m_albumName; }
    QString artistName() const { return m_artistName; }
    qint64 duration() const { return m_duration; }
    bool isExplicit() const { return m_explicit; }

    // Plain stores: no notification, no change of the source set.
    qint64 number() const { return m_number; }
    void setNumber(qint64 number) { m_number = number; }
    std::shared_ptr<Album> album() const { return m_album.lock(); }
    void setAlbum(const std::shared_ptr<Album> &album) { m_album = album; }
    std::optional<MusicItemSourceType> preferredSource() const { return m_preferredSource; }
    void setPreferredSource(std::optional<MusicItemSourceType> source) { m_preferredSource = source; }
    std::shared_ptr<Favorite> favorite() const { return m_favorite; }
    void setFavorite(const std::shared_ptr<Favorite> &favorite) { m_favorite = favorite; }

    // "Track: \n Name: <name> \n Album: <album> \n Artist: <artist> \n Track Number: <n>"
    QString description() const;

    // True when the source set holds every service of `type` (the empty set always).
    bool isTrackType(ItemSourceType type) const { return sourceType().contains(type); }

    // Play-key look-ups (PlayKeyLookup). iTunes: the persistent id of the first local library
    // song of this title, artist (or album artist) and album. Spotify: the URI of the first
    // equal track of a catalogue search by title, merged into the track and written into its
    // stored favourite. Rdio: nothing. They block the calling thread and change the track only
    // on the main thread.
    void getiTunesPlayKey() override;
    void getSpotifyPlayKey() override;
    void getRdioPlayKey() override {}
    // The favourites list's entry: nothing when the track holds iTunes already; while this Mac
    // controls another, the key is asked of the linked Mac and arrives later (main thread);
    // otherwise getiTunesPlayKey().
    void getFavoritesiTunesPlayKey();

    // True when the favourites store holds a favourite with exactly this title, album and
    // artist. Neither reads nor sets `favorite`. Main thread (the store belongs to it).
    bool isFavoriteTrack() const;

    // A new track with the same texts, length, flag, number, source set, play keys, album link,
    // preferred source and disc numbers; no favourite, delegate, image or art address.
    static TrackPtr copyTrack(const Track &track);

    // The form in which a track crosses the remote link (8 to 11 keys):
    //   "id" string; "iTunesPlayKey", "rdioPlayKey", "spotifyPlayKey" strings, each only when
    //   the track has that key; "trackName", "albumName", "artistName" strings; "duration"
    //   integer (seconds); "explicit" Boolean; "number" integer; "discNumber" integer.
    QVariantMap trackToDictionary() const;

protected:
    Track(ItemSourceType sourceType, const QString &id, const QString &name,
          const QString &albumName, const QString &artistName, qint64 duration, bool isExplicit,
          qint64 trackNumber);
    void sourceTypeWritten() override;

private:
    QString m_albumName;
    QString m_artistName;
    qint64 m_duration;
    bool m_explicit;
    qint64 m_number;
    std::weak_ptr<Album> m_album;
    std::optional<MusicItemSourceType> m_preferredSource;
    std::shared_ptr<Favorite> m_favorite;
};

// Track equality: the titles, then the artist names, then the album names are compared
// ignoring case (Unicode case folding, canonically equivalent texts equal; nothing trimmed).
// Nothing else takes part.
bool operator==(const Track &a, const Track &b);
