/*
 * Passes the addresses of all the request's songs, in list order, to its desktop entry in one
 * call; success is only logged, and a refusal is emitted as failed().
 */
#include "players/DesktopEntrySongs.h"

#include "platform/DesktopApplications.h"
#include "players/PlayersLogging.h"

void DesktopEntrySongs::start()
{
    QStringList addresses;
    for (const AlbumPlaylistFile::Song &song : m_request.songs)
        addresses.append(song.address);
    // Copied into the queued call below, which runs after this local is gone.
    QString reason;
    if (DesktopApplications::standard().open(m_request.desktopEntry, addresses, &reason)) {
        qCInfo(lcPlayers) << "the songs went to the desktop entry" << m_request.desktopEntry;
        return;
    }
    // Reported once the caller listens: start() runs inside the hand-over's step.
    QMetaObject::invokeMethod(
        this, [this, reason] { emit failed(QStringLiteral("its desktop entry could not be opened: %1").arg(reason)); },
        Qt::QueuedConnection);
}
