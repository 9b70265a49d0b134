#include "settings/LastFMSettingsViewController.h"

LastFMSettingsViewController::LastFMSettingsViewController(QWidget *parent)
    : QWidget(parent)
{
}
