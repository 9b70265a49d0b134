#pragma once

#include <QMainWindow>
#include <QStringList>

class QActionGroup;
class QToolBar;
class SettingsViewController;

// The settings window: a toolbar with one checkable item per pane, identifiers (and titles)
// "General", "LastFM", "Hotkeys", "Help" and "Pandora", in this order, one checked at a time,
// over the settings container, which puts the pane of a triggered item in place. Checking an
// item by code (setSelectedItemIdentifier) only marks it. Only the checked item is drawn
// chosen: an item under the pointer keeps the flat face of the others. The title is "Settings"; the desktop
// adds the application's name after it.
//
// The window can always become the active window, whatever flags it is given (a frameless
// one included). Closing it hides it: it is made once and kept for the run, so the chosen
// pane and everything typed stay. Its size fits the largest pane and never changes.
// Main thread only.
class SettingsWindow : public QMainWindow
{
    Q_OBJECT

public:
    static const QStringList &toolbarItemIdentifiers();

    explicit SettingsWindow(QWidget *parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
    // Shows the window, raises it and makes it the active window.
    void makeKeyAndOrderFront();

    SettingsViewController *settingsViewController() const { return m_container; }
    QToolBar *toolbar() const { return m_toolbar; }
    // Identifiers of the toolbar's items, in order.
    QStringList itemIdentifiers() const;
    // The checked item's identifier, empty when none is.
    QString selectedItemIdentifier() const;
    // Checks the item `identifier`; an unknown identifier changes nothing.
    void setSelectedItemIdentifier(const QString &identifier);

private:
    QToolBar *m_toolbar = nullptr;
    QActionGroup *m_items = nullptr;
    SettingsViewController *m_container = nullptr;
};
