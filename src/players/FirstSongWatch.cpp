#include "players/FirstSongWatch.h"

#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Scheduler.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <memory>

namespace {

const QString kListNamesMethod = QStringLiteral("ListNames");
constexpr QLatin1StringView kNoArtist("Unknown Artist");
constexpr QLatin1StringView kNoAlbum("Unknown Album");

// A player's spelling of a tag against the library's: the same words, whatever the spaces
// around them.
bool sameText(const QString &given, const QString &ours)
{
    return given.trimmed().compare(ours.trimmed(), Qt::CaseSensitive) == 0;
}

// Quirk: Sayonara 1.8 names a song without tags after its file's name less the last four
// characters ("01 Notitle." for "01 Notitle.flac"), and its artist and album "Unknown artist"
// and "Unknown album"; the library names it after its file's name less the extension and lists
// it under "Unknown Artist" and "Unknown Album" (none, in an iTunes library file).
bool sameTitle(const QString &given, const FirstSongWatch::Song &song)
{
    if (sameText(given, song.title))
        return true;
    const QString name = QFile::decodeName(song.file.mid(song.file.lastIndexOf('/') + 1));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool untitled = dot > 0 && sameText(song.title, name.first(dot));
    return untitled && name.size() > 4 && sameText(given, name.chopped(4));
}

bool sameOrNone(const QString &given, const QString &ours, QLatin1StringView none)
{
    if (sameText(given, ours))
        return true;
    const auto isNone = [none](const QString &text) {
        return text.trimmed().isEmpty() || text.trimmed().compare(none, Qt::CaseInsensitive) == 0;
    };
    return isNone(given) && isNone(ours);
}

} // namespace

FirstSongWatch::Song FirstSongWatch::Song::of(const AlbumPlaylistFile::Song &song)
{
    return {MusicLibraryItem::localFilePathBytes(song.address), {}, song.title, song.artist, song.album};
}

FirstSongWatch::FirstSongWatch(QDBusConnection connection, QString busName, Song song, int waitMs, bool asksForPlay,
                               int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_busName(std::move(busName))
    , m_song(std::move(song))
    , m_waitMs(waitMs)
    , m_asksForPlay(asksForPlay)
    , m_timeoutMs(timeoutMs)
{
}

bool FirstSongWatch::holds(const Song &song, const QVariantMap &metadata)
{
    if (const std::optional<QString> address = Mpris::trackAddress(metadata)) {
        const QByteArray file = MusicLibraryItem::localFilePathBytes(*address);
        return !file.isNull() && file == song.file;
    }
    const std::optional<QString> title = Mpris::text(metadata, Mpris::kTitleKey);
    const std::optional<QString> album = Mpris::text(metadata, Mpris::kAlbumKey);
    const std::optional<QString> artist = Mpris::artists(metadata);
    const auto given = [](const std::optional<QString> &text) { return text && !text->trimmed().isEmpty(); };
    // Quirk: Totem 43 gives a length and a track number before its tags: they tell nothing,
    // songs of an album may share both with another disc.
    return (given(title) || given(album) || given(artist))
        && (!given(title) || sameTitle(*title, song)) && (!given(album) || sameOrNone(*album, song.album, kNoAlbum))
        && (!given(artist) || sameOrNone(*artist, song.artist, kNoArtist));
}

bool FirstSongWatch::reportsPlaylist(const Song &song, const QVariantMap &metadata)
{
    if (song.playlist.isNull())
        return false;
    const std::optional<QString> address = Mpris::trackAddress(metadata);
    return address && MusicLibraryItem::localFilePathBytes(*address) == song.playlist;
}

void FirstSongWatch::start()
{
    // Any sender: the player may not run yet, or not be known by name.
    m_connection.connect(m_busName, Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal,
                         this, SLOT(changed(QDBusMessage)));
    ask(true);
    Scheduler::current().schedule(kPollMs, this, [this] { poll(); });
    if (m_waitMs >= 0)
        startWait(m_waitMs);
}

void FirstSongWatch::startWait(int waitMs)
{
    if (m_waiting)
        return;
    m_waiting = true;
    Scheduler::current().schedule(waitMs, this, [this] { waitIsOver(); });
}

void FirstSongWatch::poll()
{
    if (m_ended || m_overtime)
        return;
    ask();
    Scheduler::current().schedule(kPollMs, this, [this] { poll(); });
}

void FirstSongWatch::changed(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (m_ended || arguments.size() < 2 || arguments.at(0).toString() != Mpris::kPlayerInterface)
        return;
    const QVariantMap changes = Mpris::demarshal(arguments.at(1)).toMap();
    if (changes.contains(Mpris::kMetadataProperty) || changes.contains(Mpris::kPlaybackStatusProperty))
        askPlayer(message.service());
}

void FirstSongWatch::ask(bool firstLook)
{
    if (!m_busName.isEmpty()) {
        askPlayer(m_busName, firstLook);
        return;
    }
    const QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"), kListNamesMethod);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(list, m_timeoutMs), this);
    const bool last = m_overtime;
    if (last)
        ++m_waitingAnswers;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, last, firstLook](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const std::optional<QVariant> names = Mpris::answer(finished->reply());
        if (names) {
            for (const QString &name : names->toStringList()) {
                if (name.startsWith(Mpris::kServicePrefix))
                    askPlayer(name, firstLook);
            }
        }
        if (last && --m_waitingAnswers == 0)
            end();
    });
}

