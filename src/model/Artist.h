#pragma once

#include "model/MusicItem.h"

#include <QList>

class Album;
class Artist;

using ArtistPtr = std::shared_ptr<Artist>;

// The music item of an artist. Nothing in the system creates one today; albums keep a weak
// `artist` link that stays empty. It never gains a service through the play-key look-ups.
class Artist : public MusicItem
{
    Q_OBJECT

public:
    // Builds the artist with no albums, then writes `imageURL`, which starts the art download
    // when an address is given.
    static ArtistPtr create(const QString &id, const QString &name,
                            const std::optional<QString> &imageURL, ItemSourceType sourceType);

    QList<std::shared_ptr<Album>> albums() const { return m_albums; }
    void setAlbums(const QList<std::shared_ptr<Album>> &albums) { m_albums = albums; }

    // "Artist: \n Name: <name>"
    QString description() const;

    bool isArtistType(ItemSourceType type) const { return sourceType().contains(type); }

protected:
    Artist(ItemSourceType sourceType, const QString &id, const QString &name);

private:
    QList<std::shared_ptr<Album>> m_albums;
};

// Artists are equal when their names are equal ignoring case; nothing else takes part.
bool operator==(const Artist &a, const Artist &b);
