#pragma once

#include "platform/ApplicationControl.h"

// ApplicationControl over the Qt application: its focus window, its top-level windows and
// its quit. On X11 the activation hands the press's server time to Qt's XCB connection, whose
// next window show and activation request then carry it (_NET_WM_USER_TIME and the
// _NET_ACTIVE_WINDOW request); elsewhere the activation has nothing to do.
class QtApplicationControl : public ApplicationControl
{
public:
    bool isActive() const override;
    void activateIgnoringOtherApps(quint32 userTime) override;
    void hide() override;
    void terminate() override;
};
