/*
 * Checks how a service host gets its address: from an environment variable first, then a user
 * default, then the value set at build time. One table pairs the hosts with their names and build
 * values; the tests that loop over it put an override in place and compare what ServiceHosts
 * answers. Environment and standard user defaults belong to the whole process, so the fixture
 * clears them before a test and restores the variables after it. The other tests count the
 * warnings for bad overrides and check how a base address and a path are joined.
 */
#include "BuildConfig.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct HostCase {
    ServiceHost host;
    const char *variable;
    const char *defaultsKey;
    const char *buildValue;
};

// A new host needs a row here, or the loops below pass without looking at it.
const HostCase kHosts[] = {
    {ServiceHost::ITunesStore, "TROVINE_HOST_ITUNES_STORE", "Service Host iTunes Store", BuildConfig::kHostITunesStore},
    {ServiceHost::Spotify, "TROVINE_HOST_SPOTIFY", "Service Host Spotify", BuildConfig::kHostSpotify},
    {ServiceHost::SpotifyAccounts, "TROVINE_HOST_SPOTIFY_ACCOUNTS", "Service Host Spotify Accounts",
     BuildConfig::kHostSpotifyAccounts},
    {ServiceHost::LastFM, "TROVINE_HOST_LASTFM", "Service Host LastFM", BuildConfig::kHostLastFM},
    {ServiceHost::LastFMAuth, "TROVINE_HOST_LASTFM_AUTH", "Service Host LastFM Auth", BuildConfig::kHostLastFMAuth},
    {ServiceHost::Pandora, "TROVINE_HOST_PANDORA", "Service Host Pandora", BuildConfig::kHostPandora},
    {ServiceHost::Usage, "TROVINE_HOST_USAGE", "Service Host Usage", BuildConfig::kHostUsage},
    {ServiceHost::Website, "TROVINE_HOST_WEBSITE", "Service Host Website", BuildConfig::kHostWebsite},
};

// Each test starts with no override anywhere: the variables unset and a user-defaults store
// of its own in a temporary folder. Variables set before are put back afterwards.
class ServiceHostsTest : public ::testing::Test
{
protected:
    // The variables are saved before the assertion on the folder: GoogleTest runs TearDown even
    // when SetUp fails, and it then finds the old values to restore.
    void SetUp() override
    {
        for (const HostCase &c : kHosts) {
            m_saved.push_back({c.variable, qEnvironmentVariableIsSet(c.variable), qgetenv(c.variable)});
            qunsetenv(c.variable);
        }
        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
    }

    void TearDown() override
    {
        for (const Saved &saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
        // The store is dropped before m_folder, a member, deletes the folder that its file lies
        // in.
        UserDefaults::setStandard(nullptr);
    }

    static QUrl buildDefault(const HostCase &c) { return QUrl(QString::fromLatin1(c.buildValue)); }

private:
    struct Saved {
        const char *name;
        // An empty value from qgetenv can mean an empty variable or none at all, so the difference
        // is kept here.
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
    QTemporaryDir m_folder;
};

QStringList *capturedLines = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Messages of other categories are dropped while this handler is installed, so they can't
    // disturb the count of lines.
    if (capturedLines && qstrcmp(context.category, "trovine.platform") == 0)
        capturedLines->append(message);
}

TEST_F(ServiceHostsTest, NamesAndBuildDefaults)
{
    for (const HostCase &c : kHosts) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(ServiceHosts::environmentVariable(c.host), QLatin1String(c.variable));
        EXPECT_EQ(ServiceHosts::defaultsKey(c.host), QLatin1String(c.defaultsKey));
        const QUrl base = ServiceHosts::baseUrl(c.host);
        EXPECT_EQ(base.scheme(), QStringLiteral("https"));
        EXPECT_EQ(base.host(), buildDefault(c).host());
        EXPECT_FALSE(base.path().endsWith(QLatin1Char('/')));
    }
}

TEST_F(ServiceHostsTest, EnvironmentOverridesWhenItIsAnHttpAddress)
{
    // Blanks around a value and slashes at its end go: the third row loses two blanks on either
    // side and both slashes after "api". The refused rows have another scheme, no scheme at all or
    // no host.
    const struct {
        const char *value;
        const char *expected; // nullptr: ignored, the build setting stays
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"  https://[::1]:9443/api//  ", "https://[::1]:9443/api"},
        {"HTTP://LOCALHOST:1/x", "http://localhost:1/x"},
        {"file:///tmp/spotify", nullptr},
        {"ftp://127.0.0.1/", nullptr},
        {"127.0.0.1:8080", nullptr},
        {"/v1/search", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };

    for (const HostCase &host : kHosts) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(host.variable) + "=" + c.value);
            qputenv(host.variable, c.value);
            const QUrl base = ServiceHosts::baseUrl(host.host);
            if (c.expected)
                EXPECT_EQ(base, QUrl(QString::fromLatin1(c.expected)));
            else
                EXPECT_EQ(base.host(), buildDefault(host).host());
            // Only the named host moves.
            for (const HostCase &other : kHosts) {
                if (other.host != host.host) {
                    EXPECT_EQ(ServiceHosts::baseUrl(other.host).host(), buildDefault(other).host());
                }
            }
        }
        // Cleared before the next host's turn, whose inner loop expects this one back at its build
        // value.
        qunsetenv(host.variable);
    }
}

