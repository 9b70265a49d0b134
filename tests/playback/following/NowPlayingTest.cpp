#include "FollowingFixture.h"

#include "model/MusicItem.h"

namespace {

using Kind = MusicPlayerType;

enum class Art { Placeholder, OfTheTrack, OfAnotherAlbum, OfAnotherArtist };

struct NowPlayingCase {
    const char *label;
    QString name;
    QString album;
    QString artist;
    // Null: the playback was asked for on this Mac.
    QString requester;
    // Invalid: the setting is missing.
    QVariant playingNotifications;
    QVariant hostName;
    Art art;
    QString expectedStatus;
    // Null: no notification.
    QString expectedText;
    bool expectedImage;
};

const QString kSong = QStringLiteral("Song");
const QString kAlbum = QStringLiteral("Album");
const QString kArtist = QStringLiteral("Artist");
const QString kStatus = QStringLiteral("Artist - Song");
const QString kAlbumAndSong = QStringLiteral("Album\nSong");
const QVariant kOn = true;

QImage picture()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

class NowPlayingTest : public FollowingFixture
{
};

TEST_F(NowPlayingTest, TheStatusTextAndTheNotificationNameTheNewTrack)
{
    const QString none;
    const NowPlayingCase cases[] = {
        {"a complete track asked for here", kSong, kAlbum, kArtist, none, kOn, QVariant(), Art::Placeholder, kStatus,
         kAlbumAndSong, false},
        {"no album", kSong, QStringLiteral(""), kArtist, none, kOn, QVariant(), Art::Placeholder, kStatus, none, false},
        {"no artist", kSong, kAlbum, QStringLiteral(""), none, kOn, QVariant(), Art::Placeholder, QStringLiteral(""),
         none, false},
        {"no title", QStringLiteral(""), kAlbum, kArtist, none, kOn, QVariant(), Art::Placeholder, QStringLiteral(""),
         none, false},
        {"the setting missing", kSong, kAlbum, kArtist, none, QVariant(), QVariant(), Art::Placeholder, kStatus, none,
         false},
        {"the setting off", kSong, kAlbum, kArtist, none, false, QVariant(), Art::Placeholder, kStatus, none, false},
        {"the setting a text", kSong, kAlbum, kArtist, none, QStringLiteral("YES"), QVariant(), Art::Placeholder,
         kStatus, none, false},
        {"the setting a number", kSong, kAlbum, kArtist, none, qint64(1), QVariant(), Art::Placeholder, kStatus,
         kAlbumAndSong, false},
        {"asked for by another Mac", kSong, kAlbum, kArtist, QStringLiteral("Den"), kOn, QStringLiteral("Attic"),
         Art::Placeholder, kStatus, QStringLiteral("Song\nPlayed by Den"), false},
        {"asked for by this Mac through its server", kSong, kAlbum, kArtist, QStringLiteral("Attic"), kOn,
         QStringLiteral("Attic"), Art::Placeholder, kStatus, QStringLiteral("Song\nPlayed by you"), false},
        {"a requester without a name", kSong, kAlbum, kArtist, QStringLiteral(""), kOn, QStringLiteral("Attic"),
         Art::Placeholder, kStatus, QStringLiteral("Song\nPlayed by "), false},
        {"no host name", kSong, kAlbum, kArtist, QStringLiteral("Den"), kOn, QVariant(), Art::Placeholder, kStatus,
         QStringLiteral("Song\nPlayed by Den"), false},
        {"a host name that is no text", kSong, kAlbum, kArtist, QStringLiteral("12"), kOn, qint64(12),
         Art::Placeholder, kStatus, QStringLiteral("Song\nPlayed by 12"), false},
        {"a requester's name with markup, kept as written", kSong, kAlbum, kArtist, QStringLiteral("<b>Den</b> & Co"),
         kOn, QVariant(), Art::Placeholder, kStatus, QStringLiteral("Song\nPlayed by <b>Den</b> & Co"), false},
        {"the art of this album", kSong, kAlbum, kArtist, none, kOn, QVariant(), Art::OfTheTrack, kStatus,
         kAlbumAndSong, true},
        {"the art of another album", kSong, kAlbum, kArtist, none, kOn, QVariant(), Art::OfAnotherAlbum, kStatus,
         kAlbumAndSong, false},
        {"the art of another artist", kSong, kAlbum, kArtist, none, kOn, QVariant(), Art::OfAnotherArtist, kStatus,
         kAlbumAndSong, false},
    };
    makeController();
    for (const NowPlayingCase &c : cases) {
        SCOPED_TRACE(c.label);
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setValue(QLatin1String(SettingsKeys::kPlayingNotificationsKey), c.playingNotifications);
        defaults.setValue(QLatin1String(SocketController::kHostNameKey), c.hostName);
        controller().setRemoteClientName(c.requester);
        const QImage art = c.art == Art::Placeholder ? MusicItem::sharedAlbumArtworkImage() : picture();
        controller().setCurrentAlbumArt(art);
        controller().setCurrentAlbumArtDetails({c.art == Art::OfAnotherAlbum ? QStringLiteral("Other") : kAlbum,
                                                c.art == Art::OfAnotherArtist ? QStringLiteral("Other") : kArtist});
        forget();

        controller().setCurrentTrack(
            Track::create(ItemSourceType::iTunes, QStringLiteral("7"), c.name, c.album, c.artist, 200, false, 1));

        ASSERT_GE(m_log.size(), 1);
        EXPECT_EQ(m_log.first(), QStringLiteral("status:") + c.expectedStatus);
        if (c.expectedText.isNull()) {
            EXPECT_EQ(m_shell.notifications.size(), 0);
            continue;
        }
        ASSERT_EQ(m_shell.notifications.size(), 1);
        const UserNotification &notification = m_shell.notifications.first();
        EXPECT_EQ(notification.title, c.artist);
        EXPECT_EQ(notification.informativeText, c.expectedText);
        EXPECT_EQ(notification.userInfo, (QVariantMap{{QStringLiteral("type"), QStringLiteral("Playing Notification")}}));
        EXPECT_EQ(!notification.contentImage.isNull(), c.expectedImage);
        if (c.expectedImage) {
            EXPECT_EQ(notification.contentImage.cacheKey(), art.cacheKey());
        }
    }
}

TEST_F(NowPlayingTest, NoNotificationForASpotifyAdvertisementAndOneWhenSpotifyIsGone)
{
    startQuietPlayer(Kind::Spotify, QStringLiteral("Playing"),
                         FakeMprisPlayer::metadata(QStringLiteral("/com/spotify/ad/3xAd"), QStringLiteral("Ad"),
                                                   QStringLiteral("Sponsor"), QStringLiteral("Brand")));
    makeController();
    ASSERT_EQ(activeKind(), Kind::Spotify);
    const auto track = [] {
        return Track::create(ItemSourceType::Spotify, QStringLiteral("7"), kSong, kAlbum, kArtist, 200, false, 1);
    };
    forget();

    controller().setCurrentTrack(track());
    EXPECT_TRUE(m_log.contains(QStringLiteral("status:Artist - Song")));
    EXPECT_EQ(m_shell.notifications.size(), 0);

    // With no Spotify to ask any more, there is no advertisement to hold the notification back.
    UserDefaults::standard().setString(serviceKey(Kind::Spotify), FakeMprisPlayer::uniqueBusName(QStringLiteral("gone")));
    controller().setCurrentTrack(track());
    EXPECT_EQ(m_shell.notifications.size(), 1);
}

} // namespace
