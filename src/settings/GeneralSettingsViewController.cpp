#include "settings/GeneralSettingsViewController.h"

GeneralSettingsViewController::GeneralSettingsViewController(QWidget *parent)
    : QWidget(parent)
{
}
