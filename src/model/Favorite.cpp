/*
 * Gives typed access to the generic values of a store record, with an absent optional and an
 * invalid QVariant standing for each other. The accessors keep nothing in the object: each read or
 * write goes to the record by attribute name, using the same constants that the entity description
 * declares. That description also carries the factory that makes records of this class.
 */
#include "model/Favorite.h"

#include <QTimeZone>

StoreModel::Entity Favorite::entityDescription()
{
    using Type = StoreModel::AttributeType;
    StoreModel::Entity entity;
    entity.name = QLatin1String(kEntityName);
    entity.attributes = {
        {QLatin1String(kTrackName), Type::String},     {QLatin1String(kTrackAlbum), Type::String},
        {QLatin1String(kTrackArtist), Type::String},   {QLatin1String(kITunesPlayKey), Type::String},
        {QLatin1String(kSpotifyPlayKey), Type::String}, {QLatin1String(kRdioPlayKey), Type::String},
        {QLatin1String(kCreationDate), Type::Date},
    };
    // The description arrives as an argument and is not captured; an entity whose own factory held
    // a shared pointer to it would never be freed.
    entity.factory = [](const std::shared_ptr<const StoreModel::Entity> &description,
                        const std::shared_ptr<ManagedObjectContext> &context) -> ManagedObjectPtr {
        return std::make_shared<Favorite>(description, context);
    };
    return entity;
}

Favorite::Favorite(std::shared_ptr<const StoreModel::Entity> entity,
                   const std::shared_ptr<ManagedObjectContext> &context)
    : ManagedObject(std::move(entity), context)
{
}

// Absent and empty stay distinct: an invalid value gives nullopt, a stored empty text gives an
// optional holding an empty string.
std::optional<QString> Favorite::text(const char *key) const
{
    const QVariant v = value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

// Absence must be written as an invalid QVariant. QVariant(QString()) is valid, and text() would
// read it back as a present, empty text.
void Favorite::setText(const char *key, const std::optional<QString> &value)
{
    setValue(QLatin1String(key), value ? QVariant(*value) : QVariant());
}

std::optional<QDateTime> Favorite::creationDate() const
{
    const QVariant v = value(QLatin1String(kCreationDate));
    if (!v.isValid())
        return std::nullopt;
    return v.toDateTime();
}

void Favorite::setCreationDate(const std::optional<QDateTime> &value)
{
    setValue(QLatin1String(kCreationDate), value ? QVariant(*value) : QVariant());
}

// The date is set after the base class has run, so it stands over anything done there. The look-up
// of a track's favourite and the recent artists both order by it.
void Favorite::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    setCreationDate(QDateTime::currentDateTimeUtc());
}

QString Favorite::description() const
{
    auto shown = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("nil"); };
    const auto created = creationDate();
    // The conversion is needed because the "+0000" suffix is fixed text: a date held as 14:00 at
    // two hours ahead of UTC prints as 12:00:00 +0000.
    const QString createdText = created
                                    ? created->toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                          + QLatin1String(" +0000")
                                    : QStringLiteral("nil");
    return QLatin1String("Track Name: ") + shown(trackName())
           + QLatin1String(" \n Track Album: ") + shown(trackAlbum())
           + QLatin1String(" \n Track Artist: ") + shown(trackArtist())
           + QLatin1String(" \n iTunesPlayKey: ") + shown(iTunesPlayKey())
           + QLatin1String(" \n SpotifyPlayKey: ") + shown(spotifyPlayKey())
           + QLatin1String(" \n RdioPlayKey: ") + shown(rdioPlayKey())
           + QLatin1String(" \n Created: ") + createdText;
}

FavoritePtr Favorite::copy() const
{
    return std::dynamic_pointer_cast<Favorite>(detachedCopy());
}

// Null when there is no registered object or it is of another class, so callers check the result,
// as updateFavoriteTrack() does.
FavoritePtr Favorite::storedFavorite() const
{
    return std::dynamic_pointer_cast<Favorite>(registeredObject());
}
