#pragma once

#include "players/PlayerOwnWay.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <functional>

class DesktopApplications;

// Rhythmbox's own way: its play queue is filled with the songs and played as a playlist.
//
// Quirk: Rhythmbox 3.4.6 makes an album's playlist file opened through MPRIS OpenUri an
// "Unnamed playlist", plays its last song and stops after it. Its play queue plays songs in the
// order queued, from the first, and stops after the last, but only songs its library held when
// they were queued: a song queued before its library holds it is taken into the library and
// joins the queue once it is, at the end, in the order the library takes such songs in (seen:
// the second song, the first, then the third). Its library lacks the songs when it has just
// started in a home where it never ran (it reads the music folder as it starts), and when they
// were put into the music folder after it read it (seen still lacking them 10 s later).
// What is sent, in order, each call once the one before it has answered:
// 1. MPRIS Player PlaybackStatus asked; a player that is not "Stopped" is sent MPRIS Stop:
//    activating the Play Queue of a Rhythmbox that plays a song pauses that song instead.
// 2. org.gnome.Rhythmbox3.RhythmDB GetEntryProperties(address) of each song, in order: its
//    library holds the song unless it answers org.freedesktop.DBus.Error.FileNotFound. Each
//    song it lacks is sent AddToQueue(address), which makes it take the song in; the songs it
//    lacked are asked for again every kLibraryLookMs until it holds them all.
// 3. org.gnome.Rhythmbox3.PlayQueue ClearQueue(), then AddToQueue(address) of each song, in
//    order. Rhythmbox finds a queued address in its library by the exact text of the address,
//    which for a local file is GLib's spelling of its name (g_filename_to_uri: "[" is "%5B"
//    there, where the library's file addresses keep it): an address spelt otherwise is queued
//    as a song of its own and never played. So each song's name is sent as GLib spells it.
//    A file outside its library folder is taken in (step 2) and played as well; one whose
//    name is not UTF-8 is passed over, so songs with such a name fail the way before anything
//    is sent.
// 4. MPRIS Playlists GetPlaylists(0, 1, "Alphabetical", false): its first entry is the Play
//    Queue; ActivatePlaylist(that playlist) plays it from its first song.
// 5. kRecheckMs later MPRIS Metadata asked, once. It may not have taken the activation: seen
//    when it had just played another song or just started, and now and then from a stopped
//    one. A player that reports no song then is sent ActivatePlaylist again; one that plays
//    again the song it was at before (the activation resumed that one) is sent MPRIS Next,
//    which goes on to the play queue's first song. One that reports the first song is sent
//    nothing more.
// A Rhythmbox that does not run yet (Request::player has no owner) is started through its
// desktop entry first, and the steps begin once it owns both its bus names (watched on the
// bus): it owns org.gnome.Rhythmbox3 before it serves its play queue there, and its MPRIS name
// after (it took 3 to 5 s to start in a fresh home). It has kStartingReportWaitMs to report
// the first song, running or not: a Rhythmbox that runs may have to take the songs in (step 2;
// it played the first song 4.7 s after it owned its MPRIS name, its library lacking them).
//
// A call refused or not answered (within kLeastCallTimeoutMs at least) ends the way with
// failed(); nothing is sent after. Main thread.
class RhythmboxPlayQueue : public PlayerOwnWay
{
    Q_OBJECT
public:
    // Rhythmbox's own interface beside MPRIS.
    static const QString kQueueService;
    static const QString kQueuePath;
    static const QString kQueueInterface;
    static const QString kLibraryPath;
    static const QString kLibraryInterface;
    // The bus name of its MPRIS plugin, and its desktop entry (Rhythmbox 3.4.6 on Debian 12).
    static const QString kBusName;
    static const QString kDesktopEntry;

    // Quirk: Rhythmbox 3.4.6 answered calls up to 1.05 s late in its first seconds on the bus
    // and while it took songs in: each call of the way waits this long at least for its answer,
    // whatever shorter time-out the request gives.
    static constexpr int kLeastCallTimeoutMs = 5000;
    static constexpr int kRecheckMs = 1000;
    static constexpr int kLibraryLookMs = 250;
    static constexpr int kStartingReportWaitMs = 15000;

    // `desktop` starts a Rhythmbox that does not run yet (DesktopApplications::standard() when
    // none is given); not owned, it outlives the way.
    explicit RhythmboxPlayQueue(Request request, DesktopApplications *desktop = nullptr, QObject *parent = nullptr);

    void start() override;
    int reportWaitMs() const override;

    // The address of the file `address` names as Rhythmbox's library spells it (GLib's
    // g_filename_to_uri of its path's bytes); a null QString when it names no local file.
    static QString queueAddress(const QString &address);

private:
    void waitForStart();
    void askStatus();
    // Asks whether its library holds the songs of m_missing (all songs at first), from `index`
    // on; those it lacks stay in m_missing.
    void lookUp(qsizetype index, QList<qsizetype> lacking);
    void takeIn(qsizetype index);
    void fillQueue();
    void addToQueue(qsizetype index);
    void findQueuePlaylist();
    void activate();
    void recheck();
    // Sends `message` and hands its answer to `answered`; a refusal or no answer ends the way
    // with failed(`doing` and the error), but for the error named `expectedError`, which is
    // handed to `answered` as well. Nothing after failed().
    void send(const QDBusMessage &message, const QString &doing, std::function<void(const QDBusMessage &)> answered,
              const QString &expectedError = QString());
    void fail(const QString &why);
    QDBusMessage playerCall(const QString &interface, const QString &method, const QVariantList &arguments) const;
    QDBusMessage queueCall(const QString &method, const QVariantList &arguments = {}) const;

    DesktopApplications *m_desktop;
    QString m_mprisName;
    QStringList m_addresses;
    // The songs (indexes into m_addresses) its library did not hold when last asked.
    QList<qsizetype> m_missing;
    bool m_takingIn = false;
    QByteArray m_firstSong;
    QDBusMessage m_activation;
    bool m_failed = false;
};
