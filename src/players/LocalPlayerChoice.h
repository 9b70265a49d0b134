#pragma once

#include "platform/MprisPlayer.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

// Which MPRIS player is the local-library player (the one the system calls iTunes) when no
// bus name is set for that role: whichever local player is in use.
//
// Candidates: every connection on the bus that owns a name under "org.mpris.MediaPlayer2.",
// whatever it says it can open (a player that opens no files is still followed: its song,
// state, position, transport and volume); except the players configured for Spotify and Rdio
// (PlayerApplications, their names and instance names), every connection of this program's
// own process (its web pages' sound, which the web engine offers as a player; never asked
// anything either: it would answer on this thread, after the call's time-out), and a
// connection that only mirrors the player in use (playerctld).
//
// Choice, in this order: the candidate that plays (of several, the one that started playing
// last); else the one that played last (stopped or paused most recently); else the one that
// appeared on the bus last. A candidate whose play state is not known yet counts as not
// playing.
//
// What a player can open matters only for the library's songs: they go to the file opener,
// the chosen candidate when its SupportedUriSchemes holds "file", else the first candidate in
// the order above that does (browsers and video sites offer only "http"/"https", and some
// players none at all). A player that has not told its schemes yet opens none.
//
// Kept up to date from bus signals only, never by polling: NameOwnerChanged of the names
// under the MPRIS prefix, and PropertiesChanged of PlaybackStatus (and SupportedUriSchemes,
// Identity) of every player. A player that appears is asked for them without waiting, and an
// answer counts whenever it comes (kAnswerTimeoutMs bounds the wait, not the usual short
// time-out). What could not be read (an error, or no answer at all) is asked again when the
// player next signals (it starts to play, its song changes) or one of its names changes
// owner. At construction the players already on the bus are asked with blocking calls, all at
// once, so the first answer is complete; the wait is one time-out at most, and what did not
// come in it is asked again without waiting.
//
// Quirk: mpv-mpris 0.7 leaves "file" out of SupportedUriSchemes though mpv opens local files;
// mpv counts as opening them (opensLocalFiles in the source).
//
// Quirk: mpv-mpris 0.7 does not announce "Playing" when an mpv started with a file begins to
// play, only the file's Metadata; a new Metadata without a play state has the state asked.
//
// Quirk: mpv with mpv-mpris 0.7 keeps saying PlaybackStatus "Stopped" after it left its idle
// state for a file opened over MPRIS, until its next pause or play; such an mpv counts as
// not playing (it is still chosen when it played or appeared last).
//
// Main thread; choiceChanged and fileOpenerChanged are emitted from the bus signal handlers
// and the answers, after the state took the change (the choice's first).
class LocalPlayerChoice : public QObject
{
    Q_OBJECT
public:
    LocalPlayerChoice(const QDBusConnection &connection, int timeoutMs, QObject *parent = nullptr);
    ~LocalPlayerChoice() override;

    // The choice on the program's session bus, made at first use and kept for the run.
    static LocalPlayerChoice &shared();

    // How long an answer of a player is waited for: one starting up may take seconds
    // (Strawberry 1.0 answers about 2 s after it owns its name).
    static constexpr int kAnswerTimeoutMs = 25000;

    // The chosen player, none when no candidate runs.
    std::optional<MprisPlayer::Instance> chosen() const;
    // The player that takes the library's songs (see above), none when no candidate opens files.
    std::optional<MprisPlayer::Instance> fileOpener() const;
    // Every candidate, in the order of choice.
    QList<MprisPlayer::Instance> candidates() const;
    // The name a player gives itself (its MPRIS Identity, kept from the answers and signals
    // above, so never a call): of the chosen player, and of the player owning `serviceName`
    // or one of its instance names (any MPRIS player, candidate or not). Empty when there is
    // none or it has not told.
    QString chosenIdentity() const;
    QString identityOfService(const QString &serviceName) const;
    QDBusConnection connection() const { return m_connection; }

Q_SIGNALS:
    // The choice changed: unique names of the player chosen before and now, empty for none.
    void choiceChanged(const QString &previousOwner, const QString &owner);
    // The file opener changed: unique names of the one before and now, empty for none.
    void fileOpenerChanged(const QString &previousOwner, const QString &owner);

private Q_SLOTS:
    void onPropertiesChanged(const QDBusMessage &message);

private:
    // The properties asked of every player.
    enum Property { Schemes = 1, Status = 2, Identity = 4, AllProperties = Schemes | Status | Identity };

    // A connection that owns names under the MPRIS prefix.
    struct Player {
        QStringList names;
        qint32 processID = 0;
        int told = 0;            // the Properties it has told (answered or announced)
        int asking = 0;          // the Properties asked and not answered yet
        QStringList schemes;     // SupportedUriSchemes
        QString identity;        // Identity
        bool playing = false;
        quint64 playingSince = 0; // when it last started playing
        quint64 lastPlayed = 0;   // when it last stopped playing; 0 when it never played
        quint64 appeared = 0;
        bool inThisProcess = false; // this program's own connection, or another of its process
    };
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    // Adds `name` to the player `owner`, making the player when new; true when it is new.
    bool addName(const QString &name, const QString &owner);
    // Asks the player `owner` for those of `properties` it has not told and is not being
    // asked, without waiting.
    void ask(const QString &owner, int properties);
    // Takes an answer or announcement of `property`.
    void take(Player &player, Property property, const QVariant &value);
    void setPlaying(Player &player, bool playing);
    QList<MprisPlayer::Instance> ranked() const;
    void updateChoice();

    QDBusConnection m_connection;
    int m_timeoutMs;
    QDBusServiceWatcher *m_watcher = nullptr;
    QHash<QString, Player> m_players; // by unique name: every connection owning an MPRIS name
    quint64 m_clock = 0;              // orders appearances and changes of play state
    QString m_chosenOwner;
    QString m_openerOwner;
};
