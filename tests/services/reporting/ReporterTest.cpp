/*
 * Posts events through DataReporter to a fake endpoint and examines the JSON records that arrive,
 * first their envelope and headers, then the device id they carry. Posting is asynchronous, so
 * each test waits for a known number of requests before it reads them. To show that something was
 * not sent, a test posts a marker event afterwards and waits for that, then for all connections to
 * end, and counts the requests.
 */
#include "ReporterFixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// ---- The record and its request ----------------------------------------------------------------

using EnvelopeTest = ReporterFixture;

TEST_F(EnvelopeTest, OneIndentedJsonRecordPostedWithTheTwoHeaders)
{
    DataReporter &reporter = makeReporter();
    // The test clock moves only when a test advances it, so this value matches the record's
    // timestamp to the millisecond.
    const qint64 sentAt = m_clock.scheduler().wallClockMs();
    reporter.postDictionary({{QStringLiteral("term"), QStringLiteral("Björk")}, {QStringLiteral("total"), 0.1f}},
                            QStringLiteral("search_time"));

    const QList<QJsonObject> records = postedRecords(1);
    ASSERT_EQ(records.size(), 1);
    const FakeHttpServer::Request request = m_endpoint.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kEndpointPath);
    EXPECT_EQ(request.header("Accept"), "application/json");
    // Header names are normally matched without regard to case. Searching the raw list is what
    // pins the exact spelling.
    const auto contentType = std::find_if(request.headers.begin(), request.headers.end(),
                                          [](const auto &header) { return header.first == "Content-type"; });
    ASSERT_NE(contentType, request.headers.end()) << "the header's name as written, lower-case t";
    EXPECT_EQ(contentType->second, "application/json");
    EXPECT_TRUE(request.body.contains("\n    \"Item\": {\n")) << "indented, one member per line:\n"
                                                              << request.body.toStdString();

    const QJsonObject &record = records.first();
    // QJsonObject returns its keys sorted, capitals before small letters, so this checks which
    // members exist and not the order they were written in.
    EXPECT_EQ(record.keys(), (QStringList{QStringLiteral("Item"), QStringLiteral("TableName"), QStringLiteral("operation")}));
    EXPECT_EQ(record.value(QLatin1String("operation")), QJsonValue(QStringLiteral("create")));
    EXPECT_EQ(record.value(QLatin1String("TableName")), QJsonValue(QStringLiteral("Trovine")));
    const QJsonObject item = record.value(QLatin1String("Item")).toObject();
    EXPECT_EQ(item.keys(), (QStringList{QStringLiteral("DeviceId"), QStringLiteral("Timestamp"), QStringLiteral("data"),
                                        QStringLiteral("method")}));
    EXPECT_EQ(item.value(QLatin1String("DeviceId")), QJsonValue(kFixtureDeviceID));
    EXPECT_EQ(item.value(QLatin1String("Timestamp")), QJsonValue(QString::number(sentAt))) << "milliseconds, as text";
    EXPECT_EQ(item.value(QLatin1String("method")), QJsonValue(QStringLiteral("search_time")));
    const QJsonObject data = item.value(QLatin1String("data")).toObject();
    EXPECT_EQ(data.value(QLatin1String("term")), QJsonValue(QStringLiteral("Björk")));
    // JSON numbers are read back as doubles, and 0.1f widened to a double is not equal to 0.1.
    // Narrowing the value to float again makes the comparison exact.
    EXPECT_EQ(float(data.value(QLatin1String("total")).toDouble()), 0.1f);
}

