#pragma once

#include "players/FirstSongWatch.h"
#include "players/PlayerOwnWay.h"

#include <QString>
#include <QStringList>

class QDBusMessage;

// Lollypop's way: an album is played as its own album, found through its search provider; one
// song is opened through its desktop entry.
//
// Quirk: Lollypop 1.4.37, handed the songs of an album (their files through its desktop entry),
// plays them in the order it takes them in, not the album's (3, 1, 2 was seen); it has no track
// list to edit. Told to play its own album (`lollypop --play-ids a:<id>`) it adds the album to
// its list and plays the album's first track as that list holds it, and stops after the last
// with shuffle and repeat off. Quirk: when its list ends with that album already (a song of it
// opened alone: its list is that album with the one song), the album is merged into it, the
// songs it held first: a song clicked, then its album, restarted that song and went on with
// the rest (2, 1, 3). A file opened through its entry replaces its list with that file's
// album, holding that file alone. So for an album:
//   1. MPRIS Player.Shuffle set to false and Player.LoopStatus to "None" (Properties.Set, each
//      answered before the next step);
//   2. its GNOME search provider (kSearchBusName, kSearchPath, kSearchInterface) asked
//      GetInitialResultSet([album title]), then GetResultMetas of the album ids ("a:<id>") it
//      gives: the album is the one whose meta's "description" (its title, markup-escaped) is the
//      album's title and whose "name" (its artists, joined by spaces) is the album's artist,
//      letters' case aside; Lollypop names no artist (" ") for an album whose songs are marked
//      as a compilation, which is the album when the request's songs are marked so too. None
//      is a failure ("its collection holds no album ...": its collection has not taken the
//      music folder);
//   3. the album's first song opened through its desktop entry (DesktopApplications::open): its
//      list becomes that song's album holding that song;
//   4. once it reports that song as its current song (its MPRIS PropertiesChanged, which
//      gives the song's xesam:url), `lollypop --play-ids a:<id>`, detached (found on PATH):
//      the album is merged after its first song, and played from it. The command exits at
//      once when Lollypop runs.
// One song goes to its desktop entry (DesktopApplications::open): Lollypop plays that file and
// stops after it; when Lollypop runs, Shuffle and LoopStatus are set first, as above, so that it
// does not repeat it. Quirk: Lollypop 1.4.37 plays no file whose name is not UTF-8 (its
// collection scanner breaks on the name, and opened through its entry it plays nothing), so such
// songs fail at once.
// A Lollypop that does not run is started first through its desktop entry, and nothing more is
// sent until its MPRIS name has an owner: its MPRIS properties can only be set on a running
// Lollypop.
class LollypopAlbumPlay : public PlayerOwnWay
{
    Q_OBJECT
public:
    inline static const QString kProgram = QStringLiteral("lollypop");
    inline static const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.Lollypop");
    inline static const QString kDesktopEntry = QStringLiteral("org.gnome.Lollypop.desktop");
    inline static const QString kSearchBusName = QStringLiteral("org.gnome.Lollypop.SearchProvider");
    inline static const QString kSearchPath = QStringLiteral("/org/gnome/LollypopSearchProvider");
    inline static const QString kSearchInterface = QStringLiteral("org.gnome.Shell.SearchProvider2");
    // The search provider is a program of its own, started by the bus when first asked (a
    // Python start and its collection opened: its first answer took 1.4 s).
    static constexpr int kSearchTimeoutMs = 15000;
    // The search, the first song through the entry, then `lollypop --play-ids` (two more Python
    // starts); a Lollypop that starts took 4 s more to own its MPRIS name.
    static constexpr int kRunningReportWaitMs = 15000;
    static constexpr int kStartingReportWaitMs = 30000;

    explicit LollypopAlbumPlay(Request request, QObject *parent = nullptr);

    void start() override;
    int reportWaitMs() const override;

    // The text a search provider meta gives for `text` (GLib's markup escaping) read back.
    static QString unescapedMarkup(const QString &text);

private Q_SLOTS:
    // A PropertiesChanged of its MPRIS player, while the album waits for its first song.
    void changed(const QDBusMessage &message);

private:
    QString busName() const;
    QString desktopEntry() const;
    void setPlayOrder();
    void handOver();
    void search();
    void chooseAlbum(const QDBusMessage &reply);
    void openFirstSong();
    void playAlbum();
    QString noAlbum() const;
    void fail(const QString &why);

    FirstSongWatch::Song m_firstSong;
    QString m_album; // its id ("a:<id>"), once found
    int m_setsUnanswered = 0;
    bool m_done = false;
};
