#include "platform/SystemTrayStatusItem.h"

#include "platform/TrayHostWatcher.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// An XEmbed tray (the X11 system tray of older panels) owns the selection
// _NET_SYSTEM_TRAY_S<screen>. Asked straight of the X server: asking Qt would make it settle
// its tray choice before a StatusNotifierItem host had a chance to appear.
bool hasXEmbedTray()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static constexpr char kSelection[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kSelection - 1, kSelection), nullptr);
    if (!atom)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    return owned;
}

} // namespace

SystemTrayStatusItem::SystemTrayStatusItem(QObject *parent)
    : SystemTrayStatusItem(QDBusConnection::sessionBus(), parent)
{
}

SystemTrayStatusItem::SystemTrayStatusItem(const QDBusConnection &bus, QObject *parent)
    : StatusItem(parent)
    , m_hostWatcher(new TrayHostWatcher(bus, this))
    , m_xembedTrayAtStart(hasXEmbedTray())
{
    connect(m_hostWatcher, &TrayHostWatcher::presenceChanged, this, &SystemTrayStatusItem::hostPresenceChanged);
    m_available = m_hostWatcher->isPresent() || m_xembedTrayAtStart;
    if (m_available)
        makeTrayIcon();
}

SystemTrayStatusItem::~SystemTrayStatusItem()
{
    // Detach the menu before the icon goes, so the tray never points at a menu its owner
    // has already deleted.
    if (m_trayIcon) {
        m_trayIcon->setContextMenu(nullptr);
        m_trayIcon->hide();
    }
}

bool SystemTrayStatusItem::isAvailable() const
{
    return m_available;
}

void SystemTrayStatusItem::hostPresenceChanged()
{
    const bool available = m_hostWatcher->isPresent() || m_xembedTrayAtStart;
    if (available && !m_trayIcon)
        makeTrayIcon();
    // A host that restarts finds the icon again: Qt registers it with each new watcher.
    if (available == m_available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}

void SystemTrayStatusItem::makeTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(this);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit activated();
    });
    m_trayIcon->setIcon(m_icon);
    m_trayIcon->setContextMenu(m_menu);
    updateToolTip();
    updateVisibility();
}

void SystemTrayStatusItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    if (m_trayIcon)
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
    if (m_trayIcon)
        m_trayIcon->setContextMenu(menu);
}

QMenu *SystemTrayStatusItem::menu() const
{
    return m_menu;
}

void SystemTrayStatusItem::setVisible(bool visible)
{
    m_wantsVisible = visible;
    updateVisibility();
}

bool SystemTrayStatusItem::isVisible() const
{
    return m_wantsVisible;
}

QRect SystemTrayStatusItem::geometry() const
{
    return m_trayIcon ? m_trayIcon->geometry() : QRect();
}

void SystemTrayStatusItem::updateVisibility()
{
    if (m_trayIcon)
        m_trayIcon->setVisible(m_wantsVisible);
}

void SystemTrayStatusItem::updateToolTip()
{
    if (!m_trayIcon)
        return;
    // The tray has nowhere to put text beside the icon: the title leads the tool tip.
    if (m_title.isEmpty())
        m_trayIcon->setToolTip(m_toolTip);
    else if (m_toolTip.isEmpty())
        m_trayIcon->setToolTip(m_title);
    else
        m_trayIcon->setToolTip(m_title + u'\n' + m_toolTip);
}
