#include "model/Artist.h"

#include "model/Album.h"
#include "model/StringHelpers.h"

ArtistPtr Artist::create(const QString &id, const QString &name,
                         const std::optional<QString> &imageURL, ItemSourceType sourceType)
{
    ArtistPtr artist = adopt(new Artist(sourceType, id, name));
    // Through the address rule, once owned: a new artist shows no image, so an address
    // starts the download.
    artist->setImageURL(imageURL);
    return artist;
}

Artist::Artist(ItemSourceType sourceType, const QString &id, const QString &name)
    : MusicItem(sourceType, id, name)
{
}

QString Artist::description() const
{
    return QStringLiteral("Artist: \n Name: ") + name();
}

bool operator==(const Artist &a, const Artist &b)
{
    return StringHelpers::equalsIgnoringCase(a.name(), b.name());
}
