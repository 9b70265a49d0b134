#pragma once

#include "model/ItemEngine.h"

// The engine the music items and the player backends reach through ItemEngine: each call goes
// to the shared controller that owns it (the search controller, the playback controller, the
// link controller, the remote key fetcher, the usage reporter), made on first use as a direct
// call would make it. Installed once, when the program's library is loaded, so that every
// program and test that links the engine has it from the start.
class SharedItemEngine final : public ItemEngine
{
public:
    bool isRemote() const override;
    QString countryCode() const override;
    bool libraryContainsAlbum(const QString &albumTitle, const QString &artistName) const override;
    std::optional<MusicLibraryItem> libraryFirstTrackMatch(const QString &title, const QString &artistName,
                                                           const QString &albumTitle) const override;
    void refreshFavoriteArtists() override;
    bool remotePlayerPresent() const override;
    std::shared_ptr<Track> currentTrack() const override;
    void sendMessageToHost(const QString &action, const QVariantMap &data) override;
    void broadcastMessage(const QString &action, const QVariantMap &data,
                          const std::optional<LinkClient> &client) override;
    void searchRemoteLibraryForTrack(Track &track) override;
    void reportAddFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location) override;
    void reportRemoveFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location) override;
};
