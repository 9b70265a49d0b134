/*
 * Works out which address each outside service is reached at and builds request addresses on it.
 * One switch maps a host to its build value and to the name parts of its two overrides. baseUrl()
 * tries the sources in turn and stops at the first usable one, and url() joins a path and query
 * onto that result. The only state kept between calls is the mutex-guarded set of bad overrides
 * already reported.
 */
#include "platform/ServiceHosts.h"

#include "BuildConfig.h"
#include "platform/Http.h"
#include "platform/Logging.h"
#include "platform/UserDefaults.h"

#include <QMutex>
#include <QSet>

namespace {

struct HostSetting {
    const char *buildValue;
    const char *environmentName;
    const char *defaultsName;
};

HostSetting setting(ServiceHost host)
{
    switch (host) {
    case ServiceHost::ITunesStore:
        return {BuildConfig::kHostITunesStore, "ITUNES_STORE", "iTunes Store"};
    case ServiceHost::Spotify:
        return {BuildConfig::kHostSpotify, "SPOTIFY", "Spotify"};
    case ServiceHost::SpotifyAccounts:
        return {BuildConfig::kHostSpotifyAccounts, "SPOTIFY_ACCOUNTS", "Spotify Accounts"};
    case ServiceHost::LastFM:
        return {BuildConfig::kHostLastFM, "LASTFM", "LastFM"};
    case ServiceHost::LastFMAuth:
        return {BuildConfig::kHostLastFMAuth, "LASTFM_AUTH", "LastFM Auth"};
    case ServiceHost::Pandora:
        return {BuildConfig::kHostPandora, "PANDORA", "Pandora"};
    case ServiceHost::Usage:
        return {BuildConfig::kHostUsage, "USAGE", "Usage"};
    case ServiceHost::Website:
        return {BuildConfig::kHostWebsite, "WEBSITE", "Website"};
    }
    Q_UNREACHABLE();
    return {"", "", ""};
}

// Removes every trailing slash: a path of "/v1//" becomes "/v1", and "/" becomes empty, so url()
// can add its own separator.
QUrl withoutTrailingSlashes(QUrl url)
{
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

// An override is used only when it is an address we would fetch. A bad one is named once
// per run (per source and value), not on every request that reads the host.
std::optional<QUrl> acceptedOverride(const QString &value, const QString &source)
{
    // An unset variable reads as an empty string, so a blank value means "not set" and falls
    // through without a warning.
    if (value.trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    if (Http::isFetchable(url))
        return withoutTrailingSlashes(url);

    static QMutex mutex;
    static QSet<QString> reported;
    QMutexLocker locker(&mutex);
    const QString key = source + QLatin1Char('\n') + value;
    if (!reported.contains(key)) {
        reported.insert(key);
        qCWarning(lcPlatform).noquote() << "Ignoring" << source << "=" << value
                                        << "- a service host must be an http or https address with a host";
    }
    return std::nullopt;
}

} // namespace

namespace ServiceHosts {

QString environmentVariable(ServiceHost host)
{
    return QStringLiteral("TROVINE_HOST_") + QLatin1String(setting(host).environmentName);
}

QString defaultsKey(ServiceHost host)
{
    return QStringLiteral("Service Host ") + QLatin1String(setting(host).defaultsName);
}

QUrl baseUrl(ServiceHost host)
{
    // The name also serves as the source shown in the warning.
    const QString variable = environmentVariable(host);
    if (auto url = acceptedOverride(qEnvironmentVariable(variable.toLatin1().constData()), variable))
        return *url;
    const QString key = defaultsKey(host);
    if (auto url = acceptedOverride(UserDefaults::standard().stringForKey(key), QStringLiteral("\"%1\"").arg(key)))
        return *url;
    return withoutTrailingSlashes(QUrl(QString::fromUtf8(setting(host).buildValue)));
}

QUrl url(ServiceHost host, const QString &path)
{
    QUrl result = baseUrl(host);
    QString relative = path;
    QString query;
    // The query is split off first, because setPath() would treat "?" as part of the path.
    // "/v1/search?q=abba" gives the path "/v1/search" and the query "q=abba".
    const qsizetype queryStart = relative.indexOf(QLatin1Char('?'));
    if (queryStart >= 0) {
        query = relative.mid(queryStart + 1);
        relative.truncate(queryStart);
    }
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // The base path is read encoded because the joined text is parsed again: a decoded "%25" would
    // be a bare "%" that could form a new escape.
    if (!relative.isEmpty())
        result.setPath(result.path(QUrl::FullyEncoded) + QLatin1Char('/') + relative, QUrl::TolerantMode);
    // Tests for the "?" itself, not for query text; without one, a query in the base address
    // stays.
    if (queryStart >= 0)
        result.setQuery(query, QUrl::TolerantMode);
    return result;
}

} // namespace ServiceHosts
