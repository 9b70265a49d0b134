#pragma once

#include "platform/GlobalKeyGrabber.h"

// A system-wide key monitor that holds whatever it is given and never sees a key: its mere
// presence is what lets a hotkey manager offer the system-wide shortcut (an X11 session).
class HoldingKeyGrabber : public GlobalKeyGrabber
{
public:
    void setCombinations(const QList<Combination> &combinations) override { m_held = combinations; }
    QList<Combination> heldCombinations() const override { return m_held; }
    void synchronize() override {}

private:
    QList<Combination> m_held;
};
