// The application delegate's share of the tray icon and the drop-down panel: the status item
// and its view, placing, showing and hiding the panel, and the now-playing text.

#include "app/AppDelegate.h"

#include "app/AppLogging.h"
#include "app/LastFMWindow.h"
#include "app/PanelPlacement.h"
#include "app/PanelWindow.h"
#include "app/StatusItemView.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/SymbolicIcon.h"
#include "platform/SystemTrayStatusItem.h"
#include "settings/SettingsWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>

void AppDelegate::setupStatusItem()
{
    if (!m_statusItem)
        m_statusItem = std::make_unique<SystemTrayStatusItem>();

    m_statusMenu = std::make_unique<QMenu>();
    addApplicationMenuItems(m_statusMenu.get());
    m_quitAction = m_statusMenu->addAction(QString::fromLatin1(kQuitMenuTitle));
    connect(m_quitAction, &QAction::triggered, this, &AppDelegate::terminate);

    // One picture for every panel and colour scheme: nothing to follow afterwards.
    m_statusItem->setIcon(
        SymbolicIcon::make(QString::fromLatin1(kStatusIconName), QString::fromLatin1(kStatusIconPictureResource)));
    m_statusItem->setToolTip(QStringLiteral("Trovine"));
    m_statusItem->setMenu(m_statusMenu.get());
    // Tray hosts draw the icon themselves; the view keeps the icon and the scrolling text and
    // decides the item's width, which the tray shows as the item's title. It draws the icon
    // as a template, in its text's colour, so it takes the monochrome glyph's shape.
    const QImage image =
        QIcon(QString::fromLatin1(kStatusIconResource)).pixmap(QSize(kStatusSlotSize, kStatusSlotSize) * 2).toImage();
    m_statusItemView = std::make_unique<StatusItemView>(QRect(0, 0, kStatusSlotSize, kStatusSlotSize), image, image);
    m_statusItemView->setDelegate(this);
    connect(m_statusItem.get(), &StatusItem::activated, m_statusItemView.get(), &StatusItemView::mouseUp);
    connect(m_statusItem.get(), &StatusItem::availabilityChanged, this, &AppDelegate::statusItemAvailabilityChanged);

    m_statusItem->setVisible(true);
    qCInfo(lcStartup) << "Status item shown";
}

void AppDelegate::updateStatusItemText(const QString &text)
{
    if (!m_statusItemView)
        return;
    m_statusItemView->setScrollingString(text);
    // The width rule may change with the text; the view reports the new frame back.
    m_statusItemView->updateStatusItemFrame();
}

void AppDelegate::statusItemFrameUpdated()
{
    if (!m_statusItemView)
        return;
    // The tray shows the text while the view shows its text window.
    const bool showsText = m_statusItemView->width() > m_statusItemView->iconSize().width();
    if (m_statusItem)
        m_statusItem->setTitle(showsText ? m_statusItemView->scrollingString() : QString());
    placePanel(true);
}

void AppDelegate::orderOut(QWidget *window)
{
    if (window)
        window->hide();
}

void AppDelegate::placePanel(bool onlyAtIcon)
{
    if (!m_panelWindow || !m_statusItemView)
        return;
    const QRect iconRect = m_statusItem ? m_statusItem->geometry() : QRect();
    if (onlyAtIcon && (!iconRect.isValid() || iconRect.isEmpty()))
        return; // without the icon's place, only an opening places the panel (at the pointer)
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const PanelPlacement placement =
        PanelPlacement::place(iconRect, m_pointer ? m_pointer() : QPoint(), m_panelWindow->size(), screens);
    NotificationCenter::defaultCenter().post(QLatin1String(PanelPlacement::kUpdateTriangleConstraintNotification),
                                             {{QStringLiteral("offset"), placement.offset},
                                              {QStringLiteral("opensUpward"), placement.opensUpward},
                                              {QStringLiteral("atIcon"), placement.atIcon}});
    m_panelWindow->move(placement.topLeft);
    m_panelWindow->update();
}

void AppDelegate::showPanel()
{
    orderOut(m_settingsWindow.get());
    orderOut(m_mainWindow.get());
    orderOut(m_lastFMWindow.get());
    if (!m_panelWindow || !m_statusItemView)
        return;
    placePanel(false);
    m_panelWindow->show();
    m_panelWindow->raise();
    m_panelWindow->activateWindow();
}

void AppDelegate::openPanel()
{
    showPanel();
}

void AppDelegate::statusItemSelected()
{
    orderOut(m_mainWindow.get());
    orderOut(m_settingsWindow.get());
    if (!m_panelWindow)
        return;
    if (m_panelWindow->isKeyWindow()) {
        closePanelWindow();
        return;
    }
    // The click that took the focus from the open panel closed it already.
    if (m_panelClosedByFocusLossMs >= 0
        && Scheduler::current().nowMs() - m_panelClosedByFocusLossMs < kClosingClickMs) {
        m_panelClosedByFocusLossMs = -1;
        return;
    }
    showPanel();
}

void AppDelegate::closePanelWindow()
{
    orderOut(m_panelWindow.get());
}

void AppDelegate::panelWindowResigned()
{
    if (m_panelWindow && m_panelWindow->isVisible())
        m_panelClosedByFocusLossMs = Scheduler::current().nowMs();
    closePanelWindow();
}
