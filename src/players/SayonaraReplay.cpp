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

namespace {

const QString kStopMethod = QStringLiteral("Stop");

} // namespace

QString SayonaraReplay::busName() const
{
    return m_request.player.busName.isEmpty() ? kBusName : m_request.player.busName;
}

void SayonaraReplay::start()
{
    m_startedMs = Scheduler::current().nowMs();
    setNoLoop();

    QStringList paths;
    for (const AlbumPlaylistFile::Song &song : m_request.songs)
        paths.append(QFile::decodeName(MusicLibraryItem::localFilePathBytes(song.address)));
    // Not the way's child: the command may be Sayonara itself, which outlives the way. The
    // object goes when the command ends.
    auto *command = new QProcess;
    command->setProgram(kCommand);
    command->setArguments(paths);
    command->setStandardInputFile(QProcess::nullDevice());
    command->setStandardOutputFile(QProcess::nullDevice());
    command->setStandardErrorFile(QProcess::nullDevice());
    QPointer<SayonaraReplay> way(this);
    connect(command, &QProcess::errorOccurred, command, [command, way](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (way && !way->m_failed) {
            way->m_failed = true;
            Q_EMIT way->failed(
                QStringLiteral("the command %1 cannot be run: %2").arg(kCommand, command->errorString()));
        }
        command->deleteLater();
    });
    connect(command, &QProcess::finished, command, [command, way](int exitCode, QProcess::ExitStatus status) {
        command->deleteLater();
        if (!way || way->m_failed)
            return;
        if (status != QProcess::NormalExit || exitCode != 0) {
            way->m_failed = true;
            Q_EMIT way->failed(status == QProcess::NormalExit
                                   ? QStringLiteral("the command %1 ended with status %2").arg(kCommand).arg(exitCode)
                                   : QStringLiteral("the command %1 crashed").arg(kCommand));
            return;
        }
        way->commandEnded();
    });
    qCDebug(lcPlayers) << "Sayonara is handed" << paths.size() << "songs on its command line";
    command->start();

    // A Sayonara that did not run is started by the command, which runs on as the player.
    if (m_request.player.owner.isEmpty())
        commandEnded();
}

void SayonaraReplay::commandEnded()
{
    if (m_replaying)
        return;
    m_replaying = true;
    const int settle = int(qMax<qint64>(0, m_startedMs + kSettleMs - Scheduler::current().nowMs()));
    Scheduler::current().schedule(settle, this, [this] { replay(); });
}

void SayonaraReplay::replay()
{
    if (m_failed)
        return;
    setNoLoop();
    send(kStopMethod);
    send(Mpris::kPlayMethod);
    Scheduler::current().schedule(kCheckMs, this, [this] { check(); });
}

void SayonaraReplay::check()
{
    if (m_failed)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(busName(), Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                      Mpris::kGetMethod);
    get << Mpris::kPlayerInterface << Mpris::kMetadataProperty;
    auto *watcher = new QDBusPendingCallWatcher(m_request.connection.asyncCall(get, m_request.timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const std::optional<QVariant> metadata = Mpris::answer(*watcher);
        const std::optional<QString> title =
            metadata ? Mpris::text(metadata->toMap(), Mpris::kTitleKey) : std::optional<QString>();
        if (title && *title == m_request.songs.first().title)
            return;
        replay();
    });
}

void SayonaraReplay::setNoLoop()
{
    QDBusMessage set = QDBusMessage::createMethodCall(busName(), Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                      Mpris::kSetMethod);
    set << Mpris::kPlayerInterface << Mpris::kLoopStatusProperty
        << QVariant::fromValue(QDBusVariant(Mpris::kLoopStatusNone));
    m_request.connection.send(set);
}

void SayonaraReplay::send(const QString &method)
{
    m_request.connection.send(
        QDBusMessage::createMethodCall(busName(), Mpris::kObjectPath, Mpris::kPlayerInterface, method));
}
