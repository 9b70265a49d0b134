// A stand-in MPRIS 2 media player for the player tests: owns the bus name given on its
// command line on the session bus (the private bus of the test run) and answers the MPRIS
// interfaces Root, Player and TrackList like a well-behaved player, keeping its state in
// memory. Every call from the test that started it (or a program that test started) is
// recorded as one line "<Interface>.<Member>(<args>)",
// with the MPRIS interface prefix dropped ("Player.PlayPause()", "Properties.Set(Player,
// Volume, 0.5)"). The test drives it through the control interface kControlInterface:
//
//   SetProperty(s interface, s name, v value)  sets a property (PropertiesChanged follows,
//                                              except for Position, as with real players)
//   SeekTo(x position)                         moves Position and sends Seeked, as a player
//                                              does when its user moves the position
//   SetTracks(aa{sv} tracks)                   replaces the track list (each entry carries
//                                              its mpris:trackid)
//   Calls() -> as                              the recorded calls, in order
//   ClearCalls()
//   HeldCalls() -> as                          the members of the calls held now (SetHolding),
//                                              in order
//   Opened() -> as                             every address it was asked to open (OpenUri,
//                                              AddTrack), exactly as it came, in order
//   SetHanging(b)                              while true, MPRIS calls get no answer at all
//   Playlist() -> as                           the addresses of the playlist file it opened
//                                              last, in order (empty when the last thing
//                                              opened was no playlist)
//   SetServing(b)                              while false, it owns its name and serves no
//                                              object: every MPRIS call, Properties included,
//                                              is refused with UnknownMethod ("Object does not
//                                              exist at path"), as GDBus answers for Celluloid
//                                              0.20 in the moment between taking its MPRIS
//                                              name and registering its object
//   ServeAfterRefusingOpenUri()                while it serves no object (SetServing), the
//                                              next OpenUri it refuses makes it serve it right
//                                              after the refusal, as Celluloid 0.20 registers
//                                              its object in the moment after it refused an
//                                              OpenUri that came too early
//   OpenFromItsProgram(s address)              opens `address` as when its own program hands
//                                              it a file (its desktop entry, its command line):
//                                              the way OpenUri opens one in the mode set
//                                              (AnswerOpenUri), no call recorded; in a mode
//                                              that opens nothing through OpenUri it becomes
//                                              current, the play state left as it was
//   SetHolding(b)                              while true, MPRIS calls wait unanswered, in
//                                              order, and are answered (and recorded) once it
//                                              is false again, as a player stopped with
//                                              SIGSTOP answers after SIGCONT (the control
//                                              interface still answers, and a change made
//                                              through it is still announced)
//
// Quirks of real players, each on request:
//   RefuseOpenUri(b)                           while true, OpenUri is refused as a method it
//                                              does not have (UnknownMethod), as Audacious 4.2
//                                              answers: it names "file" among its URI schemes
//                                              all the same
//   AnswerOpenUri(s how)                       how OpenUri is answered from now on:
//                                              "opens" (the default: the address becomes
//                                              current and plays, except in a paused player,
//                                              which stays paused on it, as mpv does),
//                                              "ignores" (answered, nothing opened: Elisa
//                                              22.12, Sayonara 1.8, cmus 2.10; and Play then
//                                              starts the current song again from 0:00, as
//                                              cmus does), "plays" (opened and played
//                                              whatever it did before; a Play while it plays
//                                              then pauses it: Celluloid 0.20), "stays-paused"
//                                              (opened and paused on it whatever it did
//                                              before), "plays-saying-stopped" (opened and
//                                              played, PlaybackStatus left "Stopped", also
//                                              after a Play, Position moving on between two
//                                              reads: mpv-mpris 0.7 leaving its idle state),
//                                              "plays-saying-paused" (opened and played
//                                              whatever it did before, PlaybackStatus
//                                              "Paused" until it is first read, then
//                                              "Playing" announced; its Play toggles whether
//                                              it plays, whatever it says: Celluloid 0.20),
//                                              "refuses" (as RefuseOpenUri)
//   NextFileAnnouncingSongOnly(a{sv} metadata, s status)
//                                              goes on to a file with `metadata` in play state
//                                              `status`, announcing the Metadata only, as
//                                              mpv-mpris 0.7 does when mpv starts a file
//   PausesOnStop(b)                            while true, Stop pauses it, and it says "Paused",
//                                              as a player whose Stop is its pause
//   SeekedWithStalePosition(x position)        sends Seeked with `position` but leaves
//                                              Position where it was, as Audacious 4.2 and
//                                              Strawberry 1.0 still answer it just after a seek
//   SilenceProperty(s name)                    from then on announces no change of the Player
//                                              property `name`, whoever made it: Totem 43 never
//                                              announces its Volume (which it answers as -1
//                                              until it knows it)
//   AnnounceLate(s name)                       from then on a change of the Player property
//                                              `name` is announced only just after the next
//                                              answer to a Get of it, which already gives the
//                                              new value: mpv-mpris 0.7 answers with mpv's
//                                              property as it is and announces the change when
//                                              its loop reaches mpv's event of it
//   KnowsVolumeOnlyOncePlaying()               from then on answers its Volume as -1 until it
//                                              plays (PlaybackStatus "Playing"), and announces
//                                              no change of its Volume, whoever made it, as
//                                              Totem 43 does from its start
//   OpensReportingPath(b)                      while true, a file address it opens (OpenUri,
//                                              AddTrack) is reported in xesam:url as the bare
//                                              path it names, as SMPlayer 22.7 reports every
//                                              file ("/home/.../01 Song.flac")
//   OpensPlaylistAsOneItem(b)                  while true, a playlist file opened through
//                                              OpenUri is played as one item, as SMPlayer 22.7
//                                              plays one: the file itself is its current track
//                                              (its address in xesam:url), with the first
//                                              entry's artist and title (of its #EXTINF line),
//                                              never the next entry's, and Next stops it
//
// How it answers for its state (GetAll of the Player interface), on request:
//   RefuseGetAll(s error name)                 from then on GetAll of the Player interface is
//                                              refused with that D-Bus error (empty: answered
//                                              again); Get still answers each property
//   LeaveOutOfGetAll(as names)                 from then on GetAll of the Player interface
//                                              leaves these properties out of its answer, as
//                                              GDBus does with a property whose getter fails;
//                                              Get still answers them
//
// A call that would change its state (a Player or Root method, a property Set, a track list
// change) from a program of another test is refused with AccessDenied; reads are answered.
//
// Like mpv, it opens a playlist file (an M3U file, read as FakeMprisPlaylistFile.h says) given
// to OpenUri as a playlist: the first address in it becomes current.
//
// Like mpv, it cannot open a file address that names a host ("file://localhost/..."): mpv
// reads what follows "file://" as a path, so such an address names the relative path
// "localhost/...". Asked to open one (OpenUri, or AddTrack making it current), it drops what
// it played, stops with no current track and stays stopped on Play until it is given
// something it can open.
//
// Usage: fake-mpris-player <bus name> [--hang] [--no-tracklist] [--instance]
//                          [--opens-no-uris] [--opens-files] [--answers-after=<ms>]
//                          [--also-instance]
// With --instance it owns "<bus name>.instance<its process id>" instead, as a second
// instance of a player does. Prints "ready" on its standard output once the name is owned.
//
// Quirks of real players, for the tests of which player is followed and when it goes:
//   --opens-no-uris       Quod Libet 4.5 (MPRIS plugin): SupportedUriSchemes is empty and
//                         OpenUri is not implemented (UnknownMethod)
//   --opens-files         SupportedUriSchemes is ["file"] from the start, never announced
//   --answers-after=<ms>  Strawberry 1.0 started while others watch the bus: it owns its
//                         name, then answers no MPRIS call for about 2 s (each is answered
//                         <ms> after the start, late), and announces nothing meanwhile
//   --also-instance       VLC 3.0: owns "<bus name>.instance<its process id>" and
//                         "<bus name>" both
//   ReleaseName(s name)   (control) gives up one of its names while it runs on, as a player
//                         that quits may before its connection goes
#include "FakeMprisCallLog.h"
#include "FakeMprisPlaylistFile.h"
#include "platform/Mpris.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

