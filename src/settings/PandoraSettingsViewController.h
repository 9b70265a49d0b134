#pragma once

#include <QWidget>

// The Pandora settings pane, made by the settings container on first use and kept for the run.
// Main thread only.
class PandoraSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    explicit PandoraSettingsViewController(QWidget *parent = nullptr);
};
