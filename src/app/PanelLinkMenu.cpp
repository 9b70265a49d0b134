// The panel's link button and its menu of servers, over the link controller's state, and the
// dismiss button.

#include "app/PanelViewController.h"

#include "remote/SocketController.h"
#include "views/controls/TriangleButtonView.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>

namespace {

SocketController &link()
{
    return SocketController::sharedController();
}

// A name from a peer as a menu title: "&" would otherwise mark a shortcut and vanish.
QString menuTitle(const QString &name)
{
    QString title = name;
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

void PanelViewController::updateServerStateItems()
{
    SocketController &controller = link();
    const QString server = controller.clientHostName();
    QString text;
    if (!server.isEmpty())
        text = tr("Connected to ") + server;
    else if (!controller.hostList().isEmpty())
        text = tr("Local");

    if (!text.isEmpty()) {
        const QFontMetricsF metrics(m_remoteClientButton->textField()->font());
        const qreal width = std::min(metrics.horizontalAdvance(text) + kRemoteClientButtonTextMargin
                                         + m_remoteClientButton->triangleWidth(),
                                     kRemoteClientButtonMaxWidth);
        m_constraints.remoteClientButtonWidth = width;
        m_remoteClientButton->resizeToWidth(width);
        m_remoteClientButton->textField()->setText(text);
        m_remoteClientButton->show();
    } else {
        m_remoteClientButton->hide();
        m_constraints.remoteClientButtonWidth = 0;
    }
    layoutContent();
    // Any change of the link, the list or the name makes an open menu stale.
    if (QMenu *menu = std::exchange(m_remoteClientMenu, nullptr))
        menu->close();
}

void PanelViewController::remoteClientHostNameChanged(const Notification &)
{
    updateServerStateItems();
}

void PanelViewController::triangleButtonSelected()
{
    fixFirstResponderStatus();
    SocketController &controller = link();
    const QString current = controller.clientHostName();

    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &name : controller.hostList()) {
        auto *item = new QAction(menuTitle(name), menu);
        // The real name, not the title shown, says which server was chosen.
        connect(item, &QAction::triggered, this, [this, name] { clientMenuItemSelected(name); });
        if (!current.isEmpty() && name == current) {
            item->setCheckable(true);
            item->setChecked(true);
            menu->insertAction(menu->actions().value(0), item);
        } else {
            menu->addAction(item);
        }
    }
    if (!current.isEmpty()) {
        auto *disconnect = new QAction(tr("Disconnect"), menu);
        connect(disconnect, &QAction::triggered, this, &PanelViewController::clientMenuItemLocal);
        menu->insertAction(menu->actions().value(0), disconnect);
    }
    connect(menu, &QMenu::aboutToHide, this, &PanelViewController::menuDidClose);
    m_remoteClientMenu = menu;

    // Right-aligned with the button, its top edge 5 below the button's bottom.
    const QRect frame = m_remoteClientButton->geometry();
    const QSize size = menu->sizeHint();
    const QPoint inParent(frame.right() + 1 - size.width(), frame.bottom() + 1 + int(kRemoteClientMenuGap));
    menu->popup(m_remoteClientButton->parentWidget()->mapToGlobal(inParent));
}

void PanelViewController::menuDidClose()
{
    m_remoteClientMenu = nullptr;
}

void PanelViewController::clientMenuItemSelected(const QString &title)
{
    // The list may have changed since the menu opened: a name gone does nothing.
    for (const QString &entry : link().hostList()) {
        if (entry == title)
            link().connectToHostName(entry);
    }
}

void PanelViewController::clientMenuItemLocal()
{
    link().connectToSelf();
}

void PanelViewController::selectedDismissButton()
{
    window()->hide();
}
