// Album art of the playing track: the refresh for a new album, its delayed step with the
// picture of the song's own file and the catalogue look-ups, and the look-ups' answers.

#include "playback/PlayerController.h"

#include "model/MusicItem.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "platform/MusicFolderLibrary.h"
#include "platform/MusicLibraryItem.h"
#include "platform/SerialQueue.h"
#include "players/SpotifyPlayer.h"
#include "search/SearchController.h"

#include <QPointer>

namespace {

// Reads the pictures of the songs' own files, one at a time.
const QString kTrackFileArtQueue = QStringLiteral("trovine.playback.track-file-art");

// Album and artist names from players and catalogues may spell one letter in composed or
// decomposed form; those count as the same name. Case counts.
bool sameName(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameAlbum(const PlayerController::AlbumArtDetails &a, const PlayerController::AlbumArtDetails &b)
{
    return sameName(a.albumName, b.albumName) && sameName(a.artistName, b.artistName);
}

} // namespace

void PlayerController::updateAlbumArt(bool force)
{
    const std::shared_ptr<Track> track = m_currentTrack;
    if (!track)
        return;
    const AlbumArtDetails details{track->albumName(), track->artistName()};
    // The picture follows the song, not only the album: songs of one album may each come
    // with a picture of their own (Strawberry 1.0 gives each its own mpris:artUrl).
    const std::optional<QString> artAddress = m_activePlayer ? m_activePlayer->currentArtAddress() : std::nullopt;
    // The picture of this song is shown or on its way.
    if (!force && sameAlbum(details, m_currentAlbumArtDetails) && artAddress == m_albumArtAddress)
        return;
    setCurrentAlbumArt(MusicItem::sharedAlbumArtworkImage());
    m_currentAlbumArtDetails = details;
    m_albumArtAddress = artAddress;

    int delayMs = 0;
    std::optional<MusicPlayerType> recordedType;
    if (m_activePlayer) {
        recordedType = m_activePlayer->type();
        switch (*recordedType) {
        case MusicPlayerType::iTunes:
        case MusicPlayerType::Spotify:
            delayMs = kScriptedPlayerArtDelayMs;
            break;
        case MusicPlayerType::Rdio:
            delayMs = kRdioArtDelayMs;
            break;
        case MusicPlayerType::Pandora:
            delayMs = kPandoraArtDelayMs;
            break;
        case MusicPlayerType::Remote:
            // The server sends its own picture.
            return;
        }
    }
    // Never cancelled: a step that runs after a later refresh works with what it finds then.
    runLater(delayMs, [this, recordedType, force] { albumArtStep(recordedType, force); });
}

void PlayerController::albumArtStep(std::optional<MusicPlayerType> recordedType, bool force)
{
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    if (!player) {
        albumArtLookUp(recordedType, force);
        return;
    }
    // The picture may come much later (Pandora downloads it): by then the track may be of
    // another album, whose own refresh is under way, and this one's picture or look-ups would
    // only be in its way.
    const AlbumArtDetails askedFor = m_currentAlbumArtDetails;
    const std::optional<QString> askedForAddress = m_albumArtAddress;
    const QPointer<PlayerController> guard(this);
    player->getAlbumArt([guard, askedFor, askedForAddress, recordedType, force](const std::optional<QImage> &image) {
        if (!guard || guard->m_stopped || !sameAlbum(askedFor, guard->m_currentAlbumArtDetails)
            || askedForAddress != guard->m_albumArtAddress)
            return;
        if (image && !image->isNull())
            guard->setCurrentAlbumArt(*image);
        else
            guard->albumArtOfTrackFile(recordedType, force);
    });
}

void PlayerController::albumArtOfTrackFile(std::optional<MusicPlayerType> recordedType, bool force)
{
    // mpv, Celluloid, Totem, Haruna, SMPlayer, cmus and Elisa name no picture for a local
    // file they play: the file's own is shown, as the search results show it.
    const std::optional<QString> address = m_activePlayer ? m_activePlayer->currentTrackAddress() : std::nullopt;
    const QByteArray path = address ? MusicLibraryItem::localFilePathBytes(*address) : QByteArray();
    if (path.isNull()) {
        albumArtLookUp(recordedType, force);
        return;
    }
    const AlbumArtDetails askedFor = m_currentAlbumArtDetails;
    const std::optional<QString> askedForAddress = m_albumArtAddress;
    // A file and its folder may be slow to read (a network share, a disk waking up): never on
    // the main thread.
    QPointer<PlayerController> guard(this);
    SerialQueue::named(kTrackFileArtQueue).async([=, guard = std::move(guard)]() mutable {
        const QImage image = MusicFolderLibrary::artworkForFile(path);
        MainThread::post([=, guard = std::move(guard)] {
            if (!guard || guard->m_stopped || !sameAlbum(askedFor, guard->m_currentAlbumArtDetails)
                || askedForAddress != guard->m_albumArtAddress)
                return;
            if (!image.isNull())
                guard->setCurrentAlbumArt(image);
            else
                guard->albumArtLookUp(recordedType, force);
        });
    });
}

void PlayerController::albumArtForPlayRequest()
{
    // Whatever plays after the request gets its picture afresh, the same song or album
    // included: the request may change nothing at all (the song playing asked for again),
    // and the placeholder must not stay then.
    forgetAlbumArtDetails();
    if (m_currentTrack && m_activePlayer && m_activePlayer->type() != MusicPlayerType::Remote)
        updateAlbumArt(false);
    else
        setCurrentAlbumArt(MusicItem::sharedAlbumArtworkImage());
}

void PlayerController::forgetAlbumArtDetails()
{
    m_currentAlbumArtDetails = {QStringLiteral(""), QStringLiteral("")};
    m_albumArtAddress.reset();
}

void PlayerController::albumArtLookUp(std::optional<MusicPlayerType> recordedType, bool force)
{
    if (recordedType == MusicPlayerType::Spotify) {
        if (const std::shared_ptr<SpotifyPlayer> spotify = spotifyPlayer()) {
            if (const std::optional<QString> uri = spotify->spotifyUrl(); uri && !uri->isEmpty()) {
                SearchController::sharedController().findSpotifyAlbumArt(*uri);
                return;
            }
        }
    } else if (recordedType == MusicPlayerType::Pandora && !force) {
        // Pandora often shows the picture late: one more try after another delay.
        updateAlbumArt(true);
        return;
    }
    // Also after a step that had no player to record: the store may know the album.
    if (m_currentTrack)
        SearchController::sharedController().findiTunesAlbumArt(m_currentTrack);
}

void PlayerController::replaceAlbumArt(const QImage &image, const QString &, const QString &,
                                       const QString &albumName)
{
    if (image.isNull() || !m_currentTrack || !sameName(m_currentTrack->albumName(), albumName))
        return;
    // A picture from the player or an earlier look-up is never replaced.
    if (!MusicItem::isPlaceholderImage(m_currentAlbumArt))
        return;
    setCurrentAlbumArt(image);
}
