#pragma once

#include "model/ReportEventLocation.h"
#include "platform/LinkClient.h"
#include "platform/MusicLibraryItem.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class Track;

// What the music items, the favourites store and the player backends ask of the engine above
// them: the search controller, the playback controller, the link and the usage reports. They
// reach those through this interface only, so that the model and the players need nothing of
// the floor above them.
//
// The engine installs its implementation when the program's library is loaded (see
// SharedItemEngine), before any item is made; until then, and where nothing is installed,
// engine() answers a stand-in that knows no library, no link and no player and does nothing.
// Each call may come on any thread unless it says otherwise.
class ItemEngine
{
public:
    virtual ~ItemEngine() = default;

    // The search controller's: whether searches go to the computer this one controls.
    virtual bool isRemote() const = 0;
    // The country the catalogue look-ups ask for (the search controller's country code).
    virtual QString countryCode() const = 0;
    // The local library, loaded on first use (the caller waits; never call on the main
    // thread): whether it holds the album, and its first song that matches the track.
    virtual bool libraryContainsAlbum(const QString &albumTitle, const QString &artistName) const = 0;
    virtual std::optional<MusicLibraryItem> libraryFirstTrackMatch(const QString &title, const QString &artistName,
                                                                   const QString &albumTitle) const = 0;
    // Main thread: the favourite artists are counted again after the favourites changed.
    virtual void refreshFavoriteArtists() = 0;

    // The playback controller's: whether this computer plays through another one now.
    virtual bool remotePlayerPresent() const = 0;
    // Main thread: the track playing now, or null.
    virtual std::shared_ptr<Track> currentTrack() const = 0;

    // The link's: a message to the server this computer controls, or to the linked clients
    // (every approved one, or only `client`). Actions are RemoteAction raw values.
    virtual void sendMessageToHost(const QString &action, const QVariantMap &data) = 0;
    virtual void broadcastMessage(const QString &action, const QVariantMap &data,
                                  const std::optional<LinkClient> &client) = 0;
    // The controlled computer is asked for the library key of `track`.
    virtual void searchRemoteLibraryForTrack(Track &track) = 0;

    // Main thread: the usage reports of a favourite added or removed.
    virtual void reportAddFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location) = 0;
    virtual void reportRemoveFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location) = 0;

    // The installed engine, or the stand-in.
    static ItemEngine &engine();
    // Installs `engine` (null: the stand-in again). The engine outlives every caller.
    static void setEngine(ItemEngine *engine);
};
