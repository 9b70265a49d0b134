#pragma once

#include <QString>

// Where the Pandora bridge stands with the web player's sign-in.
enum class PandoraLoginState {
    Connected,    // signed in: the page scripts act
    Attempting,   // the sign-in form was submitted; its outcome is awaited
    Disconnected, // not signed in, no sign-in page known to be ready (the value at creation)
    Ready,        // the sign-in page finished loading; only now does a sign-in attempt act
};

inline QString pandoraLoginStateName(PandoraLoginState state)
{
    switch (state) {
    case PandoraLoginState::Connected:
        return QStringLiteral("Connected");
    case PandoraLoginState::Attempting:
        return QStringLiteral("Attempting");
    case PandoraLoginState::Disconnected:
        return QStringLiteral("Disconnected");
    case PandoraLoginState::Ready:
        return QStringLiteral("Ready");
    }
    return QString();
}
