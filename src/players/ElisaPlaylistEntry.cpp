/*
 * Writes the songs as a file of bare addresses and has Elisa open it through a desktop entry.
 * start() keeps the file's address, then calls open() at once if the player has an owner on the
 * bus; otherwise it launches the entry and leaves open() to whenOwned(). A step that fails emits
 * failed() and the sequence ends there.
 */
#include "players/ElisaPlaylistEntry.h"

#include "platform/DesktopApplications.h"
#include "platform/MusicLibraryItem.h"
#include "players/PlayersLogging.h"

#include <QFile>

ElisaPlaylistEntry::ElisaPlaylistEntry(Request request, QObject *parent)
    : PlayerOwnWay(std::move(request), parent)
{
}

QString ElisaPlaylistEntry::entry() const
{
    return m_request.desktopEntry.isEmpty() ? kDesktopEntry : m_request.desktopEntry;
}

QString ElisaPlaylistEntry::busName() const
{
    return m_request.player.busName.isEmpty() ? kBusName : m_request.player.busName;
}

void ElisaPlaylistEntry::start()
{
    QString error;
    const QString playlist = AlbumPlaylistFile::write(m_request.songs, &error, AlbumPlaylistFile::Format::Addresses);
    if (playlist.isEmpty()) {
        Q_EMIT failed(QStringLiteral("the playlist for Elisa cannot be written: %1").arg(error));
        return;
    }
    // Set before either route to open(), which reads it.
    m_playlistAddress = MusicLibraryItem::fileAddress(QFile::encodeName(playlist));
    if (!m_request.player.owner.isEmpty()) {
        open();
        return;
    }

    qCDebug(lcPlayers) << "Elisa is started through" << entry() << "for" << m_request.songs.size() << "songs";
    if (!DesktopApplications::standard().launch(entry(), &error)) {
        Q_EMIT failed(QStringLiteral("Elisa cannot be started: %1").arg(error));
        return;
    }
    whenOwned(busName(), [this] { open(); });
}

void ElisaPlaylistEntry::open()
{
    if (m_opened)
        return;
    // Set before the entry is asked, so an open that fails is not tried again by a later call.
    m_opened = true;
    qCDebug(lcPlayers) << "Elisa is handed" << m_request.songs.size() << "songs as" << m_playlistAddress << "through"
                       << entry();
    if (QString error; !DesktopApplications::standard().open(entry(), {m_playlistAddress}, &error))
        Q_EMIT failed(QStringLiteral("Elisa cannot be handed the songs: %1").arg(error));
}
