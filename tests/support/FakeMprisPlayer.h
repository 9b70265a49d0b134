#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

// Starts and drives one fake-mpris-player process (tests/support/tool_fake_mpris_player.cpp)
// on the session bus of the test run. The process owns `busName` (or, as Name::Instance,
// "<busName>.instance<its process id>", the way a second instance of a player names itself)
// from start() until the object goes; each test uses its own name so that players of
// earlier tests never answer. Like mpv, the player cannot open "file://localhost/..."
// addresses (see the tool).
//
// Setters talk to the player's control interface and return once the player has applied
// the change (its PropertiesChanged signal, when any, was sent before the answer).
class FakeMprisPlayer
{
public:
    enum class Mode { Answering, Hanging };
    enum class Name { Plain, Instance };

    explicit FakeMprisPlayer(const QString &busName, Mode mode = Mode::Answering,
                             bool offersTrackList = true, Name name = Name::Plain);

    // Quirks of real players that bear on which player is followed and when it goes (the
    // tool's quirk modes, named there after the players that have them).
    struct FollowQuirks {
        bool opensNoUris = false;   // Quod Libet: SupportedUriSchemes [], no OpenUri
        bool opensFiles = false;    // SupportedUriSchemes ["file"] from the start, unannounced
        int answersAfterMs = 0;     // Strawberry: answers no call until this long after start
        bool alsoInstance = false;  // VLC: owns "<busName>.instance<pid>" as well
        bool offersTrackList = true;
    };
    FakeMprisPlayer(const QString &busName, const FollowQuirks &quirks);
    ~FakeMprisPlayer();
    FakeMprisPlayer(const FakeMprisPlayer &) = delete;
    FakeMprisPlayer &operator=(const FakeMprisPlayer &) = delete;

    // True once the process owns its name (bounded wait).
    bool isReady() const { return m_ready; }
    // The name the process owns.
    QString busName() const { return m_busName; }
    qint64 processId() const;

    // A fresh, unique bus name under the MPRIS prefix: "org.mpris.MediaPlayer2.<stem>_<n>_<pid>".
    static QString uniqueBusName(const QString &stem);

    bool setProperty(const QString &interface, const QString &name, const QVariant &value);
    bool setPlayerProperty(const QString &name, const QVariant &value);
    bool setPlaybackStatus(const QString &status);
    bool setMetadata(const QVariantMap &metadata);
    bool setVolume(double volume);
    // Sets Position quietly, as a playing player moves it.
    bool setPositionMicroseconds(qint64 position);
    // The user moves the position in the player itself: Position changes and Seeked is sent.
    bool seekTo(qint64 position);
    bool setTracks(const QList<QVariantMap> &tracks);
    bool setHanging(bool hanging);
    // While true the player answers nothing and announces nothing, as one stopped with
    // SIGSTOP (or too busy to answer): every call waits, in order, until it is false again,
    // and is then answered as it would have been (SIGCONT). A setter used meanwhile still
    // changes the state, and announces it.
    bool setHolding(bool holding);
    // The members of the calls waiting now while holding ("OpenUri"), in order.
    QStringList heldCalls() const;
    // While false the player owns its name and serves no object: every MPRIS call (Properties
    // too) is refused with UnknownMethod, as Celluloid 0.20 answers between taking its MPRIS
    // name and registering its object. Calls are still recorded.
    bool setServing(bool serving);
    // While it serves no object, the next OpenUri it refuses makes it serve its object right
    // after the refusal: a read sent after that refusal is answered (Celluloid 0.20 registers
    // its object in the moment after it refused an OpenUri that came too early).
    bool serveAfterRefusingOpenUri();
    // Opens `address` as when its own program hands it a file (its desktop entry): the way
    // OpenUri opens one in the mode set (answerOpenUri), with no call recorded.
    bool openFromItsProgram(const QString &address);
    // The player crashes: its process is killed at once, and its names and connection go with
    // it (a call it held is answered by the bus with NoReply). Returns once it has ended.
    bool crash();
    // Gives up `name` (busName(), or with FollowQuirks::alsoInstance instanceName()) and runs on.
    bool releaseName(const QString &name);
    // "<busName>.instance<process id>".
    QString instanceName() const;

