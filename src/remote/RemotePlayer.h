#pragma once

#include "model/MusicItemSourceType.h"
#include "model/RemoteAction.h"
#include "players/MusicPlayer.h"

#include <QString>
#include <QVariantMap>
#include <optional>

class PandoraItem;

// The player that stands for a linked server's player while this Mac controls that server as
// a client of the remote link. It owns no connection: every command becomes one action
// message to the server through SocketController::sendMessageToHost, and every question is
// answered from the server's state that the playback controller mirrors into the fields
// below. Nothing changes locally when a command is sent; the server's answer comes back
// through the mirrored state.
//
// Made by the playback controller when the link client starts connecting to a server, with
// the first values below; making it sends nothing. Main thread only.
class RemotePlayer : public MusicPlayer
{
public:
    RemotePlayer();

    // Mirrored state of the server, written by the playback controller only. Names start
    // empty, play keys absent, the source iTunes, the play state 0 (playing), the volume 50,
    // no service available.
    QString remoteTrackName() const { return m_remoteTrackName; }
    void setRemoteTrackName(const QString &name) { m_remoteTrackName = name; }
    QString remoteAlbumName() const { return m_remoteAlbumName; }
    void setRemoteAlbumName(const QString &name) { m_remoteAlbumName = name; }
    QString remoteArtistName() const { return m_remoteArtistName; }
    void setRemoteArtistName(const QString &name) { m_remoteArtistName = name; }
    std::optional<QString> remoteTrackiTunesPlayKey() const { return m_remoteTrackiTunesPlayKey; }
    void setRemoteTrackiTunesPlayKey(const std::optional<QString> &key) { m_remoteTrackiTunesPlayKey = key; }
    std::optional<QString> remoteTrackRdioPlayKey() const { return m_remoteTrackRdioPlayKey; }
    void setRemoteTrackRdioPlayKey(const std::optional<QString> &key) { m_remoteTrackRdioPlayKey = key; }
    std::optional<QString> remoteTrackSpotifyPlayKey() const { return m_remoteTrackSpotifyPlayKey; }
    void setRemoteTrackSpotifyPlayKey(const std::optional<QString> &key) { m_remoteTrackSpotifyPlayKey = key; }
    MusicItemSourceType remoteSource() const { return m_remoteSource; }
    void setRemoteSource(MusicItemSourceType source) { m_remoteSource = source; }
    qint64 remotePlayBackState() const { return m_remotePlayBackState; }
    void setRemotePlayBackState(qint64 state) { m_remotePlayBackState = state; }
    int remoteVolume() const { return m_remoteVolume; }
    void setRemoteVolume(int volume) { m_remoteVolume = volume; }
    bool iTunesAvailable() const { return m_iTunesAvailable; }
    void setITunesAvailable(bool available) { m_iTunesAvailable = available; }
    bool spotifyAvailable() const { return m_spotifyAvailable; }
    void setSpotifyAvailable(bool available) { m_spotifyAvailable = available; }
    bool rdioAvailable() const { return m_rdioAvailable; }
    void setRdioAvailable(bool available) { m_rdioAvailable = available; }
    bool pandoraAvailable() const { return m_pandoraAvailable; }
    void setPandoraAvailable(bool available) { m_pandoraAvailable = available; }

    // "playPause", "previousTrack", "nextTrack" without payload.
    void playpause() override;
    void previousTrack() override;
    void nextTrack() override;
    // A new track on every call, never null: the mirrored names with the first mirrored play
    // key of iTunes, Spotify and Rdio as its id, play key and source (an iTunes track with an
    // empty id when none is held); the other mirrored keys are copied without adding sources.
    // Duration 1 (0 for a Spotify-keyed track, whose factory rounds milliseconds), not
    // explicit, track number 1.
    std::shared_ptr<Track> getCurrentTrack() override;
    int getSoundVolume() override { return m_remoteVolume; }
    // "setVolume" {"volume": volume}; the mirrored volume stays until the server answers.
    void setSoundVolume(int volume) override;
    // The mirrored state as the unsigned 32-bit play state (a value outside that range reads
    // as not playing).
    quint32 getPlayState() override;
    // The server's position and length arrive in its own messages: always absent here.
    std::optional<qint64> playerPosition() override { return std::nullopt; }
    std::optional<qint64> trackDuration() override { return std::nullopt; }

    // "playTrack" {"trackDictionary", "source"} and "playAlbum" {"albumDictionary" without
    // the track list, "source"}, the source being the service's name.
    void playiTunesTrack(const std::shared_ptr<Track> &track);
    void playSpotifyTrack(const std::shared_ptr<Track> &track);
    void playRdioTrack(const std::shared_ptr<Track> &track);
    void playiTunesAlbum(const std::shared_ptr<Album> &album);
    void playSpotifyAlbum(const std::shared_ptr<Album> &album);
    void playRdioAlbum(const std::shared_ptr<Album> &album);
    // "playPandoraItem" / "playPandoraStation" {"pandoraDictionary": {"id", "name"},
    // "source": "Pandora"}.
    void playPandoraItem(const PandoraItem &item);
    void playPandoraStation(const PandoraItem &item);
    // "remoteThumbsPandora" {"thumb": 2} (up) or {"thumb": 1} (down).
    void pandoraThumbsUp();
    void pandoraThumbsDown();
    // "remoteiTunesRating" {"rating": rating}.
    void updateiTunesRating(int rating);

private:
    void playTrackIn(const std::shared_ptr<Track> &track, MusicItemSourceType source);
    void playAlbumIn(const std::shared_ptr<Album> &album, MusicItemSourceType source);
    void playPandora(RemoteAction action, const PandoraItem &item);

    QString m_remoteTrackName = QStringLiteral("");
    QString m_remoteAlbumName = QStringLiteral("");
    QString m_remoteArtistName = QStringLiteral("");
    int m_remoteVolume = 50;
    MusicItemSourceType m_remoteSource = MusicItemSourceType::iTunes;
    qint64 m_remotePlayBackState = 0;
    std::optional<QString> m_remoteTrackiTunesPlayKey;
    std::optional<QString> m_remoteTrackRdioPlayKey;
    std::optional<QString> m_remoteTrackSpotifyPlayKey;
    bool m_iTunesAvailable = false;
    bool m_spotifyAvailable = false;
    bool m_rdioAvailable = false;
    bool m_pandoraAvailable = false;
};
