#include "players/SongHandOver.h"

#include "platform/Alerts.h"
#include "platform/DesktopApplications.h"
#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Scheduler.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/PlayersLogging.h"
#include "players/iTunesApp.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace {

const QString kDesktopEntryProperty = QStringLiteral("DesktopEntry");
const QString kIdentityProperty = QStringLiteral("Identity");
const QString kGetAllMethod = QStringLiteral("GetAll");
const QString kDesktopEntrySuffix = QStringLiteral(".desktop");

QPointer<SongHandOver> &underWay()
{
    static QPointer<SongHandOver> handOver;
    return handOver;
}

} // namespace

void SongHandOver::drop()
{
    delete underWay().data();
}

bool SongHandOver::isUnderWay()
{
    return !underWay().isNull();
}

void SongHandOver::start(Request request)
{
    drop();
    auto *handOver = new SongHandOver(std::move(request));
    underWay() = handOver;
    handOver->ask(0);
}

SongHandOver::SongHandOver(Request request)
    : m_request(std::move(request))
    , m_firstSong(MusicLibraryItem::localFilePathBytes(m_request.addresses.value(0)))
    , m_playlist(m_request.playlistAddress.isEmpty() ? QByteArray()
                                                     : MusicLibraryItem::localFilePathBytes(m_request.playlistAddress))
{
    // Goes with the application object when still under way at the end.
    setParent(QCoreApplication::instance());
}

bool SongHandOver::fillTrackList(MprisPlayer &player, const QStringList &addresses)
{
    const QVariant editable = player.readProperty(Mpris::kTrackListInterface, Mpris::kCanEditTracksProperty);
    if (editable.metaType().id() != QMetaType::Bool || !editable.toBool())
        return false;
    const QStringList entries = Mpris::objectPaths(player.readProperty(Mpris::kTrackListInterface, Mpris::kTracksProperty));
    // From the last entry to the first: the list shrinks while we go, and going forward by
    // position would skip the entry that moves into each freed place.
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        player.send(Mpris::kTrackListInterface, Mpris::kRemoveTrackMethod,
                    {QVariant::fromValue(QDBusObjectPath(entries.at(i)))});
    // Each song goes to the front, so inserting the last one first leaves the songs' order; the
    // first song, inserted last, becomes the current track.
    for (qsizetype i = addresses.size() - 1; i >= 0; --i)
        player.send(Mpris::kTrackListInterface, Mpris::kAddTrackMethod,
                    {addresses.at(i), QVariant::fromValue(QDBusObjectPath(Mpris::kNoTrackPath)), i == 0});
    return true;
}

void SongHandOver::whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusPendingCall &)> answered)
{
    auto *watcher = new QDBusPendingCallWatcher(call, m_step);
    connect(watcher, &QDBusPendingCallWatcher::finished, m_step,
            [this, step = m_steps, answered = std::move(answered)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (step == m_steps)
                    answered(*finished);
            });
}

void SongHandOver::nextStep()
{
    // Later, not here: this may run in a call's answer, or a signal, of the step that ends.
    if (m_step)
        m_step->deleteLater();
    m_step = new QObject(this);
    ++m_steps;
}

