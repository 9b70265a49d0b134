#pragma once

#include "model/RemoteAction.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>

// Link messages as the program sends them, for tests, benchmarks and the fuzz target's seed
// corpus: one message {"action", "payload"} for each action, with the payload keys and value
// types its sender writes, item dictionaries laid out as Track, Album and PandoraItem write
// them (a test holds them to the model's own dictionaries), non-ASCII names and a title
// holding CR LF. Plain values: no model object is made, so the fuzz build needs no more than
// the codec.
namespace SyntheticLinkMessages {

// The message of `action`.
QVariantMap message(RemoteAction action);

// One message for each of the 31 actions, in case order, then the second form of the actions
// that have one ("albumArtChanged" with "useDefault", "requestBroadcast" asking for the
// stations).
QList<QVariantMap> all();

// A "trackChanged" as a server sends it on a track change: the track dictionary with its
// eleven keys, "source", "trackDuration", "playerPosition", the four availability flags,
// "iTunesRating" and "ClientName".
QVariantMap trackChanged();

// An "albumArtChanged" carrying `bytes` bytes of image data that do not compress or repeat.
QVariantMap albumArtChanged(qsizetype bytes);

// Item dictionaries.
QVariantMap trackDictionary(int number);
QVariantMap albumDictionary(bool includeTracks);
QVariantMap pandoraDictionary();

} // namespace SyntheticLinkMessages