    // Quirks of real players (see the tool).
    // While true, OpenUri is refused as a method the player does not have (Audacious 4.2).
    bool refuseOpenUri(bool refuse);
    // How OpenUri is answered from now on (the tool's AnswerOpenUri).
    enum class OpenUriAnswer {
        Opens,              // the default: plays what it opened, a paused player stays paused on it (mpv)
        Ignores,            // answers and opens nothing; Play restarts its song (Elisa 22.12, cmus 2.10)
        OpensAndPlays,      // plays what it opened whatever it did; a Play then pauses it (Celluloid 0.20)
        OpensAndStaysPaused, // paused on what it opened, whatever it did
        OpensSayingStopped, // plays what it opened and goes on saying "Stopped" (mpv-mpris 0.7 from idle)
        OpensSayingPaused,  // plays what it opened, says "Paused" until first read; Play toggles (Celluloid 0.20)
        Refuses,            // UnknownMethod, as refuseOpenUri(true)
    };
    bool answerOpenUri(OpenUriAnswer answer);
    // The next Stop is answered and stops nothing (SMPlayer 22.7 while it loads a playlist).
    bool ignoreNextStop();
    // While true, Stop pauses it, and it says "Paused" (a player whose Stop is its pause).
    bool pausesOnStop(bool pauses);
    // Goes on to a file in play state `status`, announcing only its Metadata (mpv-mpris 0.7).
    bool nextFileAnnouncingSongOnly(const QVariantMap &metadata, const QString &status);
    // Seeked with `position`, Position left as it was (Audacious 4.2, Strawberry 1.0).
    bool seekedWithStalePosition(qint64 position);
    // From now on no change of the Player property `name` is announced, whoever made it (Totem
    // 43 announces none of its Volume, which it answers as -1 until it knows it).
    bool silenceProperty(const QString &name);
    // From now on a change of the Player property `name` is announced only just after the next
    // answer to a Get of it, which gives the new value already (mpv-mpris 0.7: the answer reads
    // mpv's property, the word waits for mpv's event).
    bool announceLate(const QString &name);
    // From now on its Volume is answered as -1 until it plays, and no change of it is
    // announced, whoever made it (Totem 43 from its start: it knows its own volume only once
    // it plays, and then says nothing of it).
    bool knowsVolumeOnlyOncePlaying();
    // While true, a file address it opens is reported in xesam:url as its bare path (SMPlayer
    // 22.7).
    bool opensReportingPath(bool reports);
    // While true, a playlist file opened through OpenUri is played as one item: the file itself
    // is its current track, with its first entry's artist and title, and Next stops it (SMPlayer
    // 22.7).
    bool opensPlaylistAsOneItem(bool asOneItem);
    // How it answers GetAll of the Player interface from now on: refused with the D-Bus error
    // `errorName` (empty: answered again), or answered without the properties `names` (as GDBus
    // leaves out one whose getter fails). Get still answers each property either way.
    bool refuseGetAll(const QString &errorName);
    bool leaveOutOfGetAll(const QStringList &names);

    // Every call the player received, as lines "<Interface>.<Member>(<args>)".
    QStringList calls() const;
    // The recorded calls of one interface prefix ("Player.", "TrackList.", "Properties.Set").
    QStringList calls(const QString &prefix) const;
    bool clearCalls();
    // Every address the player was asked to open (OpenUri, AddTrack), exactly as sent.
    QStringList openedAddresses() const;
    // The addresses of the playlist file it was asked to open last (OpenUri), in order, as the
    // file gives them; empty when that was no playlist.
    QStringList playlist() const;

    // Builds a metadata map: mpris:trackid as an object path, texts, xesam:artist as a list.
    static QVariantMap metadata(const QString &trackId, const QString &title, const QString &album,
                                const QString &artist, qint64 lengthMicroseconds = 0,
                                const QString &url = QString());
    // A metadata map as Totem 43 gives it: no mpris:trackid and no xesam:url, xesam:artist as
    // one text, the track number as a uint32.
    static QVariantMap totemMetadata(const QString &title, const QString &album, const QString &artist,
                                     qint64 lengthMicroseconds);

private:
    void start(const QStringList &arguments);
    bool control(const QString &method, const QVariantList &arguments, QVariantList *reply = nullptr) const;
    // The list of texts a control method answers; empty without an answer.
    QStringList texts(const QString &method) const;

    QString m_busName;
    QString m_controlName; // the process's unique name on the bus
    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
};