void SongHandOver::ask(qsizetype index)
{
    nextStep();
    m_player.reset();
    m_before.reset();
    if (index >= m_request.players.size()) {
        openWithMusicPlayer();
        return;
    }
    m_index = index;
    const MprisPlayer::Instance &instance = m_request.players.at(index);
    m_player = std::make_unique<MprisPlayer>(instance, m_request.timeoutMs, m_request.connection);
    if (fillTrackList(*m_player, m_request.addresses)) {
        // A player that fills its list makes the first song current; play once, from it.
        m_player->writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
        m_player->send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
        m_took = true;
        handedToAnother(instance.owner);
        deleteLater();
        return;
    }
    // Listening before anything is sent: the song may be reported before OpenUri is answered.
    connect(m_player.get(), &MprisPlayer::propertiesChanged, m_step,
            [this](const QString &interface, const QVariantMap &changed, const QStringList &) {
                if (interface == Mpris::kPlayerInterface && changed.contains(Mpris::kMetadataProperty)
                    && holdsSong(Mpris::demarshal(changed.value(Mpris::kMetadataProperty)).toMap()))
                    took();
            });
    // What it holds before; D-Bus keeps the order of the two calls.
    whenAnswered(m_player->asyncCall(Mpris::kPropertiesInterface, Mpris::kGetMethod,
                                     {Mpris::kPlayerInterface, Mpris::kMetadataProperty}, SongHandOver::kOpenTimeoutMs),
                 [this](const QDBusPendingCall &call) {
                     if (const std::optional<QVariant> metadata = Mpris::answer(call))
                         m_before = metadata->toMap();
                 });
    const QString opened = m_request.playlistAddress.isEmpty() ? m_request.addresses.constFirst() : m_request.playlistAddress;
    whenAnswered(m_player->asyncCall(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {opened}, kOpenTimeoutMs),
                 [this](const QDBusPendingCall &call) { this->opened(call); });
}

void SongHandOver::opened(const QDBusPendingCall &call)
{
    if (m_took)
        return;
    const QDBusError error = call.error();
    if (!error.isValid()) {
        Scheduler::current().schedule(kReportWaitMs, m_step, [this, step = m_steps] {
            if (step == m_steps)
                check();
        });
        return;
    }
    if (Mpris::isTimeout(error)) {
        qCWarning(lcPlayers) << "the player did not answer the request to open a song:" << error.name();
        check();
        return;
    }
    // Quirk: Audacious 4.2 names "file" among its SupportedUriSchemes but has no OpenUri
    // (UnknownMethod), nor a track list; Quod Libet 4.5 names no scheme and has none either.
    qCInfo(lcPlayers) << "the player refused to open a song:" << error.name();
    notTaken(QStringLiteral("it cannot be asked to open a file"));
}

void SongHandOver::check()
{
    whenAnswered(m_player->asyncCall(Mpris::kPropertiesInterface, Mpris::kGetMethod,
                                     {Mpris::kPlayerInterface, Mpris::kMetadataProperty}, kOpenTimeoutMs),
                 [this](const QDBusPendingCall &call) {
                     if (m_took)
                         return;
                     const std::optional<QVariant> metadata = Mpris::answer(call);
                     if (metadata && holdsSong(metadata->toMap())) {
                         took();
                         return;
                     }
                     // Quirk: Elisa 22.12, Sayonara 1.8 and cmus 2.10 answer OpenUri and open
                     // nothing.
                     qCInfo(lcPlayers) << "the player answered the request to open a song and did not open it";
                     notTaken(QStringLiteral("it did not open the file it was sent"));
                 });
}

bool SongHandOver::holdsSong(const QVariantMap &metadata) const
{
    if (const std::optional<QString> address = Mpris::trackAddress(metadata)) {
        // By the file's bytes: players spell the same file in other ways (mpv-mpris 0.7 gives
        // GLib's spelling, "%5B" for "["; SMPlayer 22.7 its bare path).
        const QByteArray file = MusicLibraryItem::localFilePathBytes(*address);
        return !file.isNull() && (file == m_firstSong || (!m_playlist.isNull() && file == m_playlist));
    }
    const std::optional<QString> id = Mpris::trackId(metadata);
    return m_before && id && *id != Mpris::kNoTrackPath && id != Mpris::trackId(*m_before);
}

void SongHandOver::took()
{
    if (m_took)
        return;
    m_took = true;
    nextStep();
    const QString owner = m_player->ownerName();
    m_player->writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
    // Play only for a player that does not play by itself: mpv-mpris 0.7 stays paused on a file
    // opened while paused; Quirk: Celluloid 0.20 plays what it opened, and a Play then pauses it.
    whenAnswered(m_player->asyncCall(Mpris::kPropertiesInterface, Mpris::kGetMethod,
                                     {Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty}, kOpenTimeoutMs),
                 [this](const QDBusPendingCall &call) {
                     const std::optional<QVariant> status = Mpris::answer(call);
                     if (!status || status->toString() != Mpris::kPlaybackStatusPlaying)
                         m_player->send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
                     deleteLater();
                 });
    handedToAnother(owner);
}

