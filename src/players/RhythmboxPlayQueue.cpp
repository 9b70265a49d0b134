/*
 * Fills Rhythmbox's play queue over D-Bus and starts it as a playlist. The work is a chain of
 * asynchronous steps: start() leads through the playback status, the library look-up and the
 * filling of the queue to its activation and one later check. Each step is begun from the answer
 * to the one before, mostly through send(), which also ends the chain on an error. The steps share
 * m_addresses, whose order is the playing order, and m_missing, which holds indexes into it. Once
 * m_failed is set, send() passes nothing on.
 */
#include "players/RhythmboxPlayQueue.h"

#include "platform/DesktopApplications.h"
#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Scheduler.h"
#include "players/PlayersLogging.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <algorithm>
#include <glib.h>
#include <memory>

const QString RhythmboxPlayQueue::kQueueService = QStringLiteral("org.gnome.Rhythmbox3");
const QString RhythmboxPlayQueue::kQueuePath = QStringLiteral("/org/gnome/Rhythmbox3/PlayQueue");
const QString RhythmboxPlayQueue::kQueueInterface = QStringLiteral("org.gnome.Rhythmbox3.PlayQueue");
const QString RhythmboxPlayQueue::kLibraryPath = QStringLiteral("/org/gnome/Rhythmbox3/RhythmDB");
const QString RhythmboxPlayQueue::kLibraryInterface = QStringLiteral("org.gnome.Rhythmbox3.RhythmDB");
const QString RhythmboxPlayQueue::kBusName = QStringLiteral("org.mpris.MediaPlayer2.rhythmbox");
const QString RhythmboxPlayQueue::kDesktopEntry = QStringLiteral("org.gnome.Rhythmbox3.desktop");

namespace {

const QString kStoppedStatus = QStringLiteral("Stopped");
const QString kStopMethod = QStringLiteral("Stop");
const QString kClearQueueMethod = QStringLiteral("ClearQueue");
const QString kAddToQueueMethod = QStringLiteral("AddToQueue");
const QString kGetEntryPropertiesMethod = QStringLiteral("GetEntryProperties");
// Rhythmbox's answer to GetEntryProperties of an address its library does not hold.
const QString kNotInLibraryError = QStringLiteral("org.freedesktop.DBus.Error.FileNotFound");
const QString kGetPlaylistsMethod = QStringLiteral("GetPlaylists");
const QString kActivatePlaylistMethod = QStringLiteral("ActivatePlaylist");
// Rhythmbox lists its Play Queue first when its playlists are ordered by name.
const QString kAlphabeticalOrder = QStringLiteral("Alphabetical");

} // namespace

// The initializers read m_request, not `request`, which has already been moved into the base
// class.
RhythmboxPlayQueue::RhythmboxPlayQueue(Request request, DesktopApplications *desktop, QObject *parent)
    : PlayerOwnWay(std::move(request), parent)
    , m_desktop(desktop)
    , m_mprisName(m_request.player.busName.isEmpty() ? kBusName : m_request.player.busName)
{
    // Each song adds an entry, a null one when it names no local file. The indexes thus match the
    // songs, and start() can find the unusable ones.
    for (const AlbumPlaylistFile::Song &song : m_request.songs)
        m_addresses << queueAddress(song.address);
    // Kept as path bytes, not as an address: recheck() compares it with what the player reports,
    // and the same file may be spelt differently in two addresses.
    if (!m_request.songs.isEmpty())
        m_firstSong = MusicLibraryItem::localFilePathBytes(m_request.songs.constFirst().address);
}

QString RhythmboxPlayQueue::queueAddress(const QString &address)
{
    const QByteArray path = MusicLibraryItem::localFilePathBytes(address);
    if (path.isNull())
        return {};
    const std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.constData(), nullptr, nullptr), &g_free);
    return uri ? QString::fromUtf8(uri.get()) : QString();
}

int RhythmboxPlayQueue::reportWaitMs() const
{
    return kStartingReportWaitMs;
}

void RhythmboxPlayQueue::start()
{
    // A null QString equals an empty one, so this finds the entries queueAddress() could not make.
    // One such song refuses the whole list, before Rhythmbox is touched.
    if (m_addresses.isEmpty() || m_addresses.contains(QString())) {
        fail(QStringLiteral("Rhythmbox plays only files of this computer"));
        return;
    }
    // Quirk: Rhythmbox 3.4.6 passes over a queued file whose name is not UTF-8 (a Latin-1
    // name), in its library or not, though it plays the same address opened through MPRIS.
    if (!namesAreUtf8()) {
        fail(QStringLiteral("Rhythmbox does not play from its play queue a file whose name is not UTF-8"));
        return;
    }
    // An owner means the player is already on the bus, so launching and waiting are skipped.
    if (!m_request.player.owner.isEmpty()) {
        askStatus();
        return;
    }
    DesktopApplications &desktop = m_desktop ? *m_desktop : DesktopApplications::standard();
    const QString entry = m_request.desktopEntry.isEmpty() ? kDesktopEntry : m_request.desktopEntry;
    QString error;
    if (!desktop.launch(entry, &error)) {
        fail(QStringLiteral("Rhythmbox could not be started: %1").arg(error));
        return;
    }
    qCInfo(lcPlayers) << "started Rhythmbox to hand it the songs:" << entry;
    waitForStart();
}

