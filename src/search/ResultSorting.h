#pragma once

#include "model/PandoraItem.h"
#include "model/SortDirection.h"
#include "model/SortType.h"
#include "model/Track.h"

#include <QList>
#include <QString>
#include <optional>

// How the result lists are ordered when the user clicks a column header.
//
// Direction: the same key again turns AZ into ZA and ZA (or none) into AZ; another key, or
// none before, starts at AZ.
//
// Order: one key per item, nothing breaks a tie (equal keys may come out in any order).
// Keys are compared in their canonical composition (NFC), code unit by code unit: byte order
// for ASCII (so upper-case letters sort before lower-case ones, and a prefix before the
// longer text), canonically equivalent spellings equal, letter case counting, no locale. The
// composed forms are made once per sort, so the comparison is one strict weak order however
// ASCII and other texts mix.
namespace ResultSorting {

SortDirection nextDirection(std::optional<SortType> currentType, std::optional<SortDirection> currentDirection,
                            SortType requested);

// The form a key is compared in.
QString comparisonKey(const QString &text);

// Tracks by their name, artist name or album name.
void sortTracks(QList<TrackPtr> &tracks, SortType key, SortDirection direction);
// Pandora results by name.
void sortPandoraItems(QList<PandoraItemPtr> &items, SortDirection direction);

} // namespace ResultSorting
