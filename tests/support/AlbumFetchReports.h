#pragma once

#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "services/reporting/DataReporter.h"

#include <QObject>
#include <QStringList>

// Turns "Data Collection" on and records, while it lives, the "type" of every "album_fetch"
// usage report (the fetch times of the store feeds and the discovery lists), in the order
// reported. Make it once the test's user defaults are in place.
class AlbumFetchReports
{
public:
    AlbumFetchReports()
    {
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
        QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, &m_context,
                         [this](const QString &event, const QVariantMap &data) {
                             if (event == QLatin1String("album_fetch"))
                                 types << data.value(QStringLiteral("type")).toString();
                         });
    }

    QStringList types;

private:
    QObject m_context;
};
