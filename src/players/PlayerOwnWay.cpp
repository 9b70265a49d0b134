#include "players/PlayerOwnWay.h"

#include "platform/MusicLibraryItem.h"
#include "platform/Scheduler.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

void PlayerOwnWay::whenOwned(const QString &name, int everyMs, std::function<void()> then)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << name;
    auto *watcher = new QDBusPendingCallWatcher(m_request.connection.asyncCall(ask, m_request.timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name, everyMs, then = std::move(then)] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> reply = *watcher;
        if (!reply.isError() && reply.value()) {
            then();
            return;
        }
        Scheduler::current().schedule(everyMs, this, [this, name, everyMs, then] { whenOwned(name, everyMs, then); });
    });
}

bool PlayerOwnWay::namesAreUtf8() const
{
    for (const AlbumPlaylistFile::Song &song : m_request.songs) {
        if (!QByteArrayView(MusicLibraryItem::localFilePathBytes(song.address)).isValidUtf8())
            return false;
    }
    return true;
}
