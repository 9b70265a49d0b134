/*
 * Reads a setting as on or off by its stored type, converting no text.
 */
#include "platform/OnSwitch.h"

#include "platform/UserDefaults.h"

bool holdsOnSwitch(const UserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // An unsigned value above the signed range turns negative here, still not 0.
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        return false;
    }
}
