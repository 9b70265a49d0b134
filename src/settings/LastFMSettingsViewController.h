#pragma once

#include <QWidget>

// The LastFM settings pane, made by the settings container on first use and kept for the run.
// Main thread only.
class LastFMSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    explicit LastFMSettingsViewController(QWidget *parent = nullptr);
};
