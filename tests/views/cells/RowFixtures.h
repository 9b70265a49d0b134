/*
 * Gives the row tests recorders in place of playback and usage reporting, a favourites store of
 * their own, and short ways to make tracks and albums. The recorders turn each call or event into
 * one line of text, so a test compares plain string lists. RecordingPlayRequests and
 * TemporaryStore put themselves in an application-wide place when built and leave it empty when
 * destroyed, so they have to be alive before a row is filled or clicked. The temporary folders
 * should be created before the store and the report recorder, as a fixture does by declaring them
 * first.
 */
#pragma once

#include "app/LocalStoreStack.h"
#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "platform/ObjectContextProvider.h"
#include "platform/UserDefaults.h"
#include "services/reporting/DataReporter.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"
#include "views/cells/ResultPlayRequests.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

inline constexpr ItemSourceType kITunes = ItemSourceType::iTunes;
inline constexpr ItemSourceType kSpotify = ItemSourceType::Spotify;
inline constexpr ItemSourceType kRdio = ItemSourceType::Rdio;
// The three services that have an icon in a song row; Pandora is not among them.
inline constexpr ItemSourceType kAll = kITunes | kSpotify | kRdio;

// What the result rows ask of playback, recorded: each call as "<operation> <item name>".
// The services available and the playing track are the test's. Installed while it lives.
class RecordingPlayRequests : public ResultPlayRequests
{
public:
    RecordingPlayRequests() { ResultPlayRequests::install(this); }
    // Leaves nothing installed and does not bring back an earlier recorder, so two of them must
    // not overlap in time.
    ~RecordingPlayRequests() override { ResultPlayRequests::install(nullptr); }

    // Everything is available unless a test narrows it, which it has to do before filling the row
    // that should reflect it.
    ItemSourceType available = ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio;
    // Null until a test sets it, which stands for nothing playing.
    std::shared_ptr<Track> playing;
    QStringList calls;
    int availabilityReads = 0;

    ItemSourceType availableSources() override
    {
        ++availabilityReads;
        return available;
    }
    std::shared_ptr<Track> currentTrack() override { return playing; }
    void findAndPlayTrack(const std::shared_ptr<Track> &track) override { record("findAndPlayTrack", track.get()); }
    void playiTunesTrack(const std::shared_ptr<Track> &track) override { record("playiTunesTrack", track.get()); }
    void playSpotifyTrack(const std::shared_ptr<Track> &track) override { record("playSpotifyTrack", track.get()); }
    void playRdioTrack(const std::shared_ptr<Track> &track) override { record("playRdioTrack", track.get()); }
    void findAndPlayAlbum(const std::shared_ptr<Album> &album) override { record("findAndPlayAlbum", album.get()); }
    void playiTunesAlbum(const std::shared_ptr<Album> &album) override { record("playiTunesAlbum", album.get()); }
    void playSpotifyAlbum(const std::shared_ptr<Album> &album) override { record("playSpotifyAlbum", album.get()); }
    void playRdioAlbum(const std::shared_ptr<Album> &album) override { record("playRdioAlbum", album.get()); }
    void playPandoraItem(const std::shared_ptr<PandoraItem> &item) override { record("playPandoraItem", item.get()); }
    void playPandoraStation(const std::shared_ptr<PandoraItem> &item) override
    {
        record("playPandoraStation", item.get());
    }

private:
    template <typename Item>
    void record(const char *operation, Item *item)
    {
        // Both values go into a single arg() call, which fills the places at once: a name that
        // itself contains "%1" stays as it is.
        calls << QStringLiteral("%1 %2").arg(QLatin1String(operation), item ? item->name() : QStringLiteral("<none>"));
    }
};

// The usage events sent, as "<event> <type> <location or ->", while "Data Collection" is on.
class RecordedReports : public QObject
{
public:
    RecordedReports()
    {
        // Written before the connection is made and not set back by a destructor, so it belongs in
        // a test's temporary settings.
        UserDefaults::standard().setBool(QStringLiteral("Data Collection"), true);
        // Passing this as the context ends the connection when the recorder is destroyed; the
        // shared reporter lives on and would otherwise call into a dead object.
        connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, this,
                [this](const QString &method, const QVariantMap &data) {
                    // A missing location becomes "-", but a missing type becomes an empty string
                    // and leaves two spaces in a row, as in "add_favorite  window".
                    events << QStringLiteral("%1 %2 %3").arg(method, data.value(QStringLiteral("type")).toString(),
                                                             data.value(QStringLiteral("location"),
                                                                        QStringLiteral("-")).toString());
                });
    }
    QStringList events;
};

// A favourites store of its own in the temporary folders, installed as the application's
// while it lives.
class TemporaryStore
{
public:
    TemporaryStore() { ObjectContextProvider::setApplication(&m_stack); }
    // Runs before m_stack is destroyed, so the provider is never left pointing at a dead stack.
    ~TemporaryStore() { ObjectContextProvider::setApplication(nullptr); }

private:
    LocalStoreStack m_stack;
};

// An album of a feed or discovery list, named `name` (also its id), by "Artist".
inline std::shared_ptr<Album> listAlbum(const QString &name, ItemSourceType types)
{
    return Album::create(types, name, name, QStringLiteral("Artist"), std::nullopt, false);
}

// Keeps the order and any duplicates of the list, so a test can compare both. The entries must not
// be null.
inline QStringList albumNames(const QList<std::shared_ptr<Album>> &albums)
{
    QStringList list;
    for (const std::shared_ptr<Album> &album : albums)
        list << album->name();
    return list;
}

// The name is also the id, and album and artist are derived from it: "Song" is on "Album of Song"
// by "Artist of Song". Tracks with different names thus differ in all of these. Pass 0 as the
// number for a song without one.
inline std::shared_ptr<Track> makeTrack(const QString &name, ItemSourceType types, qint64 number = 1)
{
    return Track::create(types, name, name, QStringLiteral("Album of ") + name, QStringLiteral("Artist of ") + name, 200,
                         false, number);
}
