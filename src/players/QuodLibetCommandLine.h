#pragma once

#include "players/PlayerOwnWay.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Quod Libet's way: its own command line, `quodlibet` found on PATH, run once per command.
//
// Quirk: Quod Libet 4.5 opens the album's playlist file (MPRIS OpenUri) as its first song
// alone: its song list stays empty and Next stops. And a song played by itself
// (--play-file) is followed by whatever its browser shows. So the songs are made its song
// list through its browser, which it plays in order from the song asked for:
//   1. `quodlibet --add-location=PATH` for each song (its library takes the file);
//   2. `quodlibet --set-browser=SearchBar`;
//   3. `quodlibet --query=|(~filename="P1"c,~filename="P2"c,...)`, '\' and '"' escaped: the
//      browser, and so the song list, shows these songs alone, in its own order (album, disc,
//      track number, the album's order). Quirk: Quod Libet 4.5 matches a quoted text ignoring
//      letters' case ("/m/ABBA/01 Song.flac" finds "/m/Abba/01 Song.flac" too, which its list
//      then plays as well) unless the quote is followed by "c";
//   4. `quodlibet --repeat=0` and `quodlibet --shuffle=0`, so it stops after the last, in order;
//   5. `quodlibet --play-file=P1`.
// Each command line sends one command and exits, so every command is its own run, started
// when the one before has exited (status 0); a run that cannot start or exits otherwise
// fails the hand-over. A command sent while Quod Libet is not running is refused by the
// command line, so a Quod Libet that does not run yet is started first (`quodlibet --run`,
// detached: in a session of its own) and the commands wait until it owns its bus name
// (kRemoteBusName): by then (4.5) its command pipe is open.
//
// Quirk: Quod Libet 4.5's command line sends a name that is not UTF-8, then breaks on it (its
// GTK start takes its arguments as UTF-8) and exits with status 1, which cannot be told from a
// refusal. Songs with such a name are refused before anything is sent.
//
// Quod Libet starts play itself (--play-file), so no MPRIS Play is asked for.
class QuodLibetCommandLine : public PlayerOwnWay
{
    Q_OBJECT
public:
    inline static const QString kProgram = QStringLiteral("quodlibet");
    // Its desktop entry, and the MPRIS bus name of its plugin (Quod Libet 4.5 on Debian 12).
    inline static const QString kDesktopEntry = QStringLiteral("io.github.quodlibet.QuodLibet.desktop");
    inline static const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.quodlibet");
    // Quirk: Quod Libet 4.5 takes no MPRIS name on the session bus unless its plugin "MPRIS
    // D-Bus Support" is switched on, which a new install leaves off: started, it runs and plays,
    // and is never seen. What the user is told to do about it.
    inline static const QString kUnseenHint =
        QStringLiteral("Quod Libet is seen only with its MPRIS plugin switched on (Preferences, Plugins, "
                       "\"MPRIS D-Bus Support\").");
    // The name Quod Libet owns on the session bus while it runs and reads its commands.
    inline static const QString kRemoteBusName = QStringLiteral("net.sacredchao.QuodLibet");
    // Each run of the command line is a Python start (the six runs of one song took 5.8 s on
    // a loaded machine), one run per song and five more; a Quod Libet that starts takes 5 to
    // 7 s to take its bus name.
    static constexpr int kRunWaitMs = 1500;
    static constexpr int kStartWaitMs = 15000;

    explicit QuodLibetCommandLine(Request request, QObject *parent = nullptr);
    ~QuodLibetCommandLine() override;

    void start() override;
    int reportWaitMs() const override;
    bool asksForPlay() const override { return false; }

    // The text of a query that finds exactly the files `paths`.
    static QString filenameQuery(const QStringList &paths);

private:
    void checkStarted();
    void runNext();
    void fail(const QString &why);

    QString m_program;
    QList<QStringList> m_commands; // still to run, in order
    std::unique_ptr<QProcess> m_process;
    bool m_done = false;
};
