#include "../core/ControllerFixture.h"

#include "model/MusicItem.h"
#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "platform/SerialQueue.h"
#include "players/PlayerStateNotifier.h"
#include "support/ByteNamedFiles.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpotifyAccounts.h"
#include "support/PngBytes.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/SyntheticAudioFiles.h"

#include <QFile>
#include <QUrl>
#include <future>

namespace {

using Kind = MusicPlayerType;

const QString kNewArt = QLatin1String(PlayerController::kNewAlbumArtAvailableNotification);

// A player that holds its picture back until the test hands one over (a web player's picture
// is downloaded first). Made active while nothing else is, of the Pandora kind, whose
// process nobody watches.
class HeldArtPlayer : public MusicPlayer
{
public:
    HeldArtPlayer()
        : MusicPlayer(MusicPlayerType::Pandora)
    {
    }
    void getAlbumArt(const AlbumArtCompletion &completion) override { held.append(completion); }
    QList<AlbumArtCompletion> held;
};

QImage filled(const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

TrackPtr trackOn(const QString &album, const QString &artist = QStringLiteral("Artist"),
                 const QString &title = QStringLiteral("Song"))
{
    return Track::create(ItemSourceType::iTunes, QStringLiteral("1"), title, album, artist, 100, false, 1);
}

// Fake players (some with a picture in a local file), the catalogues on 127.0.0.1, the test
// clock for the delays.
class AlbumArtTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        if (IsSkipped())
            return;
        m_environment.set("TROVINE_HOST_ITUNES_STORE", m_store.baseUrl().toString().toUtf8());
        m_environment.set("TROVINE_HOST_SPOTIFY", m_spotify.baseUrl().toString().toUtf8());
        m_spotifyAccounts.guard(m_spotify);
        QFile art(m_folder.filePath(QStringLiteral("art.png")));
        ASSERT_TRUE(art.open(QIODevice::WriteOnly));
        art.write(pngOfSize(QSize(6, 6), Qt::red));
    }

    QVariantMap trackWithArt(Kind kind, bool withArt)
    {
        QVariantMap metadata = trackOf(kind);
        if (withArt)
            metadata.insert(QStringLiteral("mpris:artUrl"),
                            QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("art.png"))).toString());
        return metadata;
    }

    bool isPlaceholder() { return MusicItem::isPlaceholderImage(controller().currentAlbumArt()); }

    // The catalogue requests so far, as "<service> <path>".
    QStringList lookUps()
    {
        QStringList found;
        for (const FakeHttpServer::Request &request : m_store.requests())
            found.append(QStringLiteral("store ") + request.path);
        for (const FakeHttpServer::Request &request : m_spotify.requests())
            found.append(QStringLiteral("spotify ") + request.path);
        return found;
    }

    bool waitForLookUps(int count)
    {
        return EventWait::until([&] { return lookUps().size() >= count; });
    }

    FakeHttpServer m_store;
    FakeSpotifyAccounts m_spotifyAccounts; // outlives the catalogue it guards
    FakeHttpServer m_spotify;
    ScopedEnvironment m_environment;
};

