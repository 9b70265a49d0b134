#pragma once

// Services: the global and local shortcuts (hotkeys/), scrobbling to Last.fm (lastfm/) and the
// usage reports (reporting/). Usage reports: this reporter.

#include "model/MusicItemSourceType.h"
#include "model/ReportEventLocation.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

class Album;
class PandoraItem;
class Track;

// The usage reporter: one small JSON record per user action or measured delay, posted to the
// usage-report endpoint (ServiceHost::Usage + kURLPath) while the user default
// "Data Collection" holds the Boolean true (collectData(); a missing value or one of any other
// type is off). It is also the way started tracks reach Last.fm: reportStartedTrack() drops
// repeats and late starts and hands every other start to LastFMController, whatever
// "Data Collection" says.
//
// The record of one event, written as indented JSON in UTF-8:
//   {"operation": "create", "TableName": "Trovine",
//    "Item": {"DeviceId": deviceID(), "Timestamp": milliseconds since 1970 UTC as decimal text,
//             "method": the event name, "data": the event's data}}
// sent as a POST with "Accept" and "Content-type" "application/json", a 10 s limit and no
// cache, fire and forget (no retry, the reply is never read). Without a device id nothing is
// ever sent. Durations go out in seconds, rounded to single precision; texts always, also
// when empty.
//
// Each event that passed its gate and location test is also emitted through eventReady()
// before it is posted, which is where other subsystems' tests watch the reporter.
//
// Threads: the event operations and postDictionary() may be called on any thread (the request
// is handed to the main thread). The remembered track (currentTrack), its 5 s reset timer,
// reportStartedTrack() and the four operations that set the track (reportTrackPlay, the three
// favourite reports) belong to the main thread.
class DataReporter : public QObject
{
    Q_OBJECT

public:
    // The single reporter of the run, created on first use.
    static DataReporter &sharedReporter();

    // Fixes the device id (IDFetcher's, else the user default "Random ID", else none) and the
    // endpoint address (ServiceHosts, as they read now). Tests make reporters of their own.
    explicit DataReporter(QObject *parent = nullptr);
    ~DataReporter() override;

    static constexpr double kResetInterval = 5.0; // seconds a remembered track is held
    static constexpr int kResetIntervalMs = 5000;
    static constexpr qint64 kMinimumReportPosition = 3; // a later start is remembered only
    static constexpr const char *kURLPath = "/prod/TrovineLogs";
    static constexpr const char *kRandomIDKey = "Random ID";
    static constexpr int kRequestTimeoutMs = 10000;

    // The endpoint address, fixed at creation; invalid when none could be formed.
    QUrl kURLString() const { return m_urlString; }
    std::optional<QString> deviceID() const { return m_deviceID; }

    // True only while "Data Collection" holds a Boolean true. Any thread.
    static bool collectData();

    // Sends one event (see the class comment). Does not look at "Data Collection": its callers
    // do. Any thread.
    void postDictionary(const QVariantMap &data, const QString &method);

    // The track last started or played, held for kResetInterval after it was last set.
    // Setting a track restarts the reset timer; setting none forgets it and stops the timer.
    // Main thread.
    std::shared_ptr<Track> currentTrack() const { return m_currentTrack; }
    void setCurrentTrack(const std::shared_ptr<Track> &track);
    bool resetTimerActive() const { return m_resetTimer.isActive(); }

    // --- the events. Each does nothing while collectData() is false; an operation taking a
    // location sends nothing for ReportEventLocation::Hotkey.

    // "search": {"term", "location"}.
    void reportSearchTerm(const QString &term, ReportEventLocation location);
    // "search_time": {"term", "type": "local", "itunes", "spotify", "rdio", "total"}, each
    // duration only when present.
    void reportSearchTimes(const QString &term, std::optional<double> iTunesTime, std::optional<double> spotifyTime,
                           std::optional<double> rdioTime, std::optional<double> totalSearchTime);
    // The same with "type" "remote".
    void reportRemoteSearchTime(const QString &term, std::optional<double> iTunesTime, std::optional<double> spotifyTime,
                                std::optional<double> rdioTime, std::optional<double> totalSearchTime);
    // "album_fetch": {"type": "current" / "favorite" / "new" / "top", "time"}.
    void reportCurrentRelatedTimes(double time);
    void reportFavoriteRelatedTimes(double time);
    void reportNewReleasesTimes(double time);
    void reportTopAlbumsTimes(double time);

    // A track started playing on a local player, noticed at `position` (whole seconds). The
    // remembered track object itself is a repeat: nothing happens at all. Otherwise the track is
    // remembered and, when `position` is not above kMinimumReportPosition, handed to
    // LastFMController::startedPlayingTrack and, with collectData(), sent as "track_started"
    // {"title", "artist", "album"}. Main thread.
    void reportStartedTrack(const std::shared_ptr<Track> &track, qint64 position);

    // "album_play": {"title", "artist", "type": the service's text, "location": "window"}, from
    // the four album grids, whichever view the call comes from.
    void reportTopAlbumsPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source);
    void reportNewReleasesPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source);
    void reportDiscoverCurrentPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source);
    void reportDiscoverFavoritePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source);
    // "album_play" from search results and track lists, with the caller's location.
    void reportAlbumPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source, ReportEventLocation location);
    // "track_play": {"title", "artist", "album", "type", "location"}; remembers the track.
    // Main thread.
    void reportTrackPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source, ReportEventLocation location);
    // "pandora_play": {"name", "type": "pandora", "location"}.
    void reportPandoraItemPlay(const std::shared_ptr<PandoraItem> &item, ReportEventLocation location);
    // "add_favorite" / "remove_favorite": {"title", "artist", "album", "location"}; remember
    // the track, also for a hotkey, which sends nothing. Main thread.
    void reportAddFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location);
    void reportRemoveFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location);
    // "play_favorite": {"title", "artist", "album", "type"}; remembers the track. Main thread.
    void reportPlayFavorite(const std::shared_ptr<Track> &track, MusicItemSourceType source);

    // "itunes", "spotify", "rdio", "pandora" or "applemusic".
    static QString serviceText(MusicItemSourceType source);

signals:
    // One event that passed its gate and location test, emitted on the reporting thread just
    // before it is posted.
    void eventReady(const QString &method, const QVariantMap &data);

private:
    void resetCurrentTrack();
    void startResetTimer();
    void killResetTimer();

    void report(const QString &method, const QVariantMap &data);
    void reportSearch(const QString &type, const QString &term, std::optional<double> iTunesTime,
                      std::optional<double> spotifyTime, std::optional<double> rdioTime,
                      std::optional<double> totalSearchTime);
    void reportAlbumFetch(const QString &type, double time);
    void reportGridAlbumPlay(const std::shared_ptr<Album> &album, MusicItemSourceType source);
    void reportTrackEvent(const QString &method, const std::shared_ptr<Track> &track,
                          std::optional<MusicItemSourceType> source, std::optional<ReportEventLocation> location);

    const std::optional<QString> m_deviceID;
    const QUrl m_urlString;
    std::shared_ptr<Track> m_currentTrack;
    Timer m_resetTimer;
};
