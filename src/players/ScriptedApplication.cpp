#include "players/ScriptedApplication.h"

#include "platform/EmbeddedArtwork.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/MusicLibraryItem.h"
#include "players/PlayerApplications.h"

#include <QDBusObjectPath>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Integer division cuts toward zero: whole seconds drop the fraction.
constexpr qint64 kMicrosecondsPerSecond = 1000000;
} // namespace

ScriptedApplication::ScriptedApplication(MusicPlayerBundleID identifier)
    : m_player(PlayerApplications::bindPlayer(identifier))
{
}

ScriptedApplication::ScriptedApplication(std::unique_ptr<MprisPlayer> player)
    : m_player(std::move(player))
{
}

ScriptedApplication::~ScriptedApplication() = default;

bool ScriptedApplication::announceChanges(const MusicPlayer::Announcements &handlers)
{
    m_announcements.reset();
    if (!m_player->isBound())
        return false;
    m_announcements = std::make_unique<QObject>();
    QObject *context = m_announcements.get();
    MprisPlayer *player = m_player.get();
    if (const auto volumeChanged = handlers.volumeChanged) {
        QObject::connect(player, &MprisPlayer::propertiesChanged, context,
                         [volumeChanged](const QString &interface, const QVariantMap &changed,
                                         const QStringList &invalidated) {
                             if (interface == Mpris::kPlayerInterface
                                 && (changed.contains(Mpris::kVolumeProperty)
                                     || invalidated.contains(Mpris::kVolumeProperty)))
                                 volumeChanged();
                         });
    }
    // MPRIS gives the new position with the signal, and that is the one to take: Audacious
    // 4.2 still answers Position with the old one for a while after a seek, Strawberry 1.0
    // with 0 for about 0.2 s.
    if (const auto seeked = handlers.seeked) {
        QObject::connect(player, &MprisPlayer::seeked, context, [seeked](qint64 positionMicroseconds) {
            seeked(std::max<qint64>(0, positionMicroseconds) / kMicrosecondsPerSecond);
        });
    }
    if (const auto quit = handlers.quit)
        QObject::connect(player, &MprisPlayer::ownerLost, context, [quit] { quit(); });
    if (const auto answered = handlers.answered)
        QObject::connect(player, &MprisPlayer::stateAnswered, context, [answered] { answered(); });
    // After the handlers: a state asked before them could answer unheard.
    player->keepPlayerState();
    return true;
}

QVariant ScriptedApplication::playerProperty(const QString &name) const
{
    if (m_player->keepsPlayerState())
        return m_player->cachedProperty(Mpris::kPlayerInterface, name);
    return m_player->readProperty(Mpris::kPlayerInterface, name);
}

bool ScriptedApplication::stateKnown() const
{
    return !m_player->keepsPlayerState() || m_player->knowsPlayerState();
}

qint32 ScriptedApplication::processID() const
{
    return m_player->processID();
}

bool ScriptedApplication::isRunning() const
{
    return m_player->isBound() && MprisPlayer::ownerOf(m_player->busName()) == m_player->ownerName();
}

bool ScriptedApplication::isPlaying() const
{
    const QVariant status = playerProperty(Mpris::kPlaybackStatusProperty);
    return status.metaType() == QMetaType::fromType<QString>() && status.toString() == Mpris::kPlaybackStatusPlaying;
}

void ScriptedApplication::command(const QString &method) const
{
    m_player->send(Mpris::kPlayerInterface, method);
}

int ScriptedApplication::soundVolume() const
{
    return answeredSoundVolume().value_or(0);
}

std::optional<int> ScriptedApplication::answeredSoundVolume() const
{
    const std::optional<double> volume = Mpris::volume(playerProperty(Mpris::kVolumeProperty));
    if (!volume)
        return std::nullopt;
    return int(std::lround(std::min(*volume, 1.0) * 100.0));
}

void ScriptedApplication::askSoundVolume() const
{
    m_player->askPlayerProperty(Mpris::kVolumeProperty);
}

int ScriptedApplication::volumeAnnouncements() const
{
    return m_player->playerPropertyAnnouncements(Mpris::kVolumeProperty);
}

bool ScriptedApplication::volumeChangedUnannounced() const
{
    return m_player->playerPropertyChangedUnannounced(Mpris::kVolumeProperty);
}