TEST_F(AlbumArtTest, ANewAlbumShowsThePlaceholderAtOnceThenThePlayersPictureOrALookUp)
{
    struct Case {
        const char *name;
        Kind kind;
        bool withArt;
        int delayMs;
        QString lookUp; // empty: the player's picture
    };
    const Case cases[] = {
        {"iTunes with a picture", Kind::iTunes, true, 1000, {}},
        {"iTunes without", Kind::iTunes, false, 1000, QStringLiteral("store /search")},
        {"Spotify with a picture", Kind::Spotify, true, 1000, {}},
        {"Spotify without: by its address", Kind::Spotify, false, 1000,
         QStringLiteral("spotify /v1/tracks/4uLU6hMCjMI75M1A2tKUQC")},
        {"Rdio with a picture", Kind::Rdio, true, 3500, {}},
        {"Rdio without", Kind::Rdio, false, 3500, QStringLiteral("store /search")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_controller.reset();
        m_players.clear();
        m_store.clearRequests();
        m_spotify.clearRequests();
        startPlayer(testCase.kind, QStringLiteral("Playing"), trackWithArt(testCase.kind, testCase.withArt));
        makeController();
        forget();

        m_clock.advance(0); // the start-up refresh
        EXPECT_EQ(logged(kNewArt), 1);
        EXPECT_TRUE(isPlaceholder());
        EXPECT_EQ(controller().currentAlbumArtDetails().albumName,
                  MusicPlayerTypes::rawValue(testCase.kind) + QStringLiteral(" Album"));

        m_clock.advance(testCase.delayMs - 1);
        EXPECT_EQ(logged(kNewArt), 1) << "nothing before the player's delay";
        m_clock.advance(1);
        if (testCase.lookUp.isEmpty()) {
            EXPECT_EQ(logged(kNewArt), 2);
            EXPECT_EQ(controller().currentAlbumArt().pixelColor(2, 2), QColor(Qt::red));
            EXPECT_TRUE(lookUps().isEmpty());
        } else {
            EXPECT_EQ(logged(kNewArt), 1);
            ASSERT_TRUE(waitForLookUps(1));
            EXPECT_EQ(lookUps(), QStringList{testCase.lookUp});
            EXPECT_TRUE(isPlaceholder());
        }
    }
}

TEST_F(AlbumArtTest, TheSameAlbumAgainDoesNothingAndACanonicalSpellingIsTheSame)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"), trackWithArt(Kind::iTunes, true));
    makeController();
    m_clock.advance(1000);
    ASSERT_FALSE(isPlaceholder());
    forget();

    // "é" composed and decomposed.
    controller().setCurrentTrack(trackOn(QStringLiteral("iTunes Album"), QStringLiteral("iTunes Artist"),
                                         QStringLiteral("Another")));
    controller().updateAlbumArt();
    controller().setCurrentAlbumArtDetails({QStringLiteral("Caf\u00e9"), QStringLiteral("Artist")});
    controller().setCurrentTrack(trackOn(QStringLiteral("Cafe\u0301")));
    controller().updateAlbumArt();
    m_clock.advance(5000);
    EXPECT_EQ(logged(kNewArt), 0);
    EXPECT_FALSE(isPlaceholder());

    // Without a track nothing changes either.
    controller().clearCurrentTrackData();
    forget();
    controller().updateAlbumArt();
    EXPECT_EQ(logged(kNewArt), 0);
}

TEST_F(AlbumArtTest, WithTheRemotePlayerOnlyThePlaceholderIsShown)
{
    makeController();
    reportServerName(QStringLiteral("Den"));
    ASSERT_EQ(activeKind(), Kind::Remote);
    m_clock.advance(0);
    controller().setCurrentAlbumArt(filled(Qt::blue));
    controller().setCurrentTrack(trackOn(QStringLiteral("Server Album")));
    forget();

    controller().updateAlbumArt();
    EXPECT_EQ(logged(kNewArt), 1);
    EXPECT_TRUE(isPlaceholder());
    const int pending = m_clock.pendingCount();
    m_clock.advance(10000);
    EXPECT_EQ(logged(kNewArt), 1);
    EXPECT_TRUE(lookUps().isEmpty());
    EXPECT_LE(m_clock.pendingCount(), pending);
}

