/*
 * Talks to the Spotify client over MPRIS: sends it URIs to open, reads the playing position, and
 * turns track metadata into a Spotify URI. spotifyUrl() fetches the current metadata and leaves
 * the conversion to the static spotifyUri(), which SpotifyPlayer also calls on metadata it already
 * holds. Values that can't be read come back as nullopt.
 */
#include "players/SpotifyApp.h"

#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"

#include <QUrl>

namespace {

const QString kSpotifyPathPrefix = QStringLiteral("/com/spotify/");
const QString kSpotifyUriPrefix = QStringLiteral("spotify:");
const QString kOpenSpotifyHost = QStringLiteral("open.spotify.com");

} // namespace

SpotifyApp::SpotifyApp()
    : ScriptedApplication(MusicPlayerBundleID::Spotify)
{
}

void SpotifyApp::playURI(const QString &uri) const
{
    mpris().send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {uri});
}

std::optional<qint64> SpotifyApp::playerPositionMilliseconds() const
{
    const std::optional<qint64> microseconds = positionMicroseconds();
    if (!microseconds)
        return std::nullopt;
    return *microseconds / 1000; // integer division cuts toward zero
}

std::optional<QString> SpotifyApp::spotifyUrl() const
{
    const std::optional<QVariantMap> track = currentTrack();
    if (!track)
        return std::nullopt;
    return spotifyUri(*track);
}

void SpotifyApp::setRepeating() const
{
    const QVariant loop = mpris().readProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty);
    // Only a text is written back: a reading of another type, an invalid variant included, sends
    // nothing.
    if (loop.metaType() == QMetaType::fromType<QString>())
        mpris().writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, loop);
}

void SpotifyApp::setShuffling() const
{
    const QVariant shuffle = mpris().readProperty(Mpris::kPlayerInterface, Mpris::kShuffleProperty);
    if (shuffle.metaType().id() == QMetaType::Bool)
        mpris().writeProperty(Mpris::kPlayerInterface, Mpris::kShuffleProperty, shuffle);
}

std::optional<QString> SpotifyApp::spotifyUri(const QVariantMap &metadata)
{
    if (const std::optional<QString> id = Mpris::trackId(metadata)) {
        if (id->startsWith(kSpotifyUriPrefix))
            return *id;
        if (id->startsWith(kSpotifyPathPrefix)) {
            // "/com/spotify/track/abc" leaves "track/abc", which becomes "spotify:track:abc". With
            // an empty part or a third one, the id is passed over and the address below is tried.
            const QStringList parts = id->mid(kSpotifyPathPrefix.size()).split(QLatin1Char('/'));
            if (parts.size() == 2 && !parts.at(0).isEmpty() && !parts.at(1).isEmpty())
                return kSpotifyUriPrefix + parts.at(0) + QLatin1Char(':') + parts.at(1);
        }
    }
    if (const std::optional<QString> address = Mpris::trackAddress(metadata)) {
        const QUrl url(*address);
        // Skipping empty parts drops the one before the leading slash, so "/track/abc" gives
        // exactly two. path() leaves out the query, so a "?..." tail never ends up in the URI.
        const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (url.host() == kOpenSpotifyHost && parts.size() == 2)
            return kSpotifyUriPrefix + parts.at(0) + QLatin1Char(':') + parts.at(1);
    }
    return std::nullopt;
}
