/*
 * Registers one virtual object at three object paths of a private session bus connection, so calls
 * to the queue, the library and the MPRIS player meet in one handler and share one state. The
 * handler logs each call, then answers it at once or after a delay set for its method. Answering
 * checks the refusals first, then the argument signature, and only then changes the queue, the
 * song or the status. The public methods read and write that same state directly, without a lock.
 */
#include "support/FakeRhythmbox.h"

#include "platform/Mpris.h"
#include "players/RhythmboxPlayQueue.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <atomic>

namespace {

// A second playlist, so a caller has to pick the Play Queue out of the list; in any order but
// "Alphabetical" this one comes first.
const QString kTopRatedPath = QStringLiteral("/org/gnome/Rhythmbox3/Playlist/0x55f3932a3f70");

// One entry of an MPRIS playlist list: (oss), its path, name and icon.
struct Playlist {
    QDBusObjectPath path;
    QString name;
    QString icon;
};

// The three fields inside one structure give the D-Bus type (oss). The order has to match the
// reading operator below.
QDBusArgument &operator<<(QDBusArgument &argument, const Playlist &playlist)
{
    argument.beginStructure();
    argument << playlist.path << playlist.name << playlist.icon;
    argument.endStructure();
    return argument;
}

// This fake only sends playlists, but qDBusRegisterMetaType needs both operators.
const QDBusArgument &operator>>(const QDBusArgument &argument, Playlist &playlist)
{
    argument.beginStructure();
    argument >> playlist.path >> playlist.name >> playlist.icon;
    argument.endStructure();
    return argument;
}

// Gives an argument the text it has in the call log. The exact type is compared too, so only a
// real object path takes the first branch.
QString shown(const QVariant &value)
{
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a template of the
// global one.
Q_DECLARE_METATYPE(Playlist)

class FakeRhythmbox::Object : public QDBusVirtualObject
{
public:
    // No description is offered; calls are recognised in answer() alone.
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QStringList arguments;
        for (const QVariant &argument : message.arguments())
            arguments << shown(argument);
        const QString member = message.member();
        // Logged before anything is decided, so refused, delayed and unknown calls are listed too.
        // Of the interface only the text after the last dot is kept:
        // "org.mpris.MediaPlayer2.Player" becomes "Player".
        calls << message.interface().section(QLatin1Char('.'), -1) + QLatin1Char('.') + member
                + QLatin1Char('(') + arguments.join(QLatin1Char(',')) + QLatin1Char(')');
        // A method without an entry yields 0 and is answered straight away.
        if (const int lateMs = late.value(member); lateMs > 0) {
            // The message and connection are copied, since the references end with this call, and
            // `this` as context drops the timer if the object goes first. State changes when the
            // answer is made: a late AddToQueue is in the log at once but in the queue only after
            // the delay.
            QTimer::singleShot(lateMs, this, [this, message, connection = QDBusConnection(connection)] {
                if (!answer(message, connection))
                    connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
            });
            // True tells QtDBus that the reply is taken care of, which is why the timer has to
            // send the unknown-method error itself.
            return true;
        }
        return answer(message, connection);
    }

    // Answers `message`; false when it is no call it knows.
    bool answer(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString member = message.member();
        // Comes before every other check, so a refused call changes nothing, whatever its
        // arguments. The method name alone decides, not the interface.
        if (refusals.contains(member)) {
            connection.send(message.createErrorReply(refusals.value(member), QStringLiteral("refused by the test")));
            return true;
        }
        // On a mismatch this has already sent the error, so callers return true rather than send a
        // second reply. An AddToQueue given an array of strings is told that “(as)” does not match
        // “(s)”.
        const auto expect = [&](const char *signature) {
            if (message.signature() == QLatin1String(signature))
                return true;
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("Type of message, “(%1)”, does not match “(%2)”")
                                                         .arg(message.signature(), QLatin1String(signature))));
            return false;
        };
        const QString interface = message.interface();
        QVariantList reply;
        if (interface == RhythmboxPlayQueue::kQueueInterface && member == QLatin1String("ClearQueue")) {
            if (!expect(""))
                return true;
            // Songs still to be taken in stay on their way to the queue.
            queue.clear();
        } else if (interface == RhythmboxPlayQueue::kQueueInterface && member == QLatin1String("AddToQueue")) {
            if (!expect("s"))
                return true;
            const QString address = message.arguments().value(0).toString();
            // Compared as exact text: another spelling of the same file name counts as a song the
            // library lacks and waits in `pending`.
            if (library.contains(address))
                queue << address;
            else
                pending << address;
        } else if (interface == RhythmboxPlayQueue::kLibraryInterface && member == QLatin1String("GetEntryProperties")) {
            if (!expect("s"))
                return true;
            const QString address = message.arguments().value(0).toString();
            if (!library.contains(address)) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
                                                         QStringLiteral("No database entry %1 exists").arg(address)));
                return true;
            }
            reply << QVariantMap{{QStringLiteral("location"), address}};
        } else if (interface == Mpris::kPlayerInterface && member == QLatin1String("Stop")) {
            // The current song is kept, so Metadata still names it and a later ResumesSong can
            // play it again.
            status = QStringLiteral("Stopped");
        } else if (interface == Mpris::kPlayerInterface && member == Mpris::kNextMethod) {
            // Nothing is taken off the queue, so a repeated Next starts the same first playable
            // song again.
            playQueue();
        } else if (interface == Mpris::kPlaylistsInterface && member == QLatin1String("GetPlaylists")) {
            // Start index, largest count, order and the reverse flag; only the count and the order
            // shape the answer.
            if (!expect("uusb"))
                return true;
            const std::tuple<QString, QString> queuePlaylist{QString::fromLatin1(kQueuePlaylistPath),
                                                             QStringLiteral("Play Queue")};
            const std::tuple<QString, QString> topRated{kTopRatedPath, QStringLiteral("My Top Rated")};
            QList<std::tuple<QString, QString>> listed;
            if (!noPlaylists) {
                if (message.arguments().value(2).toString() == QLatin1String("Alphabetical"))
                    listed = {queuePlaylist, topRated};
                else
                    listed = {topRated, queuePlaylist};
            }
            // With a count of 1, "Alphabetical" yields just the Play Queue and another order just
            // "My Top Rated"; a count of 100 yields both.
            const auto count = qMin<qsizetype>(listed.size(), message.arguments().value(1).toUInt());
            connection.send(playlistsReply(message, listed.mid(0, count)));
            return true;
        } else if (interface == Mpris::kPlaylistsInterface && member == QLatin1String("ActivatePlaylist")) {
            if (!expect("o"))
                return true;
            if (message.arguments().value(0).value<QDBusObjectPath>().path() != QLatin1String(kQueuePlaylistPath)) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such playlist")));
                return true;
            }
            // Rhythmbox 3.4.6 pauses the song it plays instead.
            if (status == QLatin1String("Playing")) {
                // Returns before a planned activation is taken, so pausing uses none up. With
                // {Missed} set, activating during play pauses, and it is the next activation that
                // is missed.
                status = QStringLiteral("Paused");
                connection.send(message.createReply());
                return true;
            }
            // Taken from the front, one for each activation that gets this far; an empty list
            // means the queue is played.
            const Activation activation = activations.isEmpty() ? Activation::PlaysQueue : activations.takeFirst();
            // Missed matches neither branch, and neither does ResumesSong without a current song:
            // the caller gets a normal empty reply and nothing changes.
            if (activation == Activation::PlaysQueue)
                playQueue();
            else if (activation == Activation::ResumesSong && !current.isEmpty())
                status = QStringLiteral("Playing");
        } else if (interface == Mpris::kPropertiesInterface && member == Mpris::kGetMethod) {
            if (!expect("ss"))
                return true;
            // The second argument is the property name; the interface in the first is not looked
            // at.
            const QString name = message.arguments().value(1).toString();
            QVariant value;
            if (name == Mpris::kPlaybackStatusProperty) {
                value = status;
            } else if (name == Mpris::kMetadataProperty) {
                QVariantMap metadata;
                if (!current.isEmpty()) {
                    // The same track id for every song, so only the address tells two songs apart.
                    const QDBusObjectPath track(QStringLiteral("/org/mpris/MediaPlayer2/Track/1"));
                    metadata.insert(Mpris::kTrackIdKey, QVariant::fromValue(track));
                    metadata.insert(Mpris::kUrlKey, current);
                }
                value = metadata;
            } else {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
                return true;
            }
            // Properties.Get returns a D-Bus variant, so the value is wrapped; bare, it would go
            // out under its own signature.
            reply << QVariant::fromValue(QDBusVariant(value));
        } else {
            return false;
        }
        connection.send(message.createReply(reply));
        return true;
    }

    // Plays the first queued song the library holds, passing over the rest: queue {a, b} with
    // library {b} plays b. If none is held, song and status stay as they were. A queued song can
    // be lacking after setLibrary() has replaced the library.
    void playQueue()
    {
        for (const QString &address : std::as_const(queue)) {
            if (library.contains(address)) {
                current = address;
                status = QStringLiteral("Playing");
                return;
            }
        }
    }

    static QDBusMessage playlistsReply(const QDBusMessage &message, const QList<std::tuple<QString, QString>> &playlists)
    {
        // Both the structure and its list need registering before QtDBus can marshal the reply;
        // doing so on every call is harmless.
        qDBusRegisterMetaType<Playlist>();
        qDBusRegisterMetaType<QList<Playlist>>();
        QList<Playlist> list;
        for (const auto &[path, name] : playlists)
            list << Playlist{QDBusObjectPath(path), name, QString()};
        return message.createReply(QVariant::fromValue(list));
    }

    QStringList calls;
    QStringList queue;
    // Queued songs the library lacks, in queueing order; takeIn() is what moves them on.
    QStringList pending;
    QStringList library;
    QString status = QStringLiteral("Stopped");
    // Outlives a stop or pause; empty only until a first song is played.
    QString current;
    QList<Activation> activations;
    QHash<QString, QString> refusals;
    QHash<QString, int> late;
    bool noPlaylists = false;
};

