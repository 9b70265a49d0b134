#include "settings/SettingsWindow.h"

#include <QAction>
#include <QActionGroup>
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
{
    setWindowTitle(QStringLiteral("Trovine Settings"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_items->setExclusive(true);
    for (const QString &identifier : toolbarItemIdentifiers()) {
        QAction *item = m_toolbar->addAction(identifier);
        item->setObjectName(identifier);
        item->setCheckable(true);
        m_items->addAction(item);
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    setCentralWidget(new QWidget(this));
    resize(560, 380);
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