TEST_F(ServiceHostsTest, UserDefaultOverridesUnlessTheEnvironmentDoes)
{
    UserDefaults &defaults = UserDefaults::standard();
    for (const HostCase &c : kHosts) {
        SCOPED_TRACE(c.defaultsKey);
        defaults.setString(QString::fromLatin1(c.defaultsKey), QStringLiteral("http://127.0.0.1:7001/proxy/"));
        EXPECT_EQ(ServiceHosts::baseUrl(c.host), QUrl(QStringLiteral("http://127.0.0.1:7001/proxy")));

        // Both overrides are now set, port 7001 in the user default and 7002 in the variable, and
        // 7002 must win.
        qputenv(c.variable, "http://127.0.0.1:7002");
        EXPECT_EQ(ServiceHosts::baseUrl(c.host), QUrl(QStringLiteral("http://127.0.0.1:7002")));
        qputenv(c.variable, "data:text/plain,x"); // a bad variable falls through to the default
        EXPECT_EQ(ServiceHosts::baseUrl(c.host), QUrl(QStringLiteral("http://127.0.0.1:7001/proxy")));
        qunsetenv(c.variable);

        // With the variable gone and a file address in the user default, neither override counts
        // and the build value is left.
        defaults.setString(QString::fromLatin1(c.defaultsKey), QStringLiteral("file:///etc"));
        EXPECT_EQ(ServiceHosts::baseUrl(c.host).host(), buildDefault(c).host());
        defaults.setInteger(QString::fromLatin1(c.defaultsKey), 8080); // not a text: no override
        EXPECT_EQ(ServiceHosts::baseUrl(c.host).host(), buildDefault(c).host());
    }
}

TEST_F(ServiceHostsTest, BadOverrideIsReportedOnce)
{
    QStringList lines;
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    // Values of this run alone: a value is reported once per process, and a repeated run of
    // this test in the same process must see its own first report.
    static int run = 0;
    ++run;
    const QByteArray first = "gopher://reported-once-" + QByteArray::number(run) + ".invalid/";
    const QByteArray second = "gopher://reported-too-" + QByteArray::number(run) + ".invalid/";
    qputenv("TROVINE_HOST_PANDORA", first);
    // Three lookups of one bad value may log one line, and a second bad value for the same host
    // logs its own: two lines in all.
    for (int i = 0; i < 3; ++i)
        ServiceHosts::url(ServiceHost::Pandora, QStringLiteral("/radio"));
    qputenv("TROVINE_HOST_PANDORA", second);
    ServiceHosts::baseUrl(ServiceHost::Pandora);

    // Handler and pointer are reset before the assertions, because a failing ASSERT returns at
    // once and capturedLines would point to a list that no longer exists.
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("TROVINE_HOST_PANDORA")));
    EXPECT_TRUE(lines[0].contains(QString::fromLatin1(first)));
    EXPECT_TRUE(lines[1].contains(QString::fromLatin1(second)));
}

TEST_F(ServiceHostsTest, UrlJoinsWithExactlyOneSlash)
{
    // Slashes at the seam shrink to one: a base ending in "/spotify/" and the path "//v1/albums/"
    // give "/spotify/v1/albums/", with the path's last slash kept. An empty path adds none. A
    // query stays a query, and the %2F in AC%2FDC must not turn into a real slash.
    const struct {
        const char *base;
        const char *path;
        const char *expected;
    } cases[] = {
        {"http://127.0.0.1:9000", "/v1/search", "http://127.0.0.1:9000/v1/search"},
        {"http://127.0.0.1:9000/", "/v1/search", "http://127.0.0.1:9000/v1/search"},
        {"http://127.0.0.1:9000", "v1/search", "http://127.0.0.1:9000/v1/search"},
        {"http://127.0.0.1:9000/spotify/", "//v1/albums/", "http://127.0.0.1:9000/spotify/v1/albums/"},
        {"http://127.0.0.1:9000/spotify", "", "http://127.0.0.1:9000/spotify"},
        {"http://127.0.0.1:9000", "/v1/search?q=abba&type=album", "http://127.0.0.1:9000/v1/search?q=abba&type=album"},
        {"http://127.0.0.1:9000", "/2.0/?method=album.getinfo&artist=AC%2FDC",
         "http://127.0.0.1:9000/2.0/?method=album.getinfo&artist=AC%2FDC"},
        {"http://127.0.0.1:9000", "/v1/albums/Bj%C3%B6rk%20x", "http://127.0.0.1:9000/v1/albums/Bj%C3%B6rk%20x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        qputenv("TROVINE_HOST_SPOTIFY", c.base);
        // Encoded bytes are compared, so a changed escape shows up, which a decoded text could
        // hide.
        EXPECT_EQ(ServiceHosts::url(ServiceHost::Spotify, QString::fromUtf8(c.path)).toEncoded(), QByteArray(c.expected));
    }
}

} // namespace
