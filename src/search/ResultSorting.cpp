/*
 * Orders result lists by a text key. sortByKey pairs each item with its composed key, sorts the
 * pairs and rebuilds the list from them; sortTracks and sortPandoraItems only choose the key. The
 * current sort column and direction are the caller's to keep: nextDirection works them out from
 * what it is given.
 */
#include "search/ResultSorting.h"

#include <algorithm>
#include <vector>

namespace {

// Sorts `items` by the key `keyOf` gives each, computing every key once.
template <typename Item, typename KeyOf>
void sortByKey(QList<Item> &items, SortDirection direction, KeyOf keyOf)
{
    struct Keyed {
        QString key;
        Item item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(items.size()));
    for (const Item &item : std::as_const(items))
        keyed.push_back({ResultSorting::comparisonKey(keyOf(*item)), item});
    if (direction == SortDirection::AZ)
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    else
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return b.key < a.key; });
    QList<Item> sorted;
    sorted.reserve(items.size());
    for (Keyed &entry : keyed)
        sorted.append(std::move(entry.item));
    items = std::move(sorted);
}

} // namespace

namespace ResultSorting {

SortDirection nextDirection(std::optional<SortType> currentType, std::optional<SortDirection> currentDirection,
                            SortType requested)
{
    // An empty optional equals no value, so a first click gives AZ. Name after Name in AZ gives
    // ZA; Artist after Name in AZ gives AZ.
    if (currentType == requested && currentDirection == SortDirection::AZ)
        return SortDirection::ZA;
    return SortDirection::AZ;
}

QString comparisonKey(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

void sortTracks(QList<TrackPtr> &tracks, SortType key, SortDirection direction)
{
    sortByKey(tracks, direction, [key](const Track &track) {
        switch (key) {
        case SortType::Name:
            return track.name();
        case SortType::Artist:
            return track.artistName();
        case SortType::Album:
            return track.albumName();
        }
        // Reached only by a value outside the enumerators, which then sorts by name.
        return track.name();
    });
}

void sortPandoraItems(QList<PandoraItemPtr> &items, SortDirection direction)
{
    sortByKey(items, direction, [](const PandoraItem &item) { return item.name(); });
}

} // namespace ResultSorting
