#pragma once

#include <QMainWindow>
#include <QStringList>

class QActionGroup;
class QToolBar;

// The settings window: a toolbar with one item per pane, identifiers (and titles) "General",
// "LastFM", "Hotkeys", "Help" and "Pandora", in this order; one item is selected at a time.
// The panes' contents come with their own views. Main thread only.
class SettingsWindow : public QMainWindow
{
    Q_OBJECT

public:
    static const QStringList &toolbarItemIdentifiers();

    explicit SettingsWindow(QWidget *parent = nullptr);

    QToolBar *toolbar() const { return m_toolbar; }
    // Identifiers of the toolbar's items, in order.
    QStringList itemIdentifiers() const;
    // The selected item's identifier, empty when none is.
    QString selectedItemIdentifier() const;
    // Selects the item `identifier`; an unknown identifier changes nothing.
    void setSelectedItemIdentifier(const QString &identifier);

private:
    QToolBar *m_toolbar = nullptr;
    QActionGroup *m_items = nullptr;
};
