/*
 * Checks what the shell is given for a new track: the status text and, when the settings and the
 * player allow it, one desktop notification. The first test sets tracks, art and requester on the
 * controller directly, while the later ones start a fake player and mostly let its notices bring
 * the songs. Records are forgotten between steps, so each count belongs to the step just made;
 * where the start-up itself is under test, forgetting comes before the controller is made.
 */
#include "FollowingFixture.h"

#include "model/MusicItem.h"
#include "platform/Mpris.h"

#include <QRegularExpression>

namespace {

using Kind = MusicPlayerType;

// The art that is current when the track arrives. The last two values use the same picture as
// OfTheTrack and differ from it in one detail only, the album or the artist.
enum class Art { Placeholder, OfTheTrack, OfAnotherAlbum, OfAnotherArtist };

// One row of settings and track texts with the outcome. Null and empty strings mean different
// things here: a null requester is a local request, an empty one is a requester without a name.
struct NowPlayingCase {
    const char *label;
    QString name;
    QString album;
    QString artist;
    // Null: the playback was asked for on this Mac.
    QString requester;
    // Invalid: the setting is missing.
    QVariant playingNotifications;
    // Need not be a text. With the number 12 as host name and "12" as requester the two do not
    // match, so the text is "Played by 12" and not "Played by you".
    QVariant hostName;
    Art art;
    // The part after "status:" in the log. It is empty when the title or the artist is missing,
    // whereas a missing album still leaves "Artist - Song".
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
// A real boolean. The rows also try other types: the number 1 counts as on, the text "YES" does
// not.
const QVariant kOn = true;

// Each call makes a new image with a cache key of its own, which copies of that image share. That
// is how the test can tell that the notification carries this very picture.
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
    // Default-constructed and therefore null, unlike QStringLiteral(""), which is empty but not
    // null. The rows and the isNull() check below rely on that difference.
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
    // One controller serves all the rows and no fake is started, so each turn of the loop has to
    // set every value that a former row may have left behind.
    makeController();
    for (const NowPlayingCase &c : cases) {
        SCOPED_TRACE(c.label);
        UserDefaults &defaults = UserDefaults::standard();
        // An invalid value stands for a missing setting and replaces what the previous row stored.
        defaults.setValue(QLatin1String(SettingsKeys::kPlayingNotificationsKey), c.playingNotifications);
        defaults.setValue(QLatin1String(SocketController::kHostNameKey), c.hostName);
        // Each case starts from no track, so its song is a new one.
        controller().setCurrentTrack(nullptr);
        // Set ahead of the track, because the notification is put together when the track is set.
        controller().setRemoteClientName(c.requester);
        // The placeholder comes with the matching album and artist, yet no image is expected:
        // fitting details are not enough, the art must be a real one too.
        const QImage art = c.art == Art::Placeholder ? MusicItem::sharedAlbumArtworkImage() : picture();
        controller().setCurrentAlbumArt(art);
        controller().setCurrentAlbumArtDetails({c.art == Art::OfAnotherAlbum ? QStringLiteral("Other") : kAlbum,
                                                c.art == Art::OfAnotherArtist ? QStringLiteral("Other") : kArtist});
        // Clearing the track and setting the art may log entries of their own; forgetting them
        // makes the first entry below the status of the new track.
        forget();

        controller().setCurrentTrack(
            Track::create(ItemSourceType::iTunes, QStringLiteral("7"), c.name, c.album, c.artist, 200, false, 1));

        // Stops the test on an empty log, since first() needs at least one entry.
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
            // Equal keys mean that the same image data was handed on, not just a picture that
            // looks alike.
            EXPECT_EQ(notification.contentImage.cacheKey(), art.cacheKey());
        }
    }
}

