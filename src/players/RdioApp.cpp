/*
 * Sends a key unchanged to the bound player as an MPRIS OpenUri request.
 */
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
