#pragma once

#include <QString>

class UserDefaults;

// An on-switch among the user's settings: on when the key holds the Boolean true or a number
// other than 0 (a hand-edited file may write 1); missing, and any other type (a text "YES"
// included), is off. Any thread, as UserDefaults.
bool holdsOnSwitch(const UserDefaults &defaults, const QString &key);