// Rhythmbox 3.4.6 owns org.gnome.Rhythmbox3 a second or more before it serves its play queue
// there, and its MPRIS name once it does: the queue goes to it once both names have an owner.
void RhythmboxPlayQueue::waitForStart()
{
    // The second watch is set up only from the first one's callback, so askStatus() runs after
    // both names have been seen with an owner.
    whenOwned(kQueueService, [this] { whenOwned(m_mprisName, [this] { askStatus(); }); });
}

void RhythmboxPlayQueue::askStatus()
{
    send(playerCall(Mpris::kPropertiesInterface, Mpris::kGetMethod, {Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty}),
         QStringLiteral("asking whether it plays"), [this](const QDBusMessage &reply) {
             const std::optional<QVariant> status = Mpris::answer(reply);
             // Starts the look-up with every index, so the first pass asks about all songs. It is
             // copied into the Stop callback below, because this local is gone by the time that
             // answer arrives.
             const auto lookUpAll = [this] {
                 m_missing.clear();
                 for (qsizetype i = 0; i < m_addresses.size(); ++i)
                     m_missing << i;
                 lookUp(0, {});
             };
             // Only an exact "Stopped" goes straight on. A paused player, or a status that could
             // not be read, is sent Stop first.
             if (status && status->toString() == kStoppedStatus) {
                 lookUpAll();
                 return;
             }
             send(playerCall(Mpris::kPlayerInterface, kStopMethod, {}), QStringLiteral("stopping it"),
                  [lookUpAll](const QDBusMessage &) { lookUpAll(); });
         });
}

// Walks m_missing one question at a time, each answer calling it again with index + 1, while
// `lacking` collects what is still absent. With m_missing {0, 1, 2} and song 1 absent, the pass
// ends with lacking {1}, and the next pass asks about song 1 alone.
void RhythmboxPlayQueue::lookUp(qsizetype index, QList<qsizetype> lacking)
{
    if (index < m_missing.size()) {
        const qsizetype song = m_missing.at(index);
        QDBusMessage ask = QDBusMessage::createMethodCall(kQueueService, kLibraryPath, kLibraryInterface, kGetEntryPropertiesMethod);
        ask << m_addresses.at(song);
        send(
            ask, QStringLiteral("looking a song up in its library"),
            [this, index, song, lacking](const QDBusMessage &reply) mutable {
                // The only error that gets here is kNotInLibraryError; send() has ended the way on
                // the others.
                if (reply.type() == QDBusMessage::ErrorMessage)
                    lacking << song;
                lookUp(index + 1, std::move(lacking));
            },
            kNotInLibraryError);
        return;
    }
    // Replaced only after the last answer, because `index` counts through the old list during the
    // pass.
    m_missing = std::move(lacking);
    if (m_missing.isEmpty()) {
        fillQueue();
    } else if (!m_takingIn) {
        // Makes the songs be queued for taking in just once. Later passes that still find some
        // absent only wait and look again; queueing them each time would add them repeatedly.
        m_takingIn = true;
        qCInfo(lcPlayers) << "Rhythmbox's library lacks" << m_missing.size() << "of the songs; they are queued for it to take in";
        takeIn(0);
    } else {
        Scheduler::current().schedule(kLibraryLookMs, this, [this] { lookUp(0, {}); });
    }
}

// Songs queued before its library holds them reach the queue in whatever order the library
// takes them in: they are queued here only to be taken in, and the queue is filled again once
// the library holds them all.
void RhythmboxPlayQueue::takeIn(qsizetype index)
{
    // All absent songs have been handed over. The library is given kLibraryLookMs before it is
    // asked again, and only about those songs.
    if (index == m_missing.size()) {
        Scheduler::current().schedule(kLibraryLookMs, this, [this] { lookUp(0, {}); });
        return;
    }
    send(queueCall(kAddToQueueMethod, {m_addresses.at(m_missing.at(index))}), QStringLiteral("queueing a song to take in"),
         [this, index](const QDBusMessage &) { takeIn(index + 1); });
}

void RhythmboxPlayQueue::fillQueue()
{
    // Clearing also drops the entries takeIn() left, which would otherwise play as duplicates or
    // out of order. Filling waits for the answer, so no new song is cleared away.
    send(queueCall(kClearQueueMethod), QStringLiteral("clearing its play queue"),
         [this](const QDBusMessage &) { addToQueue(0); });
}

