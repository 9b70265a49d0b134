#pragma once

#include "platform/ManagedObject.h"
#include "platform/StoreModel.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class Favorite;
using FavoritePtr = std::shared_ptr<Favorite>;

// A stored favourite track: a record of the entity "Favorite" of the local store. Its values
// live in the record (see ManagedObject); every attribute may be absent, but a favourite the
// program makes always has a name, album, artist and creation date.
//
// Identity: the favourite of a track is the record whose trackName, trackAlbum and
// trackArtist equal the track's name, album name and artist name character for character;
// among several, the newest by creationDate.
class Favorite : public ManagedObject
{
public:
    static constexpr char kEntityName[] = "Favorite";
    static constexpr char kTrackName[] = "trackName";
    static constexpr char kTrackAlbum[] = "trackAlbum";
    static constexpr char kTrackArtist[] = "trackArtist";
    static constexpr char kITunesPlayKey[] = "iTunesPlayKey";
    static constexpr char kSpotifyPlayKey[] = "spotifyPlayKey";
    static constexpr char kRdioPlayKey[] = "rdioPlayKey";
    static constexpr char kCreationDate[] = "creationDate";

    // The entity as the store's object model declares it: the seven attributes (six texts
    // and one date, all optional) and this class as its record class.
    static StoreModel::Entity entityDescription();

    // The store's initialiser (through the entity's factory); `context` null for a copy.
    Favorite(std::shared_ptr<const StoreModel::Entity> entity,
             const std::shared_ptr<ManagedObjectContext> &context);

    std::optional<QString> trackName() const { return text(kTrackName); }
    void setTrackName(const std::optional<QString> &value) { setText(kTrackName, value); }
    std::optional<QString> trackAlbum() const { return text(kTrackAlbum); }
    void setTrackAlbum(const std::optional<QString> &value) { setText(kTrackAlbum, value); }
    std::optional<QString> trackArtist() const { return text(kTrackArtist); }
    void setTrackArtist(const std::optional<QString> &value) { setText(kTrackArtist, value); }
    std::optional<QString> iTunesPlayKey() const { return text(kITunesPlayKey); }
    void setITunesPlayKey(const std::optional<QString> &value) { setText(kITunesPlayKey, value); }
    std::optional<QString> spotifyPlayKey() const { return text(kSpotifyPlayKey); }
    void setSpotifyPlayKey(const std::optional<QString> &value) { setText(kSpotifyPlayKey, value); }
    std::optional<QString> rdioPlayKey() const { return text(kRdioPlayKey); }
    void setRdioPlayKey(const std::optional<QString> &value) { setText(kRdioPlayKey, value); }
    std::optional<QDateTime> creationDate() const;
    void setCreationDate(const std::optional<QDateTime> &value);

    // Sets creationDate to now.
    void awakeFromInsert() override;
    // "Track Name: <v> \n Track Album: <v> \n Track Artist: <v> \n iTunesPlayKey: <v>
    //  \n SpotifyPlayKey: <v> \n RdioPlayKey: <v> \n Created: <v>", nil for an absent value.
    QString description() const override;

    // A copy outside the store (see ManagedObject::detachedCopy) and the stored record
    // behind one.
    FavoritePtr copy() const;
    FavoritePtr storedFavorite() const;

private:
    std::optional<QString> text(const char *key) const;
    void setText(const char *key, const std::optional<QString> &value);
};
