#pragma once

#include "model/ItemSourceType.h"

#include <QString>
#include <optional>

// One service: the service of a play request, of the server's active player, of an item's
// preferred player and of a service icon. The raw value is the text the remote link sends.
enum class MusicItemSourceType {
    iTunes,
    Spotify,
    Rdio,
    Pandora,
    AppleMusic,
};

namespace MusicItemSource {

// "iTunes", "Spotify", "Rdio", "Pandora" or "AppleMusic".
QString rawValue(MusicItemSourceType source);

// The case whose raw value equals `text` exactly (case-sensitive, whole text), or nothing:
// "itunes" and "Spotify " name no service. Never falls back to a default case.
std::optional<MusicItemSourceType> fromRawValue(const QString &text);

// The one-member set of the same service.
ItemSourceType toSourceSet(MusicItemSourceType source);

} // namespace MusicItemSource
