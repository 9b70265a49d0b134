#pragma once

#include "players/PlayerOwnWay.h"

// Elisa's way: the songs as a playlist file of their addresses, opened through Elisa's desktop
// entry.
//
// Quirk: Elisa 22.12.3 answers MPRIS OpenUri and opens nothing; its desktop entry given a song
// plays on with its own list, the song it had. Given one playlist file instead, it replaces its
// list with the file's songs, in the file's order, stops on the first and, played, stops after
// the last. But it takes every line of the file for a song: the "#EXTM3U" line, each #EXTINF
// line and the empty line after the last line break become entries it cannot play. It plays on
// to such an entry and stops there, and the next playlist it is handed then crashes it (in
// libvlccore): after an album played to its end, the next click played nothing. The file holds
// the songs' addresses alone, so that its list is exactly the songs. (A song whose name is not
// UTF-8 makes such an entry too: Elisa opens neither its address nor its bare path.)
// So this sends, in order:
//   1. the playlist file in its addresses form (AlbumPlaylistFile, Format::Addresses: each
//      song's address, one a line, no header, no line break after the last), for one song as
//      well;
//   2. when Elisa runs (the request's player has an owner): that one file's address opened
//      with the desktop entry (the request's entry, else Elisa's own; Elisa's is D-Bus
//      activatable, so the running Elisa is asked to Open it);
//      when it does not: the entry launched with nothing to open, then, once Elisa owns its
//      MPRIS bus name, the file opened as above. An Elisa that is started by being asked to
//      Open the file comes up with an empty list: the file is lost while it starts;
//   3. nothing more: Elisa shows the first song stopped, and the hand-over asks MPRIS Play
//      once it reports that song (asksForPlay()).
//
// Main thread.
class ElisaPlaylistEntry : public PlayerOwnWay
{
    Q_OBJECT
public:
    // Elisa's desktop entry and MPRIS bus name, for a request that names none.
    static inline const QString kDesktopEntry = QStringLiteral("org.kde.elisa.desktop");
    static inline const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.elisa");
    // Elisa 22.12.3 started afresh (its first scan of the music folder) owned its bus name
    // after 3 s and showed the first song after 6 to 13 s, and after more than 20 s on a machine
    // busy with four of it at once; a running one took 2 to 7 s. With a margin for load.
    static constexpr int kReportWaitMs = 30000;

    explicit ElisaPlaylistEntry(Request request, QObject *parent = nullptr);

    void start() override;
    int reportWaitMs() const override { return kReportWaitMs; }

private:
    QString entry() const;
    QString busName() const;
    // Opens the written playlist with the entry, once.
    void open();

    QString m_playlistAddress;
    bool m_opened = false;
};