// The picture follows each song the player reports: Strawberry 1.0 gives each song its own
// mpris:artUrl, also within one album.
TEST_F(AlbumArtTest, ASongOfTheSameAlbumWithAPictureOfItsOwnShowsThatPicture)
{
    QFile blue(m_folder.filePath(QStringLiteral("blue.png")));
    ASSERT_TRUE(blue.open(QIODevice::WriteOnly));
    blue.write(pngOfSize(QSize(6, 6), Qt::blue));
    blue.close();
    FakeMprisPlayer &fake = startPlayer(Kind::iTunes, QStringLiteral("Playing"), trackWithArt(Kind::iTunes, true));
    makeController();
    m_clock.advance(0);
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    ASSERT_EQ(controller().currentAlbumArt().pixelColor(2, 2), QColor(Qt::red));

    // The next song of the album, with a picture of its own.
    QVariantMap next = trackOf(Kind::iTunes, QStringLiteral("Next Song"));
    next.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(blue.fileName()).toString());
    ASSERT_TRUE(fake.setMetadata(next));
    EventWait::drainPosted();
    m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
    EventWait::drainPosted();
    ASSERT_EQ(controller().currentTrack()->name(), QStringLiteral("Next Song"));
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    EXPECT_EQ(controller().currentAlbumArt().pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_TRUE(lookUps().isEmpty());

    // A third song with the same picture keeps it, without the placeholder in between.
    forget();
    next.insert(Mpris::kTitleKey, QStringLiteral("Third Song"));
    ASSERT_TRUE(fake.setMetadata(next));
    EventWait::drainPosted();
    m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
    EventWait::drainPosted();
    ASSERT_EQ(controller().currentTrack()->name(), QStringLiteral("Third Song"));
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    EXPECT_EQ(logged(kNewArt), 0);
    EXPECT_EQ(controller().currentAlbumArt().pixelColor(2, 2), QColor(Qt::blue));

    // A song whose picture's address comes in a later change, once the player has loaded the
    // cover (Strawberry 1.0), after the new song was announced without one.
    QVariantMap fourth = trackOf(Kind::iTunes, QStringLiteral("Fourth Song"));
    ASSERT_TRUE(fake.setMetadata(fourth));
    EventWait::drainPosted();
    m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
    EventWait::drainPosted();
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    ASSERT_TRUE(isPlaceholder());
    fourth.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(blue.fileName()).toString());
    ASSERT_TRUE(fake.setMetadata(fourth));
    EventWait::drainPosted();
    m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
    EventWait::drainPosted();
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    EXPECT_EQ(controller().currentAlbumArt().pixelColor(2, 2), QColor(Qt::blue));
}