void FirstSongWatch::askPlayer(const QString &name, bool firstLook)
{
    if (m_ended || name.isEmpty())
        return;
    // In the last look, every player asked (the list's own answer included) is waited for.
    const bool last = m_overtime;
    if (last)
        ++m_waitingAnswers;
    const auto get = [&](const QString &property) {
        QDBusMessage call = QDBusMessage::createMethodCall(name, Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                           Mpris::kGetMethod);
        call.setArguments({Mpris::kPlayerInterface, property});
        return new QDBusPendingCallWatcher(m_connection.asyncCall(call, m_timeoutMs), this);
    };
    QDBusPendingCallWatcher *metadata = get(Mpris::kMetadataProperty);
    QDBusPendingCallWatcher *status = get(Mpris::kPlaybackStatusProperty);
    QDBusPendingCallWatcher *position = get(Mpris::kPositionProperty);
    const auto remaining = std::make_shared<int>(3);
    const quint64 asked = ++m_asks;
    const auto settle = [this, name, metadata, status, position, last, firstLook, asked, remaining] {
        if (--*remaining > 0)
            return;
        metadata->deleteLater();
        status->deleteLater();
        position->deleteLater();
        answered(name, metadata->reply(), status->reply(), position->reply(), firstLook, asked);
        if (last && --m_waitingAnswers == 0)
            end();
    };
    for (QDBusPendingCallWatcher *call : {metadata, status, position})
        connect(call, &QDBusPendingCallWatcher::finished, this, settle);
}

void FirstSongWatch::answered(const QString &name, const QDBusMessage &metadata, const QDBusMessage &status,
                              const QDBusMessage &position, bool firstLook, quint64 asked)
{
    if (m_ended)
        return;
    const std::optional<QVariant> song = Mpris::answer(metadata);
    if (!song)
        return;
    // The unique name of the player that answered, whatever name it was asked by.
    const QString owner = metadata.service().isEmpty() ? name : metadata.service();
    const QVariantMap reported = song->toMap();
    if (reportsPlaylist(m_song, reported)) {
        m_wasPlayingIt.remove(owner);
        if (playsPlaylistNow(owner, asked)) {
            m_ended = true;
            emit playsPlaylist(owner);
        }
        return;
    }
    m_playlistReports.remove(owner);
    if (!holds(m_song, reported)) {
        m_wasPlayingIt.remove(owner);
        return;
    }
    m_reported = true;
    const std::optional<QVariant> playback = Mpris::answer(status);
    // Quirk: mpv-mpris 0.7 says "Stopped" while it plays a file opened from idle; its position
    // moving tells it plays.
    const std::optional<QVariant> at = Mpris::answer(position);
    const std::optional<qint64> now = at ? Mpris::microseconds({{Mpris::kPositionProperty, *at}}, Mpris::kPositionProperty)
                                         : std::nullopt;
    const std::optional<qint64> before = m_positions.contains(owner) ? std::optional(m_positions.value(owner)) : std::nullopt;
    if (now)
        m_positions.insert(owner, *now);
    const bool saysPlaying = playback && playback->toString() == Mpris::kPlaybackStatusPlaying;
    const bool plays = saysPlaying || (now && before && *now > *before);
    // A player that played the song already when it was handed it has not shown it took it
    // until it stops or starts the song again (Elisa 22.12 given the album it plays reports
    // its first song playing, then loads the list and stops): until then only the last look
    // at the end of the wait counts it. Only the first look tells: a player that came onto the
    // bus since was started for the songs (mpv 0.35 as the desktop's music player plays the
    // first at once), and counts now.
    if (firstLook && plays && !m_overtime) {
        m_wasPlayingIt.insert(owner);
        return;
    }
    if (m_wasPlayingIt.contains(owner)) {
        if (!plays || (now && before && *now < *before))
            m_wasPlayingIt.remove(owner);
        else if (!m_overtime)
            return;
    }
    if (plays) {
        m_ended = true;
        emit playing(owner);
        return;
    }
    if (!m_asksForPlay || m_askedToPlay.contains(owner))
        return;
    // Play, never PlayPause: a toggle would pause a player that started the song meanwhile. A
    // player whose Play toggles too is never asked (SelfStartingPlayers).
    m_askedToPlay.insert(owner);
    m_connection.asyncCall(
        QDBusMessage::createMethodCall(owner, Mpris::kObjectPath, Mpris::kPlayerInterface, Mpris::kPlayMethod), m_timeoutMs);
    if (m_overtime)
        m_playAskedLate = true;
}

bool FirstSongWatch::playsPlaylistNow(const QString &owner, quint64 asked)
{
    // At the end of the wait a player still on the playlist file has not taken the songs.
    if (m_overtime)
        return true;
    const auto known = m_playlistReports.constFind(owner);
    if (known != m_playlistReports.cend())
        return *known != 0 && asked >= *known;
    m_playlistReports.insert(owner, 0);
    Scheduler::current().schedule(kPlaylistMs, this, [this, owner] {
        if (m_ended || !m_playlistReports.contains(owner))
            return;
        // Only what it says from now on: an answer already under way may be older.
        m_playlistReports.insert(owner, m_asks + 1);
        askPlayer(owner);
    });
    return false;
}

void FirstSongWatch::waitIsOver()
{
    if (m_ended)
        return;
    m_overtime = true;
    m_playAskedLate = false;
    m_waitingAnswers = 0;
    ask();
}

void FirstSongWatch::end()
{
    if (m_ended)
        return;
    if (m_playAskedLate) {
        // Asked to play only in the last look: it gets the time any player asked to play gets.
        m_overtime = false;
        m_playAskedLate = false;
        Scheduler::current().schedule(kPlayWaitMs, this, [this] { waitIsOver(); });
        return;
    }
    m_ended = true;
    emit notPlaying(m_reported ? QStringLiteral("it reported the song and did not play it")
                               : QStringLiteral("it did not start the song it was sent"));
}
