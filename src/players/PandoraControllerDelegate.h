#pragma once

#include <QString>

// Follows a Pandora sign-in: the Pandora settings pane. The bridge holds its delegate weakly
// (a delegate that is a QObject is dropped when it is destroyed). Calls come on the main
// thread.
class PandoraControllerDelegate
{
public:
    virtual ~PandoraControllerDelegate() = default;

    // A sign-in was recognised (also again, for each further counter page).
    virtual void pandoraControllerLoginSucceeded() = 0;
    // A sign-in failed: the web player's visible error texts joined by ", ", or a fixed text.
    // The texts are the page's markup as it stands; show them as plain text.
    virtual void pandoraControllerLoginFailed(const QString &message) = 0;
    // The login state was written (also with the value it already held).
    virtual void pandoraControllerLoginStateChanged() = 0;
};
