#include "players/ElisaPlaylistEntry.h"

#include "platform/DesktopApplications.h"
#include "platform/MusicLibraryItem.h"
#include "players/PlayersLogging.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>

ElisaPlaylistEntry::ElisaPlaylistEntry(Request request, QObject *parent)
    : PlayerOwnWay(std::move(request), parent)
{
}

ElisaPlaylistEntry::~ElisaPlaylistEntry() = default;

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
    const QString playlist = AlbumPlaylistFile::write(m_request.songs, &error, AlbumPlaylistFile::Format::Plain);
    if (playlist.isEmpty()) {
        Q_EMIT failed(QStringLiteral("the playlist for Elisa cannot be written: %1").arg(error));
        return;
    }
    m_playlistAddress = MusicLibraryItem::fileAddress(QFile::encodeName(playlist));
    if (!m_request.player.owner.isEmpty()) {
        open();
        return;
    }

    // Watched before the launch, so that a name taken at once is not missed; asked once as
    // well, for an Elisa that came up since the request was made.
    m_watcher =
        new QDBusServiceWatcher(busName(), m_request.connection, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &ElisaPlaylistEntry::open);
    qCDebug(lcPlayers) << "Elisa is started through" << entry() << "for" << m_request.songs.size() << "songs";
    if (!DesktopApplications::standard().launch(entry(), &error)) {
        delete m_watcher;
        m_watcher = nullptr;
        Q_EMIT failed(QStringLiteral("Elisa cannot be started: %1").arg(error));
        return;
    }
    QDBusConnectionInterface *bus = m_request.connection.interface();
    if (!bus)
        return;
    auto *asked = new QDBusPendingCallWatcher(bus->asyncCall(QStringLiteral("NameHasOwner"), busName()), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked] {
        asked->deleteLater();
        if (QDBusPendingReply<bool> reply = *asked; reply.isValid() && reply.value())
            open();
    });
}

void ElisaPlaylistEntry::open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (m_watcher)
        m_watcher->deleteLater();
    m_watcher = nullptr;
    qCDebug(lcPlayers) << "Elisa is handed" << m_request.songs.size() << "songs as" << m_playlistAddress << "through"
                       << entry();
    if (QString error; !DesktopApplications::standard().open(entry(), {m_playlistAddress}, &error))
        Q_EMIT failed(QStringLiteral("Elisa cannot be handed the songs: %1").arg(error));
}
