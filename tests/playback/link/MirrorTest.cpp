/*
 * Checks the client's side of the link: how messages from a linked server change the remote player
 * and the controller, and which notifications they post. The tests call the controller's handlers
 * directly with payload maps as the link would decode them, then compare the stored state and the
 * number of notices. The fixture starts each test with the remote player in control and nothing
 * counted; reporting an empty server name ends the link and gives control back to a local player.
 * Counts add up within a test, so the recorder is cleared before a step that counts from zero.
 * Some tests go on after the link has ended, to show that late messages do nothing and that a
 * client's request is carried out on this side.
 */
#include "../core/ControllerFixture.h"

#include "model/MusicItem.h"
#include "remote/RemoteActionController.h"
#include "search/SearchController.h"
#include "support/PngBytes.h"

#include <QBuffer>

namespace {

using Kind = MusicPlayerType;

const QString kNewTrack = QLatin1String(PlayerController::kNewTrackInfoAvailableNotification);
const QString kNewArt = QLatin1String(PlayerController::kNewAlbumArtAvailableNotification);
const QString kStation = QLatin1String(PlayerController::kNewPandoraStationAvailableNotification);
const QString kSources = QLatin1String(PlayerController::kAvailableSourcesChangedNotification);
const QString kVolume = QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification);
const QString kPosition = QLatin1String(PlayerController::kTrackPositionUpdatedNotification);
const QString kRating = QLatin1String(RemoteActionController::kITunesRatingUpdatedNotification);
const QString kClearResults = QLatin1String(SearchController::kClearResultsNotification);

// A server's "trackChanged" as the link decodes it.
QVariantMap serverTrack(const QString &title = QStringLiteral("Song"))
{
    // A complete message offering Spotify alone, requested by "Attic". It has no duration,
    // position, station or rating; tests that need one add it.
    return {{QStringLiteral("trackDictionary"),
             QVariantMap{{QStringLiteral("trackName"), title},
                         {QStringLiteral("albumName"), QStringLiteral("Album")},
                         {QStringLiteral("artistName"), QStringLiteral("Artist")},
                         {QStringLiteral("spotifyPlayKey"), QStringLiteral("spotify:track:1")}}},
            {QStringLiteral("source"), QStringLiteral("Spotify")},
            {QStringLiteral("iTunesAvailable"), false},
            {QStringLiteral("SpotifyAvailable"), true},
            {QStringLiteral("RdioAvailable"), false},
            {QStringLiteral("PandoraAvailable"), false},
            {QStringLiteral("ClientName"), QStringLiteral("Attic")}};
}

// Works on its own copy, so the payload handed in stays as it was. An invalid value, written {} by
// the callers, removes the key; any other value replaces it, also one of the wrong type.
QVariantMap with(QVariantMap payload, const QString &key, const QVariant &value)
{
    if (value.isValid())
        payload.insert(key, value);
    else
        payload.remove(key);
    return payload;
}

// This Mac controls a linked server: the remote player is in control and the server's
// messages go to the handlers as the link's dispatcher hands them over.
class MirrorTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The base class may have skipped the test, and a skip there does not end this method.
        if (IsSkipped())
            return;
        makeController();
        reportServerName(QStringLiteral("Den"));
        // A fatal failure in SetUp() keeps the test's body from running, so the bodies can use
        // remote() without asking for null first.
        ASSERT_EQ(activeKind(), Kind::Remote);
        // The change of player posts work of its own. It is run first and only then are messages
        // and notices dropped; the other way round they would be counted in the test.
        EventWait::drainPosted();
        forget();
        m_notices.clear();
    }

    std::shared_ptr<RemotePlayer> remote()
    {
        // The remote player that is in control, or null when a local one is. This need not be the
        // object that controller().remotePlayer() returns, as the test with a second server name
        // shows.
        return std::dynamic_pointer_cast<RemotePlayer>(controller().activePlayer());
    }

    // The names to be counted. A test that asks about another notification has to have it added
    // here.
    NotificationRecorder m_notices{{kNewTrack, kNewArt, kStation, kSources, kVolume, kPosition, kRating, kClearResults}};
};

