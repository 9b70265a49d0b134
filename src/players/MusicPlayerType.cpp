/*
 * Maps each kind of player to its fixed name and back; the look-up from text tries the kinds in
 * turn and compares with rawValue().
 */
#include "players/MusicPlayerType.h"

namespace MusicPlayerTypes {

namespace {
// A kind left out of this list would still have a name but never be found by it.
constexpr MusicPlayerType kAllTypes[] = {MusicPlayerType::iTunes, MusicPlayerType::Spotify, MusicPlayerType::Rdio,
                                         MusicPlayerType::Remote, MusicPlayerType::Pandora};
}

QString rawValue(MusicPlayerType type)
{
    switch (type) {
    case MusicPlayerType::iTunes:
        return QStringLiteral("iTunes");
    case MusicPlayerType::Spotify:
        return QStringLiteral("Spotify");
    case MusicPlayerType::Rdio:
        return QStringLiteral("Rdio");
    case MusicPlayerType::Remote:
        return QStringLiteral("Remote");
    case MusicPlayerType::Pandora:
        return QStringLiteral("Pandora");
    }
    // Reached only by a value outside the enum.
    return {};
}

std::optional<MusicPlayerType> fromRawValue(const QString &text)
{
    for (const MusicPlayerType type : kAllTypes) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

} // namespace MusicPlayerTypes
