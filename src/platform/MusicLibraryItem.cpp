#include "platform/MusicLibraryItem.h"

#include <QDir>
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
    if (!url.host().isEmpty())
        return QString();
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return QString();
    return QDir::cleanPath(path);
}

QString MusicLibraryItem::localFileAddress(const QString &location)
{
    const QString path = localFilePath(location);
    if (path.isNull())
        return QString();
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
