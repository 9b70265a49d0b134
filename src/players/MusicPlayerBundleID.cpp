/*
 * Turns each application identifier into its fixed text and back, the way back comparing against
 * the texts of the way out so that the two cannot disagree.
 */
#include "players/MusicPlayerBundleID.h"

namespace MusicPlayerBundleIDs {

namespace {
// fromRawValue() finds only what is listed here; a new enum case needs its entry as well.
constexpr MusicPlayerBundleID kAllIdentifiers[] = {MusicPlayerBundleID::iTunes, MusicPlayerBundleID::Spotify,
                                                   MusicPlayerBundleID::Rdio};
}

QString rawValue(MusicPlayerBundleID identifier)
{
    switch (identifier) {
    case MusicPlayerBundleID::iTunes:
        return QStringLiteral("com.apple.iTunes");
    case MusicPlayerBundleID::Spotify:
        return QStringLiteral("com.spotify.client");
    case MusicPlayerBundleID::Rdio:
        return QStringLiteral("com.rdio.desktop");
    }
    return {};
}

std::optional<MusicPlayerBundleID> fromRawValue(const QString &text)
{
    for (const MusicPlayerBundleID identifier : kAllIdentifiers) {
        if (rawValue(identifier) == text)
            return identifier;
    }
    return std::nullopt;
}

} // namespace MusicPlayerBundleIDs
