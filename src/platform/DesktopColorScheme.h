#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;

// Whether the desktop shows dark panels and menus: the "color-scheme" of the XDG Settings
// portal (namespace "org.freedesktop.appearance"; 1 prefers dark, 0 has no preference, 2
// prefers light), followed live through the portal's SettingChanged signal. Until the portal
// answers, and when there is none, the application palette decides (a dark window colour
// counts as dark).
//
// The portal is asked without blocking: the first answer arrives later and emits changed().
// Main thread only.
class DesktopColorScheme : public QObject
{
    Q_OBJECT

public:
    static constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
    static constexpr char kAppearanceNamespace[] = "org.freedesktop.appearance";
    static constexpr char kColorSchemeKey[] = "color-scheme";
    static constexpr uint kPreferDark = 1;

    // The session bus's scheme, made on first use and kept for the run.
    static DesktopColorScheme &shared();

    explicit DesktopColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    virtual bool isDark() const;
    // True once the portal answered with a colour scheme.
    bool portalAnswered() const { return m_portalValue >= 0; }

signals:
    // The answer of isDark() may have changed (the portal's first answer, or a change).
    void changed();

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void takeValue(const QVariant &value);

    QDBusConnection m_bus;
    int m_portalValue = -1; // -1: no answer
};