TEST_F(NowPlayingTest, NoNotificationForASpotifyAdvertisementAndOneWhenSpotifyIsGone)
{
    // The track id under /com/spotify/ad/ is what makes the playing item an advertisement.
    startQuietPlayer(Kind::Spotify, QStringLiteral("Playing"),
                         FakeMprisPlayer::metadata(QStringLiteral("/com/spotify/ad/3xAd"), QStringLiteral("Ad"),
                                                   QStringLiteral("Sponsor"), QStringLiteral("Brand")));
    makeController();
    ASSERT_EQ(activeKind(), Kind::Spotify);
    // Makes a new Track with the same ordinary song at each call. The track itself is no
    // advertisement, so what holds the notification back is what the player reports.
    const auto track = [] {
        return Track::create(ItemSourceType::Spotify, QStringLiteral("7"), kSong, kAlbum, kArtist, 200, false, 1);
    };
    forget();

    controller().setCurrentTrack(track());
    EXPECT_TRUE(m_log.contains(QStringLiteral("status:Artist - Song")));
    EXPECT_EQ(m_shell.notifications.size(), 0);

    // With no Spotify to ask any more, there is no advertisement to hold the notification back.
    UserDefaults::standard().setString(serviceKey(Kind::Spotify), FakeMprisPlayer::uniqueBusName(QStringLiteral("gone")));
    // The same song again. It was not announced the first time, so it still counts as unannounced
    // and gets its notification now.
    controller().setCurrentTrack(track());
    EXPECT_EQ(m_shell.notifications.size(), 1);
}

// A player already playing when the controller starts, whose song has no track id (Totem 43
// gives no mpris:trackid and no xesam:url; a GDBus player may give an address but no id), is
// shown from the start: the song's texts on the tray and in the desktop notification; and so
// is its next song.
TEST_F(NowPlayingTest, ASongWithoutATrackIdIsShownFromTheStart)
{
    QVariantMap gdbusSong = FakeMprisPlayer::metadata(QString(), kSong, kAlbum, kArtist, kTrackLengthUs,
                                                      QStringLiteral("file:///srv/music/not-in-any-library.flac"));
    // Takes the key out altogether, so the player gives no id at all instead of an empty one.
    gdbusSong.remove(Mpris::kTrackIdKey);
    // A copy of the song without an id, so the next one lacks it too; title and address are what
    // differ. In the Totem pair the title alone tells the two songs apart.
    QVariantMap gdbusNext = gdbusSong;
    gdbusNext.insert(Mpris::kTitleKey, QStringLiteral("Next Song"));
    gdbusNext.insert(Mpris::kUrlKey, QStringLiteral("file:///srv/music/next.flac"));
    const struct {
        const char *label;
        QVariantMap song;
        QVariantMap next;
    } cases[] = {
        {"Totem 43", FakeMprisPlayer::totemMetadata(kSong, kAlbum, kArtist, kTrackLengthUs),
         FakeMprisPlayer::totemMetadata(QStringLiteral("Next Song"), kAlbum, kArtist, kTrackLengthUs)},
        {"an address and no track id", gdbusSong, gdbusNext},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_controller.reset();
        m_players.clear();
        // Forgets before the player starts and not after the controller is made, because the
        // status and notification of the start-up are what is checked first.
        forget();
        FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, QStringLiteral("Playing"), c.song);
        makeController();
        m_clock.advance(0);
        ASSERT_EQ(activeKind(), Kind::iTunes);
        ASSERT_NE(controller().currentTrack(), nullptr);
        EXPECT_EQ(controller().currentTrack()->name(), kSong);
        EXPECT_EQ(controller().currentTrack()->albumName(), kAlbum);
        EXPECT_EQ(controller().currentTrack()->artistName(), kArtist);
        // The player gives its length in microseconds and the track keeps seconds, so 5,000,000
        // would become 5.
        EXPECT_EQ(controller().currentTrack()->duration(), kTrackLengthUs / 1'000'000);
        EXPECT_TRUE(m_log.contains(QStringLiteral("status:") + kStatus));
        ASSERT_EQ(m_shell.notifications.size(), 1);
        EXPECT_EQ(m_shell.notifications.last().informativeText, kAlbumAndSong);
        // Without this the notification of the first song would be counted again below.
        forget();

        ASSERT_TRUE(fake.setMetadata(c.next));
        // Lets the settle time of a new song pass; before that the new texts need not be shown.
        deliverNotices();
        ASSERT_NE(controller().currentTrack(), nullptr);
        EXPECT_EQ(controller().currentTrack()->name(), QStringLiteral("Next Song"));
        EXPECT_TRUE(m_log.contains(QStringLiteral("status:Artist - Next Song")));
        ASSERT_EQ(m_shell.notifications.size(), 1);
        EXPECT_EQ(m_shell.notifications.last().informativeText, QStringLiteral("Album\nNext Song"));
        m_shell.notifications.clear();
    }
}

