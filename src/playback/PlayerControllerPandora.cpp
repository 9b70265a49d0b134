// Pandora control: the page poll, the thumbs, and the Pandora play requests.
//
// Link messages (server to clients):
//   "pandoraStationNameUpdated"  {"pandoraStationName": the selected station's title}
//   "pandoraThumbsUpdated"       {"thumb": 0 none, 1 thumbs down, 2 thumbs up}
//   "showAlert"                  {"title", "message"}, to the client whose request failed

#include "playback/PlayerController.h"

#include "model/Track.h"
#include "platform/Alerts.h"
#include "platform/NotificationCenter.h"
#include "players/PandoraController.h"
#include "players/PandoraPlayer.h"
#include "players/iTunesPlayer.h"
#include "remote/RemoteActionController.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"

// ---- The poll -------------------------------------------------------------------------------

void PlayerController::checkPandoraState()
{
    if (m_activePlayer && qint64(m_activePlayer->getPlayState()) != m_currentPlayState)
        updatePlayState(false);

    if (const std::shared_ptr<PandoraPlayer> pandora = pandoraPlayer()) {
        // A new play of the same song is no new track.
        if (const std::shared_ptr<Track> track = pandora->getCurrentTrack()) {
            if (!m_currentTrack || track->name() != m_currentTrack->name()
                || track->artistName() != m_currentTrack->artistName()
                || track->albumName() != m_currentTrack->albumName()) {
                updateTrackInfo();
                updateAlbumArt(false);
            }
        }
        if (const int volume = pandora->getSoundVolume(); volume != m_currentVolume) {
            setCurrentVolume(volume);
            updateVolume();
        }
        // A page showing no station keeps the name.
        if (const std::optional<QString> station = pandora->getStationName();
            station && (m_pandoraStationName.isNull() || *station != m_pandoraStationName)) {
            setPandoraStationName(*station);
            broadcast(RemoteAction::pandoraStationNameUpdated, {{QStringLiteral("pandoraStationName"), *station}});
        }
    }
    updatePandoraThumbs();
    // Also while not signed in: the press costs nothing where no prompt shows.
    if (PandoraController *bridge = pandoraBridge())
        bridge->clickStillListening();
}

void PlayerController::updatePandoraThumbs()
{
    if (!activeIs(MusicPlayerType::Pandora))
        return;
    const std::shared_ptr<PandoraPlayer> pandora = pandoraPlayer();
    if (!pandora)
        return;
    const int thumb = pandora->thumbType();
    if (thumb == m_pandoraThumb)
        return;
    m_pandoraThumb = thumb;
    NotificationCenter::defaultCenter().post(QLatin1String(RemoteActionController::kPandoraThumbsUpdatedNotification),
                                             {{QLatin1String(RemoteActionController::kThumbTypeKey), thumb}});
    broadcast(RemoteAction::pandoraThumbsUpdated, {{QStringLiteral("thumb"), qint64(thumb)}});
}

// ---- Thumbs ---------------------------------------------------------------------------------

void PlayerController::setPandoraThumbsUp()
{
    pressPandoraThumb(true);
}

void PlayerController::setPandoraThumbsDown()
{
    pressPandoraThumb(false);
}

void PlayerController::pressPandoraThumb(bool up)
{
    // The new mark is announced when the poll reads it back (here or on the server).
    if (activeIs(MusicPlayerType::Pandora)) {
        if (const std::shared_ptr<PandoraPlayer> pandora = pandoraPlayer())
            up ? pandora->thumbsUp() : pandora->thumbsDown();
        return;
    }
    if (activeIs(MusicPlayerType::Remote)) {
        if (const std::shared_ptr<RemotePlayer> remote = remotePlayer())
            up ? remote->pandoraThumbsUp() : remote->pandoraThumbsDown();
    }
}

// ---- Play requests --------------------------------------------------------------------------

void PlayerController::playPandoraItem(const PandoraItem &item, const LinkClient &requester,
                                       const QString &clientName)
{
    playPandora(item, false, requester, clientName);
}

void PlayerController::playPandoraStation(const PandoraItem &item, const LinkClient &requester,
                                          const QString &clientName)
{
    playPandora(item, true, requester, clientName);
}

void PlayerController::playPandora(const PandoraItem &item, bool station, const LinkClient &requester,
                                   const QString &clientName)
{
    // A local song still waiting for the library is not played after this item.
    iTunesPlayer::dropWaitingPlay();
    if (activeIs(MusicPlayerType::Remote)) {
        const auto remote = std::static_pointer_cast<RemotePlayer>(m_activePlayer);
        station ? remote->playPandoraStation(item) : remote->playPandoraItem(item);
        return;
    }
    stopTimer(m_pandoraTimer);

    const std::shared_ptr<PandoraPlayer> pandora = pandoraPlayer();
    if (!pandora) {
        // A Pandora in control is followed again once the requester has been told; left
        // stopped, it would not be followed until the next request.
        auto resumePoll = [this] {
            if (activeIs(MusicPlayerType::Pandora))
                restartPandoraPoll();
        };
        if (requester.isNull()) {
            Alert alert;
            alert.title = QLatin1String(kPandoraNotReadyTitle);
            alert.message = QLatin1String(kPandoraNotReadyMessage);
            alert.style = Alert::Style::Warning;
            Alerts::showAsync(alert, this, [resumePoll](int) { resumePoll(); });
        } else {
            SocketController::sharedController().broadcastAlertToClient(
                {{QStringLiteral("title"), QLatin1String(kPandoraNotReadyTitle)},
                 {QStringLiteral("message"), QLatin1String(kPandoraNotReadyRemoteMessage)}},
                requester);
            resumePoll();
        }
        return;
    }
    switchToPlayer(pandora);
    setRemoteClientName(clientName);
    // Asked again: the bridge may have been signed out meanwhile.
    if (const std::shared_ptr<PandoraPlayer> stillReady = pandoraPlayer())
        station ? stillReady->playStation(item) : stillReady->playItem(item);
    restartPandoraPoll();
}
