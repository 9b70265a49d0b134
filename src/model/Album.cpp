/*
 * Builds albums for each music source, maintains their track lists and writes them out as
 * dictionaries. The factories all go through create(), and the Spotify and Rdio ones add their
 * play key to the finished album. Appending and both sorts end in setTracks(), which stores the
 * list and then tells the album delegate, while a track's source change reaches the same delegate
 * through trackItemUpdated(). Play-key look-ups are passed on to PlayKeyLookup with the album
 * itself.
 */
#include "model/Album.h"

#include "model/PlayKeyLookup.h"
#include "model/StringHelpers.h"

#include <QSet>
#include <algorithm>

AlbumPtr Album::create(ItemSourceType sourceType, const QString &id, const QString &name,
                       const QString &artistName, const std::optional<QString> &artworkURL,
                       bool loadArtwork)
{
    AlbumPtr album = adopt(new Album(sourceType, id, name, artistName));
    // In this order, once the album is owned (a download holds it weakly): the placeholder
    // first, so that the address rule below sees "no real art" and starts the download when
    // artwork is wanted.
    album->setImage(sharedAlbumArtworkImage());
    album->setShouldFetchImage(loadArtwork);
    album->setImageURL(artworkURL);
    return album;
}

Album::Album(ItemSourceType sourceType, const QString &id, const QString &name,
             const QString &artistName)
    : MusicItem(sourceType, id, name)
    , m_artistName(artistName)
{
}

Album::~Album()
{
    // Drop the artist, the delegate and the tracks first, without telling the delegate.
    m_artist.reset();
    m_albumDelegate.clear();
    m_tracks.clear();
}

AlbumPtr Album::iTunesAlbum(const QString &id, const QString &, const QString &name,
                            const QString &artistName, const std::optional<QString> &artworkURL,
                            bool loadArtwork)
{
    return create(ItemSourceType::iTunes, id, name, artistName, artworkURL, loadArtwork);
}

AlbumPtr Album::SpotifyAlbum(const QString &id, const QString &playKey, const QString &name,
                             const QString &artistName, const std::optional<QString> &artworkURL,
                             bool loadArtwork)
{
    // The key is stored only after create() returns, so an art download may already have been
    // started by then.
    AlbumPtr album = create(ItemSourceType::Spotify, id, name, artistName, artworkURL, loadArtwork);
    album->setSpotifyPlayKey(playKey);
    return album;
}

AlbumPtr Album::RdioAlbum(const QString &id, const QString &playKey, const QString &name,
                          const QString &artistName, const std::optional<QString> &artworkURL,
                          bool loadArtwork)
{
    AlbumPtr album = create(ItemSourceType::Rdio, id, name, artistName, artworkURL, loadArtwork);
    album->setRdioPlayKey(playKey);
    return album;
}

AlbumPtr Album::UnknownAlbum(const QString &id, const QString &, const QString &name,
                             const QString &artistName, const std::optional<QString> &artworkURL,
                             bool loadArtwork)
{
    return create(ItemSourceType::None, id, name, artistName, artworkURL, loadArtwork);
}

void Album::setTracks(const QList<TrackPtr> &tracks)
{
    // Stored before the delegate is told, so that a delegate reading tracks() from its callback
    // gets the new list.
    m_tracks = tracks;
    if (AlbumDelegate *delegate = m_albumDelegate.get())
        delegate->albumTracksUpdated();
}

void Album::appendTrack(const TrackPtr &track)
{
    // Works on a copy and stores it once, which gives one notification for the finished list.
    QList<TrackPtr> tracks = m_tracks;
    tracks.append(track);
    setTracks(tracks);
}

void Album::sortTracksByNumber()
{
    QList<TrackPtr> tracks = m_tracks;
    // Stability keeps equal numbers in their old order: 3, 1a, 0, 1b becomes 0, 1a, 1b, 3. The
    // comparison dereferences both entries, so the list must hold no null track.
    std::stable_sort(tracks.begin(), tracks.end(), [](const TrackPtr &a, const TrackPtr &b) {
        return a->number() < b->number();
    });
    setTracks(tracks);
}

void Album::sortTracksByNumberUnlessRepeated()
{
    QSet<qint64> numbers;
    for (const TrackPtr &track : std::as_const(m_tracks)) {
        // Zero and negative numbers don't count as repeats, so several unnumbered tracks don't
        // prevent the sort.
        if (track->number() <= 0)
            continue;
        if (numbers.contains(track->number())) {
            // With 1, 2, 1, 2 the second 1 ends up here and the order stays; sorting would mix the
            // discs into 1, 1, 2, 2. Storing the unchanged list still notifies the delegate, which
            // may replace the list this loop walks, so the return must follow at once.
            setTracks(m_tracks);
            return;
        }
        numbers.insert(track->number());
    }
    // Reached when no positive number repeats: 2, 0, 1, 0 becomes 0, 0, 1, 2, with the unnumbered
    // tracks in front.
    sortTracksByNumber();
}

QString Album::description() const
{
    return QStringLiteral("Album: \n Name: ") + name() + QStringLiteral(" \n Artist: ")
        + m_artistName;
}

void Album::trackItemUpdated()
{
    if (AlbumDelegate *delegate = m_albumDelegate.get())
        delegate->albumTracksSourcesUpdated();
}

QVariantMap Album::albumToDictionary(bool includeTracks) const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("id"), id());
    if (isAlbumType(ItemSourceType::iTunes))
        dictionary.insert(QStringLiteral("iTunesPlayKey"), QStringLiteral("iTunes"));
    // A key that isn't held leaves its entry out altogether, rather than adding an empty one.
    if (const auto key = rdioPlayKey())
        dictionary.insert(QStringLiteral("rdioPlayKey"), *key);
    if (const auto key = spotifyPlayKey())
        dictionary.insert(QStringLiteral("spotifyPlayKey"), *key);
    dictionary.insert(QStringLiteral("albumName"), name());
    dictionary.insert(QStringLiteral("artistName"), m_artistName);
    dictionary.insert(QStringLiteral("discNumber"), dictionaryDiscNumber());
    if (const auto url = imageURL())
        dictionary.insert(QStringLiteral("imageURL"), *url);
    if (includeTracks) {
        QVariantList tracks;
        tracks.reserve(m_tracks.size());
        for (const TrackPtr &track : m_tracks)
            tracks.append(track->trackToDictionary());
        dictionary.insert(QStringLiteral("tracks"), tracks);
    }
    return dictionary;
}

void Album::handOverToMainThread()
{
    MusicItem::handOverToMainThread();
    // Each track is handed over by its own call, after the album; as_const keeps the loop from
    // detaching a shared list.
    for (const TrackPtr &track : std::as_const(m_tracks))
        track->handOverToMainThread();
}

bool operator==(const Album &a, const Album &b)
{
    // Id and source are not compared, so the same album found at two services counts as equal.
    return StringHelpers::equalsIgnoringCase(a.name(), b.name())
        && StringHelpers::equalsIgnoringCase(a.artistName(), b.artistName());
}

void Album::getiTunesPlayKey()
{
    PlayKeyLookup::albumITunesPlayKey(*this);
}

void Album::getSpotifyPlayKey()
{
    PlayKeyLookup::albumSpotifyPlayKey(*this);
}
