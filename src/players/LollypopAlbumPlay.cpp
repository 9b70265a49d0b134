/*
 * Hands Lollypop one song or an album as a chain of asynchronous steps, each begun by the answer
 * to the one before. start() refuses what cannot work and launches the player when an album needs
 * it running; setPlayOrder() leads to handOver(), where the two ways part. A song is opened and
 * the way ends there; an album goes through search(), chooseAlbum() and openFirstSong(), then
 * waits in changed() for the song's report before playAlbum(). m_done is the end mark they share:
 * an answer that comes after it is set starts nothing more.
 */
#include "players/LollypopAlbumPlay.h"

#include "platform/DesktopApplications.h"
#include "platform/Mpris.h"
#include "players/PlayersLogging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kAlbumIdPrefix = QStringLiteral("a:");

// Runs of white space count as one space and those at the ends are dropped, so " Abbey  Road" and
// "abbey road" are the same name.
bool sameName(const QString &one, const QString &other)
{
    return one.simplified().compare(other.simplified(), Qt::CaseInsensitive) == 0;
}

// Why Lollypop's search provider told nothing, in a few words.
QString searchFailed(const QDBusMessage &reply)
{
    // A time-out gets the bare sentence; another failure has its own words added.
    if (Mpris::isTimeout(reply))
        return QStringLiteral("Lollypop's search did not answer");
    return QStringLiteral("Lollypop's search did not answer: %1").arg(Mpris::failureInWords(reply));
}

} // namespace

LollypopAlbumPlay::LollypopAlbumPlay(Request request, QObject *parent)
    : PlayerOwnWay(std::move(request), parent)
{
    // constFirst() needs a list that is not empty, so a request without songs leaves m_firstSong
    // as it was made.
    if (!m_request.songs.isEmpty())
        m_firstSong = FirstSongWatch::Song::of(m_request.songs.constFirst());
}

QString LollypopAlbumPlay::unescapedMarkup(const QString &text)
{
    QString plain = text;
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    plain.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    plain.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    plain.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // With "&amp;" replaced first, "&amp;lt;" would become "&lt;" and then "<", a character the
    // title never had.
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&")); // last: "&amp;lt;" is "&lt;"
    return plain;
}

// An empty owner means that the player does not run yet, so its start is added to the wait: 30000
// ms instead of 15000.
int LollypopAlbumPlay::reportWaitMs() const
{
    return m_request.player.owner.isEmpty() ? kStartingReportWaitMs : kRunningReportWaitMs;
}

QString LollypopAlbumPlay::busName() const
{
    return m_request.player.busName.isEmpty() ? kBusName : m_request.player.busName;
}

QString LollypopAlbumPlay::desktopEntry() const
{
    return m_request.desktopEntry.isEmpty() ? kDesktopEntry : m_request.desktopEntry;
}

void LollypopAlbumPlay::start()
{
    // Only an album needs the command, for playAlbum(); a single song goes through the desktop
    // entry alone.
    if (m_request.isAlbum && QStandardPaths::findExecutable(kProgram).isEmpty()) {
        fail(tr("the %1 command is not installed").arg(kProgram));
        return;
    }
    if (!namesAreUtf8()) {
        fail(tr("Lollypop cannot open a file whose name is not UTF-8"));
        return;
    }
    // A running player may still shuffle or repeat, so its settings come before the hand-over.
    if (!m_request.player.owner.isEmpty()) {
        setPlayOrder();
        return;
    }
    if (!m_request.isAlbum) {
        // Started with the song: it plays it.
        handOver();
        return;
    }
    qCInfo(lcPlayers) << "Starting Lollypop to hand it the album";
    QString reason;
    if (!DesktopApplications::standard().launch(desktopEntry(), &reason)) {
        fail(tr("Lollypop could not be started: %1").arg(reason));
        return;
    }
    // The launch returns before the player is on the bus, and the way may have ended by the time
    // the name is owned, hence the look at m_done.
    whenOwned(busName(), [this] {
        if (!m_done)
            setPlayOrder();
    });
}

void LollypopAlbumPlay::setPlayOrder()
{
    const QList<std::pair<QString, QVariant>> settings{
        {Mpris::kShuffleProperty, QVariant(false)},
        {Mpris::kLoopStatusProperty, QVariant(QStringLiteral("None"))},
    };
    // Set to the full count, 2, before the first call is sent: each answer takes one off, and the
    // one that brings it to 0 goes on to handOver(), whichever setting it belongs to.
    m_setsUnanswered = int(settings.size());
    for (const auto &[name, value] : settings) {
        QDBusMessage set = QDBusMessage::createMethodCall(busName(), Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kSetMethod);
        set << Mpris::kPlayerInterface << name << QVariant::fromValue(QDBusVariant(value));
        auto *watcher = new QDBusPendingCallWatcher(m_request.connection.asyncCall(set, m_request.timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name] {
            watcher->deleteLater();
            // A refused setting is only logged and still counted as answered; otherwise the count
            // would stay above 0 and the songs would never be handed over.
            if (watcher->isError())
                qCInfo(lcPlayers) << "Lollypop did not set" << name << watcher->error().message();
            if (--m_setsUnanswered == 0 && !m_done)
                handOver();
        });
    }
}

void LollypopAlbumPlay::handOver()
{
    if (m_request.isAlbum) {
        search();
        return;
    }
    QString reason;
    if (!DesktopApplications::standard().open(desktopEntry(), {m_request.songs.first().address}, &reason))
        fail(tr("Lollypop could not be given the song: %1").arg(reason));
    // Set after the failure branch, because fail() says nothing once m_done is true. No report is
    // awaited for a single song here.
    m_done = true;
}

