/*
 * Switches the shortcuts off for typing and back to the stored setting afterwards. Both steps
 * reach the HotkeyManager through manager(), so an installed one replaces the shared one for each
 * of them.
 */
#include "views/controls/ShortcutFocusRule.h"

#include "services/hotkeys/HotkeyManager.h"

#include <QWidget>

namespace {

HotkeyManager *sInstalledManager = nullptr;

HotkeyManager &manager()
{
    return sInstalledManager ? *sInstalledManager : HotkeyManager::sharedManager();
}

} // namespace

void ShortcutFocusRule::switchOff()
{
    manager().setHotkeysEnabled(false);
}

void ShortcutFocusRule::restore(QWidget *container, QWidget *window)
{
    // The stored setting decides, not the state before typing: a stored false leaves the shortcuts
    // off.
    if (const std::optional<bool> enabled = HotkeyManager::storedHotkeysEnabled())
        manager().setHotkeysEnabled(*enabled);

    if (container) {
        // Works whatever the container's focus policy: a plain container takes the keys, so
        // they reach the shortcuts instead of the text.
        container->setFocus(Qt::OtherFocusReason);
    } else if (window) {
        // `window` may be any widget inside the window; window() climbs to the top level, which
        // knows the focused child.
        if (QWidget *focused = window->window()->focusWidget())
            focused->clearFocus();
    }
}

bool ShortcutFocusRule::switchesOffOnFocus(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    default:
        return false;
    }
}

void ShortcutFocusRule::installManager(HotkeyManager *manager)
{
    sInstalledManager = manager;
}