const QString kControlInterface = QStringLiteral("co.ferrow.Trovine.FakeMprisPlayer");

using MetadataList = QList<QVariantMap>;

// mpv's reading of a file address: "file://" and then a path. An address with a host in it
// leaves a relative path, which names no file the player has.
bool canOpen(const QString &address)
{
    static const QLatin1String kFileScheme("file://");
    if (!address.startsWith(kFileScheme, Qt::CaseInsensitive))
        return true;
    return address.mid(kFileScheme.size()).startsWith(QLatin1Char('/'));
}

class FakePlayer : public QDBusVirtualObject
{
public:
    FakePlayer(bool hanging, bool offersTrackList) : m_hanging(hanging), m_offersTrackList(offersTrackList)
    {
        m_root = {
            {QStringLiteral("CanQuit"), true},
            {QStringLiteral("CanRaise"), true},
            {QStringLiteral("HasTrackList"), offersTrackList},
            {QStringLiteral("Identity"), QStringLiteral("Fake Player")},
            // No "file": a test that leaves the local player to the one in use must never send
            // library songs to the fake of another test program on the shared bus (any player
            // there may be followed, but only one that opens files takes songs). Tests of that
            // choice give their fakes "file" themselves.
            {QStringLiteral("SupportedUriSchemes"), QStringList{QStringLiteral("spotify")}},
            {QStringLiteral("SupportedMimeTypes"), QStringList{QStringLiteral("audio/mpeg")}},
        };
        m_player = {
            {QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")},
            {QStringLiteral("LoopStatus"), QStringLiteral("Playlist")},
            {QStringLiteral("Rate"), 1.0},
            {QStringLiteral("Shuffle"), false},
            {QStringLiteral("Metadata"), QVariantMap()},
            {QStringLiteral("Volume"), 1.0},
            {QStringLiteral("Position"), qlonglong(0)},
            {QStringLiteral("MinimumRate"), 1.0},
            {QStringLiteral("MaximumRate"), 1.0},
            {QStringLiteral("CanGoNext"), true},
            {QStringLiteral("CanGoPrevious"), true},
            {QStringLiteral("CanPlay"), true},
            {QStringLiteral("CanPause"), true},
            {QStringLiteral("CanSeek"), true},
            {QStringLiteral("CanControl"), true},
        };
        m_trackListProperties = {{QStringLiteral("CanEditTracks"), true}};
    }

    QString introspect(const QString &) const override
    {
        QString xml = QStringLiteral(
            "<interface name=\"org.mpris.MediaPlayer2\">"
            "<method name=\"Raise\"/><method name=\"Quit\"/></interface>"
            "<interface name=\"org.mpris.MediaPlayer2.Player\">"
            "<method name=\"Next\"/><method name=\"Previous\"/><method name=\"Pause\"/>"
            "<method name=\"PlayPause\"/><method name=\"Stop\"/><method name=\"Play\"/>"
            "<method name=\"Seek\"><arg type=\"x\" direction=\"in\"/></method>"
            "<method name=\"SetPosition\"><arg type=\"o\" direction=\"in\"/><arg type=\"x\" direction=\"in\"/></method>"
            "<method name=\"OpenUri\"><arg type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"Seeked\"><arg type=\"x\"/></signal></interface>");
        if (m_offersTrackList)
            xml += QStringLiteral(
                "<interface name=\"org.mpris.MediaPlayer2.TrackList\">"
                "<method name=\"GetTracksMetadata\"><arg type=\"ao\" direction=\"in\"/><arg type=\"aa{sv}\" direction=\"out\"/></method>"
                "<method name=\"AddTrack\"><arg type=\"s\" direction=\"in\"/><arg type=\"o\" direction=\"in\"/><arg type=\"b\" direction=\"in\"/></method>"
                "<method name=\"RemoveTrack\"><arg type=\"o\" direction=\"in\"/></method>"
                "<method name=\"GoTo\"><arg type=\"o\" direction=\"in\"/></method></interface>");
        return xml;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString interface = message.interface();
        const QString member = message.member();

        if (interface == kControlInterface) {
            handleControl(message, connection);
            return true;
        }
        if (interface == QLatin1String("org.freedesktop.DBus.Introspectable")
            || interface == QLatin1String("org.freedesktop.DBus.Peer"))
            return false; // QtDBus answers these itself

        if (m_holding) {
            m_held.append(message);
            return true;
        }
        if (!m_serving) {
            m_calls.record(message, connection);
            connection.send(message.createErrorReply(
                QDBusError::UnknownMethod, QStringLiteral("Object does not exist at path \"%1\"").arg(Mpris::kObjectPath)));
            if (m_servesAfterRefusingOpenUri && member == QLatin1String("OpenUri")) {
                m_servesAfterRefusingOpenUri = false;
                m_serving = true;
            }
            return true;
        }
        // Quirk modes (see the top of this file).
        if (m_answersAfterMs > 0 && m_sinceStart.elapsed() < m_answersAfterMs) {
            QTimer::singleShot(m_answersAfterMs - m_sinceStart.elapsed(), [this, message, connection] {
                handleMessage(message, connection);
            });
            return true;
        }
        if (m_opensNoUris && interface == Mpris::kPlayerInterface && member == QLatin1String("OpenUri")) {
            m_calls.record(message, connection);
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }

        m_calls.record(message, connection);
        if (m_hanging)
            return true; // never answer: the caller waits until its own time-out
        // Another test's program may look this player over, but not play, pause, open or set
        // anything on it: that would change, in the middle of this test, what this test checks.
        if (changesState(message) && !m_calls.fromThisTest(message, connection)) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                     QStringLiteral("this player belongs to another test")));
            return true;
        }

        if (interface == Mpris::kPropertiesInterface)
            return handleProperties(message, connection);
        if (interface == Mpris::kPlayerInterface)
            return handlePlayer(message, connection);
        if (interface == Mpris::kTrackListInterface && m_offersTrackList)
            return handleTrackList(message, connection);
        if (interface == Mpris::kRootInterface) {
            connection.send(message.createReply());
            if (member == QLatin1String("Quit"))
                QCoreApplication::quit();
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    static bool changesState(const QDBusMessage &message)
    {
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == Mpris::kPropertiesInterface)
            return member == QLatin1String("Set");
        if (interface == Mpris::kTrackListInterface)
            return member != QLatin1String("GetTracksMetadata");
        return interface == Mpris::kPlayerInterface || interface == Mpris::kRootInterface;
    }

    QVariantMap *propertiesOf(const QString &interface)
    {
        if (interface == Mpris::kRootInterface)
            return &m_root;
        if (interface == Mpris::kPlayerInterface)
            return &m_player;
        if (interface == Mpris::kTrackListInterface && m_offersTrackList) {
            QList<QDBusObjectPath> ids;
            for (const QVariantMap &track : std::as_const(m_tracks))
                ids << track.value(Mpris::kTrackIdKey).value<QDBusObjectPath>();
            m_trackListProperties.insert(QStringLiteral("Tracks"), QVariant::fromValue(ids));
            return &m_trackListProperties;
        }
        return nullptr;
    }

    void announce(const QString &interface, const QVariantMap &changed)
    {
        QDBusMessage signal = QDBusMessage::createSignal(Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                         QStringLiteral("PropertiesChanged"));
        signal << interface << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }

    void change(const QString &interface, const QString &name, const QVariant &value)
    {
        QVariantMap *properties = propertiesOf(interface);
        if (!properties)
            return;
        properties->insert(name, value);
        if (interface == Mpris::kPlayerInterface && name == QLatin1String("PlaybackStatus")
            && value == Mpris::kPlaybackStatusPlaying)
            m_volumeUnknown = false;
        if (interface == Mpris::kPlayerInterface && m_announcedLate.contains(name))
            m_lateAnnouncements.insert(name, value);
        else if (name != QLatin1String("Position") && !(interface == Mpris::kPlayerInterface && m_silenced.contains(name)))
            announce(interface, {{name, value}});
    }

    bool handleProperties(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QVariantList args = message.arguments();
        const QString interface = args.value(0).toString();
        QVariantMap *properties = propertiesOf(interface);
        if (!properties) {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, interface));
            return true;
        }
        if (message.member() == QLatin1String("GetAll")) {
            if (interface != Mpris::kPlayerInterface) {
                connection.send(message.createReply(QVariant::fromValue(*properties)));
                return true;
            }
            if (!m_getAllError.isEmpty()) {
                connection.send(message.createErrorReply(m_getAllError, QStringLiteral("GetAll refused")));
                return true;
            }
            QVariantMap answered = *properties;
            if (m_volumeUnknown)
                answered.insert(QStringLiteral("Volume"), -1.0);
            for (const QString &name : std::as_const(m_leftOutOfGetAll))
                answered.remove(name);
            connection.send(message.createReply(QVariant::fromValue(answered)));
        } else if (message.member() == QLatin1String("Get")) {
            const QString name = args.value(1).toString();
            if (!properties->contains(name)) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
                return true;
            }
            if (interface == Mpris::kPlayerInterface && name == QLatin1String("Position") && m_playsSayingStopped) {
                // It plays on: its position moves a fifth of a second between two reads.
                m_player.insert(name, m_player.value(name).toLongLong() + 200000);
            }
            const bool unknown = interface == Mpris::kPlayerInterface && name == QLatin1String("Volume") && m_volumeUnknown;
            const QVariant value = unknown ? QVariant(-1.0) : properties->value(name);
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            if (interface == Mpris::kPlayerInterface && m_lateAnnouncements.contains(name))
                announce(interface, {{name, m_lateAnnouncements.take(name)}});
            // "plays-saying-paused": read once, it says what it does.
            if (interface == Mpris::kPlayerInterface && name == QLatin1String("PlaybackStatus") && m_playsSayingPaused)
                setStatus(Mpris::kPlaybackStatusPlaying);
        } else if (message.member() == QLatin1String("Set")) {
            const QString name = args.value(1).toString();
            QVariant value = Mpris::demarshal(args.value(2));
            if (name == QLatin1String("Volume"))
                value = qMax(0.0, value.toDouble());
            change(interface, name, value);
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }

    // Moves the position and says so, as players do after any jump (Seek, SetPosition, the
    // user dragging their own position slider).
    void seekTo(qlonglong position)
    {
        m_player.insert(QStringLiteral("Position"), position);
        QDBusMessage signal =
            QDBusMessage::createSignal(Mpris::kObjectPath, Mpris::kPlayerInterface, QStringLiteral("Seeked"));
        signal << position;
        QDBusConnection::sessionBus().send(signal);
    }

    void setStatus(const QString &status)
    {
        // Whatever it says from now on is what it does.
        m_playsSayingPaused = false;
        change(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus"), status);
    }
    QString status() const { return m_player.value(QStringLiteral("PlaybackStatus")).toString(); }

    // Makes `track` current, unless its address cannot be opened: then nothing is current
    // and the player stops. Answers whether it can play.
    bool makeCurrent(QVariantMap track)
    {
        m_playingPlaylistAsOneItem = false;
        const QString address = track.value(Mpris::kUrlKey).toString();
        m_cannotPlay = !canOpen(address);
        if (m_reportsPaths && QUrl(address).isLocalFile())
            track.insert(Mpris::kUrlKey, QUrl(address).toLocalFile());
        change(Mpris::kPlayerInterface, QStringLiteral("Metadata"), m_cannotPlay ? QVariantMap() : track);
        if (m_cannotPlay)
            setStatus(QStringLiteral("Stopped"));
        return !m_cannotPlay;
    }
    void play()
    {
        if (!m_cannotPlay)
            setStatus(Mpris::kPlaybackStatusPlaying);
    }

    // Opens `address` the way OpenUri opens one in the mode set (AnswerOpenUri); in a mode that
    // opens nothing through OpenUri it becomes current, the play state left as it was.
    void open(const QString &address)
    {
        // Opening starts playback, except in a paused player, which stays paused on the
        // new file (as mpv does).
        m_playlist = FakeMprisPlaylistFile::entries(address);
        const bool paused = status() == QLatin1String("Paused");
        const QString id = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/Opened%1").arg(++m_added);
        const bool asOneItem = m_playlistAsOneItem && !m_playlist.isEmpty();
        QVariantMap track{{Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(id))},
                          {Mpris::kUrlKey, m_playlist.isEmpty() || asOneItem ? address : m_playlist.constFirst()}};
        if (asOneItem)
            track.insert(FakeMprisPlaylistFile::firstEntryTags(address));
        const bool opened = makeCurrent(track);
        m_playingPlaylistAsOneItem = asOneItem && opened;
        if (opened) {
            // "plays-saying-stopped" plays, and its PlaybackStatus stays as it was.
            m_playsSayingStopped = m_openUri == QLatin1String("plays-saying-stopped");
            const bool saysPaused = m_openUri == QLatin1String("plays-saying-paused");
            if (m_openUri == QLatin1String("stays-paused") || saysPaused)
                setStatus(QStringLiteral("Paused"));
            else if (m_openUri == QLatin1String("plays") || (m_openUri == QLatin1String("opens") && !paused))
                play();
            m_playsSayingPaused = saysPaused;
        }
    }

    bool handlePlayer(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        // RefuseOpenUri: a player without OpenUri.
        if ((m_refusesOpenUri || m_openUri == QLatin1String("refuses")) && member == QLatin1String("OpenUri")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                     QStringLiteral("No such method \"OpenUri\"")));
            return true;
        }
        if (member == QLatin1String("PlayPause")) {
            if (status() == Mpris::kPlaybackStatusPlaying)
                setStatus(QStringLiteral("Paused"));
            else
                play();
        } else if (member == QLatin1String("Play")) {
            if (m_openUri == QLatin1String("plays-saying-paused")) {
                // Celluloid 0.20: Play toggles what it does, also while it says "Paused" just
                // after it started what it opened.
                if (m_playsSayingPaused || status() == Mpris::kPlaybackStatusPlaying)
                    setStatus(QStringLiteral("Paused"));
                else
                    play();
            } else if (m_openUri == QLatin1String("plays-saying-stopped")) {
                // mpv-mpris 0.7 plays on and still says "Stopped".
            } else if (m_openUri == QLatin1String("plays") && status() == Mpris::kPlaybackStatusPlaying) {
                // Celluloid 0.20: a Play just after it opened and played a file leaves it paused.
                setStatus(QStringLiteral("Paused"));
            } else {
                // cmus 2.10 starts its current song again from 0:00.
                if (m_openUri == QLatin1String("ignores"))
                    seekTo(0);
                play();
            }
        } else if (member == QLatin1String("OpenUri")) {
            const QString address = args.value(0).toString();
            m_opened << address;
            if (m_openUri == QLatin1String("ignores")) {
                connection.send(message.createReply());
                return true;
            }
            open(address);
        } else if (member == QLatin1String("Pause")) {
            if (status() == Mpris::kPlaybackStatusPlaying)
                setStatus(QStringLiteral("Paused"));
        } else if (member == QLatin1String("Stop")) {
            if (m_stopsIgnored > 0)
                --m_stopsIgnored;
            else if (!m_pausesOnStop)
                setStatus(QStringLiteral("Stopped"));
            else if (status() == Mpris::kPlaybackStatusPlaying)
                setStatus(QStringLiteral("Paused"));
        } else if (member == QLatin1String("SetPosition")) {
            const QString target = Mpris::demarshal(args.value(0)).value<QDBusObjectPath>().path();
            const auto current = Mpris::trackId(m_player.value(QStringLiteral("Metadata")).toMap());
            if (current && *current == target)
                seekTo(args.value(1).toLongLong());
        } else if (member == QLatin1String("Seek")) {
            seekTo(qMax<qlonglong>(0, m_player.value(QStringLiteral("Position")).toLongLong()
                                          + args.value(0).toLongLong()));
        } else if (member == QLatin1String("Next")) {
            // SMPlayer 22.7 playing a playlist file as one item stops on Next.
            if (m_playingPlaylistAsOneItem)
                setStatus(QStringLiteral("Stopped"));
        } else if (member != QLatin1String("Previous")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }
        connection.send(message.createReply());
        return true;
    }

    qsizetype trackIndex(const QString &id) const
    {
        for (qsizetype i = 0; i < m_tracks.size(); ++i) {
            if (Mpris::trackId(m_tracks.at(i)) == id)
                return i;
        }
        return -1;
    }

    bool handleTrackList(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (member == QLatin1String("GetTracksMetadata")) {
            MetadataList found;
            for (const QVariant &id : Mpris::demarshal(args.value(0)).toList()) {
                const qsizetype index = trackIndex(id.value<QDBusObjectPath>().path());
                if (index >= 0)
                    found << m_tracks.at(index);
            }
            connection.send(message.createReply(QVariant::fromValue(found)));
            return true;
        }
        if (member == QLatin1String("AddTrack")) {
            const QString uri = args.value(0).toString();
            m_opened << uri;
            const QString after = Mpris::demarshal(args.value(1)).value<QDBusObjectPath>().path();
            const QString id = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/Added%1").arg(++m_added);
            const QVariantMap track{{Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(id))},
                                    {Mpris::kUrlKey, uri}};
            const qsizetype afterIndex = after == Mpris::kNoTrackPath ? -1 : trackIndex(after);
            m_tracks.insert(afterIndex + 1, track);
            if (args.value(2).toBool() && makeCurrent(track))
                play();
        } else if (member == QLatin1String("RemoveTrack")) {
            const qsizetype index = trackIndex(Mpris::demarshal(args.value(0)).value<QDBusObjectPath>().path());
            if (index >= 0)
                m_tracks.removeAt(index);
        } else if (member == QLatin1String("GoTo")) {
            const qsizetype index = trackIndex(Mpris::demarshal(args.value(0)).value<QDBusObjectPath>().path());
            if (index >= 0)
                makeCurrent(m_tracks.at(index));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }
        connection.send(message.createReply());
        return true;
    }

    void handleControl(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (member == QLatin1String("SetProperty")) {
            if (args.value(1).toString() == QLatin1String("Metadata")) {
                m_cannotPlay = false;
                m_playingPlaylistAsOneItem = false;
            }
            change(args.value(0).toString(), args.value(1).toString(), Mpris::demarshal(args.value(2)));
        } else if (member == QLatin1String("SeekTo")) {
            seekTo(args.value(0).toLongLong());
        } else if (member == QLatin1String("SetTracks")) {
            m_tracks.clear();
            for (const QVariant &track : Mpris::demarshal(args.value(0)).toList())
                m_tracks << track.toMap();
        } else if (member == QLatin1String("Calls")) {
            connection.send(message.createReply(m_calls.lines()));
            return;
        } else if (member == QLatin1String("ClearCalls")) {
            m_calls.clear();
        } else if (member == QLatin1String("HeldCalls")) {
            QStringList held;
            for (const QDBusMessage &call : m_held)
                held << call.member();
            connection.send(message.createReply(held));
            return;
        } else if (member == QLatin1String("Opened")) {
            connection.send(message.createReply(m_opened));
            return;
        } else if (member == QLatin1String("Playlist")) {
            connection.send(message.createReply(m_playlist));
            return;
        } else if (member == QLatin1String("SetHanging")) {
            m_hanging = args.value(0).toBool();
        } else if (member == QLatin1String("SetServing")) {
            m_serving = args.value(0).toBool();
        } else if (member == QLatin1String("ServeAfterRefusingOpenUri")) {
            m_servesAfterRefusingOpenUri = true;
        } else if (member == QLatin1String("OpenFromItsProgram")) {
            open(args.value(0).toString());
        } else if (member == QLatin1String("SetHolding")) {
            m_holding = args.value(0).toBool();
            if (!m_holding) {
                // Answered after this call's own answer, as a resumed player gets to them.
                QTimer::singleShot(0, [this, connection] {
                    const QList<QDBusMessage> held = std::exchange(m_held, {});
                    for (const QDBusMessage &message : held)
                        handleMessage(message, connection);
                });
            }
        } else if (member == QLatin1String("ReleaseName")) {
            QDBusConnection::sessionBus().unregisterService(args.value(0).toString());
        } else if (member == QLatin1String("RefuseOpenUri")) {
            m_refusesOpenUri = args.value(0).toBool();
        } else if (member == QLatin1String("AnswerOpenUri")) {
            m_openUri = args.value(0).toString();
        } else if (member == QLatin1String("NextFileAnnouncingSongOnly")) {
            m_cannotPlay = false;
            m_player.insert(QStringLiteral("PlaybackStatus"), args.value(1).toString());
            change(Mpris::kPlayerInterface, QStringLiteral("Metadata"), Mpris::demarshal(args.value(0)));
        } else if (member == QLatin1String("IgnoreNextStop")) {
            ++m_stopsIgnored;
        } else if (member == QLatin1String("PausesOnStop")) {
            m_pausesOnStop = args.value(0).toBool();
        } else if (member == QLatin1String("AnnounceLate")) {
            m_announcedLate.insert(args.value(0).toString());
        } else if (member == QLatin1String("SilenceProperty")) {
            m_silenced.insert(args.value(0).toString());
        } else if (member == QLatin1String("KnowsVolumeOnlyOncePlaying")) {
            m_silenced.insert(QStringLiteral("Volume"));
            m_volumeUnknown = status() != Mpris::kPlaybackStatusPlaying;
        } else if (member == QLatin1String("OpensReportingPath")) {
            m_reportsPaths = args.value(0).toBool();
        } else if (member == QLatin1String("OpensPlaylistAsOneItem")) {
            m_playlistAsOneItem = args.value(0).toBool();
        } else if (member == QLatin1String("RefuseGetAll")) {
            m_getAllError = args.value(0).toString();
        } else if (member == QLatin1String("LeaveOutOfGetAll")) {
            m_leftOutOfGetAll = args.value(0).toStringList();
        } else if (member == QLatin1String("SeekedWithStalePosition")) {
            QDBusMessage signal =
                QDBusMessage::createSignal(Mpris::kObjectPath, Mpris::kPlayerInterface, QStringLiteral("Seeked"));
            signal << qlonglong(args.value(0).toLongLong());
            QDBusConnection::sessionBus().send(signal);
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return;
        }
        connection.send(message.createReply());
    }

