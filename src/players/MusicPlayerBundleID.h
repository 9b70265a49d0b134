#pragma once

#include <QString>
#include <optional>

// The application identifiers of the three scripted players. The system names an
// application by them; on Linux PlayerApplications maps each to the MPRIS bus name under
// which the running player is found.
enum class MusicPlayerBundleID {
    iTunes,
    Spotify,
    Rdio,
};

namespace MusicPlayerBundleIDs {

// "com.apple.iTunes", "com.spotify.client" or "com.rdio.desktop".
QString rawValue(MusicPlayerBundleID identifier);
// The case whose raw value equals `text` exactly (case-sensitive), else nothing.
std::optional<MusicPlayerBundleID> fromRawValue(const QString &text);

} // namespace MusicPlayerBundleIDs
