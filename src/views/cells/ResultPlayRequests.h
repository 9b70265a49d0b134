#pragma once

#include "model/ItemSourceType.h"
#include "model/MusicItemSourceType.h"

#include <memory>

class Album;
class PandoraItem;
class Track;

// What result rows and album tiles ask of playback: the services that can play now, the
// playing track, and the play requests (the callers pass no requester and no client name).
// The application's requests go to the shared playback controller; tests install a recording
// stand-in for their lifetime. Every request returns nothing: failures are the playback
// controller's to show. Main thread.
class ResultPlayRequests
{
public:
    virtual ~ResultPlayRequests() = default;

    // Computed afresh at every call.
    virtual ItemSourceType availableSources() = 0;
    virtual std::shared_ptr<Track> currentTrack() = 0;

    virtual void findAndPlayTrack(const std::shared_ptr<Track> &track) = 0;
    virtual void playiTunesTrack(const std::shared_ptr<Track> &track) = 0;
    virtual void playSpotifyTrack(const std::shared_ptr<Track> &track) = 0;
    virtual void playRdioTrack(const std::shared_ptr<Track> &track) = 0;

    virtual void findAndPlayAlbum(const std::shared_ptr<Album> &album) = 0;
    virtual void playiTunesAlbum(const std::shared_ptr<Album> &album) = 0;
    virtual void playSpotifyAlbum(const std::shared_ptr<Album> &album) = 0;
    virtual void playRdioAlbum(const std::shared_ptr<Album> &album) = 0;

    // A Pandora search result, and one of the user's saved stations.
    virtual void playPandoraItem(const std::shared_ptr<PandoraItem> &item) = 0;
    virtual void playPandoraStation(const std::shared_ptr<PandoraItem> &item) = 0;

    // Plays `track` (`album`) in `source` when it is iTunes, Spotify or Rdio and says so; any
    // other service asks for nothing and gives false.
    bool playTrack(const std::shared_ptr<Track> &track, MusicItemSourceType source);
    bool playAlbum(const std::shared_ptr<Album> &album, MusicItemSourceType source);

    // The requests in force: the playback controller's unless a test installed others.
    static ResultPlayRequests &current();
    // Installs `requests` (not owned); null puts the playback controller's back.
    static void install(ResultPlayRequests *requests);
};