void ScriptedApplication::setSoundVolume(int volume) const
{
    m_player->writeProperty(Mpris::kPlayerInterface, Mpris::kVolumeProperty, std::clamp(volume, 0, 100) / 100.0);
}

std::optional<qint64> ScriptedApplication::positionMicroseconds() const
{
    const std::optional<qint64> position = m_player->positionMicroseconds();
    // A player that is gone reads as standing at 0, like every other neutral value of a
    // player that does not run; only a running player that does not tell gives nothing.
    if (!position && !isRunning())
        return 0;
    return position;
}

void ScriptedApplication::setPositionMicroseconds(qint64 microseconds) const
{
    if (!m_player->isBound())
        return;
    microseconds = std::max<qint64>(0, microseconds);
    const QVariantMap metadata = playerProperty(Mpris::kMetadataProperty).toMap();
    const QVariant id = metadata.value(Mpris::kTrackIdKey);
    if (id.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        m_player->send(Mpris::kPlayerInterface, Mpris::kSetPositionMethod, {id, qlonglong(microseconds)});
        return;
    }
    // Older Spotify clients give their track id as a text, which SetPosition cannot take.
    const std::optional<qint64> now = m_player->positionMicroseconds();
    if (now)
        m_player->send(Mpris::kPlayerInterface, Mpris::kSeekMethod, {qlonglong(microseconds - *now)});
}

std::optional<QVariantMap> ScriptedApplication::currentTrack() const
{
    const QVariantMap metadata = playerProperty(Mpris::kMetadataProperty).toMap();
    if (metadata.isEmpty())
        return std::nullopt;
    // A file without tags still plays: its address alone makes it the current track (a video
    // in Celluloid or Totem gives little more), so that its clock is its own.
    if (!Mpris::trackId(metadata) && !metadata.contains(Mpris::kTitleKey) && !metadata.contains(Mpris::kUrlKey))
        return std::nullopt;
    return metadata;
}

std::optional<qint64> ScriptedApplication::trackLengthMicroseconds() const
{
    const std::optional<QVariantMap> track = currentTrack();
    const std::optional<qint64> length = track ? Mpris::microseconds(*track, Mpris::kLengthKey) : std::nullopt;
    if (!length && !isRunning())
        return 0;
    return length;
}

std::optional<qint64> ScriptedApplication::positionSeconds() const
{
    const std::optional<qint64> microseconds = positionMicroseconds();
    if (!microseconds)
        return std::nullopt;
    return *microseconds / kMicrosecondsPerSecond;
}

std::optional<qint64> ScriptedApplication::trackLengthSeconds() const
{
    const std::optional<qint64> microseconds = trackLengthMicroseconds();
    if (!microseconds)
        return std::nullopt;
    return *microseconds / kMicrosecondsPerSecond;
}

void ScriptedApplication::setPositionSeconds(qint64 seconds) const
{
    setPositionMicroseconds(seconds * kMicrosecondsPerSecond);
}

qint64 ScriptedApplication::lengthSeconds(const QVariantMap &track)
{
    return Mpris::microseconds(track, Mpris::kLengthKey).value_or(0) / kMicrosecondsPerSecond;
}

std::optional<QString> ScriptedApplication::artAddress() const
{
    const std::optional<QVariantMap> track = currentTrack();
    if (!track)
        return std::nullopt;
    return Mpris::text(*track, Mpris::kArtUrlKey);
}

std::optional<QString> ScriptedApplication::trackAddress() const
{
    const std::optional<QVariantMap> track = currentTrack();
    if (!track)
        return std::nullopt;
    return Mpris::trackAddress(*track);
}

std::optional<QImage> ScriptedApplication::albumArt() const
{
    const std::optional<QString> address = artAddress();
    if (!address)
        return std::nullopt;
    // Opened by its bytes: a picture beside a song whose name is not UTF-8 has no QString
    // spelling that names it. Only a regular file: a pipe would hold the read.
    const QByteArray path = MusicLibraryItem::localFilePathBytes(*address);
    const int fd = path.isNull() ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    QFile file;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > EmbeddedArtwork::kMaxPictureBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    const QImage image = EmbeddedArtwork::decode(file.read(EmbeddedArtwork::kMaxPictureBytes));
    if (image.isNull())
        return std::nullopt;
    return image;
}