void LollypopAlbumPlay::search()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(kSearchBusName, kSearchPath, kSearchInterface,
                                                      QStringLiteral("GetInitialResultSet"));
    ask << QStringList{m_request.albumTitle};
    auto *watcher = new QDBusPendingCallWatcher(m_request.connection.asyncCall(ask, kSearchTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // The typed reply is also an error when the answer does not carry a list of strings, so
        // value() is read only from a well-formed one.
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (m_done)
            return;
        if (reply.isError()) {
            fail(searchFailed(watcher->reply()));
            return;
        }
        QStringList albums;
        // Keeps album ids only, each once and in the order given: "a:12", "t:5", "a:12" leaves
        // "a:12".
        for (const QString &id : reply.value()) {
            if (id.startsWith(kAlbumIdPrefix) && !albums.contains(id))
                albums << id;
        }
        if (albums.isEmpty()) {
            fail(noAlbum());
            return;
        }
        QDBusMessage metas = QDBusMessage::createMethodCall(kSearchBusName, kSearchPath, kSearchInterface,
                                                            QStringLiteral("GetResultMetas"));
        metas << albums;
        auto *metasWatcher = new QDBusPendingCallWatcher(m_request.connection.asyncCall(metas, kSearchTimeoutMs), this);
        connect(metasWatcher, &QDBusPendingCallWatcher::finished, this, [this, metasWatcher] {
            metasWatcher->deleteLater();
            if (m_done)
                return;
            if (metasWatcher->isError()) {
                fail(searchFailed(metasWatcher->reply()));
                return;
            }
            chooseAlbum(metasWatcher->reply());
        });
    });
}

// Picks the first album whose title and artist both fit the request. An answer without arguments
// ends like one without a match, in noAlbum().
void LollypopAlbumPlay::chooseAlbum(const QDBusMessage &reply)
{
    QString chosen;
    if (!reply.arguments().isEmpty()) {
        const QDBusArgument metas = reply.arguments().first().value<QDBusArgument>();
        metas.beginArray();
        // The loop reads on after a match, since every entry must be taken out before endArray();
        // the test for an empty `chosen` keeps the first match.
        while (!metas.atEnd()) {
            QVariantMap meta;
            metas >> meta;
            const QString id = meta.value(QStringLiteral("id")).toString();
            const QString title = unescapedMarkup(meta.value(QStringLiteral("description")).toString());
            const QString artists = meta.value(QStringLiteral("name")).toString();
            // Lollypop 1.4.37 names no artist (" ") for its compilations.
            const bool byTheArtist = m_request.albumArtist.isEmpty() || sameName(artists, m_request.albumArtist)
                                     || (m_request.albumIsCompilation && artists.trimmed().isEmpty());
            if (chosen.isEmpty() && id.startsWith(kAlbumIdPrefix) && sameName(title, m_request.albumTitle) && byTheArtist)
                chosen = id;
        }
        metas.endArray();
    }
    if (chosen.isEmpty()) {
        fail(noAlbum());
        return;
    }
    // Must be set before the song is opened: changed() ignores reports while m_album is empty, and
    // playAlbum() passes it to the command.
    m_album = chosen;
    openFirstSong();
}

// Success does not set m_done: the way stays open until changed() sees the song.
void LollypopAlbumPlay::openFirstSong()
{
    // Listened to before the song is sent: its report may come at once.
    QDBusConnection connection = m_request.connection;
    connection.connect(busName(), Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal, this,
                       SLOT(changed(QDBusMessage)));
    QString reason;
    if (!DesktopApplications::standard().open(desktopEntry(), {m_request.songs.first().address}, &reason))
        fail(tr("Lollypop could not be given the album's first song: %1").arg(reason));
}

void LollypopAlbumPlay::changed(const QDBusMessage &message)
{
    const std::optional<Mpris::PropertiesChange> change = Mpris::propertiesChange(message, Mpris::kPlayerInterface);
    // Other property changes and other songs are passed over, and the wait goes on. Once
    // playAlbum() has set m_done, a repeated report of the same song cannot start the command
    // twice.
    if (m_done || m_album.isEmpty() || !change || !change->changed.contains(Mpris::kMetadataProperty)
        || !FirstSongWatch::holds(m_firstSong, change->changed.value(Mpris::kMetadataProperty).toMap()))
        return;
    // At once, in this turn: the hand-over, which sees the same song, ends the way once it has
    // asked what Lollypop plays.
    playAlbum();
}

void LollypopAlbumPlay::playAlbum()
{
    // Looked up again rather than kept from start(), so a command removed in between ends in a
    // failure message.
    const QString program = QStandardPaths::findExecutable(kProgram);
    if (program.isEmpty() || !QProcess::startDetached(program, {QStringLiteral("--play-ids"), m_album})) {
        fail(tr("the %1 command could not be started").arg(kProgram));
        return;
    }
    m_done = true;
}

QString LollypopAlbumPlay::noAlbum() const
{
    return m_request.albumArtist.isEmpty()
               ? tr("its collection holds no album \"%1\"").arg(m_request.albumTitle)
               : tr("its collection holds no album \"%1\" by %2").arg(m_request.albumTitle, m_request.albumArtist);
}

// Only the first failure is told. m_done is set before the signal goes out, so a receiver that
// calls back finds the way already ended.
void LollypopAlbumPlay::fail(const QString &why)
{
    if (m_done)
        return;
    m_done = true;
    qCWarning(lcPlayers) << "Lollypop cannot be handed the songs:" << why;
    Q_EMIT failed(why);
}
