#pragma once

#include <QString>

// The place where a user action happened, as the usage reporter records it.
enum class ReportEventLocation { Panel = 0, Window = 1, Hotkey = 2 };

// "panel", "window" or "hotkey" (the reporter never sends an event of a hotkey).
inline QString reportEventLocationName(ReportEventLocation location)
{
    switch (location) {
    case ReportEventLocation::Panel:
        return QStringLiteral("panel");
    case ReportEventLocation::Window:
        return QStringLiteral("window");
    case ReportEventLocation::Hotkey:
        return QStringLiteral("hotkey");
    }
    return QString();
}
