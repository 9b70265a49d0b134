#include "settings/PandoraSettingsViewController.h"

PandoraSettingsViewController::PandoraSettingsViewController(QWidget *parent)
    : QWidget(parent)
{
}
