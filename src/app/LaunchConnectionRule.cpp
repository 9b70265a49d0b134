/*
 * Reads the settings from top to bottom and leaves at the first condition that decides, so one run
 * makes at most one call on the link.
 */
#include "app/LaunchConnectionRule.h"

#include "app/LaunchLink.h"
#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "players/MusicPlayer.h"

void LaunchConnectionRule::run(LaunchLink &link, const UserDefaults &defaults, MusicPlayer *activePlayer)
{
    const QString controlMac = QLatin1String(SettingsKeys::kControlMacKey);
    const QString wantServer = QLatin1String(SettingsKeys::kWantServerKey);
    if (!defaults.holdsBool(controlMac) || !defaults.holdsBool(wantServer))
        return;
    // Serving is tested before auto connect: with "Want Server" and "Auto Connect" both true this
    // Mac starts its server and does not link to another.
    if (defaults.holdsTrue(controlMac) || defaults.holdsTrue(wantServer)) {
        link.startServer();
        return;
    }
    if (!defaults.holdsTrue(QLatin1String(SettingsKeys::kAutoConnectKey)))
        return;
    if (activePlayer && activePlayer->isPlaying())
        return; // music already plays on this Mac
    const QVariant lastHost = defaults.object(QLatin1String(kLastHostNameKey));
    if (lastHost.typeId() != QMetaType::QString)
        return;
    link.connectToHostName(lastHost.toString());
}
