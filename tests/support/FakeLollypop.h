#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class FakeCommandLine;

// Lollypop's own D-Bus services, served by the test's process on connections of its own to a
// bus the test gives (a PrivateSessionBus, or the session bus of the run): its GNOME search
// provider (org.gnome.Lollypop.SearchProvider at /org/gnome/LollypopSearchProvider, interface
// org.gnome.Shell.SearchProvider2), always; its MPRIS player ("org.mpris.MediaPlayer2.Lollypop")
// from run() on.
//
// The search finds what Lollypop's does: for the terms joined by spaces, letters' case aside,
// the albums of each artist whose name holds them, each album whose title holds them ("a:<id>")
// and each track whose title holds them ("t:<id>"), in that order, an album once per way it
// was found. Its metas give an album's artists joined by spaces as "name" (" " for an album
// without artists: Lollypop 1.4.37's compilations) and its title, markup-escaped, as
// "description".
//
// Its player keeps a list of albums, each holding some of its tracks in an order, and plays it
// as Lollypop 1.4.37 does, from the command line it follows (followCommandLine):
// - files (`lollypop FILE...`): the list becomes the albums of those files' tracks, each
//   holding the tracks given, in the order given, and the first is played;
// - `lollypop --play-ids a:<id>` (or t:<id>, its track's album): the album is added to the end
//   of the list, merged into the last album when that is the same album (the last one's
//   tracks first, then the album's others, in the album's order), and the first track of the
//   album as added is played;
// - a run with nothing (a start) does nothing.
// MPRIS Next goes on to the next track of the list, and after the last one stops (shuffle and
// repeat off). Each track played gets a new mpris:trackid, and PropertiesChanged tells
// PlaybackStatus, then Metadata (xesam:url of its file, its title, album and artists), as
// Lollypop does. It answers Get of PlaybackStatus, Metadata, Position (0), Shuffle, LoopStatus,
// Identity and DesktopEntry, and Properties.Set of Shuffle (a boolean) and LoopStatus ("None",
// "Track" or "Playlist"), refusing any other value, as Lollypop 1.4.37 does.
//
// Every call received is kept, in order. Main thread; gone from the bus with the object.
class FakeLollypop
{
public:
    struct Album {
        int id;
        QString title;
        QStringList artists;
        QStringList tracks; // titles, in the album's order; track ids from id * 100 up
        QStringList files;  // the tracks' files (absolute paths), in the same order; may be empty
    };

    FakeLollypop(const QString &busAddress, const QList<Album> &collection);
    ~FakeLollypop();
    FakeLollypop(const FakeLollypop &) = delete;
    FakeLollypop &operator=(const FakeLollypop &) = delete;

    // True once its search provider's name is owned.
    bool isReady() const;
    // Takes its MPRIS name (or an instance name of it), as a Lollypop that has started: false
    // when it could not.
    bool run(const QString &busName = QStringLiteral("org.mpris.MediaPlayer2.Lollypop"));
    // From now on, each run of `command` (the program its desktop entry starts, or `lollypop`
    // on PATH) is handled as above, in the order the runs started. `command` outlives this.
    bool followCommandLine(const FakeCommandLine &command);

    // Every call received, as "<Member>(<arguments>)": "GetInitialResultSet([Record])",
    // "GetResultMetas([a:1, a:2])", "Set(org.mpris.MediaPlayer2.Player, Shuffle, false)".
    QStringList calls() const;
    // The file of the track it plays; empty when it plays none.
    QString playingFile() const;
    // The files of its list's tracks, in the order it plays them.
    QStringList listedFiles() const;

private:
    class Service;
    std::unique_ptr<Service> m_service;
};