// One song paused and resumed four times is one song: the status text and the linked clients
// follow every refresh, the desktop notification comes once. Another song is announced, and so
// is the same song after the player reported no track or stopped.
TEST_F(NowPlayingTest, EachSongIsAnnouncedOnceThroughItsPausesAndResumes)
{
    const QVariantMap first = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), kSong, kAlbum, kArtist);
    const QVariantMap second =
        FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/2"), QStringLiteral("Other Song"), kAlbum, kArtist);
    FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, QStringLiteral("Playing"), first);
    makeController();
    m_clock.advance(0);
    ASSERT_EQ(activeKind(), Kind::iTunes);
    ASSERT_EQ(m_shell.notifications.size(), 1);
    EXPECT_EQ(m_shell.notifications.last().informativeText, kAlbumAndSong);
    // The one notification of the start-up is dropped here, so the 0 expected after the toggles
    // speaks for the toggles alone.
    forget();
    linkMessages();

    const auto statusTexts = [this] {
        return m_log.filter(QRegularExpression(QStringLiteral("^status:")));
    };
    for (int toggle = 0; toggle < 4; ++toggle) {
        SCOPED_TRACE(toggle);
        ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Paused")));
        // Delivered between the two changes, so that the pause and the resume each cause a refresh
        // of their own.
        deliverNotices();
        ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Playing")));
        deliverNotices();
    }
    EXPECT_EQ(m_shell.notifications.size(), 0);
    // Four toggles with a pause and a resume each make eight refreshes, and the list holds eight
    // equal status texts.
    EXPECT_EQ(statusTexts(), QStringList(8, QStringLiteral("status:") + kStatus));
    EXPECT_EQ(payloads(QStringLiteral("trackChanged")).size(), 8);

    // (what the player does next, whether the song is announced)
    const struct {
        const char *label;
        QString status;
        // No value leaves the player's metadata as it is; an empty map is a value and means that
        // the player reports no track.
        std::optional<QVariantMap> metadata;
        bool announced;
    } steps[] = {
        {"another song", QStringLiteral("Playing"), second, true},
        {"that song paused", QStringLiteral("Paused"), std::nullopt, false},
        {"the first song again", QStringLiteral("Playing"), first, true},
        {"stopped on it", QStringLiteral("Stopped"), std::nullopt, false},
        {"playing it after the stop", QStringLiteral("Playing"), std::nullopt, true},
        {"no track", QStringLiteral("Playing"), QVariantMap(), false},
        {"the first song after no track", QStringLiteral("Playing"), first, true},
        {"paused once more", QStringLiteral("Paused"), std::nullopt, false},
    };
    // The steps build on each other with the same fake and controller, so their order matters.
    // "Playing it after the stop" sets no metadata and is announced only because the step before
    // it stopped the player.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.label);
        forget();
        if (step.metadata) {
            ASSERT_TRUE(fake.setMetadata(*step.metadata));
        }
        // Metadata and status are both changed before anything is delivered, so a step with a new
        // song and a new status yields one notification at most.
        ASSERT_TRUE(fake.setPlaybackStatus(step.status));
        deliverNotices();
        EXPECT_EQ(m_shell.notifications.size(), step.announced ? 1 : 0);
    }
}

} // namespace
