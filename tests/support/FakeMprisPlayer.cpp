/*
 * Runs a fake player as a child process and steers it over the session bus. A constructor turns
 * its options into program arguments and calls start(), which waits for the child to print its
 * ready line and sets m_ready. From then on nearly every setter and getter is a single blocking
 * call through control(), which gives up at once while m_ready is false. The player's state and
 * its call log live in the child; this object keeps only the names, the process and the ready
 * flag.
 */
#include "support/FakeMprisPlayer.h"

#include "platform/Mpris.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <atomic>

namespace {

const QString kControlInterface = QStringLiteral("co.ferrow.Trovine.FakeMprisPlayer");
// Spent up to twice in start(): once until the process runs, once more until it reports ready, so
// a constructor may block for about 20 seconds.
constexpr int kStartTimeoutMs = 10000;
constexpr int kControlTimeoutMs = 5000;
constexpr int kStopTimeoutMs = 5000;

using MetadataList = QList<QVariantMap>;

} // namespace

FakeMprisPlayer::FakeMprisPlayer(const QString &busName, Mode mode, bool offersTrackList, Name name)
    : m_busName(busName)
    , m_process(std::make_unique<QProcess>())
{
    QStringList arguments{busName};
    if (mode == Mode::Hanging)
        arguments << QStringLiteral("--hang");
    if (!offersTrackList)
        arguments << QStringLiteral("--no-tracklist");
    if (name == Name::Instance)
        arguments << QStringLiteral("--instance");
    start(arguments);
    // The suffix needs the process id, which exists only after start(). m_controlName stays empty
    // in this constructor, so control() addresses the player by this completed name.
    if (name == Name::Instance)
        m_busName += QStringLiteral(".instance%1").arg(m_process->processId());
}

FakeMprisPlayer::FakeMprisPlayer(const QString &busName, const FollowQuirks &quirks)
    : m_busName(busName)
    , m_process(std::make_unique<QProcess>())
{
    QStringList arguments{busName};
    if (quirks.opensNoUris)
        arguments << QStringLiteral("--opens-no-uris");
    if (quirks.opensFiles)
        arguments << QStringLiteral("--opens-files");
    // Zero, the default, passes no option at all. With 1500 the argument is
    // "--answers-after=1500".
    if (quirks.answersAfterMs > 0)
        arguments << QStringLiteral("--answers-after=%1").arg(quirks.answersAfterMs);
    if (quirks.alsoInstance)
        arguments << QStringLiteral("--also-instance");
    if (!quirks.offersTrackList)
        arguments << QStringLiteral("--no-tracklist");
    start(arguments);
    // Driven through its connection, which keeps answering after it gave up a name.
    if (m_ready)
        m_controlName = QDBusConnection::sessionBus().interface()->serviceOwner(m_busName);
}

// Suits an object built with FollowQuirks. The other constructor leaves m_controlName empty, so
// once busName() is given up, later control calls would go to a name this player no longer owns.
bool FakeMprisPlayer::releaseName(const QString &name)
{
    return control(QStringLiteral("ReleaseName"), {name});
}

// Reads the process id at the time of the call, and QProcess gives 0 once the process has ended. A
// test that needs this name after crash() has to fetch it beforehand.
QString FakeMprisPlayer::instanceName() const
{
    return m_busName + QStringLiteral(".instance%1").arg(m_process->processId());
}

void FakeMprisPlayer::start(const QStringList &arguments)
{
    // Qt can marshal a list of maps only once the type is registered; setTracks() depends on this.
    // Registering it again for each player does no harm.
    qDBusRegisterMetaType<MetadataList>();
    // The child's errors go straight to the test's own error output, while its standard output
    // stays readable here for the ready line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Test programs sit in <build>/tests, their tools in <build>/tests/tools (and a tool that
    // starts a player sits next to it).
    const QDir here(QCoreApplication::applicationDirPath());
    const QString tools = here.dirName() == QLatin1String("tools") ? here.path() : here.filePath(QStringLiteral("tools"));
    m_process->start(tools + QStringLiteral("/fake-mpris-player"), arguments);
    if (!m_process->waitForStarted(kStartTimeoutMs))
        return;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray output;
    // Output is gathered across reads because the line may arrive in pieces, such as "rea" and
    // then "dy\n". A wait that fails, by timeout or because the process ended, leaves the loop
    // early.
    while (!deadline.hasExpired() && !output.contains("ready\n")) {
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        output += m_process->readAllStandardOutput();
    }
    m_ready = output.contains("ready\n");
}

// Asks the process to end first and kills it only if it is still running after kStopTimeoutMs.
// After crash() there is nothing left to stop.
FakeMprisPlayer::~FakeMprisPlayer()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(kStopTimeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(kStopTimeoutMs);
    }
}

