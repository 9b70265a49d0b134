#include "platform/SystemTrayStatusItem.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayStatusItem::SystemTrayStatusItem(QObject *parent)
    : StatusItem(parent)
    , m_trayIcon(new QSystemTrayIcon(this))
{
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit activated();
    });
}

SystemTrayStatusItem::~SystemTrayStatusItem()
{
    // Detach the menu before the icon goes, so the tray never points at a menu its owner
    // has already deleted.
    m_trayIcon->setContextMenu(nullptr);
    m_trayIcon->hide();
}

bool SystemTrayStatusItem::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayStatusItem::setIcon(const QIcon &icon)
{
    m_trayIcon->setIcon(icon);
}

void SystemTrayStatusItem::setToolTip(const QString &toolTip)
{
    m_toolTip = toolTip;
    updateToolTip();
}

QString SystemTrayStatusItem::toolTip() const
{
    return m_toolTip;
}

void SystemTrayStatusItem::setTitle(const QString &title)
{
    m_title = title;
    updateToolTip();
}

QString SystemTrayStatusItem::title() const
{
    return m_title;
}

void SystemTrayStatusItem::setMenu(QMenu *menu)
{
    m_menu = menu;
    m_trayIcon->setContextMenu(menu);
}

QMenu *SystemTrayStatusItem::menu() const
{
    return m_menu;
}

void SystemTrayStatusItem::setVisible(bool visible)
{
    m_wantsVisible = visible;
    // Without a StatusNotifierItem host, Qt falls back to the XEmbed tray, which exists on X11
    // only and shows the icon once a tray manager appears. Elsewhere there is nothing to show
    // it in, and trying only makes Qt complain.
    const bool canShow = isAvailable() || QGuiApplication::platformName() == QLatin1String("xcb");
    m_trayIcon->setVisible(visible && canShow);
}

bool SystemTrayStatusItem::isVisible() const
{
    return m_wantsVisible;
}

QRect SystemTrayStatusItem::geometry() const
{
    return m_trayIcon->geometry();
}

void SystemTrayStatusItem::updateToolTip()
{
    // The tray has nowhere to put text beside the icon: the title leads the tool tip.
    if (m_title.isEmpty())
        m_trayIcon->setToolTip(m_toolTip);
    else if (m_toolTip.isEmpty())
        m_trayIcon->setToolTip(m_title);
    else
        m_trayIcon->setToolTip(m_title + u'\n' + m_toolTip);
}
