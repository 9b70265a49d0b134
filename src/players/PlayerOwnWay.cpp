#include "players/PlayerOwnWay.h"

#include "platform/MusicLibraryItem.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <memory>

void PlayerOwnWay::whenOwned(const QString &name, std::function<void()> then)
{
    // Watched first, then asked: the bus handles the watch's match rule before the question, so
    // a name taken before the question is in its answer and one taken after it is announced.
    // Whichever comes first counts; the watch goes then, and with the way.
    auto *watcher = new QDBusServiceWatcher(name, m_request.connection, QDBusServiceWatcher::WatchForRegistration, this);
    const auto done = std::make_shared<bool>(false);
    const auto owned = [watcher, done, then = std::move(then)] {
        if (*done)
            return;
        *done = true;
        watcher->deleteLater();
        then();
    };
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, watcher, owned);
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << name;
    auto *answer = new QDBusPendingCallWatcher(m_request.connection.asyncCall(ask, m_request.timeoutMs), watcher);
    connect(answer, &QDBusPendingCallWatcher::finished, watcher, [answer, owned] {
        answer->deleteLater();
        if (const QDBusPendingReply<bool> reply = *answer; !reply.isError() && reply.value())
            owned();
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
