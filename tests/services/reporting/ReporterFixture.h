#pragma once

#include "services/lastfm/LastFMFixture.h"

#include "platform/ServiceHosts.h"
#include "services/reporting/DataReporter.h"
#include "services/reporting/IDFetcher.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Reporters of the test's own against a fake usage-report endpoint on 127.0.0.1, with the
// machine id read from a fixture file and "Data Collection" on. The Last.fm side (the fake and
// a controller of the test's own) comes from LastFMFixture; timers run on its test clock.
class ReporterFixture : public LastFMFixture
{
protected:
    static inline const QString kEndpointPath = QStringLiteral("/prod/TrovineLogs");
    // A machine id and the device id it gives, computed apart from the code under test (a
    // reference HMAC-SHA256 whose output matched `systemd-id128 machine-id --app-specific`).
    static inline const QByteArray kFixtureMachineID = "5e2a8f0c1d3b4e6f9a7c0b1d2e3f4a5b\n";
    static inline const QString kFixtureDeviceID = QStringLiteral("0e:3f:f5:25:37:01:4c:f2:a5:ed:8b:33:40:19:80:44");

    void SetUp() override
    {
        LastFMFixture::SetUp();
        m_endpoint.on("POST", kEndpointPath, FakeHttpServer::Reply::json("{}"));
        m_environment.set(ServiceHosts::environmentVariable(ServiceHost::Usage).toUtf8(),
                          m_endpoint.baseUrl().toString().toUtf8());
        m_machineIDPath = m_folder.filePath(QStringLiteral("machine-id"));
        writeMachineID(kFixtureMachineID);
        IDFetcher::setMachineIdFiles({m_machineIDPath});
        setDataCollection(true);
    }

    void TearDown() override
    {
        m_reporter.reset();
        IDFetcher::setMachineIdFiles({});
        EXPECT_TRUE(m_endpoint.waitForConnectionsEnded());
        LastFMFixture::TearDown();
    }

    void writeMachineID(const QByteArray &content)
    {
        QFile file(m_machineIDPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static void setDataCollection(const QVariant &value)
    {
        UserDefaults::standard().setValue(QLatin1String(SettingsKeys::kDataCollectionKey), value);
    }

    // A new reporter (the one before it goes), its events recorded.
    DataReporter &makeReporter()
    {
        m_reporter = std::make_unique<DataReporter>();
        QObject::connect(m_reporter.get(), &DataReporter::eventReady, m_reporter.get(),
                         [this](const QString &method, const QVariantMap &data) { m_events.append({method, data}); });
        return *m_reporter;
    }

    // The bodies the endpoint has received, once `count` have come, parsed.
    QList<QJsonObject> postedRecords(qsizetype count)
    {
        EXPECT_TRUE(m_endpoint.waitForRequests(count)) << "only " << m_endpoint.requestCount() << " came";
        QList<QJsonObject> records;
        for (const FakeHttpServer::Request &request : m_endpoint.requests()) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << request.body.toStdString();
            records.append(document.object());
        }
        return records;
    }

    // Waits until every request sent so far is over, then says whether none came.
    bool nothingPosted()
    {
        EventWait::drainPosted();
        return m_endpoint.waitForConnectionsEnded() && m_endpoint.requestCount() == 0;
    }

    struct Event {
        QString method;
        QVariantMap data;
    };

    FakeHttpServer m_endpoint;
    ScopedEnvironment m_environment;
    QString m_machineIDPath;
    std::unique_ptr<DataReporter> m_reporter;
    QList<Event> m_events;
};
