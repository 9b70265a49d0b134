#include "platform/MusicLibraryItem.h"

QString MusicLibraryItem::formatPersistentID(quint64 id)
{
    return QString::number(id, 16).toUpper().rightJustified(16, QLatin1Char('0'));
}
