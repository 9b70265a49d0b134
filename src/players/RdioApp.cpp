#include "players/RdioApp.h"

#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"

RdioApp::RdioApp()
    : ScriptedApplication(MusicPlayerBundleID::Rdio)
{
}

void RdioApp::playKey(const QString &key) const
{
    mpris().send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {key});
}

std::optional<qint64> RdioApp::playerPositionSeconds() const
{
    const std::optional<qint64> microseconds = positionMicroseconds();
    if (!microseconds)
        return std::nullopt;
    return *microseconds / 1000000;
}

std::optional<qint64> RdioApp::trackDurationSeconds() const
{
    const std::optional<qint64> microseconds = trackLengthMicroseconds();
    if (!microseconds)
        return std::nullopt;
    return *microseconds / 1000000;
}

void RdioApp::setPlayerPositionSeconds(qint64 seconds) const
{
    setPositionMicroseconds(seconds * 1000000);
}
