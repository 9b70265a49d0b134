#pragma once

#include <QWidget>

// The Hotkeys settings pane, made by the settings container on first use and kept for the run.
// Main thread only.
class HotkeysSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    explicit HotkeysSettingsViewController(QWidget *parent = nullptr);
};