void SongHandOver::notTaken(const QString &why)
{
    // Its name and desktop entry, asked only now: most players take the song.
    whenAnswered(m_player->asyncCall(Mpris::kPropertiesInterface, kGetAllMethod, {Mpris::kRootInterface}, kOpenTimeoutMs),
                 [this, why](const QDBusPendingCall &call) {
                     const std::optional<QVariant> root = Mpris::answer(call);
                     openWithDesktopEntry(root ? root->toMap() : QVariantMap(), why);
                 });
}

void SongHandOver::openWithDesktopEntry(const QVariantMap &root, const QString &why)
{
    const QString owner = m_player->ownerName();
    if (m_index == 0)
        m_name = Mpris::text(root, kIdentityProperty).value_or(QString()).trimmed();
    QString id = Mpris::text(root, kDesktopEntryProperty).value_or(QString()).trimmed();
    QString reason;
    if (id.isEmpty()) {
        reason = why + QStringLiteral(", and it names no desktop entry");
    } else {
        // MPRIS gives the entry's name without ".desktop"; a player that adds it is taken too.
        if (!id.endsWith(kDesktopEntrySuffix))
            id += kDesktopEntrySuffix;
        const std::optional<DesktopApplications::Application> application = DesktopApplications::standard().application(id);
        if (!application)
            reason = QStringLiteral("no application of the desktop entry \"%1\" is installed").arg(id);
        else if (!application->opensAudioFiles)
            reason = QStringLiteral("its desktop entry \"%1\" opens no audio files").arg(id);
        else if (!m_entriesTried.contains(id)) {
            m_entriesTried.append(id);
            if (DesktopApplications::standard().open(id, m_request.addresses, &reason)) {
                qCInfo(lcPlayers) << "the songs went to the desktop entry" << id;
                m_took = true;
                handedToAnother(owner);
                deleteLater();
                return;
            }
        }
    }
    qCInfo(lcPlayers).noquote() << "the player" << m_request.players.at(m_index).busName
                                << "could not be handed the songs:" << reason;
    if (m_index == 0)
        m_reason = reason;
    ask(m_index + 1);
}

void SongHandOver::openWithMusicPlayer()
{
    const std::optional<DesktopApplications::Application> music =
        PlayerApplications::launchedApplication(MusicPlayerType::iTunes);
    if (music && !m_entriesTried.contains(music->id)) {
        m_entriesTried.append(music->id);
        QString reason;
        if (DesktopApplications::standard().open(music->id, m_request.addresses, &reason)) {
            qCInfo(lcPlayers) << "the songs went to the music player" << music->id;
            m_took = true;
            handedToAnother(QString());
            deleteLater();
            return;
        }
        qCInfo(lcPlayers).noquote() << "the music player" << music->id << "could not be handed the songs:" << reason;
    }
    qCWarning(lcPlayers).noquote() << "the songs could not be opened:" << m_reason;
    Alert alert;
    alert.title = iTunesApp::kTrackNotOpenedTitle;
    alert.message = iTunesApp::trackNotOpenedMessage(m_name.isEmpty() ? QStringLiteral("The player") : m_name, m_reason);
    alert.style = Alert::Style::Warning;
    // Without a nested event loop, as the not-found alert: nothing waits for the answer.
    Alerts::showAsync(alert, nullptr, {});
    deleteLater();
}

void SongHandOver::handedToAnother(const QString &owner)
{
    if (!m_request.following)
        return;
    const MprisPlayer::Instance &followed = m_request.players.constFirst();
    if (owner == followed.owner)
        return;
    // The player that took them is followed from now on (the desktop's music player, started
    // now, is chosen once it plays): the play button must not start the other again.
    if (!owner.isEmpty())
        LocalPlayerChoice::shared().tookLibrarySongs(owner);
    // Paused only now that another plays the songs: had nobody taken them, the user would be
    // left with silence.
    MprisPlayer(followed, m_request.timeoutMs, m_request.connection).send(Mpris::kPlayerInterface, Mpris::kPauseMethod);
}
