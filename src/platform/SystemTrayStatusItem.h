#pragma once

#include "platform/StatusItem.h"

#include <QPointer>

class QSystemTrayIcon;

// StatusItem on Qt's system tray icon, which speaks StatusNotifierItem over the session bus
// where a watcher runs (KDE, GNOME with the AppIndicator extension, most panels) and falls
// back to the older XEmbed tray on X11. isVisible() is what the shell asked for; on a
// platform without any tray the icon stays hidden whatever it asked.
class SystemTrayStatusItem : public StatusItem
{
    Q_OBJECT

public:
    explicit SystemTrayStatusItem(QObject *parent = nullptr);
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
    void updateToolTip();

    QSystemTrayIcon *m_trayIcon = nullptr;
    QPointer<QMenu> m_menu;
    QString m_toolTip;
    QString m_title;
    bool m_wantsVisible = false;
};
