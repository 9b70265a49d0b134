/*
 * Plays songs in Sayonara by handing their files to its command line, then using MPRIS to make it
 * begin with the first. A player not yet on the bus is started bare and polled until it reports
 * that it does not repeat; then handOver() runs the command with the files. After a settling time,
 * replay() and check() take turns, stopping and playing until the reported metadata matches
 * m_firstSong. The first failure sets m_failed, which stops the polling.
 */
#include "players/SayonaraReplay.h"

#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Scheduler.h"
#include "players/PlayersLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QPointer>
#include <QProcess>

#include <unistd.h>

namespace {

const QString kStopMethod = QStringLiteral("Stop");
// How the library lists a song without an artist or album.
constexpr QLatin1StringView kNoArtist("Unknown Artist");
constexpr QLatin1StringView kNoAlbum("Unknown Album");

} // namespace

QString SayonaraReplay::busName() const
{
    return m_request.player.busName.isEmpty() ? kBusName : m_request.player.busName;
}

SayonaraReplay::SayonaraReplay(Request request, QObject *parent)
    : PlayerOwnWay(std::move(request), parent)
{
    if (!m_request.songs.isEmpty())
        m_firstSong = firstSong();
}

// Adds the other names under which the same song may be reported, leaving its own names as they
// are. Nothing is added when they would not differ.
FirstSongWatch::Song SayonaraReplay::named(FirstSongWatch::Song song)
{
    const auto same = [](const QString &one, const QString &other) { return one.trimmed() == other.trimmed(); };
    const auto isNone = [](const QString &name, QLatin1StringView none) {
        return name.trimmed().isEmpty() || name.trimmed().compare(none, Qt::CaseInsensitive) == 0;
    };
    FirstSongWatch::Names names{song.title, song.artist, song.album};
    // Takes what follows the last slash; without one, lastIndexOf gives -1 and the whole name is
    // used.
    const QString file = QFile::decodeName(song.file.mid(song.file.lastIndexOf('/') + 1));
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // Applies when the title is just the file name without its suffix. Four characters are cut
    // whatever the suffix length: "Intro.flac" gives the title "Intro.", while "Intro.mp3" gives
    // "Intro" again. The size test keeps the result from being empty, and dot > 0 excludes names
    // such as ".flac".
    if (dot > 0 && file.size() > 4 && same(song.title, file.first(dot)))
        names.title = file.chopped(4);
    if (isNone(song.artist, kNoArtist))
        names.artist = QStringLiteral("Unknown artist");
    if (isNone(song.album, kNoAlbum))
        names.album = QStringLiteral("Unknown album");
    // Artist and album are compared exactly, so a difference in capitals alone, "Unknown Artist"
    // against "Unknown artist", counts as another name.
    if (!same(names.title, song.title) || names.artist != song.artist || names.album != song.album)
        song.otherNames.append(names);
    return song;
}

void SayonaraReplay::start()
{
    // A command line carries text: a name whose bytes are not text in the system's encoding
    // would reach Sayonara as another name.
    if (!namesAreUtf8()) {
        // Queued, so failed() is emitted from the event loop after start() has returned, and not
        // at all if the way is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { fail(QStringLiteral("a file name is not UTF-8, and its command line takes text only")); },
            Qt::QueuedConnection);
        return;
    }
    setNoLoop();
    if (!m_request.player.owner.isEmpty()) {
        handOver();
        return;
    }
    // Started without the files; they follow once it is on the bus and does not repeat.
    qCDebug(lcPlayers) << "Sayonara is started for" << m_request.songs.size() << "songs";
    // Nothing hangs on this command ending, since it may be the player itself and keep running.
    // Progress is followed on the bus instead.
    run({}, [] {});
    Scheduler::current().schedule(kCheckMs, this, [this] { waitForPlayer(); });
}

void SayonaraReplay::waitForPlayer()
{
    whenNotRepeating([this] { handOver(); }, [this] { waitForPlayer(); });
}

void SayonaraReplay::handOver()
{
    m_startedMs = Scheduler::current().nowMs();
    QStringList paths;
    for (const AlbumPlaylistFile::Song &song : m_request.songs)
        paths.append(QFile::decodeName(MusicLibraryItem::localFilePathBytes(song.address)));
    qCDebug(lcPlayers) << "Sayonara is handed" << paths.size() << "songs on its command line";
    run(paths, [this] {
        // The settling time counts from the hand-over, so the command's own running time is part
        // of it. A command that took longer than kSettleMs gives a negative rest, raised to 0.
        const int settle = int(qMax<qint64>(0, m_startedMs + kSettleMs - Scheduler::current().nowMs()));
        Scheduler::current().schedule(settle, this, [this] { replay(); });
    });
}