void RhythmboxPlayQueue::addToQueue(qsizetype index)
{
    if (index == m_addresses.size()) {
        findQueuePlaylist();
        return;
    }
    // The next song is sent only after this one is answered, which keeps the queue in the order of
    // m_addresses.
    send(queueCall(kAddToQueueMethod, {m_addresses.at(index)}), QStringLiteral("queueing a song"),
         [this, index](const QDBusMessage &) { addToQueue(index + 1); });
}

void RhythmboxPlayQueue::findQueuePlaylist()
{
    // Arguments are the first index, the greatest number of playlists, the order and whether it is
    // reversed. The two numbers must be unsigned, as MPRIS declares them, hence the u suffixes.
    send(playerCall(Mpris::kPlaylistsInterface, kGetPlaylistsMethod, {0u, 1u, kAlphabeticalOrder, false}),
         QStringLiteral("asking for its play queue"), [this](const QDBusMessage &reply) {
             // The answer is a list of playlists, each a structure beginning with its object path.
             // value(0) gives an invalid QVariant where an element is absent, so an empty list
             // ends in the failure below instead of an out-of-range access.
             const QVariantList playlists = Mpris::demarshal(reply.arguments().value(0)).toList();
             const QVariant path = playlists.value(0).toList().value(0);
             if (!path.canConvert<QDBusObjectPath>() || path.value<QDBusObjectPath>().path().isEmpty()) {
                 fail(QStringLiteral("Rhythmbox lists no play queue"));
                 return;
             }
             // Stored because recheck() may have to send the same activation again. The path stays
             // a QDBusObjectPath, so it travels as an object path and not as a string.
             m_activation = playerCall(Mpris::kPlaylistsInterface, kActivatePlaylistMethod, {path});
             activate();
             // The delay counts from sending the activation, not from its answer.
             Scheduler::current().schedule(kRecheckMs, this, [this] { recheck(); });
         });
}

void RhythmboxPlayQueue::activate()
{
    send(m_activation, QStringLiteral("playing its play queue"), [](const QDBusMessage &) {});
}

void RhythmboxPlayQueue::recheck()
{
    send(playerCall(Mpris::kPropertiesInterface, Mpris::kGetMethod, {Mpris::kPlayerInterface, Mpris::kMetadataProperty}),
         QStringLiteral("asking what it plays"), [this](const QDBusMessage &reply) {
             const std::optional<QVariant> metadata = Mpris::answer(reply);
             const std::optional<QString> address =
                 metadata ? Mpris::trackAddress(metadata->toMap()) : std::optional<QString>();
             // No address means that no song is reported. The activation is repeated without
             // scheduling another check.
             if (!address || address->isEmpty()) {
                 qCInfo(lcPlayers) << "Rhythmbox plays nothing yet; its play queue is asked for again";
                 activate();
             } else if (MusicLibraryItem::localFilePathBytes(*address) != m_firstSong) {
                 qCInfo(lcPlayers) << "Rhythmbox plays again the song it was at; it is sent on to its play queue";
                 send(playerCall(Mpris::kPlayerInterface, Mpris::kNextMethod, {}), QStringLiteral("going on to its play queue"),
                      [](const QDBusMessage &) {});
             }
         });
}

void RhythmboxPlayQueue::send(const QDBusMessage &message, const QString &doing,
                              std::function<void(const QDBusMessage &)> answered, const QString &expectedError)
{
    if (m_failed)
        return;
    // The larger value wins: a request of 1000 ms waits 5000 ms, one of 8000 ms keeps its 8000.
    const int timeoutMs = std::max(m_request.timeoutMs, kLeastCallTimeoutMs);
    // The watcher is a child of the way, and the way is also the connection's context, so no
    // callback runs after the way is destroyed.
    auto *watcher = new QDBusPendingCallWatcher(m_request.connection.asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, doing, expectedError, answered = std::move(answered)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                // Calls can overlap, as an activation and the recheck may, so another one can have
                // failed while this was under way.
                if (m_failed)
                    return;
                const QDBusMessage reply = finished->reply();
                // With no expected error named, any error ends the way. Otherwise the named one
                // alone is handed to `answered`, which must then look at the reply's type itself.
                if (reply.type() == QDBusMessage::ErrorMessage && (expectedError.isEmpty() || reply.errorName() != expectedError)) {
                    fail(QStringLiteral("Rhythmbox failed %1: %2").arg(doing, Mpris::failureInWords(reply)));
                    return;
                }
                answered(reply);
            });
}

void RhythmboxPlayQueue::fail(const QString &why)
{
    if (m_failed)
        return;
    // Set before the signal, so anything a receiver triggers already finds the way ended, and
    // failed() is emitted at most once.
    m_failed = true;
    qCWarning(lcPlayers) << why;
    Q_EMIT failed(why);
}

QDBusMessage RhythmboxPlayQueue::playerCall(const QString &interface, const QString &method,
                                            const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_mprisName, Mpris::kObjectPath, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage RhythmboxPlayQueue::queueCall(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kQueueService, kQueuePath, kQueueInterface, method);
    message.setArguments(arguments);
    return message;
}
