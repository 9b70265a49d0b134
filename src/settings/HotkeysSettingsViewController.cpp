#include "settings/HotkeysSettingsViewController.h"

HotkeysSettingsViewController::HotkeysSettingsViewController(QWidget *parent)
    : QWidget(parent)
{
}