void SayonaraReplay::run(const QStringList &arguments, std::function<void()> ended)
{
    // Not the way's child: the command may be Sayonara itself, which outlives the way. The
    // object goes when the command ends. In a session of its own, as a player started from the
    // desktop: in Trovine's process group, a Ctrl+C to Trovine in a terminal would end it too.
    auto *command = new QProcess;
    // Runs in the child between fork and exec, where only async-signal-safe calls such as setsid
    // are allowed.
    command->setChildProcessModifier([] { ::setsid(); });
    command->setProgram(kCommand);
    command->setArguments(arguments);
    command->setStandardInputFile(QProcess::nullDevice());
    command->setStandardOutputFile(QProcess::nullDevice());
    command->setStandardErrorFile(QProcess::nullDevice());
    // The handlers belong to the command, which can outlive the way, so they must test this
    // pointer before using it.
    QPointer<SayonaraReplay> way(this);
    connect(command, &QProcess::errorOccurred, command, [command, way](QProcess::ProcessError error) {
        // QProcess emits finished() after a crash but not when the program never started. Only
        // that case is handled here, including the deletion; the others are left to the handler
        // below.
        if (error != QProcess::FailedToStart)
            return;
        if (way)
            way->fail(QStringLiteral("the command %1 cannot be run: %2").arg(kCommand, command->errorString()));
        command->deleteLater();
    });
    connect(command, &QProcess::finished, command,
            [command, way, ended = std::move(ended)](int exitCode, QProcess::ExitStatus status) {
                command->deleteLater();
                if (!way || way->m_failed)
                    return;
                if (status != QProcess::NormalExit)
                    way->fail(QStringLiteral("the command %1 crashed").arg(kCommand));
                else if (exitCode != 0)
                    way->fail(QStringLiteral("the command %1 ended with status %2").arg(kCommand).arg(exitCode));
                else
                    ended();
            });
    command->start();
}

void SayonaraReplay::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    Q_EMIT failed(why);
}

void SayonaraReplay::whenNotRepeating(std::function<void()> then, std::function<void()> otherwise)
{
    if (m_failed)
        return;
    // The setting is sent without waiting for an answer, so the property is read back to learn
    // whether it took effect. `then` runs only on a reported "None"; no answer or another value
    // leads to `otherwise` after kCheckMs.
    setNoLoop();
    auto *watcher = new QDBusPendingCallWatcher(get(Mpris::kLoopStatusProperty), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, then = std::move(then), otherwise = std::move(otherwise)] {
                watcher->deleteLater();
                if (m_failed)
                    return;
                const std::optional<QVariant> loop = Mpris::answer(*watcher);
                if (loop && loop->toString() == Mpris::kLoopStatusNone)
                    then();
                else
                    Scheduler::current().schedule(kCheckMs, this, otherwise);
            });
}

void SayonaraReplay::replay()
{
    whenNotRepeating(
        [this] {
            // Neither call waits for an answer. D-Bus delivers messages from one connection to one
            // receiver in order, so Stop arrives before Play.
            send(kStopMethod);
            send(Mpris::kPlayMethod);
            Scheduler::current().schedule(kCheckMs, this, [this] { check(); });
        },
        [this] { replay(); });
}

void SayonaraReplay::check()
{
    if (m_failed)
        return;
    auto *watcher = new QDBusPendingCallWatcher(get(Mpris::kMetadataProperty), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const std::optional<QVariant> metadata = Mpris::answer(*watcher);
        // A match ends the cycle, with nothing more scheduled. Unreadable metadata counts as the
        // wrong song and leads to another replay().
        if (metadata && FirstSongWatch::holds(m_firstSong, metadata->toMap()))
            return;
        replay();
    });
}

QDBusPendingCall SayonaraReplay::get(const QString &property) const
{
    return m_request.connection.asyncCall(Mpris::playerPropertyGet(busName(), property), m_request.timeoutMs);
}

void SayonaraReplay::setNoLoop()
{
    QDBusMessage set = QDBusMessage::createMethodCall(busName(), Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                      Mpris::kSetMethod);
    // Properties.Set takes its value as a D-Bus variant; without the QDBusVariant wrapper it would
    // go out as a plain string and not fit the method's signature.
    set << Mpris::kPlayerInterface << Mpris::kLoopStatusProperty
        << QVariant::fromValue(QDBusVariant(Mpris::kLoopStatusNone));
    m_request.connection.send(set);
}

void SayonaraReplay::send(const QString &method)
{
    m_request.connection.send(
        QDBusMessage::createMethodCall(busName(), Mpris::kObjectPath, Mpris::kPlayerInterface, method));
}