// A play request shows the placeholder at once; when it changes nothing (the song is not in
// the library, or is the one playing), the picture of what plays comes back.
// mpv, Celluloid, Totem, Haruna, SMPlayer, cmus and Elisa name no picture for a local file
// they play: the file's own picture is shown (embedded, else a cover beside it), as the search
// results show it, and no catalogue is asked; whether the player names the file by its address
// or, as SMPlayer 22.7 does, by its bare path. A picture the player names comes first; a song
// with no picture of its own still gets the look-up.
TEST_F(AlbumArtTest, ALocalFileWhosePlayerNamesNoPictureShowsItsOwnPicture)
{
    const ByteNamedFiles files(QFile::encodeName(m_folder.filePath(QStringLiteral("music"))));
    const QByteArray withPicture = SyntheticAudioFiles::picturedFlac({}, pngOfSize(QSize(6, 6), Qt::magenta), 1000);
    const QByteArray withoutPicture = SyntheticAudioFiles::silentFlac(1000);
    files.write("embedded/song.flac", withPicture);
    files.write("embedded/cover.png", pngOfSize(QSize(6, 6), Qt::green));
    files.write("covered/song.flac", withoutPicture);
    files.write("covered/Cover.png", pngOfSize(QSize(6, 6), Qt::blue));
    files.write("bare/song.flac", withoutPicture);
    // Characters an address would read as its own ('#' a fragment, '?' a query, '%' an escape).
    files.write("odd #1 100% ?/song.flac", withPicture);
    // A folder named in Latin-1, as old collections name them.
    files.write("caf\xe9/song.flac", withPicture);
    const auto address = [&](const QByteArray &relative) {
        return MusicLibraryItem::fileAddress(files.path(relative));
    };
    const QString named = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("art.png"))).toString(); // red

    struct Case {
        const char *name;
        QString url;    // xesam:url
        QString artUrl; // mpris:artUrl
        std::optional<QColor> shown; // none: the placeholder and the store's look-up
    };
    const Case cases[] = {
        {"the picture in the file", address("embedded/song.flac"), QString(), QColor(Qt::magenta)},
        {"the folder's cover", address("covered/song.flac"), QString(), QColor(Qt::blue)},
        {"a file in a folder named in Latin-1", address("caf\xe9/song.flac"), QString(), QColor(Qt::magenta)},
        {"the library's spelling of the address",
         QStringLiteral("file://localhost")
             + QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("music/covered/song.flac"))).path(),
         QString(), QColor(Qt::blue)},
        {"a bare path (SMPlayer 22.7)", QString::fromUtf8(files.path("covered/song.flac")), QString(),
         QColor(Qt::blue)},
        {"a bare path with '#', '%' and '?' in it", QString::fromUtf8(files.path("odd #1 100% ?/song.flac")), QString(),
         QColor(Qt::magenta)},
        {"the picture the player names first", address("embedded/song.flac"), named, QColor(Qt::red)},
        {"a picture named but not there", address("covered/song.flac"),
         QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("missing.png"))).toString(), QColor(Qt::blue)},
        {"a file without a picture", address("bare/song.flac"), QString(), std::nullopt},
        {"a file that is not there", address("gone/song.flac"), QString(), std::nullopt},
        {"a stream", QStringLiteral("https://radio.invalid/stream.mp3"), QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_controller.reset();
        m_players.clear();
        m_store.clearRequests();
        QVariantMap metadata = trackOf(Kind::iTunes);
        metadata.insert(Mpris::kUrlKey, c.url);
        if (!c.artUrl.isEmpty())
            metadata.insert(Mpris::kArtUrlKey, c.artUrl);
        startPlayer(Kind::iTunes, QStringLiteral("Playing"), metadata);
        makeController();
        m_clock.advance(0);
        ASSERT_TRUE(isPlaceholder());
        m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
        if (c.shown) {
            EXPECT_TRUE(EventWait::until([&] { return !isPlaceholder(); }));
            EXPECT_EQ(controller().currentAlbumArt().pixelColor(2, 2), *c.shown);
            EXPECT_TRUE(lookUps().isEmpty());
        } else {
            EXPECT_TRUE(waitForLookUps(1));
            EXPECT_EQ(lookUps(), QStringList{QStringLiteral("store /search")});
            EXPECT_TRUE(isPlaceholder());
        }
    }
}

// The song changed while its file's picture was read: the picture is dropped.
TEST_F(AlbumArtTest, AFilesPictureReadAfterTheAlbumChangedIsDropped)
{
    QFile song(m_folder.filePath(QStringLiteral("song.flac")));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write(SyntheticAudioFiles::picturedFlac({}, pngOfSize(QSize(6, 6), Qt::magenta), 1000));
    song.close();
    QVariantMap metadata = trackOf(Kind::iTunes);
    metadata.insert(Mpris::kUrlKey, QUrl::fromLocalFile(song.fileName()).toString());
    startPlayer(Kind::iTunes, QStringLiteral("Playing"), metadata);
    makeController();
    m_clock.advance(0);
    // The work queue is held until the album has changed.
    std::promise<void> release;
    SerialQueue::named(QStringLiteral("trovine.playback.track-file-art")).async([wait = release.get_future().share()] {
        wait.wait();
    });
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    controller().setCurrentTrack(trackOn(QStringLiteral("Another Album")));
    controller().updateAlbumArt();
    forget();
    release.set_value();
    ASSERT_TRUE(EventWait::untilQueueIdle(QStringLiteral("trovine.playback.track-file-art")));
    EventWait::drainPosted();
    EXPECT_EQ(logged(kNewArt), 0);
    EXPECT_TRUE(isPlaceholder());
}

TEST_F(AlbumArtTest, APlayRequestThatChangesNothingGetsThePictureBack)
{
    RecordingAlertPresenter alerts;
    startPlayer(Kind::iTunes, QStringLiteral("Playing"), trackWithArt(Kind::iTunes, true));
    makeController();
    m_clock.advance(0);
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    ASSERT_EQ(controller().currentAlbumArt().pixelColor(2, 2), QColor(Qt::red));

    controller().playiTunesTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Missing"),
                                                    QStringLiteral("iTunes Album"), QStringLiteral("iTunes Artist"), 200,
                                                    false, 1));
    EXPECT_TRUE(isPlaceholder());
    m_clock.advance(PlayerController::kScriptedPlayerArtDelayMs);
    EXPECT_EQ(controller().currentAlbumArt().pixelColor(2, 2), QColor(Qt::red));
    EXPECT_TRUE(lookUps().isEmpty());
}

