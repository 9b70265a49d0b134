#include "platform/MusicLibraryItem.h"

#include <QUrl>

QString MusicLibraryItem::formatPersistentID(quint64 id)
{
    return QString::number(id, 16).toUpper().rightJustified(16, QLatin1Char('0'));
}

QString MusicLibraryItem::localFilePath(const QString &location)
{
    QUrl url(location);
    if (!url.isLocalFile())
        return QString();
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    return url.toLocalFile();
}
