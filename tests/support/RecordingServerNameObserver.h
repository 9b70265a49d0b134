#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Stands in for the playback controller where the link controller reaches it by name
// (SocketController::setServerNameObserver): records every server name it is told, in order,
// each clearing of the now-playing data, and the remote client name written.
class RecordingServerNameObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString remoteClientName MEMBER remoteClientName)

public:
    Q_INVOKABLE void observeValueForKeyPath(const QString &keyPath, QObject *object, const QVariantMap &change)
    {
        Q_UNUSED(object)
        if (keyPath == QLatin1String("currentServerName"))
            names.append(change.value(QStringLiteral("new")).toString());
    }
    Q_INVOKABLE void clearCurrentTrackData() { ++clearedTrackData; }

    QStringList names;
    int clearedTrackData = 0;
    QString remoteClientName = QStringLiteral("unset");
};
