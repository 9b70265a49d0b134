#pragma once

#include "model/AlbumDelegate.h"
#include "model/MusicItem.h"
#include "model/MusicItemSourceType.h"
#include "model/Track.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

class Artist;
class Album;

using AlbumPtr = std::shared_ptr<Album>;

// One album of one artist, wherever it was found. Adds the artist name, the ordered track
// list (owned; each track points back weakly), the service to play it with and a weak album
// delegate told of track-list and track-source changes.
class Album : public MusicItem
{
    Q_OBJECT

public:
    // Builds the album, then sets the placeholder image, then `shouldFetchImage` to
    // `loadArtwork`, then `imageURL` to `artworkURL`; with loadArtwork true and an address the
    // art download starts at once.
    static AlbumPtr create(ItemSourceType sourceType, const QString &id, const QString &name,
                           const QString &artistName, const std::optional<QString> &artworkURL,
                           bool loadArtwork);

    // Factories. An album has no iTunes play key: iTunesAlbum ignores `playKey`.
    static AlbumPtr iTunesAlbum(const QString &id, const QString &playKey, const QString &name,
                                const QString &artistName,
                                const std::optional<QString> &artworkURL = std::nullopt,
                                bool loadArtwork = true);
    static AlbumPtr SpotifyAlbum(const QString &id, const QString &playKey, const QString &name,
                                 const QString &artistName,
                                 const std::optional<QString> &artworkURL = std::nullopt,
                                 bool loadArtwork = true);
    static AlbumPtr RdioAlbum(const QString &id, const QString &playKey, const QString &name,
                              const QString &artistName,
                              const std::optional<QString> &artworkURL = std::nullopt,
                              bool loadArtwork = true);
    // Empty source set; `playKey` is ignored.
    static AlbumPtr UnknownAlbum(const QString &id, const QString &playKey, const QString &name,
                                 const QString &artistName,
                                 const std::optional<QString> &artworkURL = std::nullopt,
                                 bool loadArtwork = false);

    ~Album() override;

    // --- tracks. Every store (set, append, re-sort) tells the album delegate
    // albumTracksUpdated once, also when the list did not change. The album does not sort by
    // itself; the operations that fill it leave it in ascending track number (a set whose
    // numbers repeat, disc after disc: sortTracksByNumberUnlessRepeated).
    QList<TrackPtr> tracks() const { return m_tracks; }
    void setTracks(const QList<TrackPtr> &tracks);
    void appendTrack(const TrackPtr &track);
    // Ascending by `number`, strict comparison; equal numbers keep their relative order.
    void sortTracksByNumber();
    // The same, unless a number (1 or more) is held by two tracks: the list is then a set whose
    // discs nothing tells apart, listed disc after disc by whoever made it (the library lists
    // it folder by folder, LibraryAlbumSongs), and keeps its order (still one store).
    void sortTracksByNumberUnlessRepeated();

    bool fetchingSpotifyTracks() const { return m_fetchingSpotifyTracks; }
    void setFetchingSpotifyTracks(bool fetching) { m_fetchingSpotifyTracks = fetching; }
    bool fetchingRdioTracks() const { return m_fetchingRdioTracks; }
    void setFetchingRdioTracks(bool fetching) { m_fetchingRdioTracks = fetching; }
    QString artistName() const { return m_artistName; }
    void setArtistName(const QString &artistName) { m_artistName = artistName; }
    std::shared_ptr<Artist> artist() const { return m_artist.lock(); }
    void setArtist(const std::shared_ptr<Artist> &artist) { m_artist = artist; }
    AlbumDelegate *albumDelegate() const { return m_albumDelegate.get(); }
    template <typename T>
    void setAlbumDelegate(T *delegate) { m_albumDelegate.set(delegate); }
    void clearAlbumDelegate() { m_albumDelegate.clear(); }
    QStringList rdioTrackKeys() const { return m_rdioTrackKeys; }
    void setRdioTrackKeys(const QStringList &keys) { m_rdioTrackKeys = keys; }
    std::optional<MusicItemSourceType> preferredSource() const { return m_preferredSource; }
    void setPreferredSource(std::optional<MusicItemSourceType> source) { m_preferredSource = source; }

    // "Album: \n Name: <name> \n Artist: <artistName>"
    QString description() const;

    // True when the source set holds every service of `type` (the empty set always).
    bool isAlbumType(ItemSourceType type) const { return sourceType().contains(type); }

    // Play-key look-ups (PlayKeyLookup). iTunes: adds the service when the local library
    // holds a song of this album by this artist (or album artist); no key is stored. Spotify:
    // searches the catalogue by name and artist and stores the URI of the last candidate whose
    // name and confirmed artist match. Rdio: nothing. They block the calling thread and change
    // the album only on the main thread.
    void getiTunesPlayKey() override;
    void getSpotifyPlayKey() override;
    void getRdioPlayKey() override {}

    // A track of this album had its source set written: tells the album delegate.
    void trackItemUpdated();

    // Album art from the web for an album without its own (AlbumArtLookup): the iTunes store
    // search, then the Spotify record, then Last.fm; each starts the chain at its step and
    // does nothing while fetchingImage is set. Return at once.
    void fetchiTunesAlbumArt();
    void fetchSpotifyAlbumArt();
    void getLastFMAlbumArt();

    // Track list (AlbumTrackListing). getSpotifyTracks lists the Spotify album once per album
    // object and merges the result on the main thread; getRdioTracks does nothing (and leaves
    // fetchingRdioTracks false). mergeTracks folds tracks in by equality and number, appends
    // the rest and sorts by number; main thread. copyAlbum: an independent copy with copies
    // of the tracks, sorted by sortTracksByNumberUnlessRepeated.
    void getSpotifyTracks();
    void getRdioTracks() {}
    void mergeTracks(const QList<TrackPtr> &tracks);
    static AlbumPtr copyAlbum(const Album &album);

    // The form in which an album crosses the remote link (4 to 9 keys):
    //   "id" string; "iTunesPlayKey" = "iTunes" only while the source set holds iTunes (a
    //   presence marker, not a key); "rdioPlayKey", "spotifyPlayKey" strings when held;
    //   "albumName", "artistName" strings; "discNumber" integer; "imageURL" string when held;
    //   "tracks" array of track dictionaries, only (and always) when `includeTracks`.
    QVariantMap albumToDictionary(bool includeTracks = false) const;

    void handOverToMainThread() override;

protected:
    Album(ItemSourceType sourceType, const QString &id, const QString &name,
          const QString &artistName);

private:
    QList<TrackPtr> m_tracks;
    bool m_fetchingSpotifyTracks = false;
    bool m_fetchingRdioTracks = false;
    QString m_artistName;
    std::weak_ptr<Artist> m_artist;
    WeakDelegate<AlbumDelegate> m_albumDelegate;
    QStringList m_rdioTrackKeys;
    std::optional<MusicItemSourceType> m_preferredSource;
};

// Album equality: names equal and artist names equal, ignoring case (Unicode case folding,
// canonically equivalent texts equal; nothing trimmed). Identity comparison of the shared
// pointers is unaffected.
bool operator==(const Album &a, const Album &b);