FakeRhythmbox::FakeRhythmbox(bool ownsNames)
    : m_object(std::make_unique<Object>())
{
    static std::atomic<int> counter{0};
    // connectToBus() hands back an existing connection when the name is already used, so the
    // counter gives each fake one of its own.
    m_connectionName = QStringLiteral("fake-rhythmbox-%1").arg(++counter);
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // The objects are registered before any name is taken, so a client that reacts to the name
    // appearing finds them there.
    m_ready = connection.isConnected()
        && connection.registerVirtualObject(RhythmboxPlayQueue::kQueuePath, m_object.get(), QDBusConnection::SingleNode)
        && connection.registerVirtualObject(Mpris::kObjectPath, m_object.get(), QDBusConnection::SingleNode)
        && connection.registerVirtualObject(RhythmboxPlayQueue::kLibraryPath, m_object.get(), QDBusConnection::SingleNode);
    if (ownsNames)
        m_ready = m_ready && own(RhythmboxPlayQueue::kQueueService) && own(RhythmboxPlayQueue::kBusName);
}

FakeRhythmbox::~FakeRhythmbox()
{
    // Runs before the members are destroyed, so the object is off the bus by the time it is freed.
    // Releasing a name that was never owned merely fails.
    QDBusConnection connection(m_connectionName);
    connection.unregisterService(RhythmboxPlayQueue::kBusName);
    connection.unregisterService(RhythmboxPlayQueue::kQueueService);
    connection.unregisterObject(Mpris::kObjectPath);
    connection.unregisterObject(RhythmboxPlayQueue::kQueuePath);
    connection.unregisterObject(RhythmboxPlayQueue::kLibraryPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeRhythmbox::own(const QString &name)
{
    return QDBusConnection(m_connectionName).registerService(name);
}

void FakeRhythmbox::setLibrary(const QStringList &addresses)
{
    // Replaces the whole library and moves no waiting song; only takeIn() does that.
    m_object->library = addresses;
}

void FakeRhythmbox::takeIn(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        m_object->library << address;
        // removeAll() drops every waiting copy but one is queued: with {a, b, a} waiting, taking
        // in {b, a} appends b, then a.
        if (m_object->pending.removeAll(address) > 0)
            m_object->queue << address;
    }
}

void FakeRhythmbox::play(const QString &address)
{
    // Neither the library nor the queue is consulted, so any address can be the current song.
    m_object->current = address;
    m_object->status = QStringLiteral("Playing");
}

void FakeRhythmbox::setActivations(const QList<Activation> &activations)
{
    m_object->activations = activations;
}

void FakeRhythmbox::refuse(const QString &member, const QString &errorName)
{
    m_object->refusals.insert(member, errorName);
}

void FakeRhythmbox::answerLate(const QString &member, int delayMs)
{
    // A delay of 0 makes the method prompt again.
    m_object->late.insert(member, delayMs);
}

void FakeRhythmbox::listNoPlaylists()
{
    m_object->noPlaylists = true;
}

QStringList FakeRhythmbox::calls() const
{
    return m_object->calls;
}

QStringList FakeRhythmbox::queue() const
{
    return m_object->queue;
}

QStringList FakeRhythmbox::toTakeIn() const
{
    return m_object->pending;
}

QString FakeRhythmbox::playbackStatus() const
{
    return m_object->status;
}

QString FakeRhythmbox::currentAddress() const
{
    return m_object->current;
}
