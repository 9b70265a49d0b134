#pragma once

#include <QWidget>

// The General settings pane, made by the settings container on first use and kept for the run.
// Main thread only.
class GeneralSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettingsViewController(QWidget *parent = nullptr);
};