// m_ready stays true afterwards, so later setters still make their call and return false from the
// error reply.
bool FakeMprisPlayer::crash()
{
    m_process->kill();
    return m_process->waitForFinished(kStopTimeoutMs);
}

qint64 FakeMprisPlayer::processId() const
{
    return m_process->processId();
}

// The counter separates names within one process, and the process id separates test programs
// sharing a bus. The third call in process 4242 with stem "demo" ends in "demo_3_4242".
QString FakeMprisPlayer::uniqueBusName(const QString &stem)
{
    static std::atomic<int> counter{0};
    return Mpris::kServicePrefix + stem + QStringLiteral("_%1_%2").arg(++counter).arg(QCoreApplication::applicationPid());
}

// True means the player sent a normal reply; an error reply or a timeout gives false and leaves
// `reply` untouched. The blocking call runs no event loop, so signals the player sent before
// answering reach the test's slots only when the test next processes events.
bool FakeMprisPlayer::control(const QString &method, const QVariantList &arguments, QVariantList *reply) const
{
    if (!m_ready)
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(m_controlName.isEmpty() ? m_busName : m_controlName,
                                                          Mpris::kObjectPath, kControlInterface, method);
    message.setArguments(arguments);
    const QDBusMessage answer = QDBusConnection::sessionBus().call(message, QDBus::Block, kControlTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return false;
    if (reply)
        *reply = answer.arguments();
    return true;
}

bool FakeMprisPlayer::setProperty(const QString &interface, const QString &name, const QVariant &value)
{
    // QDBusVariant sends the value as a D-Bus variant, so the call keeps the same signature
    // whether the property is a text, a double or a map.
    return control(QStringLiteral("SetProperty"), {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

bool FakeMprisPlayer::setPlayerProperty(const QString &name, const QVariant &value)
{
    return setProperty(Mpris::kPlayerInterface, name, value);
}

bool FakeMprisPlayer::setPlaybackStatus(const QString &status)
{
    return setPlayerProperty(QStringLiteral("PlaybackStatus"), status);
}

bool FakeMprisPlayer::setMetadata(const QVariantMap &metadata)
{
    return setPlayerProperty(QStringLiteral("Metadata"), metadata);
}

bool FakeMprisPlayer::setVolume(double volume)
{
    return setPlayerProperty(QStringLiteral("Volume"), volume);
}

bool FakeMprisPlayer::setPositionMicroseconds(qint64 position)
{
    return setPlayerProperty(QStringLiteral("Position"), qlonglong(position));
}

bool FakeMprisPlayer::seekTo(qint64 position)
{
    return control(QStringLiteral("SeekTo"), {qlonglong(position)});
}

bool FakeMprisPlayer::setTracks(const QList<QVariantMap> &tracks)
{
    // Wrapped by fromValue so the whole list travels as one argument, an array of maps.
    return control(QStringLiteral("SetTracks"), {QVariant::fromValue(MetadataList(tracks))});
}

bool FakeMprisPlayer::setHanging(bool hanging)
{
    return control(QStringLiteral("SetHanging"), {hanging});
}

bool FakeMprisPlayer::setHolding(bool holding)
{
    return control(QStringLiteral("SetHolding"), {holding});
}

bool FakeMprisPlayer::setServing(bool serving)
{
    return control(QStringLiteral("SetServing"), {serving});
}

bool FakeMprisPlayer::serveAfterRefusingOpenUri()
{
    return control(QStringLiteral("ServeAfterRefusingOpenUri"), {});
}

bool FakeMprisPlayer::openFromItsProgram(const QString &address)
{
    return control(QStringLiteral("OpenFromItsProgram"), {address});
}

bool FakeMprisPlayer::ignoreNextStop()
{
    return control(QStringLiteral("IgnoreNextStop"), {});
}

bool FakeMprisPlayer::pausesOnStop(bool pauses)
{
    return control(QStringLiteral("PausesOnStop"), {pauses});
}

bool FakeMprisPlayer::refuseOpenUri(bool refuse)
{
    return control(QStringLiteral("RefuseOpenUri"), {refuse});
}

bool FakeMprisPlayer::answerOpenUri(OpenUriAnswer answer)
{
    // These words must match what the player's AnswerOpenUri expects. The switch has no default,
    // so a new enumerator without a case would be sent as "opens".
    const char *how = "opens";
    switch (answer) {
    case OpenUriAnswer::Opens:
        break;
    case OpenUriAnswer::Ignores:
        how = "ignores";
        break;
    case OpenUriAnswer::OpensAndPlays:
        how = "plays";
        break;
    case OpenUriAnswer::OpensAndStaysPaused:
        how = "stays-paused";
        break;
    case OpenUriAnswer::OpensSayingStopped:
        how = "plays-saying-stopped";
        break;
    case OpenUriAnswer::OpensSayingPaused:
        how = "plays-saying-paused";
        break;
    case OpenUriAnswer::Refuses:
        how = "refuses";
        break;
    }
    return control(QStringLiteral("AnswerOpenUri"), {QString::fromLatin1(how)});
}

bool FakeMprisPlayer::nextFileAnnouncingSongOnly(const QVariantMap &metadata, const QString &status)
{
    return control(QStringLiteral("NextFileAnnouncingSongOnly"), {metadata, status});
}

bool FakeMprisPlayer::seekedWithStalePosition(qint64 position)
{
    return control(QStringLiteral("SeekedWithStalePosition"), {qlonglong(position)});
}

bool FakeMprisPlayer::silenceProperty(const QString &name)
{
    return control(QStringLiteral("SilenceProperty"), {name});
}

bool FakeMprisPlayer::announceLate(const QString &name)
{
    return control(QStringLiteral("AnnounceLate"), {name});
}

bool FakeMprisPlayer::knowsVolumeOnlyOncePlaying()
{
    return control(QStringLiteral("KnowsVolumeOnlyOncePlaying"), {});
}

bool FakeMprisPlayer::opensReportingPath(bool reports)
{
    return control(QStringLiteral("OpensReportingPath"), {reports});
}

bool FakeMprisPlayer::opensPlaylistAsOneItem(bool asOneItem)
{
    return control(QStringLiteral("OpensPlaylistAsOneItem"), {asOneItem});
}

bool FakeMprisPlayer::refuseGetAll(const QString &errorName)
{
    return control(QStringLiteral("RefuseGetAll"), {errorName});
}

bool FakeMprisPlayer::leaveOutOfGetAll(const QStringList &names)
{
    // The inner braces make `names` one argument, an array of texts, not one argument per name.
    return control(QStringLiteral("LeaveOutOfGetAll"), {names});
}

// An empty result may mean an empty list or a call that failed. A test expecting nothing should
// therefore also know that the player still answers.
QStringList FakeMprisPlayer::texts(const QString &method) const
{
    QVariantList reply;
    if (!control(method, {}, &reply) || reply.isEmpty())
        return {};
    return reply.constFirst().toStringList();
}

QStringList FakeMprisPlayer::calls() const
{
    return texts(QStringLiteral("Calls"));
}

// Fetches the whole log and filters it here, by a case-sensitive match. "Player.Play" also matches
// "Player.PlayPause()", whereas "Player.Play(" does not.
QStringList FakeMprisPlayer::calls(const QString &prefix) const
{
    QStringList matching;
    for (const QString &call : calls()) {
        if (call.startsWith(prefix))
            matching << call;
    }
    return matching;
}

QStringList FakeMprisPlayer::heldCalls() const
{
    return texts(QStringLiteral("HeldCalls"));
}

bool FakeMprisPlayer::clearCalls()
{
    return control(QStringLiteral("ClearCalls"), {});
}

QStringList FakeMprisPlayer::openedAddresses() const
{
    return texts(QStringLiteral("Opened"));
}

QStringList FakeMprisPlayer::playlist() const
{
    return texts(QStringLiteral("Playlist"));
}

// `trackId` must be a valid D-Bus object path, such as "/track/1". The length is in microseconds,
// so three minutes is 180000000; zero or less leaves the key out, as does an empty `url`. An empty
// `artist` still yields a list holding one empty text.
QVariantMap FakeMprisPlayer::metadata(const QString &trackId, const QString &title, const QString &album,
                                      const QString &artist, qint64 lengthMicroseconds, const QString &url)
{
    QVariantMap map{
        {Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(trackId))},
        {Mpris::kTitleKey, title},
        {Mpris::kAlbumKey, album},
        {Mpris::kArtistKey, QStringList{artist}},
    };
    if (lengthMicroseconds > 0)
        map.insert(Mpris::kLengthKey, qlonglong(lengthMicroseconds));
    if (!url.isEmpty())
        map.insert(Mpris::kUrlKey, url);
    return map;
}

QVariantMap FakeMprisPlayer::totemMetadata(const QString &title, const QString &album, const QString &artist,
                                           qint64 lengthMicroseconds)
{
    // Value types matter here: 1u travels as an unsigned 32-bit integer, and the artist is a plain
    // text where metadata() sends a list. The length is included even when it is zero.
    return {
        {Mpris::kLengthKey, qlonglong(lengthMicroseconds)},
        {QStringLiteral("xesam:trackNumber"), 1u},
        {Mpris::kTitleKey, title},
        {Mpris::kArtistKey, artist},
        {Mpris::kAlbumKey, album},
    };
}
