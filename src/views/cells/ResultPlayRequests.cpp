/*
 * Routes the play requests of rows and tiles to the shared playback controller, or to a
 * replacement while one is installed. current() makes that choice at each call, so a reference
 * kept across install() may point to the wrong target. playTrack() and playAlbum() turn a service
 * value into the matching virtual call, which lets a replacement receive those requests as well.
 */
#include "views/cells/ResultPlayRequests.h"

#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "playback/PlayerController.h"

namespace {

// Keeps no state: each request looks up the shared controller and forwards to it.
class PlayerControllerRequests : public ResultPlayRequests
{
public:
    ItemSourceType availableSources() override { return controller().availableSources(); }
    std::shared_ptr<Track> currentTrack() override { return controller().currentTrack(); }
    void findAndPlayTrack(const std::shared_ptr<Track> &track) override { controller().findAndPlayTrack(track); }
    void playiTunesTrack(const std::shared_ptr<Track> &track) override { controller().playiTunesTrack(track); }
    void playSpotifyTrack(const std::shared_ptr<Track> &track) override { controller().playSpotifyTrack(track); }
    void playRdioTrack(const std::shared_ptr<Track> &track) override { controller().playRdioTrack(track); }
    void findAndPlayAlbum(const std::shared_ptr<Album> &album) override { controller().findAndPlayAlbum(album); }
    void playiTunesAlbum(const std::shared_ptr<Album> &album) override { controller().playiTunesAlbum(album); }
    void playSpotifyAlbum(const std::shared_ptr<Album> &album) override { controller().playSpotifyAlbum(album); }
    void playRdioAlbum(const std::shared_ptr<Album> &album) override { controller().playRdioAlbum(album); }
    // The controller takes the item itself, not the pointer, so item must not be null here;
    // PandoraPlayCell::playClick() returns early when it has none.
    void playPandoraItem(const std::shared_ptr<PandoraItem> &item) override { controller().playPandoraItem(*item); }
    void playPandoraStation(const std::shared_ptr<PandoraItem> &item) override
    {
        controller().playPandoraStation(*item);
    }

private:
    static PlayerController &controller() { return PlayerController::sharedController(); }
};

// Null selects the playback controller. The object is not owned, so it must be uninstalled with
// install(nullptr) before it is destroyed, or current() would return a dangling reference.
ResultPlayRequests *s_installed = nullptr;

} // namespace

ResultPlayRequests &ResultPlayRequests::current()
{
    // Created at the first call and kept until the program exits.
    static PlayerControllerRequests playerController;
    return s_installed ? *s_installed : playerController;
}

void ResultPlayRequests::install(ResultPlayRequests *requests)
{
    s_installed = requests;
}

// True means that a request was made, not that playback began, because the play calls return
// nothing.
bool ResultPlayRequests::playTrack(const std::shared_ptr<Track> &track, MusicItemSourceType source)
{
    switch (source) {
    case MusicItemSourceType::iTunes:
        playiTunesTrack(track);
        return true;
    case MusicItemSourceType::Spotify:
        playSpotifyTrack(track);
        return true;
    case MusicItemSourceType::Rdio:
        playRdioTrack(track);
        return true;
    case MusicItemSourceType::Pandora:
    case MusicItemSourceType::AppleMusic:
        break;
    }
    return false;
}

// Spotify, for instance, leads to playSpotifyAlbum() and true, while Pandora makes no call and
// gives false.
bool ResultPlayRequests::playAlbum(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    switch (source) {
    case MusicItemSourceType::iTunes:
        playiTunesAlbum(album);
        return true;
    case MusicItemSourceType::Spotify:
        playSpotifyAlbum(album);
        return true;
    case MusicItemSourceType::Rdio:
        playRdioAlbum(album);
        return true;
    case MusicItemSourceType::Pandora:
    case MusicItemSourceType::AppleMusic:
        break;
    }
    return false;
}
