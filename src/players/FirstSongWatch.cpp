#include "players/FirstSongWatch.h"

#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Scheduler.h"
#include "players/SelfStartingPlayers.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <algorithm>
#include <memory>

namespace {

const QString kListNamesMethod = QStringLiteral("ListNames");

// A player's spelling of a tag against ours: the same words, whatever the spaces around them.
bool sameText(const QString &given, const QString &ours)
{
    return given.trimmed().compare(ours.trimmed(), Qt::CaseSensitive) == 0;
}

bool given(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// Whether every tag a player gives is the one `names` has.
bool namedAs(const FirstSongWatch::Names &names, const std::optional<QString> &title, const std::optional<QString> &album,
             const std::optional<QString> &artist)
{
    return (!given(title) || sameText(*title, names.title)) && (!given(album) || sameText(*album, names.album))
        && (!given(artist) || sameText(*artist, names.artist));
}

} // namespace

FirstSongWatch::Song FirstSongWatch::Song::of(const AlbumPlaylistFile::Song &song)
{
    return {MusicLibraryItem::localFilePathBytes(song.address), {}, song.title, song.artist, song.album, {}};
}

void FirstSongWatch::Song::alsoNamedAs(const Song &same)
{
    const auto known = [this](const Names &names) {
        const auto sameNames = [&](const Names &other) {
            return other.title == names.title && other.artist == names.artist && other.album == names.album;
        };
        return sameNames({title, artist, album}) || std::any_of(otherNames.cbegin(), otherNames.cend(), sameNames);
    };
    QList<Names> all{{same.title, same.artist, same.album}};
    all += same.otherNames;
    for (const Names &names : std::as_const(all)) {
        if (!known(names))
            otherNames.append(names);
    }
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
    // Quirk: Totem 43 gives a length and a track number before its tags: they tell nothing,
    // songs of an album may share both with another disc.
    if (!given(title) && !given(album) && !given(artist))
        return false;
    if (namedAs({song.title, song.artist, song.album}, title, album, artist))
        return true;
    return std::any_of(song.otherNames.cbegin(), song.otherNames.cend(),
                       [&](const Names &names) { return namedAs(names, title, album, artist); });
}

bool FirstSongWatch::reportsPlaylist(const Song &song, const QVariantMap &metadata)
{
    if (song.playlist.isNull())
        return false;
    const std::optional<QString> address = Mpris::trackAddress(metadata);
    return address && MusicLibraryItem::localFilePathBytes(*address) == song.playlist;
}

FirstSongWatch::Decision FirstSongWatch::decide(const Answer &answer, Known known)
{
    const bool firstAnswer = known.onBusAtStart && !known.answered;
    known.answered = true;
    if (answer.beforeAskedToPlay)
        return {Verdict::NotYet, known};
    if (answer.reports != Answer::Reports::Playlist)
        known.playlistSinceMs.reset();
    if (answer.reports != Answer::Reports::Song) {
        known.playedSongBefore = false;
        known.position.reset();
    }
    if (answer.reports == Answer::Reports::Other)
        return {Verdict::NotYet, known};
    if (answer.reports == Answer::Reports::Playlist) {
        if (!known.playlistSinceMs)
            known.playlistSinceMs = answer.askedMs;
        const bool stays = answer.waitIsOver || answer.askedMs >= *known.playlistSinceMs + kPlaylistMs;
        return {stays ? Verdict::PlaysPlaylist : Verdict::NotYet, known};
    }
    const std::optional<qint64> before = known.position;
    if (answer.position)
        known.position = answer.position;
    const bool moved = answer.position && before && *answer.position > *before;
    const bool wentBack = answer.position && before && *answer.position < *before;
    const bool plays = answer.saysPlaying || moved;
    if (firstAnswer && plays && !answer.waitIsOver) {
        known.playedSongBefore = true;
        return {Verdict::NotYet, known};
    }
    if (known.playedSongBefore) {
        if (plays && !wentBack && !answer.waitIsOver)
            return {Verdict::NotYet, known};
        known.playedSongBefore = false;
    }
    if (plays)
        return {Verdict::Took, known};
    if (!known.mayAskToPlay || (known.onBusAtStart && !answer.afterAnnouncement && !answer.waitIsOver))
        return {Verdict::NotYet, known};
    known.mayAskToPlay = false;
    // Its position moves on from one it gives after the Play.
    known.position.reset();
    return {Verdict::AskToPlay, known};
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

void FirstSongWatch::start()
{
    // Any sender: the player may not run yet, or not be known by name.
    m_connection.connect(m_busName, Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal,
                         this, SLOT(changed(QDBusMessage)));
    // Asked first: the bus answers before any player answers a call sent after it.
    listNames([this](const QStringList &names) {
        QSet<QString> unique;
        for (const QString &name : names) {
            if (name.startsWith(QLatin1Char(':')))
                unique.insert(name);
        }
        if (!names.isEmpty())
            m_onBusAtStart = unique;
        m_busNameOwnedAtStart = !m_busName.isEmpty() && names.contains(m_busName);
        if (m_busName.isEmpty()) {
            for (const QString &name : names) {
                if (name.startsWith(Mpris::kServicePrefix))
                    askPlayer(name);
            }
        }
    });
    if (!m_busName.isEmpty())
        askPlayer(m_busName);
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

QStringList FirstSongWatch::playersStartedSince() const
{
    QStringList started;
    for (auto player = m_players.cbegin(); player != m_players.cend(); ++player) {
        if (!player->onBusAtStart)
            started.append(player.key());
    }
    return started;
}

void FirstSongWatch::poll()
{
    if (m_ended || m_lastLook)
        return;
    ask();
    Scheduler::current().schedule(kPollMs, this, [this] { poll(); });
}

void FirstSongWatch::changed(const QDBusMessage &message)
{
    const std::optional<Mpris::PropertiesChange> change = Mpris::propertiesChange(message, Mpris::kPlayerInterface);
    if (m_ended || !change)
        return;
    if (change->changed.contains(Mpris::kMetadataProperty) || change->changed.contains(Mpris::kPlaybackStatusProperty)) {
        m_announced.insert(message.service());
        // A player not met yet, in a watch of every player, is looked at by the bus names the
        // bus lists, as every look does: its unique name says nothing of which player it is
        // (SelfStartingPlayers knows them by their bus names).
        if (m_busName.isEmpty() && !m_players.contains(message.service()))
            ask();
        else
            askPlayer(message.service());
    }
}

void FirstSongWatch::ask()
{
    if (!m_busName.isEmpty()) {
        askPlayer(m_busName);
        return;
    }
    listNames([this](const QStringList &names) {
        for (const QString &name : names) {
            if (name.startsWith(Mpris::kServicePrefix))
                askPlayer(name);
        }
    });
}

void FirstSongWatch::listNames(std::function<void(const QStringList &)> then)
{
    const QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"), kListNamesMethod);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(list, m_timeoutMs), this);
    // In the last look, every asking is waited for, the list's own answer included.
    const bool last = m_lastLook.has_value();
    if (last)
        ++m_lastLook->unanswered;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, last, then = std::move(then)](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (m_ended)
            return;
        const std::optional<QVariant> names = Mpris::answer(finished->reply());
        then(names ? names->toStringList() : QStringList());
        if (last)
            lastLookAnswered();
    });
}

void FirstSongWatch::askPlayer(const QString &name)
{
    if (m_ended || name.isEmpty())
        return;
    const bool last = m_lastLook.has_value();
    if (last)
        ++m_lastLook->unanswered;
    const auto get = [&](const QString &property) {
        return new QDBusPendingCallWatcher(m_connection.asyncCall(Mpris::playerPropertyGet(name, property), m_timeoutMs), this);
    };
    QDBusPendingCallWatcher *metadata = get(Mpris::kMetadataProperty);
    QDBusPendingCallWatcher *status = get(Mpris::kPlaybackStatusProperty);
    QDBusPendingCallWatcher *position = get(Mpris::kPositionProperty);
    const auto remaining = std::make_shared<int>(3);
    const qint64 askedMs = Scheduler::current().nowMs();
    const quint64 look = ++m_looks;
    const auto settle = [this, name, metadata, status, position, last, askedMs, look, remaining, announced = m_announced] {
        if (--*remaining > 0)
            return;
        metadata->deleteLater();
        status->deleteLater();
        position->deleteLater();
        if (m_ended)
            return;
        answered(name, metadata->reply(), status->reply(), position->reply(), askedMs, look, announced);
        if (last)
            lastLookAnswered();
    };
    for (QDBusPendingCallWatcher *call : {metadata, status, position})
        connect(call, &QDBusPendingCallWatcher::finished, this, settle);
}

void FirstSongWatch::answered(const QString &name, const QDBusMessage &metadata, const QDBusMessage &status,
                              const QDBusMessage &position, qint64 askedMs, quint64 look, const QSet<QString> &announcedBefore)
{
    // No song, no answer: a player that did not answer in time has not told anything yet.
    const std::optional<QVariant> song = Mpris::answer(metadata);
    if (m_ended)
        return;
    if (!song) {
        // Why the watched player told nothing, for the user: one that does not answer, or has
        // gone since the watch began (a player started for the songs may not be on the bus yet).
        if (!m_busName.isEmpty() && (Mpris::isTimeout(metadata) || (m_busNameOwnedAtStart && Mpris::isGone(metadata))))
            m_untold = Mpris::failureInWords(metadata);
        return;
    }
    m_untold.clear();
    // The unique name of the player that answered, whatever name it was asked by.
    const QString owner = metadata.service().isEmpty() ? name : metadata.service();
    const QVariantMap reported = song->toMap();
    Answer answer;
    answer.askedMs = askedMs;
    answer.waitIsOver = m_lastLook.has_value();
    answer.afterAnnouncement = announcedBefore.contains(owner);
    answer.beforeAskedToPlay = m_looksBeforePlay.contains(owner) && look <= m_looksBeforePlay.value(owner);
    if (reportsPlaylist(m_song, reported))
        answer.reports = Answer::Reports::Playlist;
    else if (holds(m_song, reported))
        answer.reports = Answer::Reports::Song;
    const std::optional<QVariant> playback = Mpris::answer(status);
    answer.saysPlaying = playback && playback->toString() == Mpris::kPlaybackStatusPlaying;
    if (const std::optional<QVariant> at = Mpris::answer(position))
        answer.position = Mpris::microseconds({{Mpris::kPositionProperty, *at}}, Mpris::kPositionProperty);

    auto known = m_players.find(owner);
    if (known == m_players.end()) {
        Known first;
        first.onBusAtStart = !m_onBusAtStart || m_onBusAtStart->contains(owner);
        first.mayAskToPlay = m_asksForPlay;
        known = m_players.insert(owner, first);
    }
    // By the bus name it was asked by: one whose Play pauses what it started is never asked.
    if (SelfStartingPlayers::startsWhatItOpens(m_busName.isEmpty() ? name : m_busName))
        known->mayAskToPlay = false;
    const bool wasOnPlaylist = known->playlistSinceMs.has_value();
    const Decision decision = decide(answer, *known);
    *known = decision.known;
    if (answer.reports == Answer::Reports::Song)
        m_reported = true;

    switch (decision.verdict) {
    case Verdict::NotYet:
        // A player that began to report the playlist file is looked at again once it has had
        // the time to go on to the first song.
        if (!wasOnPlaylist && known->playlistSinceMs)
            Scheduler::current().schedule(kPlaylistMs, this, [this, owner] { askPlayer(owner); });
        return;
    case Verdict::Took:
        m_ended = true;
        emit playing(owner);
        return;
    case Verdict::PlaysPlaylist:
        end(QStringLiteral("it played the album's playlist file as one song"));
        return;
    case Verdict::AskToPlay:
        // Play, never PlayPause: a toggle would pause a player that started the song meanwhile.
        // A player whose Play toggles too is never asked (SelfStartingPlayers).
        m_looksBeforePlay.insert(owner, m_looks);
        m_connection.asyncCall(
            QDBusMessage::createMethodCall(owner, Mpris::kObjectPath, Mpris::kPlayerInterface, Mpris::kPlayMethod),
            m_timeoutMs);
        if (m_lastLook)
            m_lastLook->askedToPlay = true;
        return;
    }
}

void FirstSongWatch::waitIsOver()
{
    if (m_ended)
        return;
    m_lastLook = LastLook();
    // Counted as an asking until the look is sent: a player's answer in the meantime does not
    // end the look.
    ++m_lastLook->unanswered;
    ask();
    lastLookAnswered();
}

void FirstSongWatch::lastLookAnswered()
{
    if (m_ended || !m_lastLook || --m_lastLook->unanswered > 0)
        return;
    if (m_lastLook->askedToPlay) {
        // Asked to play only in the last look: it gets the time any player asked to play gets.
        m_lastLook.reset();
        Scheduler::current().schedule(kPlayWaitMs, this, [this] { waitIsOver(); });
        return;
    }
    if (m_reported)
        end(QStringLiteral("it reported the song and did not play it"));
    else if (!m_untold.isEmpty())
        end(m_untold);
    else
        end(QStringLiteral("it did not start the song it was sent"));
}

void FirstSongWatch::end(const QString &why)
{
    if (m_ended)
        return;
    m_ended = true;
    emit notPlaying(why);
}
