#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest print Qt texts readably in failure messages (a QStringList prints as a list
// of them).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
