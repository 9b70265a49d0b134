// The usage events other than the started track: one operation per user action or measured
// delay, each turning its arguments into one event's data.

#include "services/reporting/DataReporter.h"

#include "model/Album.h"
#include "model/MusicItemSourceType.h"
#include "model/PandoraItem.h"
#include "model/Track.h"

namespace {

const QString kLocation = QStringLiteral("location");
const QString kType = QStringLiteral("type");

} // namespace

QString DataReporter::serviceText(MusicItemSourceType source)
{
    // The text is the source's raw value in lower case, so changing a raw value also changes what
    // the events carry.
    return MusicItemSource::rawValue(source).toLower();
}

void DataReporter::reportSearchTerm(const QString &term, ReportEventLocation location)
{
    // The test comes before report(), so a search dropped here does not reach the listeners of
    // eventReady() either.
    if (!collectData() || location == ReportEventLocation::Hotkey)
        return;
    report(QStringLiteral("search"), {{QStringLiteral("term"), term}, {kLocation, reportEventLocationName(location)}});
}

void DataReporter::reportSearchTimes(const QString &term, std::optional<double> iTunesTime,
                                     std::optional<double> spotifyTime, std::optional<double> rdioTime,
                                     std::optional<double> totalSearchTime)
{
    // Local and remote searches share one event name and differ in the type text alone; the data
    // collection test is left to reportSearch().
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
    if (!collectData())
        return;
    QVariantMap data{{QStringLiteral("term"), term}, {kType, type}};
    // Each optional time is paired with its key, and a missing one is left out instead of being
    // written as 0, so "not measured" stays distinct from "took no time". With only spotifyTime =
    // 0.25 and totalSearchTime = 0.5 the data holds the term, the type, "spotify": 0.25 and
    // "total": 0.5.
    const std::pair<const char *, std::optional<double>> times[] = {
        {"itunes", iTunesTime}, {"spotify", spotifyTime}, {"rdio", rdioTime}, {"total", totalSearchTime}};
    for (const auto &[key, time] : times) {
        // The value is stored as a Float, one of the types postDictionary() accepts. A single NaN
        // among the times makes it drop the whole event, the other times included.
        if (time)
            data.insert(QLatin1String(key), float(*time));
    }
    report(QStringLiteral("search_time"), data);
}

void DataReporter::reportCurrentRelatedTimes(double time)
{
    // The four fetch reports differ in the type text alone and leave the data collection test to
    // reportAlbumFetch().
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
    if (!collectData())
        return;
    // The time is narrowed to single precision like the search times. A fetch has no location, so
    // there is no hotkey case to leave out.
    report(QStringLiteral("album_fetch"), {{kType, type}, {QStringLiteral("time"), float(time)}});
}

void DataReporter::reportTopAlbumsPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    // The four grid reports build the same event for the same album and source, so the record does
    // not tell which grid the play came from. The null and data collection tests happen further
    // down, in reportAlbumPlay().
    reportGridAlbumPlay(album, source);
}

void DataReporter::reportNewReleasesPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    reportGridAlbumPlay(album, source);
}

void DataReporter::reportDiscoverCurrentPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    reportGridAlbumPlay(album, source);
}

void DataReporter::reportDiscoverFavoritePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    reportGridAlbumPlay(album, source);
}

// The album grids live in the main window only.
void DataReporter::reportGridAlbumPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    reportAlbumPlay(album, source, ReportEventLocation::Window);
}

void DataReporter::reportAlbumPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source,
                                   ReportEventLocation location)
{
    // The null test belongs here because the album's texts are read below and the grid reports
    // pass their pointer on unchecked.
    if (!album || !collectData() || location == ReportEventLocation::Hotkey)
        return;
    report(QStringLiteral("album_play"), {
                                             {QStringLiteral("title"), album->name()},
                                             {QStringLiteral("artist"), album->artistName()},
                                             {kType, serviceText(source)},
                                             {kLocation, reportEventLocationName(location)},
                                         });
}

void DataReporter::reportTrackPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source,
                                   ReportEventLocation location)
{
    // Both source and location are given, so this event carries "type" as well as "location".
    reportTrackEvent(QStringLiteral("track_play"), track, source, location);
}

void DataReporter::reportPandoraItemPlay(const std::shared_ptr<PandoraItem> &item, ReportEventLocation location)
{
    // Unlike the track events, a Pandora play leaves the remembered track and its reset timer
    // alone. The item has no source argument, so the type text is fixed.
    if (!item || !collectData() || location == ReportEventLocation::Hotkey)
        return;
    report(QStringLiteral("pandora_play"), {
                                               {QStringLiteral("name"), item->name()},
                                               {kType, QStringLiteral("pandora")},
                                               {kLocation, reportEventLocationName(location)},
                                           });
}

void DataReporter::reportAddFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location)
{
    // No source is passed for a favourite being added or removed, so the event goes out without a
    // "type".
    reportTrackEvent(QStringLiteral("add_favorite"), track, std::nullopt, location);
}

void DataReporter::reportRemoveFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location)
{
    reportTrackEvent(QStringLiteral("remove_favorite"), track, std::nullopt, location);
}

void DataReporter::reportPlayFavorite(const std::shared_ptr<Track> &track, MusicItemSourceType source)
{
    // No location is passed, so the event has no "location" and the hotkey test in
    // reportTrackEvent() cannot stop it.
    reportTrackEvent(QStringLiteral("play_favorite"), track, source, std::nullopt);
}

// The track events also remember the track (so that its start, reported next, is no new
// start), before the location test: a favourite toggled by hotkey sends nothing but still
// counts as played.
void DataReporter::reportTrackEvent(const QString &method, const std::shared_ptr<Track> &track,
                                    std::optional<MusicItemSourceType> source,
                                    std::optional<ReportEventLocation> location)
{
    // With data collection off the track is not remembered here either, so a start reported next
    // is compared with whatever was remembered before.
    if (!track || !collectData())
        return;
    // This also restarts the reset timer. A start counts as a repeat only if it arrives within
    // those five seconds and brings the very same track object, since reportStartedTrack()
    // compares pointers.
    setCurrentTrack(track);
    // An empty optional is unequal to any value, so a call without a location carries on to the
    // report.
    if (location == ReportEventLocation::Hotkey)
        return;
    QVariantMap data{
        {QStringLiteral("title"), track->name()},
        {QStringLiteral("artist"), track->artistName()},
        {QStringLiteral("album"), track->albumName()},
    };
    // The optional keys are added only when the caller gave a value, so an absent key means "not
    // applicable" and no placeholder text is sent.
    if (source)
        data.insert(kType, serviceText(*source));
    if (location)
        data.insert(kLocation, reportEventLocationName(*location));
    report(method, data);
}
