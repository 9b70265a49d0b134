#pragma once

#include "players/PlayerOwnWay.h"

#include <QString>
#include <QStringList>

class QDBusMessage;

// Lollypop's way: an album is played as its own album, found through its search provider; one
// song is opened through its desktop entry.
//
// Quirk: Lollypop 1.4.37, handed the songs of an album (their files through its desktop entry),
// plays them in the order it takes them in, not the album's (3, 1, 2 was seen); it has no track
// list to edit. Told to play its own album (`lollypop --play-ids a:<id>`) it plays it from the
// first track, in order, and stops after the last with shuffle and repeat off. So for an album:
//   1. MPRIS Player.Shuffle set to false and Player.LoopStatus to "None" (Properties.Set, each
//      answered before the next step);
//   2. its GNOME search provider (kSearchBusName, kSearchPath, kSearchInterface) asked
//      GetInitialResultSet([album title]), then GetResultMetas of the album ids ("a:<id>") it
//      gives: the album is the one whose meta's "description" (its title, markup-escaped) is the
//      album's title and whose "name" (its artists, joined by spaces) is the album's artist,
//      letters' case aside; none is a failure ("its collection holds no album ...": its
//      collection has not taken the music folder);
//   3. `lollypop --play-ids a:<id>`, detached (found on PATH): it exits at once when Lollypop
//      runs, and becomes Lollypop when it does not.
// One song goes to its desktop entry (DesktopApplications::open): Lollypop plays that file and
// stops after it; when Lollypop runs, Shuffle and LoopStatus are set first, as above, so that it
// does not repeat it. Quirk: Lollypop 1.4.37 plays no file whose name is not UTF-8 (its
// collection scanner breaks on the name, and opened through its entry it plays nothing), so such
// a song fails at once.
// A Lollypop that does not run is started first through its desktop entry, and nothing is sent
// until its MPRIS name has an owner (asked every kStartCheckMs): its MPRIS properties can only
// be set on a running Lollypop.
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
    static constexpr int kStartCheckMs = 250;
    // The search provider is a program of its own, started by the bus when first asked (a
    // Python start and its collection opened: its first answer took 1.4 s).
    static constexpr int kSearchTimeoutMs = 15000;
    // The search, then `lollypop --play-ids` (another Python start); a Lollypop that starts
    // took 4 s more to own its MPRIS name.
    static constexpr int kRunningReportWaitMs = 15000;
    static constexpr int kStartingReportWaitMs = 30000;

    explicit LollypopAlbumPlay(Request request, QObject *parent = nullptr);

    void start() override;
    int reportWaitMs() const override;

    // The text a search provider meta gives for `text` (GLib's markup escaping) read back.
    static QString unescapedMarkup(const QString &text);

private:
    QString busName() const;
    QString desktopEntry() const;
    void checkStarted();
    void setPlayOrder();
    void handOver();
    void search();
    void chooseAlbum(const QDBusMessage &reply);
    QString noAlbum() const;
    void fail(const QString &why);

    int m_setsUnanswered = 0;
    bool m_done = false;
};
