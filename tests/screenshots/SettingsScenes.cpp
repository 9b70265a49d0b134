// The main window's navigation list and the settings window with its panes.

#include "screenshots/Scene.h"

#include "app/NavigationTableView.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsViewController.h"
#include "settings/SettingsWindow.h"

#include <QAction>
#include <QToolBar>

namespace {

constexpr int kListWidth = 200;

Scene navigationScene(const QString &name, int currentRow, const QColor &schemeControl)
{
    return {name, QSize(kListWidth, NavigationTableView::kRowHeight * 6 + 12), [currentRow, schemeControl] {
                auto *list = new NavigationTableView;
                list->shouldToggleNavigationItem(currentRow);
                if (schemeControl.isValid()) {
                    list->setControlColorSource([schemeControl] { return schemeControl; });
                    NotificationCenter::defaultCenter().post(QStringLiteral("BackgroundSchemeUpdated"));
                }
                return list;
            },
            QColor(Qt::white)};
}

QSize settingsWindowSize()
{
    SettingsWindow probe;
    probe.adjustSize();
    return probe.size();
}

Scene settingsScene(const QString &name, const QString &pane, const std::function<void(SettingsWindow *)> &prepare = {})
{
    return {name, settingsWindowSize(), [pane, prepare] {
                auto *window = new SettingsWindow;
                window->setSelectedItemIdentifier(pane);
                window->settingsViewController()->toolbarItemSelected(pane);
                if (prepare)
                    prepare(window);
                return window;
            }};
}

} // namespace

QList<Scene> settingsScenes()
{
    return {
        navigationScene(QStringLiteral("navigation-list-launch"), 0, QColor()),
        navigationScene(QStringLiteral("navigation-list-scheme"), 4, QColor(0x8a, 0x3b, 0x12)),
        settingsScene(QStringLiteral("settings-help"), QStringLiteral("Help")),
    };
}
