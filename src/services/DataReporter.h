#pragma once

#include "platform/Scheduler.h"
#include "services/ReportEventLocation.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class Track;

// The usage reporter: turns user actions into usage events while the user default
// "Data Collection" is true (a missing value counts as off). Created on first use and kept
// for the whole run; it lives on the main thread.
//
// Each event that passes the check is handed on through eventReady(); the sender to the
// usage-report endpoint takes it from there. Nothing ever reaches the caller.
class DataReporter : public QObject
{
    Q_OBJECT

public:
    static DataReporter &sharedReporter();

    // "add_favorite" / "remove_favorite" with "title", "artist", "album" (the track's name,
    // artist and album) and "location" ("panel" or "window"). A hotkey location sends nothing.
    // Main thread.
    void reportAddFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location);
    void reportRemoveFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location);

    static bool dataCollectionEnabled();

    // --- timing reports of the catalogue search. Each sends one event while "Data Collection"
    // holds the Boolean true (a missing value, or one of another type, counts as off); every
    // duration goes out in seconds as a single-precision number, and only when present.
    // Main thread.
    // "search_time": {"term", "type": "local", "itunes", "spotify", "rdio", "total"}.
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
    // very track object given last, within 5 s (kResetIntervalMs), is a repeat: nothing
    // happens. Otherwise the track is remembered for 5 s, and when `position` is not above
    // 3 s (kMinimumReportPosition), the track goes on to the Last.fm controller
    // (startedPlayingTrack) and "track_started" goes out with "title", "artist" and "album".
    // Main thread.
    void reportStartedTrack(const std::shared_ptr<Track> &track, qint64 position);
    static constexpr int kResetIntervalMs = 5000;
    static constexpr qint64 kMinimumReportPosition = 3;

signals:
    // One usage event, its name and its data, emitted on the thread that reported it.
    void eventReady(const QString &event, const QVariantMap &data);

private:
    explicit DataReporter(QObject *parent = nullptr);
    void reportFavorite(const QString &event, const std::shared_ptr<Track> &track,
                        ReportEventLocation location);
    static bool timingReportsEnabled();
    void reportSearch(const QString &type, const QString &term, std::optional<double> iTunesTime,
                      std::optional<double> spotifyTime, std::optional<double> rdioTime,
                      std::optional<double> totalSearchTime);
    void reportAlbumFetch(const QString &type, double time);

    // The started track last reported, forgotten by the reset timer.
    std::shared_ptr<Track> m_startedTrack;
    Timer m_resetTimer;
};