TEST_F(AlbumArtTest, APictureArrivingAfterTheAlbumChangedIsDropped)
{
    makeController();
    ASSERT_FALSE(controller().activePlayer());
    const auto player = std::make_shared<HeldArtPlayer>();
    controller().switchToPlayer(player);
    ASSERT_EQ(controller().activePlayer(), player);
    controller().setCurrentTrack(trackOn(QStringLiteral("First")));
    controller().updateAlbumArt();
    m_clock.advance(PlayerController::kPandoraArtDelayMs);
    ASSERT_EQ(player->held.size(), 1);

    controller().setCurrentTrack(trackOn(QStringLiteral("Second")));
    controller().updateAlbumArt();
    forget();
    player->held.takeFirst()(filled(Qt::green));
    EXPECT_EQ(logged(kNewArt), 0);
    EXPECT_TRUE(isPlaceholder());

    // The second album's picture, in time, is shown.
    m_clock.advance(PlayerController::kPandoraArtDelayMs);
    ASSERT_EQ(player->held.size(), 1);
    player->held.takeFirst()(filled(Qt::yellow));
    EXPECT_EQ(logged(kNewArt), 1);
    EXPECT_EQ(controller().currentAlbumArt().pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(AlbumArtTest, ALookUpsPictureIsAdoptedOnlyForTheCurrentAlbumOverThePlaceholder)
{
    struct Case {
        const char *name;
        QString albumName;
        bool placeholderShown;
        bool adopted;
    };
    const Case cases[] = {
        {"another album", QStringLiteral("Other"), true, false},
        {"the right album over a real picture", QStringLiteral("Caf\u00e9"), false, false},
        {"the right album over the placeholder", QStringLiteral("Caf\u00e9"), true, true},
        {"a canonically equal spelling", QStringLiteral("Cafe\u0301"), true, true},
    };
    makeController();
    controller().setCurrentTrack(trackOn(QStringLiteral("Caf\u00e9")));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        controller().setCurrentAlbumArt(testCase.placeholderShown ? MusicItem::sharedAlbumArtworkImage()
                                                                  : filled(Qt::blue));
        forget();
        // Track and artist names play no part.
        controller().replaceAlbumArt(filled(Qt::green), QStringLiteral("Any title"), QStringLiteral("Any artist"),
                                     testCase.albumName);
        EXPECT_EQ(logged(kNewArt), testCase.adopted ? 1 : 0);
        EXPECT_EQ(controller().currentAlbumArt().pixelColor(0, 0) == QColor(Qt::green), testCase.adopted);
    }

    controller().clearCurrentTrackData();
    controller().setCurrentAlbumArt(MusicItem::sharedAlbumArtworkImage());
    forget();
    controller().replaceAlbumArt(filled(Qt::green), {}, {}, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(logged(kNewArt), 0) << "no current track";
}

TEST_F(AlbumArtTest, EveryAssignmentPostsAndGoesToClientsAlsoOfTheSameImage)
{
    makeController();
    const QImage blue = filled(Qt::blue);
    forget();
    // The picture goes out once it is encoded (off the main thread); each assignment made after
    // the previous one went out is sent again, the same picture too.
    qsizetype sent = 0;
    const auto sentReaches = [&](qsizetype count) {
        return EventWait::until([&] {
            sent += payloads(QStringLiteral("albumArtChanged")).size();
            return sent >= count;
        });
    };
    controller().setCurrentAlbumArt(blue);
    EXPECT_TRUE(sentReaches(1));
    controller().setCurrentAlbumArt(blue);
    EXPECT_TRUE(sentReaches(2));
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(logged(kNewArt), 2);
}

} // namespace
