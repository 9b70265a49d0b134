/*
 * Builds named usage events and emits them through one signal, leaving delivery to whatever is
 * connected. Favourites, search times and album fetches each funnel into a private method that
 * checks the setting and assembles the data. Started tracks take a path of their own, because
 * repeats are filtered through a remembered track and a timer, and because Last.fm is told as
 * well.
 */
#include "services/DataReporter.h"

#include "model/Track.h"
#include "platform/UserDefaults.h"
#include "services/lastfm/LastFMController.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>

DataReporter &DataReporter::sharedReporter()
{
    // The static's initialiser runs once even if several threads call at the same time, and the
    // object is never deleted. The first caller may be on another thread; moveToThread() has to be
    // called from the thread that currently owns the object, so the move is made right after
    // creation.
    static DataReporter *const instance = [] {
        auto *reporter = new DataReporter;
        if (QCoreApplication *app = QCoreApplication::instance())
            reporter->moveToThread(app->thread());
        return reporter;
    }();
    return *instance;
}

DataReporter::DataReporter(QObject *parent)
    : QObject(parent)
{
}

bool DataReporter::dataCollectionEnabled()
{
    return UserDefaults::standard().boolForKey(QLatin1String(SettingsKeys::kDataCollectionKey));
}

void DataReporter::reportAddFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location)
{
    reportFavorite(QStringLiteral("add_favorite"), track, location);
}

void DataReporter::reportRemoveFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location)
{
    reportFavorite(QStringLiteral("remove_favorite"), track, location);
}

void DataReporter::reportFavorite(const QString &event, const std::shared_ptr<Track> &track,
                                  ReportEventLocation location)
{
    // The null test comes first because the event below reads the track's fields.
    if (!track || !dataCollectionEnabled() || location == ReportEventLocation::Hotkey)
        return;
    emit eventReady(event, QVariantMap{
                               {QStringLiteral("title"), track->name()},
                               {QStringLiteral("artist"), track->artistName()},
                               {QStringLiteral("album"), track->albumName()},
                               {QStringLiteral("location"), reportEventLocationName(location)},
                           });
}

void DataReporter::reportStartedTrack(const std::shared_ptr<Track> &track, qint64 position)
{
    // Compares object identity, not title or artist: a second Track object for the same song
    // counts as a new start.
    if (!track || m_startedTrack == track)
        return;
    // Stored before the position test, so a track first noticed at 10 s is remembered too, and a
    // call for it at 2 s within the interval is still dropped as a repeat.
    m_startedTrack = track;
    // Repeats return above without reaching this line, so they do not lengthen the interval. Until
    // the timer fires, the stored pointer keeps the track alive.
    m_resetTimer.start(kResetIntervalMs, false, this, [this] { m_startedTrack.reset(); });
    // A position of exactly 3 still counts as a start; 4 does not.
    if (position > kMinimumReportPosition)
        return;
    // Last.fm hears of the start whatever "Data Collection" says.
    LastFMController::sharedController().startedPlayingTrack(track);
    if (!dataCollectionEnabled())
        return;
    emit eventReady(QStringLiteral("track_started"), QVariantMap{
                                                         {QStringLiteral("title"), track->name()},
                                                         {QStringLiteral("artist"), track->artistName()},
                                                         {QStringLiteral("album"), track->albumName()},
                                                     });
}

bool DataReporter::timingReportsEnabled()
{
    // Reads the same key as dataCollectionEnabled() but through a different call, so merging the
    // two could change which stored values count as on.
    return UserDefaults::standard().holdsTrue(QLatin1String(SettingsKeys::kDataCollectionKey));
}

void DataReporter::reportSearchTimes(const QString &term, std::optional<double> iTunesTime,
                                     std::optional<double> spotifyTime, std::optional<double> rdioTime,
                                     std::optional<double> totalSearchTime)
{
    reportSearch(QStringLiteral("local"), term, iTunesTime, spotifyTime, rdioTime, totalSearchTime);
}

void DataReporter::reportRemoteSearchTime(const QString &term, std::optional<double> iTunesTime,
                                          std::optional<double> spotifyTime, std::optional<double> rdioTime,
                                          std::optional<double> totalSearchTime)
{
    reportSearch(QStringLiteral("remote"), term, iTunesTime, spotifyTime, rdioTime, totalSearchTime);
}

void DataReporter::reportSearch(const QString &type, const QString &term, std::optional<double> iTunesTime,
                                std::optional<double> spotifyTime, std::optional<double> rdioTime,
                                std::optional<double> totalSearchTime)
{
    if (!timingReportsEnabled())
        return;
    QVariantMap data{{QStringLiteral("term"), term}, {QStringLiteral("type"), type}};
    // Pairing keys with optional durations lets one loop drop the absent ones: given only Spotify
    // and total times, the map holds "term", "type", "spotify" and "total".
    const std::pair<const char *, std::optional<double>> times[] = {
        {"itunes", iTunesTime}, {"spotify", spotifyTime}, {"rdio", rdioTime}, {"total", totalSearchTime}};
    for (const auto &[key, time] : times) {
        // Tests for presence, not value, so a duration of 0 is still sent.
        if (time)
            data.insert(QLatin1String(key), float(*time));
    }
    emit eventReady(QStringLiteral("search_time"), data);
}

void DataReporter::reportCurrentRelatedTimes(double time)
{
    reportAlbumFetch(QStringLiteral("current"), time);
}

void DataReporter::reportFavoriteRelatedTimes(double time)
{
    reportAlbumFetch(QStringLiteral("favorite"), time);
}

void DataReporter::reportNewReleasesTimes(double time)
{
    reportAlbumFetch(QStringLiteral("new"), time);
}

void DataReporter::reportTopAlbumsTimes(double time)
{
    reportAlbumFetch(QStringLiteral("top"), time);
}

void DataReporter::reportAlbumFetch(const QString &type, double time)
{
    if (!timingReportsEnabled())
        return;
    emit eventReady(QStringLiteral("album_fetch"), {{QStringLiteral("type"), type}, {QStringLiteral("time"), float(time)}});
}
