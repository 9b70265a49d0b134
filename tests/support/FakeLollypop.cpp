/*
 * Acts as the Lollypop music player on a D-Bus connection of its own, serving searches over a
 * fixed album collection and an MPRIS player. Service receives the messages for both object paths
 * in handleMessage(), logs them and dispatches them. Playback starts from the command line: a
 * change in a followed run log leads through handleNewRuns() and handleRun() to playIds() or
 * openFiles(), which fill the album list and call play(). The current entry and position in that
 * list feed the Metadata property and the change signals. FakeLollypop's own methods work directly
 * on Service's members.
 */
#include "support/FakeLollypop.h"

#include "support/FakeCommandLine.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFileSystemWatcher>
#include <QUrl>
#include <QUuid>

namespace {

const QString kSearchBusName = QStringLiteral("org.gnome.Lollypop.SearchProvider");
const QString kSearchPath = QStringLiteral("/org/gnome/LollypopSearchProvider");
const QString kSearchInterface = QStringLiteral("org.gnome.Shell.SearchProvider2");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPlayIds = QStringLiteral("--play-ids");

// Writes an argument for the call log. A D-Bus variant is unwrapped first, so setting Shuffle is
// logged as "Set(org.mpris.MediaPlayer2.Player, Shuffle, true)"; a string list appears as "[a,
// b]".
QString text(const QVariant &value)
{
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return text(value.value<QDBusVariant>().variant());
    if (value.userType() == QMetaType::QStringList)
        return QLatin1Char('[') + value.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

// A virtual object gets the raw messages for its paths, which lets one class serve both interfaces
// and log calls it does not support.
class FakeLollypop::Service : public QDBusVirtualObject
{
public:
    Service(const QString &address, const QList<Album> &collection)
        : m_collection(collection)
        , m_connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-lollypop-") + QUuid::createUuid().toString()))
    {
        // QtDBus can marshal the list of maps that metas() returns only once the type is
        // registered.
        qDBusRegisterMetaType<QList<QVariantMap>>();
        // The bus name is claimed last, after both objects are in place, so whoever sees the name
        // can already call them. The first failing step skips the rest and leaves m_ready false.
        m_ready = m_connection.isConnected()
                  && m_connection.registerVirtualObject(kSearchPath, this)
                  && m_connection.registerVirtualObject(kMprisPath, this)
                  && m_connection.registerService(kSearchBusName);
        QObject::connect(&m_runLogs, &QFileSystemWatcher::fileChanged, this, [this] { handleNewRuns(); });
    }

    ~Service() override
    {
        // The names go before the objects, so no client finds a name whose objects have already
        // vanished. m_busName stays empty if run() was never called.
        m_connection.unregisterService(kSearchBusName);
        if (!m_busName.isEmpty())
            m_connection.unregisterService(m_busName);
        m_connection.unregisterObject(kSearchPath);
        m_connection.unregisterObject(kMprisPath);
        QDBusConnection::disconnectFromBus(m_connection.name());
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QStringList arguments;
        for (const QVariant &argument : message.arguments())
            arguments << text(argument);
        // Logged before dispatch, so calls answered with an error are listed too.
        m_calls << message.member() + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');

        if (message.path() == kSearchPath && message.interface() == kSearchInterface) {
            // Matching the signature "as" guarantees one string list argument, which makes first()
            // valid below.
            if (message.member() == QStringLiteral("GetInitialResultSet") && message.signature() == QStringLiteral("as"))
                return connection.send(message.createReply(QVariant(search(message.arguments().first().toStringList()))));
            if (message.member() == QStringLiteral("GetResultMetas") && message.signature() == QStringLiteral("as"))
                return connection.send(metas(message, message.arguments().first().toStringList()));
        }
        // Every member of the Properties interface goes there; those other than Get and Set come
        // back as InvalidArgs.
        if (message.path() == kMprisPath && message.interface() == kPropertiesInterface)
            return connection.send(properties(message));
        if (message.path() == kMprisPath && message.interface() == kPlayerInterface && message.member() == QStringLiteral("Next")) {
            // Advancing first means the PropertiesChanged signals are sent before the reply to
            // Next.
            next();
            return connection.send(message.createReply());
        }
        return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                        QStringLiteral("no such method")));
    }

