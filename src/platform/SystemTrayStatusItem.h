#pragma once

#include "platform/StatusItem.h"

#include <QDBusConnection>
#include <QIcon>
#include <QPointer>

class QSystemTrayIcon;
class TrayHostWatcher;

// StatusItem on Qt's system tray icon, which speaks StatusNotifierItem over the session bus
// where a tray host runs (KDE, GNOME with the AppIndicator extension, most panels) and falls
// back to the older XEmbed tray on X11.
//
// Qt decides between the two once, when the first tray icon is made, and keeps that choice
// for the run: an icon made before any host was there would never reach one that comes
// later. So the Qt icon is made only once a host is there: at once when one runs at start (a
// StatusNotifierItem host, or an XEmbed tray on X11), otherwise the moment a watcher appears
// on the bus (TrayHostWatcher), with everything the shell set meanwhile. isAvailable() is
// true from then on for as long as the host stays; isVisible() is what the shell asked for.
class SystemTrayStatusItem : public StatusItem
{
    Q_OBJECT

public:
    explicit SystemTrayStatusItem(QObject *parent = nullptr);
    explicit SystemTrayStatusItem(const QDBusConnection &bus, QObject *parent = nullptr);
    ~SystemTrayStatusItem() override;

    bool isAvailable() const override;

    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &toolTip) override;
    QString toolTip() const override;

    void setTitle(const QString &title) override;
    QString title() const override;

    void setMenu(QMenu *menu) override;
    QMenu *menu() const override;

    void setVisible(bool visible) override;
    bool isVisible() const override;

    QRect geometry() const override;

private:
    void hostPresenceChanged();
    void makeTrayIcon();
    void updateToolTip();
    void updateVisibility();

    TrayHostWatcher *m_hostWatcher = nullptr;
    bool m_xembedTrayAtStart = false;
    bool m_available = false;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QIcon m_icon;
    QPointer<QMenu> m_menu;
    QString m_toolTip;
    QString m_title;
    bool m_wantsVisible = false;
};
