/*
 * Creates and copies track objects, compares them and turns them into a dictionary. The per-source
 * factories go through create() and then set the play key of their own source. A track refers to
 * its album through a link that has to be locked before use, and it tells the album when
 * sourceTypeWritten() runs. Favourite checks and play-key look-ups are passed on to
 * CoreDataController and PlayKeyLookup with the track itself as the argument.
 */
#include "model/Track.h"

#include "model/Album.h"
#include "model/CoreDataController.h"
#include "model/PlayKeyLookup.h"
#include "model/StringHelpers.h"

#include <cmath>

// The named factories and copyTrack() all create their object here, so each new track passes
// through adopt().
TrackPtr Track::create(ItemSourceType sourceType, const QString &id, const QString &name,
                       const QString &albumName, const QString &artistName, qint64 duration,
                       bool isExplicit, qint64 trackNumber)
{
    return adopt(new Track(sourceType, id, name, albumName, artistName, duration, isExplicit,
                           trackNumber));
}

// Values are stored as given, without range checks. The duration is in whole seconds, so
// milliseconds must be converted before they get here.
Track::Track(ItemSourceType sourceType, const QString &id, const QString &name,
             const QString &albumName, const QString &artistName, qint64 duration,
             bool isExplicit, qint64 trackNumber)
    : MusicItem(sourceType, id, name)
    , m_albumName(albumName)
    , m_artistName(artistName)
    , m_duration(duration)
    , m_explicit(isExplicit)
    , m_number(trackNumber)
{
}

// The id and the play key are separate values. The constructor takes only the id, so the key is
// set once the track exists.
TrackPtr Track::iTunesTrack(const QString &id, const QString &playKey, const QString &name,
                            const QString &albumName, const QString &artistName, qint64 duration,
                            bool isExplicit, qint64 trackNumber)
{
    TrackPtr track = create(ItemSourceType::iTunes, id, name, albumName, artistName, duration,
                            isExplicit, trackNumber);
    track->setITunesPlayKey(playKey);
    return track;
}

// Unlike the other factories this one takes milliseconds: 215500 is stored as 216 seconds.
TrackPtr Track::SpotifyTrack(const QString &id, const QString &playKey, const QString &name,
                             const QString &albumName, const QString &artistName,
                             qint64 durationMs, bool isExplicit, qint64 trackNumber)
{
    TrackPtr track = create(ItemSourceType::Spotify, id, name, albumName, artistName,
                            secondsFromMilliseconds(durationMs), isExplicit, trackNumber);
    track->setSpotifyPlayKey(playKey);
    return track;
}

TrackPtr Track::RdioTrack(const QString &id, const QString &playKey, const QString &name,
                          const QString &albumName, const QString &artistName, qint64 duration,
                          bool isExplicit, qint64 trackNumber)
{
    TrackPtr track = create(ItemSourceType::Rdio, id, name, albumName, artistName, duration,
                            isExplicit, trackNumber);
    track->setRdioPlayKey(playKey);
    return track;
}

TrackPtr Track::UnknownTrack(const QString &id, const QString &name, const QString &albumName,
                             const QString &artistName, qint64 duration, bool isExplicit,
                             qint64 trackNumber)
{
    // No play key is set, as a track without a source has none to offer at this point.
    return create(ItemSourceType::None, id, name, albumName, artistName, duration, isExplicit,
                  trackNumber);
}

qint64 Track::secondsFromMilliseconds(qint64 ms)
{
    // Single precision as the players and web replies have always been converted; std::round
    // sends halves away from zero. A float holds at most ~3.4e38, far beyond any qint64 / 1000.
    const float seconds = std::round(static_cast<float>(ms) / 1000.0f);
    return static_cast<qint64>(seconds);
}

QString Track::description() const
{
    return QStringLiteral("Track: \n Name: ") + name() + QStringLiteral(" \n Album: ")
        + m_albumName + QStringLiteral(" \n Artist: ") + m_artistName
        + QStringLiteral(" \n Track Number: ") + QString::number(m_number);
}

// The constructor covers only part of a track, so the rest is carried over one by one; a field
// added to the class later must be added here as well or copies lose it. The copy points to the
// same album as the original, not to a copy of it.
TrackPtr Track::copyTrack(const Track &track)
{
    TrackPtr copy = create(track.sourceType(), track.id(), track.name(), track.m_albumName,
                           track.m_artistName, track.m_duration, track.m_explicit, track.m_number);
    copy->setITunesPlayKey(track.iTunesPlayKey());
    copy->setSpotifyPlayKey(track.spotifyPlayKey());
    copy->setRdioPlayKey(track.rdioPlayKey());
    copy->m_album = track.m_album;
    copy->m_preferredSource = track.m_preferredSource;
    copy->setDiscNumber(track.discNumber());
    copy->setDiscCount(track.discCount());
    return copy;
}

// Asks the controller on every call and keeps no answer, so the result follows the store. A null
// result means the track is not there.
bool Track::isFavoriteTrack() const
{
    return CoreDataController::sharedController().checkIfTrackExists(*this) != nullptr;
}

// A play key the track lacks is left out instead of being stored empty, so readers must test for
// the entry. The other entries are always present.
QVariantMap Track::trackToDictionary() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("id"), id());
    if (const auto key = iTunesPlayKey())
        dictionary.insert(QStringLiteral("iTunesPlayKey"), *key);
    if (const auto key = rdioPlayKey())
        dictionary.insert(QStringLiteral("rdioPlayKey"), *key);
    if (const auto key = spotifyPlayKey())
        dictionary.insert(QStringLiteral("spotifyPlayKey"), *key);
    dictionary.insert(QStringLiteral("trackName"), name());
    dictionary.insert(QStringLiteral("albumName"), m_albumName);
    dictionary.insert(QStringLiteral("artistName"), m_artistName);
    dictionary.insert(QStringLiteral("duration"), m_duration);
    dictionary.insert(QStringLiteral("explicit"), m_explicit);
    dictionary.insert(QStringLiteral("number"), m_number);
    // The disc number comes from dictionaryDiscNumber(), not from the discNumber() that
    // copyTrack() uses.
    dictionary.insert(QStringLiteral("discNumber"), dictionaryDiscNumber());
    return dictionary;
}

void Track::sourceTypeWritten()
{
    // Locking gives null when the track has no album or the album is already gone, and then nobody
    // is told. Otherwise the local pointer keeps the album alive until the call returns.
    if (const std::shared_ptr<Album> album = m_album.lock())
        album->trackItemUpdated();
}

// Only the three names count. Id, source, duration, track number and the explicit flag are
// ignored, so the same song from two services is equal, and "Blue" equals "BLUE". A hash for
// tracks would have to be built from the same case-insensitive keys, or equal tracks could hash
// differently.
bool operator==(const Track &a, const Track &b)
{
    return StringHelpers::equalsIgnoringCase(a.name(), b.name())
        && StringHelpers::equalsIgnoringCase(a.artistName(), b.artistName())
        && StringHelpers::equalsIgnoringCase(a.albumName(), b.albumName());
}

// This and the two look-ups below return nothing: they pass the track itself as a non-const
// reference, so a caller cannot take the key from the call.
void Track::getiTunesPlayKey()
{
    PlayKeyLookup::trackITunesPlayKey(*this);
}

void Track::getSpotifyPlayKey()
{
    PlayKeyLookup::trackSpotifyPlayKey(*this);
}

void Track::getFavoritesiTunesPlayKey()
{
    PlayKeyLookup::trackFavoritesITunesPlayKey(*this);
}