// The clock is not advanced between the two posts, so both records carry the same timestamp and
// neither may replace the other.
TEST_F(EnvelopeTest, TwoEventsInOneMillisecondAreBothSent)
{
    DataReporter &reporter = makeReporter();
    reporter.postDictionary({{QStringLiteral("n"), 1}}, QStringLiteral("first"));
    reporter.postDictionary({{QStringLiteral("n"), 2}}, QStringLiteral("second"));
    const QList<QJsonObject> records = postedRecords(2);
    ASSERT_EQ(records.size(), 2);
    QStringList methods;
    for (const QJsonObject &record : records) {
        const QJsonObject item = record.value(QLatin1String("Item")).toObject();
        methods.append(item.value(QLatin1String("method")).toString());
        EXPECT_EQ(item.value(QLatin1String("Timestamp")).toString(), QString::number(m_clock.scheduler().wallClockMs()));
    }
    // The two requests may arrive in either order, so the names are sorted before they are
    // compared.
    methods.sort();
    EXPECT_EQ(methods, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(EnvelopeTest, AnEventJsonCannotCarryIsDropped)
{
    DataReporter &reporter = makeReporter();
    // NaN and infinity have no form in JSON. A list could be written as JSON, but the reporter
    // drops an event that holds one as well.
    const QVariantMap unwritable[] = {
        {{QStringLiteral("time"), std::numeric_limits<double>::quiet_NaN()}},
        {{QStringLiteral("time"), std::numeric_limits<float>::infinity()}},
        {{QStringLiteral("nested"), QVariantList{1, 2}}},
    };
    for (const QVariantMap &data : unwritable)
        reporter.postDictionary(data, QStringLiteral("dropped"));
    // A request sent before would have come before this one.
    reporter.postDictionary({}, QStringLiteral("marker"));
    const QList<QJsonObject> records = postedRecords(1);
    // By now the marker may have come while another request is still under way. Waiting for the
    // connections to end makes the count of one final.
    ASSERT_TRUE(m_endpoint.waitForConnectionsEnded());
    ASSERT_EQ(m_endpoint.requestCount(), 1);
    EXPECT_EQ(records[0].value(QLatin1String("Item")).toObject().value(QLatin1String("method")).toString(),
              QLatin1String("marker"));
}

// ---- The device id ------------------------------------------------------------------------------

struct DeviceIDCase {
    const char *name;
    std::optional<QByteArray> machineID; // the fixture file's content; none: no file
    bool secondFile;                      // the fixture file is the second place looked at
    std::optional<QString> randomID;      // "Random ID" as registered
    // None means that the reporter has no id, and then its events are not sent at all.
    std::optional<QString> expected;
};

class DeviceIDTest : public ReporterFixture, public ::testing::WithParamInterface<DeviceIDCase>
{
};

// The machine id file takes precedence over the registered random id. A file whose content is not
// usable counts the same as no file.
TEST_P(DeviceIDTest, TheApplicationsMachineIDElseTheRandomIDElseNone)
{
    const DeviceIDCase &c = GetParam();
    // SetUp has already written a usable machine id, so a case without a file has to remove it.
    if (c.machineID)
        writeMachineID(*c.machineID);
    else
        QFile::remove(m_machineIDPath);
    if (c.secondFile)
        IDFetcher::setMachineIdFiles({m_folder.filePath(QStringLiteral("absent")), m_machineIDPath});
    if (c.randomID)
        UserDefaults::standard().registerDefaults({{QLatin1String(DataReporter::kRandomIDKey), *c.randomID}});

    // Each makeReporter() call replaces the reporter before it, so the two lines compare two
    // separate look-ups of the id.
    EXPECT_EQ(makeReporter().deviceID(), c.expected);
    EXPECT_EQ(makeReporter().deviceID(), c.expected) << "the same on a second start";
    EXPECT_EQ(IDFetcher::getMACAddressDisplayString().has_value(), c.expected == kFixtureDeviceID);

    m_reporter->postDictionary({}, QStringLiteral("first"));
    // A reporter that has an id sends a marker: a request sent before would have come first.
    writeMachineID(kFixtureMachineID);
    // The usable file is put back so that the marker's reporter has an id in every case, including
    // those where the first reporter had none.
    IDFetcher::setMachineIdFiles({m_machineIDPath});
    DataReporter marker;
    marker.postDictionary({}, QStringLiteral("marker"));
    // With an id both "first" and the marker arrive. Without one the event is dropped and only the
    // marker does.
    const qsizetype expectedCount = c.expected ? 2 : 1;
    const QList<QJsonObject> records = postedRecords(expectedCount);
    ASSERT_TRUE(m_endpoint.waitForConnectionsEnded());
    ASSERT_EQ(records.size(), expectedCount);
    for (const QJsonObject &record : records) {
        const QJsonObject item = record.value(QLatin1String("Item")).toObject();
        if (item.value(QLatin1String("method")).toString() == QLatin1String("first")) {
            EXPECT_EQ(item.value(QLatin1String("DeviceId")).toString(), c.expected.value_or(QString()));
        }
    }
}

const QString kRandom = QStringLiteral("aZ09aZ09aZ09aZ09");
// Repeats kFixtureDeviceID, which is a protected member of the fixture and out of reach for the
// case list below. The two must be changed together.
const QString kDevice = QStringLiteral("0e:3f:f5:25:37:01:4c:f2:a5:ed:8b:33:40:19:80:44");

// The unusable contents each break one rule: 31 digits instead of 32, a "g" among the digits, only
// zeros, and the word "uninitialized". Letter case and a missing line feed make no difference to
// the id.
INSTANTIATE_TEST_SUITE_P(
    Sources, DeviceIDTest,
    ::testing::Values(DeviceIDCase{"fixture", QByteArray("5e2a8f0c1d3b4e6f9a7c0b1d2e3f4a5b\n"), false, kRandom, kDevice},
                      DeviceIDCase{"no line feed, upper case", QByteArray("5E2A8F0C1D3B4E6F9A7C0B1D2E3F4A5B"), false,
                                   std::nullopt, kDevice},
                      DeviceIDCase{"second place", QByteArray("5e2a8f0c1d3b4e6f9a7c0b1d2e3f4a5b\n"), true, std::nullopt,
                                   kDevice},
                      DeviceIDCase{"no file", std::nullopt, false, kRandom, kRandom},
                      DeviceIDCase{"too short", QByteArray("5e2a8f0c1d3b4e6f9a7c0b1d2e3f4a5\n"), false, kRandom, kRandom},
                      DeviceIDCase{"not hexadecimal", QByteArray("5e2a8f0c1d3b4e6f9a7c0b1d2e3f4a5g\n"), false, kRandom,
                                   kRandom},
                      DeviceIDCase{"all zero", QByteArray(32, '0'), false, kRandom, kRandom},
                      DeviceIDCase{"uninitialized", QByteArray("uninitialized\n"), false, kRandom, kRandom},
                      DeviceIDCase{"neither", std::nullopt, false, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<DeviceIDCase> &info) {
        // GoogleTest accepts only letters, digits and underscores here. Every other character is
        // replaced singly, so "no line feed, upper case" becomes "no_line_feed__upper_case", and
        // the results must stay distinct.
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

} // namespace