    QDBusMessage properties(const QDBusMessage &message)
    {
        const QString interface = message.arguments().value(0).toString();
        const QString name = message.arguments().value(1).toString();
        if (message.member() == QStringLiteral("Get") && message.signature() == QStringLiteral("ss")) {
            // An unknown interface gives an empty map, so the lookup fails and the call falls
            // through to the error at the end.
            const QVariantMap values = interface == kRootInterface ? rootProperties()
                                       : interface == kPlayerInterface ? playerProperties()
                                                                       : QVariantMap();
            if (values.contains(name))
                return message.createReply(QVariant::fromValue(QDBusVariant(values.value(name))));
        }
        if (message.member() == QStringLiteral("Set") && message.signature() == QStringLiteral("ssv")
            && interface == kPlayerInterface) {
            const QVariant value = message.arguments().value(2).value<QDBusVariant>().variant();
            // A valid value is acknowledged but not stored: playerProperties() goes on reporting
            // Shuffle as false and LoopStatus as "None". The types are strict, so a string "true"
            // is refused for Shuffle.
            const bool valid = (name == QStringLiteral("Shuffle") && value.userType() == QMetaType::Bool)
                               || (name == QStringLiteral("LoopStatus") && value.userType() == QMetaType::QString
                                   && QStringList{QStringLiteral("None"), QStringLiteral("Track"), QStringLiteral("Playlist")}
                                          .contains(value.toString()));
            if (valid)
                return message.createReply();
        }
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("no such value"));
    }

    static QVariantMap rootProperties()
    {
        return {{QStringLiteral("Identity"), QStringLiteral("Lollypop")},
                {QStringLiteral("DesktopEntry"), QStringLiteral("org.gnome.Lollypop")}};
    }

    QVariantMap playerProperties() const
    {
        return {{QStringLiteral("PlaybackStatus"), playing() ? QStringLiteral("Playing") : QStringLiteral("Stopped")},
                {QStringLiteral("Metadata"), metadata()},
                {QStringLiteral("Position"), qint64(0)},
                {QStringLiteral("Shuffle"), false},
                {QStringLiteral("LoopStatus"), QStringLiteral("None")}};
    }

    QStringList search(const QStringList &terms) const
    {
        // The terms form one phrase, not separate words: "blue" and "train" match "Blue Train" but
        // not "Train in Blue".
        const QString wanted = terms.join(QLatin1Char(' '));
        QStringList ids;
        // Results come in three groups: albums by artist, albums by title, then tracks. An album
        // that matches by both artist and title is listed twice.
        for (const Album &album : m_collection) {
            for (const QString &artist : album.artists) {
                if (artist.contains(wanted, Qt::CaseInsensitive)) {
                    ids << QStringLiteral("a:%1").arg(album.id);
                    // One hit per album is enough in this group, however many of its artists
                    // match.
                    break;
                }
            }
        }
        for (const Album &album : m_collection) {
            if (album.title.contains(wanted, Qt::CaseInsensitive))
                ids << QStringLiteral("a:%1").arg(album.id);
        }
        for (const Album &album : m_collection) {
            for (qsizetype i = 0; i < album.tracks.size(); ++i) {
                // A track id packs the album id and the position: position 2 of album 3 becomes
                // "t:302". playIds() divides by 100 to get the album back, which holds for
                // positions below 100.
                if (album.tracks[i].contains(wanted, Qt::CaseInsensitive))
                    ids << QStringLiteral("t:%1").arg(album.id * 100 + i);
            }
        }
        return ids;
    }

    QDBusMessage metas(const QDBusMessage &message, const QStringList &ids) const
    {
        QList<QVariantMap> answer;
        for (const QString &id : ids) {
            // Only album ids find a match here. Track ids and unknown ids are left out, so the
            // answer can be shorter than the request.
            for (const Album &album : m_collection) {
                if (id != QStringLiteral("a:%1").arg(album.id))
                    continue;
                const QString artists = album.artists.join(QLatin1Char(' '));
                // An album without artists is named by a single space. toHtmlEscaped() leaves
                // apostrophes alone, so they are replaced afterwards; doing it before would escape
                // the "&" of "&#39;" again.
                answer << QVariantMap{{QStringLiteral("id"), id},
                                      {QStringLiteral("name"), artists.isEmpty() ? QStringLiteral(" ") : artists},
                                      {QStringLiteral("description"), album.title.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"))},
                                      {QStringLiteral("gicon"), QString()}};
            }
        }
        return message.createReply(QVariant::fromValue(answer));
    }

    // Its player: the list of albums, each with its tracks (positions in the album) in play order.
    struct Listed {
        // An index, not the album's id; albumOf() turns one into the other.
        qsizetype album; // in m_collection
        // Indexes into the album's tracks and files, so one entry may hold part of an album or a
        // different order.
        QList<qsizetype> tracks;
    };

    bool playing() const { return m_entry >= 0; }

    // Both arguments must be valid indexes. If the album has fewer files than tracks, value()
    // gives an empty string.
    QString fileOf(qsizetype entry, qsizetype position) const
    {
        const Listed &listed = m_list.at(entry);
        return m_collection.at(listed.album).files.value(listed.tracks.at(position));
    }

    QVariantMap metadata() const
    {
        // When stopped, the map has just the NoTrack path, the MPRIS way to say that there is no
        // current track.
        if (!playing())
            return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
        const Listed &listed = m_list.at(m_entry);
        const Album &album = m_collection.at(listed.album);
        const qsizetype track = listed.tracks.at(m_position);
        // The id comes from the serial that play() raises, not from the track, so playing the same
        // song again looks like a new track to a listener.
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/gnome/Lollypop/TrackId/%1").arg(m_trackSerial)))},
                {QStringLiteral("xesam:url"), QUrl::fromLocalFile(album.files.value(track)).toString(QUrl::FullyEncoded)},
                {QStringLiteral("xesam:title"), album.tracks.value(track)},
                {QStringLiteral("xesam:album"), album.title},
                {QStringLiteral("xesam:artist"), album.artists},
                {QStringLiteral("mpris:length"), qint64(180000000)}};
    }

    void announce(const QVariantMap &changes)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kMprisPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
        // The three arguments of PropertiesChanged: the interface, the changed values, and the
        // names of invalidated properties, none here.
        signal << kPlayerInterface << changes << QStringList();
        m_connection.send(signal);
    }

    // Loads the track and plays it: its status, then its song, as Lollypop 1.4.37 tells them.
    void play(qsizetype entry, qsizetype position)
    {
        // The state must be set before the signals, since metadata() builds its answer from these
        // fields.
        m_entry = entry;
        m_position = position;
        ++m_trackSerial;
        announce({{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}});
        announce({{QStringLiteral("Metadata"), metadata()}});
    }

    void stop()
    {
        // Reset first so that metadata() reports NoTrack. The signals go in the opposite order to
        // play(): song, then status. The list itself is kept, so listedFiles() still returns it.
        m_entry = -1;
        m_position = -1;
        announce({{QStringLiteral("Metadata"), metadata()}});
        announce({{QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")}});
    }

    void next()
    {
        // Next does nothing while stopped. With entries of two tracks and one track, it moves from
        // (0,0) to (0,1), then to (1,0), and then stops.
        if (!playing())
            return;
        if (m_position + 1 < m_list.at(m_entry).tracks.size())
            play(m_entry, m_position + 1);
        else if (m_entry + 1 < m_list.size())
            play(m_entry + 1, 0);
        else
            stop();
    }

    qsizetype albumOf(int id) const
    {
        for (qsizetype i = 0; i < m_collection.size(); ++i) {
            if (m_collection.at(i).id == id)
                return i;
        }
        // Callers must check for -1 before using the result as an index.
        return -1;
    }

    // Lollypop 1.4.37's add_album: merged into the last album of the list when it is the same.
    qsizetype add(qsizetype album)
    {
        QList<qsizetype> all;
        for (qsizetype i = 0; i < m_collection.at(album).tracks.size(); ++i)
            all << i;
        // Just the last entry can be merged into; an album found earlier in the list is appended
        // again. Missing tracks go to the end, so an entry holding position 2 of a three-track
        // album becomes 2, 0, 1 and the current position stays valid.
        if (!m_list.isEmpty() && m_list.last().album == album) {
            for (qsizetype track : all) {
                if (!m_list.last().tracks.contains(track))
                    m_list.last().tracks << track;
            }
        } else {
            m_list.append(Listed{album, all});
        }
        // In both cases the album is now the last entry.
        return m_list.size() - 1;
    }

    void playIds(const QString &value)
    {
        // The entry of the first id that is known; playback starts there once the others are
        // queued.
        qsizetype first = -1;
        for (const QString &id : value.split(QLatin1Char(';'))) {
            // The two-character prefix is cut off. "t:302" gives 302, and 302 / 100 is album 3;
            // the whole album is added, not just that track.
            const int number = id.mid(2).toInt();
            const qsizetype album = albumOf(id.startsWith(QLatin1String("t:")) ? number / 100 : number);
            if (album < 0)
                continue;
            const qsizetype added = add(album);
            if (first < 0)
                first = added;
        }
        // add() never inserts before an entry, so the index is still right. Earlier entries stay
        // in the list, unlike with openFiles(), and playback starts at the entry's first track.
        if (first >= 0 && !m_list.at(first).tracks.isEmpty())
            play(first, 0);
    }

    void openFiles(const QStringList &files)
    {
        // Built aside, so that if none of the files is known, the current list and playback stay
        // untouched.
        QList<Listed> list;
        for (const QString &file : files) {
            for (qsizetype album = 0; album < m_collection.size(); ++album) {
                const qsizetype track = m_collection.at(album).files.indexOf(file);
                if (track < 0)
                    continue;
                // Neighbouring files of one album share an entry: tracks 0 and 1 of A, track 0 of
                // B, then track 2 of A give three entries, A [0, 1], B [0] and A [2].
                if (!list.isEmpty() && list.last().album == album)
                    list.last().tracks << track;
                else
                    list.append(Listed{album, {track}});
            }
        }
        if (list.isEmpty())
            return;
        m_list = list;
        play(0, 0);
    }

    void handleRun(const QStringList &arguments)
    {
        if (arguments.isEmpty())
            return;
        // The value may be a separate argument or follow "=". Other options, and "--play-ids" with
        // no value, are ignored; a first argument without a leading "-" makes the whole run a list
        // of files.
        if (arguments.first() == kPlayIds && arguments.size() > 1)
            playIds(arguments.at(1));
        else if (arguments.first().startsWith(kPlayIds + QLatin1Char('=')))
            playIds(arguments.first().mid(kPlayIds.size() + 1));
        else if (!arguments.first().startsWith(QLatin1Char('-')))
            openFiles(arguments);
    }

    void handleNewRuns()
    {
        // The signal does not say which run is new, so each followed command is compared with its
        // own counter. Several runs behind one notification are handled in order, and a repeated
        // notification finds nothing left to do.
        for (Followed &followed : m_followed) {
            const QList<QStringList> runs = followed.command->runs();
            while (followed.handled < runs.size())
                handleRun(runs.at(followed.handled++));
        }
    }

    struct Followed {
        // Not owned: the command must live as long as the fake follows it.
        const FakeCommandLine *command;
        // Number of runs already dealt with, which is also the index of the next one.
        qsizetype handled;
    };

    QList<Album> m_collection;
    QDBusConnection m_connection;
    QString m_busName; // its MPRIS name, once it runs
    QStringList m_calls;
    bool m_ready = false;
    QFileSystemWatcher m_runLogs;
    QList<Followed> m_followed;
    QList<Listed> m_list;
    // m_entry and m_position are -1 together when nothing plays; playing() tests just the entry.
    qsizetype m_entry = -1;
    qsizetype m_position = -1;
    int m_trackSerial = 0;
};

FakeLollypop::FakeLollypop(const QString &busAddress, const QList<Album> &collection)
    : m_service(std::make_unique<Service>(busAddress, collection))
{
}

FakeLollypop::~FakeLollypop() = default;

bool FakeLollypop::isReady() const
{
    // False if the connection, one of the two objects or the search name could not be set up.
    return m_service->m_ready;
}

bool FakeLollypop::run(const QString &busName)
{
    // Remembered so that the destructor can release it. The player object is registered since
    // construction; this adds the name under which clients look for it.
    m_service->m_busName = busName;
    return m_service->m_connection.registerService(busName);
}

bool FakeLollypop::followCommandLine(const FakeCommandLine &command)
{
    // Runs made before this call count as handled and start no playback. The file watcher accepts
    // only an existing path, so the run log must already be there for this to return true.
    m_service->m_followed.append({&command, command.runs().size()});
    return m_service->m_runLogs.addPath(command.runLog());
}

QStringList FakeLollypop::calls() const
{
    return m_service->m_calls;
}

QString FakeLollypop::playingFile() const
{
    return m_service->playing() ? m_service->fileOf(m_service->m_entry, m_service->m_position) : QString();
}

QStringList FakeLollypop::listedFiles() const
{
    QStringList files;
    // Goes through the list in play order, from its start and not from the current track.
    for (qsizetype entry = 0; entry < m_service->m_list.size(); ++entry) {
        for (qsizetype position = 0; position < m_service->m_list.at(entry).tracks.size(); ++position)
            files << m_service->fileOf(entry, position);
    }
    return files;
}
