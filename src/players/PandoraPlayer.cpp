/*
 * Maps the player interface onto one bridge to the Pandora page. Commands are handed on without a
 * sign-in check here, while the reading methods first pass one shared gate that tests the sign-in
 * and requests a refresh, then answer from the values the bridge holds. The combined play and
 * pause command differs from both: it waits for the page's answer before it picks which button to
 * click.
 */
#include "players/PandoraPlayer.h"

#include "model/Track.h"
#include "players/PandoraController.h"

PandoraPlayer::PandoraPlayer(PandoraController &bridge)
    : MusicPlayer(MusicPlayerType::Pandora)
    , m_bridge(bridge)
{
}

PandoraPlayer::PandoraPlayer()
    : PandoraPlayer(PandoraController::sharedController())
{
}

bool PandoraPlayer::readingsAvailable()
{
    // On false no refresh is requested and the caller returns its neutral value, so this gate has
    // to come before any use of the stored readings.
    if (!m_bridge.pandoraReady())
        return false;
    m_bridge.refreshReadings();
    return true;
}

void PandoraPlayer::play()
{
    m_bridge.clickPlayButton();
}

void PandoraPlayer::pause()
{
    m_bridge.clickPauseButton();
}

void PandoraPlayer::playpause()
{
    // The callback captures the bridge and not `this`, so it does not depend on this player still
    // existing when the page answers; the bridge must outlive the request.
    PandoraController *bridge = &m_bridge;
    m_bridge.getPlayState([bridge](int playState) {
        // 0 means playing, so only 0 leads to a pause.
        if (playState != 0)
            bridge->clickPlayButton();
        else
            bridge->clickPauseButton();
    });
}

void PandoraPlayer::nextTrack()
{
    m_bridge.clickNextButton();
}

int PandoraPlayer::getSoundVolume()
{
    if (!readingsAvailable())
        return 50;
    return m_bridge.lastVolume();
}

void PandoraPlayer::setSoundVolume(int volume)
{
    // The bridge moves the knob wherever it is told; the player interface keeps to 0..100.
    m_bridge.changeVolume(qBound(0, volume, 100));
}

quint32 PandoraPlayer::getPlayState()
{
    if (!readingsAvailable())
        return kPlayStateNotPlaying;
    return quint32(m_bridge.readings().playState);
}

std::optional<qint64> PandoraPlayer::playerPosition()
{
    if (!readingsAvailable())
        return std::nullopt;
    return m_bridge.readings().elapsed;
}

std::optional<qint64> PandoraPlayer::trackDuration()
{
    if (!readingsAvailable())
        return std::nullopt;
    const PandoraController::Readings &readings = m_bridge.readings();
    // Both parts are needed: 3:07 elapsed and 1:05 remaining give 187 + 65 = 252 seconds.
    if (!readings.elapsed || !readings.remaining)
        return std::nullopt;
    return *readings.elapsed + *readings.remaining;
}

std::shared_ptr<Track> PandoraPlayer::getCurrentTrack()
{
    if (!readingsAvailable())
        return nullptr;
    const PandoraController::Readings &readings = m_bridge.readings();
    // One unread text gives no track at all, rather than a track with a gap.
    if (!readings.songTitle || !readings.artistName || !readings.albumTitle)
        return nullptr;
    // A new track on every call; every Pandora track has the id "id".
    return Track::create(ItemSourceType::Pandora, QStringLiteral("id"), *readings.songTitle, *readings.albumTitle,
                         *readings.artistName, 1, false, 1);
}

void PandoraPlayer::getAlbumArt(const AlbumArtCompletion &completion)
{
    m_bridge.getAlbumArt(completion);
}

void PandoraPlayer::playItem(const PandoraItem &item)
{
    m_bridge.playItem(item);
}

void PandoraPlayer::playStation(const PandoraItem &item)
{
    m_bridge.playStation(item);
}

void PandoraPlayer::thumbsUp()
{
    m_bridge.clickThumbUpButton();
}

void PandoraPlayer::thumbsDown()
{
    m_bridge.clickThumbDownButton();
}

int PandoraPlayer::thumbType()
{
    if (!readingsAvailable())
        return 0;
    return m_bridge.readings().thumbType;
}

std::optional<QString> PandoraPlayer::getStationName()
{
    if (!readingsAvailable())
        return std::nullopt;
    return m_bridge.readings().stationName;
}
