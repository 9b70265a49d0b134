/*
 * Turns track changes into inserts, deletes and key updates on the store's records, and serves a
 * sorted list of copies of them, cached until something drops it. Operations ask context() for the
 * store anew, and the fetches first check that it exists and knows the entity, answering empty or
 * null otherwise. Toggling and updating both end in saveFavorites(), which drops the cached list
 * before it posts the notification, so an observer that reads favoriteTracks() gets a fresh load.
 * The direction flag steers both the list and the walk over recent artists.
 */
#include "model/CoreDataController.h"

#include "model/ItemEngine.h"
#include "model/LinkNames.h"
#include "model/ModelLogging.h"
#include "model/RemoteAction.h"
#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "platform/ManagedObjectContext.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectContextProvider.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

namespace {

QString sortKey(FavoriteTrackSortOptions option)
{
    switch (option) {
    case FavoriteTrackSortOptions::TrackName:
        return QLatin1String(Favorite::kTrackName);
    case FavoriteTrackSortOptions::ArtistName:
        return QLatin1String(Favorite::kTrackArtist);
    case FavoriteTrackSortOptions::AlbumName:
        return QLatin1String(Favorite::kTrackAlbum);
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new option is left out of it.
    return QLatin1String(Favorite::kTrackName);
}

// Built from the default locale at each call, so every load sorts by the locale in force at that
// moment.
QCollator nameCollator()
{
    QLocale locale;
    // The POSIX "C" locale has no collation of its own, and Qt compares code units there,
    // which would lose the case-blind and numeric order; the neutral English order stands in.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // Case-insensitive ICU collation compares at secondary strength, which also ignores
    // character width while accents still count.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Punctuation takes part in the collation itself, so "R.E.M." and "REM" already differ there
    // and are not left to the code-unit tie-break.
    collator.setIgnorePunctuation(false);
    return collator;
}

// Gives zero only for identical texts, so two different names never tie. The collator settles most
// pairs, and the second step is reached just when it finds no difference.
int compareWith(const QCollator &collator, const QString &a, const QString &b)
{
    const int order = collator.compare(a, b);
    if (order != 0)
        return order;
    // Forced ordering: texts equal under the collation but not identical still get a fixed
    // order, by code units ("AAA" before "aaa").
    return a.compare(b, Qt::CaseSensitive);
}

} // namespace

// Null is passed so that context() looks the provider up at each operation; the instance may
// therefore be made before the application installs one. It is never deleted, so references to it
// stay valid during exit.
CoreDataController &CoreDataController::sharedController()
{
    // A function-local static: made once, concurrent first callers wait for it.
    static CoreDataController *const instance = new CoreDataController(nullptr);
    return *instance;
}

CoreDataController::CoreDataController(ObjectContextProvider *appDelegate)
    : m_appDelegate(appDelegate)
{
}

// An explicit provider wins over the application's. Null comes back when there is no provider or
// it has no context, so callers must check. The assertion is gone in release builds, where keeping
// to the main thread rests on the caller alone.
std::shared_ptr<ManagedObjectContext> CoreDataController::context() const
{
    Q_ASSERT(MainThread::isMainThread());
    ObjectContextProvider *provider = m_appDelegate ? m_appDelegate : ObjectContextProvider::application();
    return provider ? provider->managedObjectContext() : nullptr;
}

// There is no comparison with the old value: after setFavoriteTrackSortAscending(false), assigning
// the same option again makes the next read load the list in the new direction.
void CoreDataController::setFavoriteTrackSortOption(FavoriteTrackSortOptions option)
{
    m_favoriteTrackSortOption = option;
    m_favoriteTracks.reset();
}

// An empty result is cached like any other, also when it comes from an absent store or a failed
// fetch; the next load then waits until the list is dropped.
QList<FavoritePtr> CoreDataController::favoriteTracks()
{
    if (!m_favoriteTracks) {
        QList<FavoritePtr> copies;
        for (const FavoritePtr &favorite : loadFavoriteTracks()) {
            // The Rdio key is withheld from the list, not taken from the store.
            FavoritePtr copy = favorite->copy();
            copy->setRdioPlayKey(std::nullopt);
            copies.append(copy);
        }
        m_favoriteTracks = copies;
    }
    return *m_favoriteTracks;
}

QList<FavoritePtr> CoreDataController::loadFavoriteTracks()
{
    const auto objectContext = context();
    if (!objectContext || !objectContext->entity(QLatin1String(Favorite::kEntityName)))
        return {};
    // Shared because the sort function holds it by value: copying the function copies a pointer
    // and not the collator, which lives as long as the last copy.
    const auto collator = std::make_shared<QCollator>(nameCollator());
    FetchRequest request;
    request.entityName = QLatin1String(Favorite::kEntityName);
    request.fetchBatchSize = kFetchBatchSize;
    request.sortDescriptors = {{sortKey(m_favoriteTrackSortOption), m_favoriteTrackSortAscending,
                                [collator](const QVariant &a, const QVariant &b) {
                                    // An absent value sorts before a present one: absent against a
                                    // text gives 0 - 1 = -1, the reverse gives 1, and two absent
                                    // values give 0.
                                    if (!a.isValid() || !b.isValid())
                                        return int(a.isValid()) - int(b.isValid());
                                    return compareWith(*collator, a.toString(), b.toString());
                                }}};
    const auto records = objectContext->executeFetchRequest(request);
    if (!records)
        return {};
    QList<FavoritePtr> favorites;
    for (const ManagedObjectPtr &record : *records) {
        FavoritePtr favorite = std::dynamic_pointer_cast<Favorite>(record);
        // One record of another class empties the whole result; it is not skipped.
        if (!favorite)
            return {};
        favorites.append(favorite);
    }
    return favorites;
}

QStringList CoreDataController::fetchRecentArtistNames(qint64 count)
{
    // Decided before the hop to the main thread, so such a call never waits.
    if (count <= 0)
        return {};
    // Filled by reference from the main thread, which works because the call below returns only
    // after its block has run.
    QStringList names;
    // The context belongs to the main thread: the fetch runs there and only texts come back.
    MainThread::sync([this, count, &names] { names = recentArtistNames(count); });
    return names;
}

QStringList CoreDataController::recentArtistNames(qint64 count)
{
    const auto objectContext = context();
    if (!objectContext || !objectContext->entity(QLatin1String(Favorite::kEntityName)))
        return {};
    FetchRequest request;
    request.entityName = QLatin1String(Favorite::kEntityName);
    request.fetchBatchSize = kFetchBatchSize;
    // Oldest first; walked from the end for newest first. Creation dates carry milliseconds,
    // so a burst of favourites can share one; among those the later insertion is the newer.
    request.sortDescriptors = {{QLatin1String(Favorite::kCreationDate), true, {}}};
    const auto records = objectContext->executeFetchRequest(request);
    if (!records)
        return {};
    const qsizetype total = records->size();
    QStringList names;
    QSet<QString> seen; // canonical (NFC) forms
    // The limit is on favourites visited, not on names found, so repeats and records without an
    // artist use it up: artists A, A, B with a count of 2 give just A.
    for (qsizetype i = 0; i < total && i < count; ++i) {
        // With 5 records and a count of 3, ascending visits 0, 1, 2 and descending visits 4, 3, 2.
        const qsizetype index = m_favoriteTrackSortAscending ? i : total - 1 - i;
        const QVariant artist = records->at(index)->value(QLatin1String(Favorite::kTrackArtist));
        if (!artist.isValid())
            continue;
        const QString name = artist.toString();
        // Used for comparison only: an accented letter stored as one code point or as letter plus
        // combining mark counts as the same name, and the spelling met first is the one returned.
        const QString canonical = name.normalized(QString::NormalizationForm_C);
        if (seen.contains(canonical))
            continue;
        seen.insert(canonical);
        names.append(name);
    }
    return names;
}

// Null stands for no match, no store and a failed fetch alike; the caller cannot tell them apart.
FavoritePtr CoreDataController::checkIfTrackExists(const Track &track)
{
    const auto objectContext = context();
    if (!objectContext || !objectContext->entity(QLatin1String(Favorite::kEntityName)))
        return nullptr;
    FetchRequest request;
    request.entityName = QLatin1String(Favorite::kEntityName);
    request.equalTo = {{QLatin1String(Favorite::kTrackName), track.name()},
                       {QLatin1String(Favorite::kTrackAlbum), track.albumName()},
                       {QLatin1String(Favorite::kTrackArtist), track.artistName()}};
    // Oldest first, so that among records sharing a creation date the last inserted comes
    // last: the newest is the last record.
    request.sortDescriptors = {{QLatin1String(Favorite::kCreationDate), true, {}}};
    request.fetchBatchSize = 1;
    const auto records = objectContext->executeFetchRequest(request);
    if (!records || records->isEmpty())
        return nullptr;
    return std::dynamic_pointer_cast<Favorite>(records->last());
}

// Fills a new record without saving it, so the caller must follow with saveFavorites(). The
// creation date is left to Favorite::awakeFromInsert(), and no Rdio key is written.
FavoritePtr CoreDataController::createFavoriteTrack(const Track &track)
{
    const auto objectContext = context();
    if (!objectContext)
        return nullptr;
    const ManagedObjectPtr record = objectContext->insertNewObject(QLatin1String(Favorite::kEntityName));
    FavoritePtr favorite = std::dynamic_pointer_cast<Favorite>(record);
    if (!favorite) {
        // A record of the wrong class is already in the context here; unless it is deleted, the
        // next save would store it.
        if (record)
            objectContext->deleteObject(record);
        return nullptr;
    }
    favorite->setTrackName(track.name());
    favorite->setTrackAlbum(track.albumName());
    favorite->setTrackArtist(track.artistName());
    favorite->setITunesPlayKey(track.iTunesPlayKey());
    favorite->setSpotifyPlayKey(track.spotifyPlayKey());
    return favorite;
}

// The steps after the save run even when it fails or there is no context, so observers and the
// engine are told in every case. A failure is logged and not passed to the caller.
void CoreDataController::saveFavorites()
{
    if (const auto objectContext = context()) {
        QString error;
        if (!objectContext->save(&error)) {
            const auto store = objectContext->persistentStoreCoordinator();
            const QVariantMap userInfo{{QStringLiteral("file"), store ? store->filePath() : QString()}};
            qCWarning(lcModel).noquote().nospace() << "Could not save " << error << ", " << userInfo;
        }
    }
    m_favoriteTracks.reset();
    NotificationCenter::defaultCenter().post(QLatin1String(kFavoritesUpdateNotification));
    ItemEngine::engine().refreshFavoriteArtists();
}

// Removal takes one record, the newest match. If two records share the track's name, album and
// artist, the older one remains and is what the next toggle finds.
void CoreDataController::toggleFavoriteTrack(const std::shared_ptr<Track> &track, ReportEventLocation location)
{
    if (!track)
        return;
    if (const FavoritePtr existing = checkIfTrackExists(*track)) {
        if (const auto objectContext = context())
            objectContext->deleteObject(existing);
        saveFavorites();
        ItemEngine::engine().reportRemoveFavorites(track, location);
        return;
    }

    // The save comes before the null check, so the list is dropped and observers are told even
    // when nothing was added.
    const FavoritePtr created = createFavoriteTrack(*track);
    saveFavorites();
    // Without a store nothing was added: there is nothing to report or to announce.
    if (!created)
        return;
    ItemEngine::engine().reportAddFavorites(track, location);

    // Compared by value and not by pointer, so a different object that equals the playing track
    // counts as playing.
    const std::shared_ptr<Track> playing = ItemEngine::engine().currentTrack();
    if (!playing || !(*playing == *track))
        return;
    const UserDefaults &defaults = UserDefaults::standard();
    const QLatin1String showRemoteActivityKey(SettingsKeys::kShowRemoteActivityKey);
    const QVariant hostName = defaults.object(QLatin1String(LinkNames::kHostNameKey));
    // A host name that is missing or not stored as text stops the message; it is not converted.
    if (!defaults.holdsTrue(showRemoteActivityKey)
        || hostName.metaType() != QMetaType::fromType<QString>())
        return;
    ItemEngine::engine().sendMessageToHost(
        RemoteActions::rawValue(RemoteAction::reportAddedToFavorites),
        QVariantMap{{QStringLiteral("userName"), hostName.toString()}});
}

void CoreDataController::updateFavoriteTrack(const FavoritePtr &favorite, const Track &track)
{
    if (favorite) {
        // For a copy from favoriteTracks() this gives two targets, the stored record and the copy,
        // so the caller's object shows the new keys too. When the look-up returns `favorite`
        // itself, it is written once.
        QList<FavoritePtr> targets{favorite->storedFavorite()};
        if (targets.first() != favorite)
            targets.append(favorite);
        for (const FavoritePtr &target : targets) {
            if (!target)
                continue;
            // A key the track lacks leaves the favourite's own key alone, so an update adds or
            // replaces keys but never clears one.
            if (const auto key = track.iTunesPlayKey())
                target->setITunesPlayKey(*key);
            if (const auto key = track.spotifyPlayKey())
                target->setSpotifyPlayKey(*key);
        }
    }
    // Runs for a null favourite too, which still drops the list and notifies observers.
    saveFavorites();
}
