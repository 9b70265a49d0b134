#include "settings/SettingsWindow.h"

#include "settings/SettingsViewController.h"

#include <QAction>
#include <QActionGroup>
#include <QLayout>
#include <QToolBar>

const QStringList &SettingsWindow::toolbarItemIdentifiers()
{
    static const QStringList identifiers{QStringLiteral("General"), QStringLiteral("LastFM"),
                                         QStringLiteral("Hotkeys"), QStringLiteral("Help"),
                                         QStringLiteral("Pandora")};
    return identifiers;
}

SettingsWindow::SettingsWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_toolbar(new QToolBar(this))
    , m_items(new QActionGroup(this))
    , m_container(new SettingsViewController(this))
{
    // Qt's platform window adds " — <display name>" to every title that is not the display
    // name itself, so the title names only the window: the desktop shows "Settings — Trovine".
    setWindowTitle(QStringLiteral("Settings"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The checked item alone is drawn chosen. The desktop styles draw a tool button under the
    // pointer (or the one the offscreen and remote displays put the pointer on at start) with a
    // raised face much like the checked one's, so beside the chosen pane a second item looked
    // chosen. The items' faces are drawn here: flat, and the checked one in the selection colour.
    m_toolbar->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 3px 8px; }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
    m_items->setExclusive(true);
    for (const QString &identifier : toolbarItemIdentifiers()) {
        QAction *item = m_toolbar->addAction(identifier);
        item->setObjectName(identifier);
        item->setCheckable(true);
        m_items->addAction(item);
        connect(item, &QAction::triggered, m_container,
                [this, identifier] { m_container->toolbarItemSelected(identifier); });
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    setCentralWidget(m_container);
    // The container has the size of the largest pane; the window keeps the size that fits it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void SettingsWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

QStringList SettingsWindow::itemIdentifiers() const
{
    QStringList identifiers;
    for (const QAction *item : m_items->actions())
        identifiers.append(item->objectName());
    return identifiers;
}

QString SettingsWindow::selectedItemIdentifier() const
{
    const QAction *checked = m_items->checkedAction();
    return checked ? checked->objectName() : QString();
}

void SettingsWindow::setSelectedItemIdentifier(const QString &identifier)
{
    for (QAction *item : m_items->actions()) {
        if (item->objectName() == identifier)
            item->setChecked(true);
    }
}