public:
    // Quirk modes (see the top of this file).
    void opensNoUris()
    {
        m_opensNoUris = true;
        m_root.insert(QStringLiteral("SupportedUriSchemes"), QStringList());
    }
    void opensFiles() { m_root.insert(QStringLiteral("SupportedUriSchemes"), QStringList{QStringLiteral("file")}); }
    void answersAfter(int ms)
    {
        m_answersAfterMs = ms;
        m_sinceStart.start();
    }

private:
    bool m_opensNoUris = false;
    int m_answersAfterMs = 0;
    QElapsedTimer m_sinceStart;

    bool m_hanging;
    bool m_holding = false;
    bool m_serving = true; // SetServing
    bool m_servesAfterRefusingOpenUri = false; // ServeAfterRefusingOpenUri
    QList<QDBusMessage> m_held; // SetHolding
    bool m_offersTrackList;
    QVariantMap m_root;
    QVariantMap m_player;
    QVariantMap m_trackListProperties;
    QList<QVariantMap> m_tracks;
    CallLog m_calls;
    QStringList m_opened;
    QStringList m_playlist; // of the playlist file opened last
    int m_added = 0;
    bool m_cannotPlay = false; // the current entry is an address it could not open
    bool m_refusesOpenUri = false; // RefuseOpenUri
    int m_stopsIgnored = 0;        // IgnoreNextStop: Stops answered that stop nothing
    bool m_pausesOnStop = false;   // PausesOnStop
    QString m_openUri = QStringLiteral("opens"); // AnswerOpenUri
    bool m_playsSayingStopped = false;           // opened a file as "plays-saying-stopped"
    bool m_playsSayingPaused = false;            // opened a file as "plays-saying-paused", not read since
    QSet<QString> m_silenced;                    // SilenceProperty
    QSet<QString> m_announcedLate;               // AnnounceLate
    QVariantMap m_lateAnnouncements;             // changes of those whose word waits for a Get
    bool m_volumeUnknown = false;                // KnowsVolumeOnlyOncePlaying, until it plays
    bool m_reportsPaths = false;                 // OpensReportingPath
    bool m_playlistAsOneItem = false;            // OpensPlaylistAsOneItem
    bool m_playingPlaylistAsOneItem = false;     // the current track is a playlist file, so opened
    QString m_getAllError;                       // RefuseGetAll
    QStringList m_leftOutOfGetAll;               // LeaveOutOfGetAll
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<MetadataList>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();

    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: fake-mpris-player <bus name> [--hang] [--no-tracklist] [--instance]\n");
        return 2;
    }
    FakePlayer player(args.contains(QStringLiteral("--hang")), !args.contains(QStringLiteral("--no-tracklist")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake-mpris-player: no session bus\n");
        return 1;
    }
    QString name = args.constFirst();
    if (args.contains(QStringLiteral("--instance")))
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    // Quirk modes (see the top of this file).
    QStringList names{name};
    if (args.contains(QStringLiteral("--also-instance")))
        names.prepend(name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()));
    if (args.contains(QStringLiteral("--opens-no-uris")))
        player.opensNoUris();
    if (args.contains(QStringLiteral("--opens-files")))
        player.opensFiles();
    for (const QString &arg : args) {
        if (arg.startsWith(QLatin1String("--answers-after=")))
            player.answersAfter(arg.section(QLatin1Char('='), 1).toInt());
    }
    if (!bus.registerVirtualObject(Mpris::kObjectPath, &player, QDBusConnection::SingleNode)) {
        std::fprintf(stderr, "fake-mpris-player: cannot serve %s\n", qPrintable(Mpris::kObjectPath));
        return 1;
    }
    for (const QString &owned : std::as_const(names)) {
        if (!bus.registerService(owned)) {
            std::fprintf(stderr, "fake-mpris-player: cannot own %s\n", qPrintable(owned));
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
