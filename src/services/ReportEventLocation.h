#pragma once

#include <QString>

// The place where a user action happened, as the usage reporter records it.
enum class ReportEventLocation { Panel, Window, Hotkey };

// "panel", "window" or "hotkey".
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