// A message is taken as a whole or not at all: with one unusable field the old track stays and
// nothing is posted. A missing PandoraAvailable is forgiven, a missing RdioAvailable is not.
TEST_F(MirrorTest, ATrackMessageIsReadLeniently)
{
    struct Case {
        const char *name;
        QVariantMap payload;
        bool applied;
    };
    const QVariantMap full = serverTrack(QStringLiteral("New"));
    const Case cases[] = {
        {"as sent", full, true},
        {"a number as source", with(full, QStringLiteral("source"), 3), false},
        {"no RdioAvailable", with(full, QStringLiteral("RdioAvailable"), {}), false},
        {"a text as a flag", with(full, QStringLiteral("iTunesAvailable"), QStringLiteral("yes")), false},
        {"no track dictionary", with(full, QStringLiteral("trackDictionary"), {}), false},
        {"a name of another kind",
         with(full, QStringLiteral("trackDictionary"), QVariantMap{{QStringLiteral("trackName"), 5},
                                                                   {QStringLiteral("albumName"), QStringLiteral("A")},
                                                                   {QStringLiteral("artistName"), QStringLiteral("B")}}),
         false},
        {"\"Remote\" as source", with(full, QStringLiteral("source"), QStringLiteral("Remote")), true},
        {"no PandoraAvailable", with(full, QStringLiteral("PandoraAvailable"), {}), true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Puts a known track in place before each case, so that a refused message can be told by
        // the name "Old". The notices this causes are cleared before the message under test.
        controller().remoteStateChange(serverTrack(QStringLiteral("Old")));
        remote()->setRemoteSource(MusicItemSourceType::Rdio);
        m_notices.clear();

        controller().remoteStateChange(testCase.payload);
        EXPECT_EQ(m_notices.count(kNewTrack), testCase.applied ? 1 : 0);
        EXPECT_EQ(m_notices.count(kStation), testCase.applied ? 1 : 0) << "the station goes with the message";
        EXPECT_EQ(remote()->remoteTrackName(), testCase.applied ? QStringLiteral("New") : QStringLiteral("Old"));
        // The controller's own track has to agree with the player's, whether the message was taken
        // or refused.
        EXPECT_EQ(controller().currentTrack()->name(), remote()->remoteTrackName());
    }

    // "Remote" keeps the source; a known one replaces it.
    remote()->setRemoteSource(MusicItemSourceType::Rdio);
    controller().remoteStateChange(with(full, QStringLiteral("source"), QStringLiteral("Remote")));
    EXPECT_EQ(remote()->remoteSource(), MusicItemSourceType::Rdio);
    controller().remoteStateChange(with(full, QStringLiteral("source"), QStringLiteral("AppleMusic")));
    EXPECT_EQ(remote()->remoteSource(), MusicItemSourceType::AppleMusic);
}

TEST_F(MirrorTest, TheRequesterKeysAndFlagsFollowEachTrack)
{
    controller().remoteStateChange(serverTrack());
    EXPECT_EQ(controller().remoteClientName(), QStringLiteral("Attic"));
    EXPECT_EQ(remote()->remoteTrackSpotifyPlayKey(), QStringLiteral("spotify:track:1"));

    QVariantMap next = with(serverTrack(QStringLiteral("Next")), QStringLiteral("ClientName"), {});
    // A new dictionary without the Spotify key, and no requester in the message around it. Both
    // were set by the track before, so they have to be cleared rather than carried over.
    next.insert(QStringLiteral("trackDictionary"), QVariantMap{{QStringLiteral("trackName"), QStringLiteral("Next")},
                                                               {QStringLiteral("albumName"), QStringLiteral("Album")},
                                                               {QStringLiteral("artistName"), QStringLiteral("Artist")}});
    next.insert(QStringLiteral("iTunesAvailable"), 1); // a number stands for true
    controller().remoteStateChange(next);
    // No requester is a null name, not an empty one.
    EXPECT_TRUE(controller().remoteClientName().isNull());
    EXPECT_EQ(remote()->remoteTrackSpotifyPlayKey(), std::nullopt);
    EXPECT_TRUE(remote()->iTunesAvailable());
}

TEST_F(MirrorTest, ARequestersNameIsTakenUpToTwoHundredFiftyFiveCharacters)
{
    const QString longest(RemoteActionController::kMaxPeerNameLength, QLatin1Char('n'));
    const struct {
        const char *label;
        QVariant name;
        QString taken; // null: no requester
    } cases[] = {
        {"255 characters", longest, longest},
        {"256 characters", QString(longest + QLatin1Char('n')), QString()},
        {"far longer", QString(4096, QLatin1Char('n')), QString()},
        {"a number", 7, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Sets a requester first, so that a refused name has something to clear. Were the old one
        // kept, "Attic" would still be there after the message.
        controller().remoteStateChange(serverTrack(QStringLiteral("Old")));
        ASSERT_EQ(controller().remoteClientName(), QStringLiteral("Attic"));
        m_notices.clear();

        controller().remoteStateChange(with(serverTrack(QStringLiteral("New")), QStringLiteral("ClientName"), c.name));
        // QString compares a null and an empty string as equal, so this check alone would let an
        // empty name pass. The next one tells them apart.
        EXPECT_EQ(controller().remoteClientName(), c.taken);
        EXPECT_EQ(controller().remoteClientName().isNull(), c.taken.isNull()) << "none, not an empty name";
        EXPECT_EQ(remote()->remoteTrackName(), QStringLiteral("New")) << "the track is taken all the same";
        EXPECT_EQ(m_notices.count(kNewTrack), 1);
    }
}

TEST_F(MirrorTest, OnlyAChangeOfTheOfferedServicesIsAnnounced)
{
    // From all false to Spotify: once; the same again: not.
    controller().remoteStateChange(serverTrack());
    EXPECT_EQ(m_notices.count(kSources), 1);
    controller().remoteStateChange(serverTrack());
    EXPECT_EQ(m_notices.count(kSources), 1);
    // Pandora alone: not in a track message...
    controller().remoteStateChange(with(serverTrack(), QStringLiteral("PandoraAvailable"), true));
    // The count is still 1 although the flag has changed and is stored, as the next check shows.
    EXPECT_EQ(m_notices.count(kSources), 1);
    EXPECT_TRUE(remote()->pandoraAvailable());
    // ...but in a services message, which also clears the results.
    m_notices.clear();
    // The first three flags are the same as in the track message, so Pandora going from true to
    // false is the only change that can cause the notice.
    const QVariantMap services{{QStringLiteral("iTunesAvailable"), false},
                               {QStringLiteral("SpotifyAvailable"), true},
                               {QStringLiteral("RdioAvailable"), false}};
    controller().remoteSourceChanged(services); // PandoraAvailable missing reads as false
    EXPECT_EQ(m_notices.count(kSources), 1);
    EXPECT_EQ(m_notices.count(kClearResults), 1);
    EXPECT_FALSE(remote()->pandoraAvailable());
    // Neither the same services again nor a message that lacks RdioAvailable adds a notice or
    // clears the results once more.
    controller().remoteSourceChanged(services);
    controller().remoteSourceChanged(with(services, QStringLiteral("RdioAvailable"), {}));
    EXPECT_EQ(m_notices.count(kSources), 1);
    EXPECT_EQ(m_notices.count(kClearResults), 1);
}

TEST_F(MirrorTest, TheServersPositionIsAdoptedAndSteppedAndDriftBeyondThreeSecondsCorrects)
{
    QVariantMap track = serverTrack();
    track.insert(QStringLiteral("trackDuration"), 200);
    // The position is adopted and then moved on by a step of half a second, each with its own
    // notice, hence 2. Here the step would lead to 200.5 and is held at the duration of 200.
    track.insert(QStringLiteral("playerPosition"), 200);
    controller().remoteStateChange(track);
    EXPECT_EQ(controller().currentPlayerPosition(), 200.0);
    EXPECT_EQ(m_notices.count(kPosition), 2);

    // A duration alone changes nothing.
    m_notices.clear();
    controller().remoteStateChange(with(serverTrack(), QStringLiteral("trackDuration"), 300));
    // The duration is taken only together with a position: 300 came alone, so 200 stays.
    EXPECT_EQ(controller().currentTrackDuration(), 200.0);
    EXPECT_EQ(m_notices.count(kPosition), 0);

    // The play state's message: the position without a state.
    controller().setCurrentPlayState(1);
    controller().remotePlayBackStateChanged({{QStringLiteral("trackDuration"), 200}, {QStringLiteral("playerPosition"), 42}});
    // 42 from the message plus the half-second step.
    EXPECT_EQ(controller().currentPlayerPosition(), 42.5);
    EXPECT_EQ(controller().currentPlayState(), 1) << "no state, no change";

    struct Step {
        qint64 duration;
        qint64 position;
        double kept;
    };
    // Kept 42.5 against 45 differs by 2.5, within three seconds, so it stays. 46 differs by 3.5
    // and is adopted as it is, without a step. 44 is then 2 away from 46 and ignored. The last
    // step gives the same 44, but with the duration changed from 200 to 180, and that is enough to
    // adopt it.
    const Step steps[] = {{200, 45, 42.5}, {200, 46, 46}, {200, 44, 46}, {180, 44, 44}};
    // The steps build on one another: each starts from the position that the one before left, so
    // their order matters.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.position);
        controller().remotePlayerPositionUpdate(
            {{QStringLiteral("trackDuration"), step.duration}, {QStringLiteral("playerPosition"), step.position}});
        EXPECT_EQ(controller().currentPlayerPosition(), step.kept);
    }
    EXPECT_EQ(controller().currentTrackDuration(), 180.0);

    // Values no server sends are kept within whole seconds that fit.
    controller().remotePlayerPositionUpdate(
        {{QStringLiteral("trackDuration"), 1e300}, {QStringLiteral("playerPosition"), -7.9}});
    // The largest 32-bit signed integer; a duration beyond it is held there, and a negative
    // position becomes 0.
    EXPECT_EQ(controller().currentTrackDuration(), 2147483647.0);
    EXPECT_EQ(controller().currentPlayerPosition(), 0.0);
}

TEST_F(MirrorTest, ThePlayStateIsMirroredAsPlayingOrNot)
{
    // 0 is playing and any other whole number is stored as 1. The value is read as a whole number
    // first, so 0.5 counts as 0, and so does false.
    for (const auto &[sent, stored] : {std::pair{QVariant(0), 0}, std::pair{QVariant(7), 1}, std::pair{QVariant(-1), 1},
                                       std::pair{QVariant(false), 0}, std::pair{QVariant(0.5), 0}}) {
        SCOPED_TRACE(sent.toString().toStdString());
        controller().remotePlayBackStateChanged({{QStringLiteral("state"), sent}});
        EXPECT_EQ(remote()->remotePlayBackState(), stored);
        EXPECT_EQ(controller().currentPlayState(), stored);
    }
}

// The second argument tells where the message comes from: true for the server that this Mac
// follows, false for a client that asks this Mac to change its volume.
TEST_F(MirrorTest, TheServersVolumeIsMirroredAndAClientsRequestIsCarriedOut)
{
    // Client role: the value held already posts nothing.
    controller().remoteVolumeChanged({{QStringLiteral("volume"), 50}}, true);
    // 50 is the volume held from the start, so the message changes nothing.
    EXPECT_EQ(m_notices.count(kVolume), 0);
    // 0 with nothing remembered: muted, 50 remembered for the unmute, one notice.
    controller().remoteVolumeChanged({{QStringLiteral("volume"), 0}}, true);
    EXPECT_TRUE(controller().muted());
    EXPECT_EQ(controller().oldVolume(), 50);
    ASSERT_EQ(m_notices.count(kVolume), 1);
    EXPECT_EQ(m_notices.lastUserInfo(kVolume).value(QLatin1String(PlayerController::kVolumeKey)), QVariant(0));
    controller().remoteVolumeChanged({{QStringLiteral("volume"), 250}}, true);
    // 250 is held to the top of the range, 100.
    EXPECT_EQ(remote()->remoteVolume(), 100);
    EXPECT_TRUE(payloads(QStringLiteral("setVolume")).isEmpty()) << "nothing goes back to the server";

    // After the link ends, a late message of the former server does not reach this Mac's player.
    reportServerName(QStringLiteral(""));
    EventWait::drainPosted();
    // Gives the local player a volume that differs from the late message's 80. The messages this
    // sends are dropped by forget(), so the counts below start from nothing.
    controller().setCurrentVolume(30);
    forget();
    controller().remoteVolumeChanged({{QStringLiteral("volume"), 80}}, true);
    EXPECT_EQ(controller().currentVolume(), 30);

    // Server role: a client's request is carried out and sent to every client; the current
    // volume again is no change.
    controller().remoteVolumeChanged({{QStringLiteral("volume"), 30}}, false);
    // The request for 30 names the volume already set, so no client is told.
    EXPECT_TRUE(payloads(QStringLiteral("setVolume")).isEmpty());
    controller().remoteVolumeChanged({{QStringLiteral("volume"), true}}, false);
    // A boolean is read as a number, so true asks for volume 1. It goes to the player and out to
    // the clients as that number.
    EXPECT_EQ(controller().currentVolume(), 1);
    const QList<QVariantMap> sent = payloads(QStringLiteral("setVolume"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(QStringLiteral("volume")), QVariant(qint64(1)));
}

TEST_F(MirrorTest, TheServersPictureIsShownWhenItIsAPicture)
{
    // A real picture in a format that is not accepted. It shows that the format is checked and not
    // just whether the data can be decoded.
    QByteArray bmp;
    {
        // The buffer lives in a block of its own, so it is closed before the bytes are used in the
        // cases.
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
    }
    struct Case {
        const char *name;
        QVariantMap payload;
        bool placeholder;
        bool changed;
    };
    // The cases run on the same controller and their order matters. The PNG of the first stays on
    // screen through the three refused ones, which is why those expect no placeholder. In the last
    // one the key useDefault is enough to bring the placeholder back, even with the value false.
    const Case cases[] = {
        {"a PNG", {{QStringLiteral("imageData"), pngOfSize(QSize(5, 5), Qt::blue)}}, false, true},
        {"data that is no picture", {{QStringLiteral("imageData"), QByteArray("not an image")}}, false, false},
        {"a picture of a kind servers do not send", {{QStringLiteral("imageData"), bmp}}, false, false},
        {"a text", {{QStringLiteral("imageData"), QStringLiteral("abc")}}, false, false},
        {"useDefault false", {{QStringLiteral("useDefault"), false}}, true, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QImage before = controller().currentAlbumArt();
        m_notices.clear();
        controller().remoteAlbumArtChanged(testCase.payload);
        EXPECT_EQ(m_notices.count(kNewArt), testCase.changed ? 1 : 0);
        EXPECT_EQ(MusicItem::isPlaceholderImage(controller().currentAlbumArt()), testCase.placeholder);
        if (!testCase.changed) {
            // The same cache key means that the very same image is still held, not merely one that
            // looks alike.
            EXPECT_EQ(controller().currentAlbumArt().cacheKey(), before.cacheKey());
        } else if (!testCase.placeholder) {
            EXPECT_EQ(controller().currentAlbumArt().size(), QSize(5, 5));
        }
    }
}

TEST_F(MirrorTest, TheStationStaysAcrossPandoraSongsAndGoesWithAnotherSource)
{
    // A Pandora message without a station name, used both as the base of the first message and as
    // the next song on its own.
    QVariantMap pandora = with(serverTrack(), QStringLiteral("source"), QStringLiteral("Pandora"));
    controller().remoteStateChange(with(pandora, QStringLiteral("pandoraStationName"), QStringLiteral("Jazz")));
    EXPECT_EQ(controller().pandoraStationName(), QStringLiteral("Jazz"));
    controller().remoteStateChange(pandora);
    EXPECT_EQ(controller().pandoraStationName(), QStringLiteral("Jazz"));
    m_notices.clear();
    controller().remoteStateChange(serverTrack());
    // The message names Spotify as its source, so the station is cleared to null, and a notice
    // tells the views.
    EXPECT_TRUE(controller().pandoraStationName().isNull());
    EXPECT_EQ(m_notices.count(kStation), 1);

    // The rating, when the server sends one.
    controller().remoteStateChange(with(serverTrack(), QStringLiteral("iTunesRating"), 60));
    ASSERT_EQ(m_notices.count(kRating), 1);
    EXPECT_EQ(m_notices.lastUserInfo(kRating).value(QStringLiteral("rating")), QVariant(60));
}

TEST_F(MirrorTest, ServerMessagesAreIgnoredOnceALocalPlayerIsInControl)
{
    reportServerName(QStringLiteral(""));
    ASSERT_NE(activeKind(), Kind::Remote);
    EventWait::drainPosted();
    // A station and a picture are set as something to lose. This comes before the notices are
    // cleared, since setting the station may post one itself.
    controller().setPandoraStationName(QStringLiteral("Kept"));
    const QImage art = controller().currentAlbumArt();
    m_notices.clear();

    controller().remoteStateChange(serverTrack());
    controller().remotePlayBackStateChanged({{QStringLiteral("state"), 0}});
    controller().remotePlayerPositionUpdate({{QStringLiteral("trackDuration"), 9}, {QStringLiteral("playerPosition"), 9}});
    controller().remoteAlbumArtChanged({{QStringLiteral("useDefault"), true}});
    controller().remoteSourceChanged({{QStringLiteral("iTunesAvailable"), true},
                                      {QStringLiteral("SpotifyAvailable"), true},
                                      {QStringLiteral("RdioAvailable"), true}});
    // None of the five messages posts any of the recorded notices, although each carries values
    // that would be taken while linked.
    EXPECT_TRUE(m_notices.notifications().isEmpty());
    EXPECT_EQ(controller().pandoraStationName(), QStringLiteral("Kept"));
    EXPECT_EQ(controller().currentAlbumArt().cacheKey(), art.cacheKey());
}

TEST_F(MirrorTest, ASecondServerNameLeavesTheMirroredStateWithThePlayerInControl)
{
    const std::shared_ptr<MusicPlayer> first = controller().activePlayer();
    // A second name makes a new remote player without putting it in control. The next two checks
    // establish this: the active player is still the first, and remotePlayer() returns another.
    reportServerName(QStringLiteral("Attic"));
    ASSERT_EQ(controller().activePlayer(), first);
    ASSERT_NE(std::static_pointer_cast<MusicPlayer>(controller().remotePlayer()), first);

    controller().remoteStateChange(serverTrack(QStringLiteral("Mirrored")));
    EXPECT_EQ(remote()->remoteTrackName(), QStringLiteral("Mirrored"));
    EXPECT_EQ(controller().currentTrack()->name(), QStringLiteral("Mirrored"));
    // The new object still has its empty name: the message went to the player in control, not to
    // the latest one made.
    EXPECT_EQ(controller().remotePlayer()->remoteTrackName(), QStringLiteral(""));
}

TEST_F(MirrorTest, TheServicesOfferedAreTheServersWhileLinkedAndNeverPandora)
{
    UserDefaults &defaults = UserDefaults::standard();
    // This Mac's own choice is Rdio and Pandora, and the server offers iTunes and Spotify below.
    // The two sets share only Pandora, so the result tells which side it was taken from.
    defaults.setBool(QLatin1String(SettingsKeys::kEnableITunesKey), false);
    defaults.setBool(QLatin1String(SettingsKeys::kEnableSpotifyKey), false);
    defaults.setBool(QLatin1String(SettingsKeys::kEnableRdioKey), true);
    defaults.setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), true);

    EXPECT_EQ(controller().availableSources(), ItemSourceType::None) << "before the server's first message";
    controller().remoteStateChange(with(with(serverTrack(), QStringLiteral("iTunesAvailable"), true),
                                        QStringLiteral("PandoraAvailable"), true));
    // The message offers Pandora as well, yet it is left out of the result.
    EXPECT_EQ(controller().availableSources(), ItemSourceType::iTunes | ItemSourceType::Spotify);

    reportServerName(QStringLiteral(""));
    // After the link ends the local settings count again. Pandora is switched on here too and is
    // still not listed.
    EXPECT_EQ(controller().availableSources(), ItemSourceType::Rdio);
    defaults.setBool(QLatin1String(SettingsKeys::kEnableITunesKey), true);
    // The settings are read on each call, so a changed one shows without anything else being told.
    EXPECT_EQ(controller().availableSources(), ItemSourceType::iTunes | ItemSourceType::Rdio);
}

} // namespace
