/*
 * Turns the user defaults into a bus name and an application for a player, and answers from those
 * two whether the player runs, what it is called and how it is started. The bus side begins at
 * serviceName and goes on to MprisPlayer, or to LocalPlayerChoice when followsLocalPlayerChoice
 * says so. The application side begins at applicationName and passes through launchedApplication,
 * so that names, hints and launch agree on one desktop entry. No settings are kept here: they are
 * read anew when needed, so a change counts from the next call.
 */
#include "players/PlayerApplications.h"

#include "platform/ApplicationFinder.h"
#include "platform/DesktopApplications.h"
#include "platform/DetachedProcessLauncher.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/UserDefaults.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerOwnWays.h"
#include "players/PlayersLogging.h"
#include "players/QuodLibetCommandLine.h"

#include <QRegularExpression>
#include <algorithm>

namespace PlayerApplications {

namespace {

constexpr int kMinimumCallTimeoutMs = 50;
constexpr int kMaximumCallTimeoutMs = 10000;

// Surrounding blanks are dropped, so a value of spaces counts as unset. Clearing the Spotify
// settings therefore brings their defaults back and does not switch the player off.
QString setting(const QString &key, const QString &fallback)
{
    const QString value = UserDefaults::standard().stringForKey(key).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace

std::optional<DesktopApplications::Application> launchedApplication(MusicPlayerType type)
{
    const QString name = applicationName(type);
    if (name.isEmpty()) {
        if (type != MusicPlayerType::iTunes)
            return std::nullopt;
        return DesktopApplications::standard().defaultForType(kLocalPlayerMimeType);
    }
    // Only a plain name is an entry id: one with a slash would name a file elsewhere.
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // The setting holds the entry id without its ending: "spotify" looks up "spotify.desktop".
    return DesktopApplications::standard().application(name + QStringLiteral(".desktop"));
}

QString serviceName(MusicPlayerBundleID identifier)
{
    switch (identifier) {
    case MusicPlayerBundleID::iTunes:
        return setting(kITunesServiceKey, QString());
    case MusicPlayerBundleID::Spotify:
        return setting(kSpotifyServiceKey, kDefaultSpotifyService);
    case MusicPlayerBundleID::Rdio:
        return setting(kRdioServiceKey, QString());
    }
    return {};
}

bool followsLocalPlayerChoice(MusicPlayerBundleID identifier)
{
    return identifier == MusicPlayerBundleID::iTunes && serviceName(identifier).isEmpty();
}

std::unique_ptr<MprisPlayer> bindPlayer(MusicPlayerBundleID identifier)
{
    if (!followsLocalPlayerChoice(identifier))
        return std::make_unique<MprisPlayer>(serviceName(identifier), callTimeoutMs());
    LocalPlayerChoice &choice = LocalPlayerChoice::shared();
    // With nothing chosen an empty instance is passed on, so the caller gets a proxy in that case
    // too, never a null pointer.
    return std::make_unique<MprisPlayer>(choice.chosen().value_or(MprisPlayer::Instance()), callTimeoutMs(),
                                         choice.connection());
}

QString applicationName(MusicPlayerType type)
{
    switch (type) {
    case MusicPlayerType::iTunes:
        return setting(kITunesApplicationKey, QString());
    case MusicPlayerType::Spotify:
        return setting(kSpotifyApplicationKey, kDefaultSpotifyApplication);
    case MusicPlayerType::Rdio:
        return setting(kRdioApplicationKey, QString());
    case MusicPlayerType::Remote:
    case MusicPlayerType::Pandora:
        break;
    }
    return {};
}

QString defaultApplicationEntry(MusicPlayerType type)
{
    // With an application set, launchedApplication would give that application's entry instead of
    // the desktop's default, so this case has to be ruled out before the call.
    if (type != MusicPlayerType::iTunes || !applicationName(type).isEmpty())
        return {};
    const std::optional<DesktopApplications::Application> found = launchedApplication(type);
    return found ? found->filePath : QString();
}

int callTimeoutMs()
{
    // Asked as a raw value first, to tell a missing key from a stored number.
    const QVariant value = UserDefaults::standard().object(kCallTimeoutKey);
    if (!value.isValid())
        return kDefaultCallTimeoutMs;
    const qint64 ms = UserDefaults::standard().integerForKey(kCallTimeoutKey);
    // Zero and negative numbers mean the default of 500, not the minimum of 50.
    if (ms <= 0)
        return kDefaultCallTimeoutMs;
    // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed to int: 20
    // gives 50, 800 stays 800 and 5000000000 gives 10000.
    return int(std::clamp<qint64>(ms, kMinimumCallTimeoutMs, kMaximumCallTimeoutMs));
}

QString displayName(MusicPlayerType type)
{
    if (type != MusicPlayerType::iTunes)
        return MusicPlayerTypes::rawValue(type);
    LocalPlayerChoice &choice = LocalPlayerChoice::shared();
    // A set bus name is asked for its own identity, because the player LocalPlayerChoice has
    // chosen may be a different one.
    const QString identity = followsLocalPlayerChoice(MusicPlayerBundleID::iTunes)
        ? choice.chosenIdentity()
        : choice.identityOfService(serviceName(MusicPlayerBundleID::iTunes));
    if (!identity.trimmed().isEmpty())
        return identity.trimmed();
    // Ends in the neutral name at worst, so the local player's name is never empty.
    return launchedName(type);
}

QString launchedName(MusicPlayerType type)
{
    if (type != MusicPlayerType::iTunes)
        return MusicPlayerTypes::rawValue(type);
    // Kept by DesktopApplications until the desktop's applications change: no file is read
    // here for each row drawn.
    if (const std::optional<DesktopApplications::Application> application = launchedApplication(type);
        application && !application->name.trimmed().isEmpty())
        return application->name.trimmed();
    return kNeutralPlayerName;
}

QString busNameShown(const QString &busName)
{
    const QString name = Mpris::instanceOf(busName);
    return name.startsWith(Mpris::kServicePrefix) ? name.mid(Mpris::kServicePrefix.size()) : name;
}

QString desktopName(const QString &busName)
{
    // A name starting with a colon is a connection's unique name, such as ":1.42", which says
    // nothing about the player behind it.
    if (busName.isEmpty() || busName.startsWith(QLatin1Char(':')))
        return {};
    QStringList ids;
    if (const std::optional<PlayerOwnWays::Way> way = PlayerOwnWays::of(busName, QString()))
        ids.append(way->desktopEntry);
    // Tried second, so an entry named by PlayerOwnWays wins. For
    // "org.mpris.MediaPlayer2.vlc.instance1234" the id is made from "vlc".
    ids.append(DesktopApplications::entryId(busNameShown(busName)));
    for (const QString &id : std::as_const(ids)) {
        // An entry with a blank name does not end the search; the next id still gets its turn.
        if (const std::optional<DesktopApplications::Application> application = DesktopApplications::standard().application(id);
            application && !application->name.trimmed().isEmpty())
            return application->name.trimmed();
    }
    return {};
}

QString unseenPlayerHint(MusicPlayerType type)
{
    const std::optional<DesktopApplications::Application> application = launchedApplication(type);
    return application && application->id == QuodLibetCommandLine::kDesktopEntry ? QuodLibetCommandLine::kUnseenHint : QString();
}

QString atSentenceStart(const QString &name)
{
    // Compares the whole text, so the neutral name must come here unchanged, before anything is
    // added to it.
    return name == kNeutralPlayerName ? kNeutralPlayerNameAtStart : name;
}

QList<qint32> runningProcessIDs(MusicPlayerBundleID identifier)
{
    QList<qint32> processIDs;
    const QList<MprisPlayer::Instance> running = followsLocalPlayerChoice(identifier)
        ? LocalPlayerChoice::shared().candidates()
        : MprisPlayer::instances(serviceName(identifier), callTimeoutMs());
    // The order is kept, which is what puts the chosen instance first; ids are neither filtered
    // nor made unique here.
    for (const MprisPlayer::Instance &instance : running)
        processIDs.append(instance.processID);
    return processIDs;
}

bool runsAsProcess(MusicPlayerBundleID identifier, qint32 processID)
{
    // A name without an owner has process id 0 too: "no process" must not match it.
    if (processID <= 0)
        return false;
    if (followsLocalPlayerChoice(identifier)) {
        // Only the chosen one: a backend of a player no longer chosen gives way to the new choice.
        const std::optional<MprisPlayer::Instance> chosen = LocalPlayerChoice::shared().chosen();
        return chosen && chosen->processID == processID;
    }
    const QString name = serviceName(identifier);
    // The plain name's owner answers at once in the common case of one instance.
    if (MprisPlayer::processIDOf(MprisPlayer::ownerOf(name)) == processID)
        return true;
    const QStringList names = MprisPlayer::instanceNames(name);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &instance) {
        // The plain name was already asked above, so it is skipped to save a second look-up. The
        // search stops at the first instance whose owner has the process id.
        return instance != name && MprisPlayer::processIDOf(MprisPlayer::ownerOf(instance)) == processID;
    });
}

bool isRunning(MusicPlayerBundleID identifier)
{
    if (followsLocalPlayerChoice(identifier))
        return LocalPlayerChoice::shared().chosen().has_value();
    // One owned name is enough, plain or instance, so no process id has to be looked up.
    return !MprisPlayer::instanceNames(serviceName(identifier)).isEmpty();
}

bool isInstalled(MusicPlayerType type)
{
    if (launchedApplication(type))
        return true;
    const QString name = applicationName(type);
    // Reached for a set name without a desktop entry, including one launchedApplication refuses,
    // such as an absolute path. The local player without a set name is not searched for as a
    // program.
    return !name.isEmpty() && !ApplicationFinder::executablePath(name).isEmpty();
}

bool applicationRuns(MusicPlayerType type)
{
    const std::optional<DesktopApplications::Application> application = launchedApplication(type);
    if (!application)
        return false;
    // "org.example.Player.desktop" gives "org.example.Player", which can be asked for on the bus;
    // "spotify.desktop" gives "spotify", which has no dot and so counts as not running.
    const QString id = DesktopApplications::entryName(application->id);
    // Only a name of two or more elements can be a bus name.
    if (!id.contains(QLatin1Char('.')))
        return false;
    return !MprisPlayer::ownerOf(id).isEmpty();
}

bool launch(MusicPlayerType type, ApplicationLauncher *launcher)
{
    if (const std::optional<DesktopApplications::Application> application = launchedApplication(type)) {
        QString error;
        // A failed start ends here: when an entry exists, neither the program search below nor the
        // caller's launcher is tried.
        if (DesktopApplications::standard().launch(application->id, &error))
            return true;
        qCInfo(lcPlayers).noquote() << "could not start" << application->id << "-" << error;
        return false;
    }
    // A set name that is no desktop entry: a program, started with no arguments.
    const QString executable = ApplicationFinder::executablePath(applicationName(type));
    if (executable.isEmpty()) {
        qCInfo(lcPlayers) << "no application found to start for" << MusicPlayerTypes::rawValue(type);
        return false;
    }
    // Stands in when the caller passes no launcher. The caller keeps ownership of the one it
    // passes, which is used only during this call.
    DetachedProcessLauncher detached;
    return (launcher ? *launcher : detached).launch(executable);
}

} // namespace PlayerApplications
