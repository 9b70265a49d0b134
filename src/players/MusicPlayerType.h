#pragma once

#include <QString>
#include <optional>

// The kinds of player the system controls, in this order. For the three scripted players the
// raw value is also the application's name in the controller's texts and look-ups (on
// Linux, PlayerApplications maps it to a launchable application and an MPRIS bus name).
enum class MusicPlayerType {
    iTunes,
    Spotify,
    Rdio,
    Remote,
    Pandora,
};

namespace MusicPlayerTypes {

// "iTunes", "Spotify", "Rdio", "Remote" or "Pandora".
QString rawValue(MusicPlayerType type);
// The case whose raw value equals `text` exactly (case-sensitive), else nothing.
std::optional<MusicPlayerType> fromRawValue(const QString &text);

} // namespace MusicPlayerTypes
