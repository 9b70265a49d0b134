/*
 * Drives CoreDataController through adding, removing, listing, updating and looking up favourites,
 * with its store kept in temporary folders. The fixture opens a LocalStoreStack, publishes it to
 * ObjectContextProvider and hands it to a controller, while recorders collect notifications,
 * reports, alerts and link messages. Tests act through the controller, or write records straight
 * into the context to set up states a toggle would not give. Restarting closes and reopens the
 * store over the same folders, so what is read afterwards has been through the disk. The player,
 * reporter and defaults are shared across tests and must be put back at the end.
 */
#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "model/Track.h"
#include "platform/ManagedObjectContext.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectContextProvider.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "services/reporting/DataReporter.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpotifyAccounts.h"
#include "support/LinkMessageReader.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString kFavoritesUpdate = QStringLiteral("FavoritesUpdate");
// Written to the defaults as the host name and expected back as the user name in the link message,
// so both places must use this one constant.
const QString kHostName = QStringLiteral("Studio Mac");

// The id comes from the name alone, so tracks that differ only in album or artist share an id.
// IdentityTest relies on this: such tracks still count as different favourites, so the id does not
// decide a match. Keys left out stay absent rather than empty.
TrackPtr makeTrack(const QString &name, const QString &album, const QString &artist,
                   std::optional<QString> iTunesKey = std::nullopt, std::optional<QString> spotifyKey = std::nullopt)
{
    TrackPtr track = Track::UnknownTrack(QStringLiteral("id-") + name, name, album, artist, 200, false, 1);
    track->setITunesPlayKey(iTunesKey);
    track->setSpotifyPlayKey(spotifyKey);
    return track;
}

// One report as it arrived, with the notification count at that moment, so that a test can check
// the order of the two and not just that both happened.
struct Report {
    QString event;
    QVariantMap data;
    int updatesBefore; // "FavoritesUpdate" notifications delivered before the report
};

// Gives each test its own folders, defaults, store and controller. The order of the steps in SetUp
// and TearDown matters, because the controller and the context provider hold plain pointers to the
// stack.
class FavoritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults live in the temporary configuration folder and are put in place before the
        // store opens, so nothing later in the set-up reads settings left by another test.
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/defaults.plist")));
        openStore();
        // The reporter is shared and outlives the fixture while the lambda captures this, so the
        // connection is kept and must be cut in TearDown.
        m_reportConnection = QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady,
                                              [this](const QString &event, const QVariantMap &data) {
                                                  // The discovery refresh each save starts reports its own time.
                                                  if (event == QLatin1String("album_fetch"))
                                                      return;
                                                  // The count is taken while the signal is being
                                                  // delivered. Reading it after the toggle would give
                                                  // the same number whether the report came before or
                                                  // after the notification.
                                                  reports.append({event, data, int(updates.count(kFavoritesUpdate))});
                                              });
        // A fatal failure inside connect() would only leave that function. The macro makes it end
        // SetUp as well, so the test body does not run without a link.
        ASSERT_NO_FATAL_FAILURE(link.connect());
    }

    void TearDown() override
    {
        // Let the discovery refreshes started by the saves finish while the store stands.
        EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(SearchController::kFavoriteRelatedAlbumDispatchQueue)));
        // Work the refreshes posted to this thread must run now, while the controller and the
        // store still exist.
        EventWait::drainPosted();
        // The player controller is shared, so a track left in it would count as playing in the
        // next test and could change whether a link message is expected.
        PlayerController::sharedController().setCurrentTrack(nullptr);
        QObject::disconnect(m_reportConnection);
        closeStore();
        UserDefaults::setStandard(nullptr);
    }

    // The stack comes first because the provider and the controller both take its address.
    void openStore()
    {
        stack = std::make_unique<LocalStoreStack>();
        ObjectContextProvider::setApplication(stack.get());
        controller = std::make_unique<CoreDataController>(stack.get());
    }
    // Undoes openStore() in reverse: the controller goes while its stack still exists, and the
    // provider lets go of the stack before it is destroyed. Otherwise either would be left with a
    // dangling pointer.
    void closeStore()
    {
        controller.reset();
        ObjectContextProvider::setApplication(nullptr);
        stack.reset();
    }
    // Stands in for quitting and launching again. The folders stay, so the new stack finds the
    // same store, but the new controller has no loaded list and takes its favourites from the
    // store.
    void restart()
    {
        closeStore();
        openStore();
    }

    // Adds a record directly through the context, as a store written by other means would.
    FavoritePtr storeRecord(const std::optional<QString> &name, const std::optional<QString> &album,
                            const std::optional<QString> &artist, const std::optional<QDateTime> &created = {})
    {
        // This bypasses the controller, so its loaded list is not dropped and a test that needs
        // the new record must cause a reload itself.
        auto context = stack->managedObjectContext();
        auto favorite = std::dynamic_pointer_cast<Favorite>(context->insertNewObject(QStringLiteral("Favorite")));
        favorite->setTrackName(name);
        favorite->setTrackAlbum(album);
        favorite->setTrackArtist(artist);
        // Without a date the attribute is left untouched, which gives a record that has no date
        // set by the caller.
        if (created)
            favorite->setCreationDate(created);
        EXPECT_TRUE(context->save());
        return favorite;
    }

    // A record without a name shows as a marker text, so it cannot be mistaken for one whose name
    // is empty.
    QStringList names(const QList<FavoritePtr> &favorites)
    {
        QStringList result;
        for (const auto &favorite : favorites)
            result.append(favorite->trackName().value_or(QStringLiteral("<none>")));
        return result;
    }

    // Declared first and so destroyed last: the folders outlast the store even if TearDown did not
    // get to close it. The controller at the end of the list goes before the stack it points to.
    TemporaryXdgFolders xdg;
    RecordingAlertPresenter alerts;
    NotificationRecorder updates{{kFavoritesUpdate}};
    QList<Report> reports;
    LinkMessageReader link;
    std::unique_ptr<LocalStoreStack> stack;
    std::unique_ptr<CoreDataController> controller;

private:
    QMetaObject::Connection m_reportConnection;
};

// --- toggling under the conditions that decide the reports and the link message

enum class Playing { Nothing, SameTrack, SameSongOtherCase, OtherTrack };

// The two expectations are separate because different conditions decide them. The link message
// depends on the playing track, the remote activity setting and the host name. The reports depend
// on data collection and on where the toggle came from.
struct ToggleCase {
    const char *name;
    Playing playing;
    QVariant showRemoteActivity; // invalid: not set
    QVariant hostName;           // invalid: not set
    bool dataCollection;
    ReportEventLocation location;
    bool expectLink;
    bool expectReports;
};

// GoogleTest calls this to show the parameter in a failure. Without it the struct would be printed
// as raw bytes.
void PrintTo(const ToggleCase &c, std::ostream *os) { *os << c.name; }

class ToggleTest : public FavoritesTest, public ::testing::WithParamInterface<ToggleCase>
{
};

TEST_P(ToggleTest, AddsThenRemovesWithNotificationReportsAndLinkMessage)
{
    const ToggleCase &c = GetParam();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("Show Remote Activity"), c.showRemoteActivity);
    defaults.setValue(QStringLiteral("Host Name"), c.hostName);
    defaults.setBool(QStringLiteral("Data Collection"), c.dataCollection);

    // Both play keys are set and no Rdio key, so the test can tell that keys are copied into the
    // record and that an absent one stays absent.
    const TrackPtr track = makeTrack("Song", "Album", "Artist", "00AB00AB00AB00AB", "spotify:track:7");
    switch (c.playing) {
    case Playing::Nothing:
        break;
    case Playing::SameTrack:
        PlayerController::sharedController().setCurrentTrack(track);
        break;
    case Playing::SameSongOtherCase:
        // This track has another id and no play keys, so the link message it leads to must rest on
        // name, album and artist compared without regard to case. Matching a stored favourite is
        // stricter and does respect case.
        PlayerController::sharedController().setCurrentTrack(makeTrack("SONG", "album", "ARTIST"));
        break;
    case Playing::OtherTrack:
        PlayerController::sharedController().setCurrentTrack(makeTrack("Other", "Album", "Artist"));
        break;
    }

    const QDateTime before = QDateTime::currentDateTimeUtc();
    controller->toggleFavoriteTrack(track, c.location);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    // Nothing runs the event loop between the toggle and this check, so the notification has to be
    // delivered before toggleFavoriteTrack() returns.
    EXPECT_EQ(updates.count(kFavoritesUpdate), 1);
    const FavoritePtr favorite = controller->checkIfTrackExists(*track);
    ASSERT_NE(favorite, nullptr);
    EXPECT_EQ(favorite->iTunesPlayKey(), QStringLiteral("00AB00AB00AB00AB"));
    EXPECT_EQ(favorite->spotifyPlayKey(), QStringLiteral("spotify:track:7"));
    EXPECT_EQ(favorite->rdioPlayKey(), std::nullopt);
    ASSERT_TRUE(favorite->creationDate());
    // The creation date must fall between the two clock readings around the toggle. One
    // millisecond of slack at either end keeps rounding from failing the test.
    EXPECT_GE(*favorite->creationDate(), before.addMSecs(-1));
    EXPECT_LE(*favorite->creationDate(), after.addMSecs(1));

    const QVariantMap reportData{{"title", "Song"}, {"artist", "Artist"}, {"album", "Album"},
                                 {"location", reportEventLocationName(c.location)}};
    if (c.expectReports) {
        // An assertion rather than an expectation, because the next lines index the first report.
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].event, QStringLiteral("add_favorite"));
        EXPECT_EQ(reports[0].data, reportData);
        EXPECT_EQ(reports[0].updatesBefore, 1) << "the save and its notification come first";
    } else {
        EXPECT_TRUE(reports.isEmpty());
    }
    // Reading the messages also takes them away: the check after the removal expects an empty list
    // even in the cases where one message was found here.
    const auto sent = link.messages();
    if (c.expectLink) {
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0], (QVariantMap{{"action", "reportAddedToFavorites"},
                                        {"payload", QVariantMap{{"userName", kHostName}}}}));
    } else {
        EXPECT_TRUE(sent.isEmpty());
    }

    // Only the reports are cleared. The notification count runs on, which is why the removal is
    // expected to bring it to 2 and not to 1.
    reports.clear();
    controller->toggleFavoriteTrack(track, c.location);
    EXPECT_EQ(updates.count(kFavoritesUpdate), 2);
    EXPECT_EQ(controller->checkIfTrackExists(*track), nullptr);
    EXPECT_TRUE(controller->favoriteTracks().isEmpty());
    if (c.expectReports) {
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].event, QStringLiteral("remove_favorite"));
        EXPECT_EQ(reports[0].data, reportData);
    } else {
        EXPECT_TRUE(reports.isEmpty());
    }
    EXPECT_TRUE(link.messages().isEmpty()) << "a removal is never announced";
}

// PlayingAndShown meets every condition; the other rows mostly take one away. The text YES does
// not count as a true setting, so it gives no message. The hotkey and switched-off data collection
// silence the reports but leave the message. The row names become part of the test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ToggleTest,
    ::testing::Values(
        ToggleCase{"NothingPlaying", Playing::Nothing, true, kHostName, true, ReportEventLocation::Panel, false, true},
        ToggleCase{"OtherTrackPlaying", Playing::OtherTrack, true, kHostName, true, ReportEventLocation::Panel, false, true},
        ToggleCase{"PlayingAndShown", Playing::SameTrack, true, kHostName, true, ReportEventLocation::Window, true, true},
        ToggleCase{"PlayingInOtherCase", Playing::SameSongOtherCase, true, kHostName, true, ReportEventLocation::Window,
                   true, true},
        ToggleCase{"RemoteActivityOff", Playing::SameTrack, false, kHostName, true, ReportEventLocation::Panel, false, true},
        ToggleCase{"RemoteActivityUnset", Playing::SameTrack, QVariant(), kHostName, true, ReportEventLocation::Panel,
                   false, true},
        ToggleCase{"RemoteActivityNotABoolean", Playing::SameTrack, QStringLiteral("YES"), kHostName, true,
                   ReportEventLocation::Panel, false, true},
        ToggleCase{"HostNameUnset", Playing::SameTrack, true, QVariant(), true, ReportEventLocation::Panel, false, true},
        ToggleCase{"FromTheHotkey", Playing::SameTrack, true, kHostName, true, ReportEventLocation::Hotkey, true, false},
        ToggleCase{"DataCollectionOff", Playing::SameTrack, true, kHostName, false, ReportEventLocation::Panel, true,
                   false}),
    [](const ::testing::TestParamInfo<ToggleCase> &info) { return std::string(info.param.name); });

TEST_F(FavoritesTest, WithoutAStoreAToggleKeepsNothingAndReportsNothing)
{
    // SetUp has already opened a working store, so it is closed before the path is blocked and
    // opened again afterwards.
    closeStore();
    ASSERT_TRUE(QDir().mkpath(xdg.dataHome()));
    // A plain file takes the name the store's folder would have, so the folder cannot be created
    // and the store cannot open.
    QFile blocker(xdg.dataHome() + QStringLiteral("/co.ferrow.Trovine"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openStore();

    // Everything that would lead to reports and a link message is switched on, so their absence
    // below can only come from the missing store.
    UserDefaults::standard().setBool(QStringLiteral("Show Remote Activity"), true);
    UserDefaults::standard().setString(QStringLiteral("Host Name"), kHostName);
    UserDefaults::standard().setBool(QStringLiteral("Data Collection"), true);
    const TrackPtr track = makeTrack("Song", "Album", "Artist");
    PlayerController::sharedController().setCurrentTrack(track);

    controller->toggleFavoriteTrack(track, ReportEventLocation::Panel);
    // The first toggle kept nothing, so this one finds no favourite to remove either. It still
    // posts its notification, which makes two.
    controller->toggleFavoriteTrack(track, ReportEventLocation::Panel);

    EXPECT_EQ(updates.count(kFavoritesUpdate), 2) << "the list is still told to re-read";
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(link.messages().isEmpty());
    EXPECT_EQ(controller->checkIfTrackExists(*track), nullptr);
    EXPECT_TRUE(controller->favoriteTracks().isEmpty());
    EXPECT_TRUE(controller->fetchRecentArtistNames(5).isEmpty());
    // One alert for the whole test: opening the store, two toggles and several reads must not each
    // raise their own.
    EXPECT_EQ(alerts.count(), 1);
}

// --- identity

struct IdentityCase {
    const char *name;
    QString trackName;
    QString album;
    QString artist;
    // 0 means the second toggle matched the first record and removed it; 2 means it was taken for
    // another song and added beside it.
    int recordsAfterToggle;
};

void PrintTo(const IdentityCase &c, std::ostream *os) { *os << c.name; }

class IdentityTest : public FavoritesTest, public ::testing::WithParamInterface<IdentityCase>
{
};

TEST_P(IdentityTest, OnlyAnExactMatchIsTheSameFavorite)
{
    controller->toggleFavoriteTrack(makeTrack("Song", "Album", QStringLiteral("Beyonc\u00E9")), ReportEventLocation::Panel);
    const IdentityCase &c = GetParam();
    controller->toggleFavoriteTrack(makeTrack(c.trackName, c.album, c.artist), ReportEventLocation::Panel);
    EXPECT_EQ(controller->loadFavoriteTracks().size(), c.recordsAfterToggle);
}

// DecomposedAccent looks the same on screen as the stored artist, but spells the last letter as e
// plus a combining accent, two code points instead of one. It must still be a different favourite,
// unlike in the recent artists, where the two spellings are one.
INSTANTIATE_TEST_SUITE_P(
    Variants, IdentityTest,
    ::testing::Values(IdentityCase{"Identical", "Song", "Album", QStringLiteral("Beyonc\u00E9"), 0},
                      IdentityCase{"AlbumCase", "Song", "album", QStringLiteral("Beyonc\u00E9"), 2},
                      IdentityCase{"NameCase", "SONG", "Album", QStringLiteral("Beyonc\u00E9"), 2},
                      IdentityCase{"TrailingSpace", "Song ", "Album", QStringLiteral("Beyonc\u00E9"), 2},
                      IdentityCase{"DecomposedAccent", "Song", "Album", QStringLiteral("Beyonce\u0301"), 2},
                      IdentityCase{"NoAccent", "Song", "Album", QStringLiteral("Beyonce"), 2}),
    [](const ::testing::TestParamInfo<IdentityCase> &info) { return std::string(info.param.name); });

TEST_F(FavoritesTest, TheNewestOfSeveralMatchingRecordsIsTheFavorite)
{
    const QDateTime older = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());
    const QDateTime newer = older.addDays(3);
    // Stored newest first, so that the row order alone would pick the wrong one.
    storeRecord("Song", "Album", "Artist", newer);
    storeRecord("Song", "Album", "Artist", older);
    const TrackPtr track = makeTrack("Song", "Album", "Artist");

    ASSERT_NE(controller->checkIfTrackExists(*track), nullptr);
    EXPECT_EQ(controller->checkIfTrackExists(*track)->creationDate(), newer);
    // The toggle removes only the newest match. The older record stays and becomes the favourite,
    // so the track is still a favourite after one toggle.
    controller->toggleFavoriteTrack(track, ReportEventLocation::Window);
    ASSERT_NE(controller->checkIfTrackExists(*track), nullptr);
    EXPECT_EQ(controller->checkIfTrackExists(*track)->creationDate(), older);
}

// --- the list

TEST_F(FavoritesTest, TheListSortsNamesLikeAFileBrowserByEachKeyInBothDirections)
{
    // Record i carries values[i] as its name, a rotated value as artist and another as album,
    // so each key gives a different record order.
    const QStringList values = {QStringLiteral("Track 10"), QStringLiteral("track 2"),  QStringLiteral("aaa"),
                                QStringLiteral("Track 1"),  QStringLiteral("\uFF54rack 3"), QStringLiteral("AAA")};
    // Digits compare as numbers, so 2 and 3 come before 10. Case matters only between otherwise
    // equal texts, with AAA before aaa, and the full-width t sorts like a plain one.
    const QStringList sorted = {QStringLiteral("AAA"),     QStringLiteral("aaa"),          QStringLiteral("Track 1"),
                                QStringLiteral("track 2"), QStringLiteral("\uFF54rack 3"), QStringLiteral("Track 10")};
    // With six values, record 0 gets values 0, 2 and 4 as name, artist and album, and record 5
    // gets values 5, 1 and 3. Each column holds every value once, so one expected list serves all
    // three keys.
    const qsizetype n = values.size();
    for (qsizetype i = 0; i < n; ++i)
        storeRecord(values[i], values[(i + 2) % n], values[(i + 4) % n]);
    // One record without any of the three: before every text from A to Z.
    storeRecord(std::nullopt, std::nullopt, std::nullopt);

    struct Key {
        FavoriteTrackSortOptions option;
        std::function<std::optional<QString>(const Favorite &)> read;
    };
    const QList<Key> keys = {{FavoriteTrackSortOptions::TrackName, &Favorite::trackName},
                             {FavoriteTrackSortOptions::ArtistName, &Favorite::trackArtist},
                             {FavoriteTrackSortOptions::AlbumName, &Favorite::trackAlbum}};
    for (const Key &key : keys) {
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(key.option) << (ascending ? " A-Z" : " Z-A"));
            // The direction goes first because it does not reload the list by itself. Setting the
            // option afterwards does, and the reload then uses both.
            controller->setFavoriteTrackSortAscending(ascending);
            controller->setFavoriteTrackSortOption(key.option);
            QStringList listed;
            for (const auto &favorite : controller->favoriteTracks())
                listed.append(key.read(*favorite).value_or(QStringLiteral("<none>")));
            // The record without texts leads from A to Z and ends the list from Z to A, so the
            // descending order is the exact reverse.
            QStringList expected = QStringList{QStringLiteral("<none>")} + sorted;
            if (!ascending)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(listed, expected);
        }
    }
}

TEST_F(FavoritesTest, TheListReloadsOnlyAfterASaveTheSortOptionOrAnExplicitReset)
{
    storeRecord("A", "Album", "Artist");
    storeRecord("B", "Album", "Artist");
    EXPECT_EQ(names(controller->favoriteTracks()), (QStringList{"A", "B"}));
    // An empty optional means the list is not loaded; the first read of favoriteTracks() fills it.
    EXPECT_TRUE(controller->_favoriteTracks().has_value());

    storeRecord("C", "Album", "Artist"); // behind the controller's back
    EXPECT_EQ(names(controller->favoriteTracks()), (QStringList{"A", "B"})) << "the loaded list is kept";
    controller->setFavoriteTrackSortAscending(false);
    EXPECT_EQ(names(controller->favoriteTracks()), (QStringList{"A", "B"})) << "the direction alone reloads nothing";
    // Setting the option reloads even though its value is unchanged. The reload picks up both C
    // and the descending direction set earlier, hence C, B, A.
    controller->setFavoriteTrackSortOption(FavoriteTrackSortOptions::TrackName); // the value it had
    EXPECT_EQ(names(controller->favoriteTracks()), (QStringList{"C", "B", "A"}));

    storeRecord("D", "Album", "Artist");
    controller->set_favoriteTracks(std::nullopt);
    EXPECT_EQ(names(controller->favoriteTracks()), (QStringList{"D", "C", "B", "A"}));

    storeRecord("E", "Album", "Artist");
    // The toggle saves through the controller, which drops the list, so the next read also finds
    // E, stored directly before it. The order is still descending.
    controller->toggleFavoriteTrack(makeTrack("F", "Album", "Artist"), ReportEventLocation::Window);
    EXPECT_FALSE(controller->_favoriteTracks().has_value()) << "a save drops the list";
    EXPECT_EQ(names(controller->favoriteTracks()), (QStringList{"F", "E", "D", "C", "B", "A"}));
}

TEST_F(FavoritesTest, TheListWithholdsTheRdioKeyButTheStoreKeepsIt)
{
    // storeRecord() saved before this key was set, so a second save is needed to bring the key
    // into the store.
    storeRecord("Song", "Album", "Artist")->setRdioPlayKey(QStringLiteral("t1234567"));
    ASSERT_TRUE(stack->managedObjectContext()->save());

    const auto listed = controller->favoriteTracks();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]->rdioPlayKey(), std::nullopt);

    // Saves follow; the stored key must outlive them.
    controller->toggleFavoriteTrack(makeTrack("Other", "Album", "Artist"), ReportEventLocation::Panel);
    // The listed entry shows no Rdio key. Updating through it must not write that absence back
    // over the stored key.
    controller->updateFavoriteTrack(listed[0], *makeTrack("Song", "Album", "Artist"));
    EXPECT_EQ(controller->checkIfTrackExists(*makeTrack("Song", "Album", "Artist"))->rdioPlayKey(),
              QStringLiteral("t1234567"));
    restart();
    const auto stored = controller->checkIfTrackExists(*makeTrack("Song", "Album", "Artist"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->rdioPlayKey(), QStringLiteral("t1234567"));
}

struct UpdateCase {
    const char *name;
    std::optional<QString> iTunesKey;
    std::optional<QString> spotifyKey;
};

void PrintTo(const UpdateCase &c, std::ostream *os) { *os << c.name; }

class UpdateTest : public FavoritesTest, public ::testing::WithParamInterface<UpdateCase>
{
};

TEST_P(UpdateTest, WritesTheKeysTheTrackHasIntoTheStoredRecordAndSaves)
{
    const UpdateCase &c = GetParam();
    controller->toggleFavoriteTrack(makeTrack("Song", "Album", "Artist", QStringLiteral("OLDKEY0000000000")),
                                    ReportEventLocation::Panel);
    // value(0) gives a null pointer for an empty list, which the next assertion catches, where
    // indexing would be out of bounds.
    const FavoritePtr listed = controller->favoriteTracks().value(0);
    ASSERT_NE(listed, nullptr);
    const auto notificationsBefore = updates.count(kFavoritesUpdate);

    controller->updateFavoriteTrack(listed, *makeTrack("Song", "Album", "Artist", c.iTunesKey, c.spotifyKey));
    EXPECT_EQ(updates.count(kFavoritesUpdate), notificationsBefore + 1) << "it saves and posts even with nothing new";
    // A key the track lacks leaves the stored one alone: SpotifyOnly keeps OLDKEY0000000000 and
    // adds the Spotify key. The record began without a Spotify key, so there the expectation is
    // simply the track's own.
    const std::optional<QString> expectedITunes = c.iTunesKey ? c.iTunesKey : QStringLiteral("OLDKEY0000000000");
    EXPECT_EQ(listed->iTunesPlayKey(), expectedITunes);
    EXPECT_EQ(listed->spotifyPlayKey(), c.spotifyKey);

    // The checks so far could be met by objects in memory. Reopening the store shows that the keys
    // were written.
    restart();
    const FavoritePtr stored = controller->checkIfTrackExists(*makeTrack("Song", "Album", "Artist"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->iTunesPlayKey(), expectedITunes);
    EXPECT_EQ(stored->spotifyPlayKey(), c.spotifyKey);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UpdateTest,
    ::testing::Values(UpdateCase{"Both", QStringLiteral("1234567890ABCDEF"), QStringLiteral("spotify:track:9")},
                      UpdateCase{"SpotifyOnly", std::nullopt, QStringLiteral("spotify:track:9")},
                      UpdateCase{"None", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<UpdateCase> &info) { return std::string(info.param.name); });

TEST_F(FavoritesTest, FavoritesSurviveARestart)
{
    controller->toggleFavoriteTrack(makeTrack("One", "First Album", "Artist", "AAAAAAAAAAAAAAAA"), ReportEventLocation::Panel);
    controller->toggleFavoriteTrack(makeTrack("Two", "Second Album", "Artist", std::nullopt, "spotify:track:2"),
                                    ReportEventLocation::Window);
    // Added and removed again, so the restart also has to show that a removal lasts.
    controller->toggleFavoriteTrack(makeTrack("Gone", "Album", "Artist"), ReportEventLocation::Window);
    controller->toggleFavoriteTrack(makeTrack("Gone", "Album", "Artist"), ReportEventLocation::Window);
    const auto before = controller->favoriteTracks();

    restart();
    const auto after = controller->favoriteTracks();
    ASSERT_EQ(names(after), (QStringList{"One", "Two"}));
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]->trackAlbum(), before[i]->trackAlbum());
        EXPECT_EQ(after[i]->iTunesPlayKey(), before[i]->iTunesPlayKey());
        EXPECT_EQ(after[i]->spotifyPlayKey(), before[i]->spotifyPlayKey());
        EXPECT_EQ(after[i]->creationDate(), before[i]->creationDate());
    }
}

// --- recent artists

struct RecentArtistsCase {
    const char *name;
    QList<std::optional<QString>> artistsInCreationOrder;
    bool ascending;
    // How many favourites are looked at, not how many artists are returned. Repeated or absent
    // artists are not made up for by reading further.
    qint64 count;
    QStringList expected;
};

void PrintTo(const RecentArtistsCase &c, std::ostream *os) { *os << c.name; }

class RecentArtistsTest : public FavoritesTest, public ::testing::WithParamInterface<RecentArtistsCase>
{
};

TEST_P(RecentArtistsTest, GivesDistinctArtistsOfTheFirstFavoritesInCreationOrder)
{
    const RecentArtistsCase &c = GetParam();
    int n = 0;
    for (const auto &artist : c.artistsInCreationOrder) {
        ++n;
        // A track needs an artist text, so a record without one is stored directly. It gets the
        // current time as its date to keep its place in the creation order.
        if (artist)
            controller->toggleFavoriteTrack(makeTrack(QStringLiteral("Song %1").arg(n), "Album", *artist),
                                            ReportEventLocation::Panel);
        else
            storeRecord(QStringLiteral("Song %1").arg(n), QStringLiteral("Album"), std::nullopt,
                        QDateTime::currentDateTimeUtc());
    }
    // The sort direction of the list also decides which end counts as first here: ascending starts
    // from the oldest favourite, descending from the newest.
    controller->setFavoriteTrackSortAscending(c.ascending);
    EXPECT_EQ(controller->fetchRecentArtistNames(c.count), c.expected);
}

const QList<std::optional<QString>> kAABC = {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"),
                                             QStringLiteral("C")};

// OldestThree reads A, A, B and gives A, B. A count of zero or below gives nothing, and one above
// the number stored gives all. The two spellings of the accented name merge into the first one
// met, while the lower-case one stays separate. In the last case the two records read are the one
// without artist and X, so Y is not reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentArtistsTest,
    ::testing::Values(
        RecentArtistsCase{"OldestThree", kAABC, true, 3, {"A", "B"}},
        RecentArtistsCase{"Zero", kAABC, true, 0, {}},
        RecentArtistsCase{"Negative", kAABC, true, -4, {}},
        RecentArtistsCase{"NewestTwo", kAABC, false, 2, {"C", "B"}},
        RecentArtistsCase{"NewestAll", kAABC, false, 4, {"C", "B", "A"}},
        RecentArtistsCase{"MoreThanStored", kAABC, true, 50, {"A", "B", "C"}},
        RecentArtistsCase{"CanonicalSpellingsAreOneCaseIsNot",
                          {QStringLiteral("Beyonc\u00E9"), QStringLiteral("Beyonce\u0301"), QStringLiteral("beyonc\u00E9")},
                          true,
                          3,
                          {QStringLiteral("Beyonc\u00E9"), QStringLiteral("beyonc\u00E9")}},
        RecentArtistsCase{"ARecordWithoutArtistStillCounts",
                          {std::nullopt, QStringLiteral("X"), QStringLiteral("Y")}, true, 2, {"X"}}),
    [](const ::testing::TestParamInfo<RecentArtistsCase> &info) { return std::string(info.param.name); });

TEST_F(FavoritesTest, AmongRecordsSharingACreationDateTheLaterOneIsTheNewer)
{
    // Favourites toggled within one millisecond carry the same date.
    const QDateTime same = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());
    // With equal dates, only the order of insertion is left to tell these three apart.
    storeRecord("Song", "Album", "A", same);
    storeRecord("Song", "Album", "B", same);
    storeRecord("Song", "Album", "C", same);

    struct Case {
        bool ascending;
        qint64 count;
        QStringList expected;
    };
    const Case cases[] = {{true, 1, {"A"}}, {true, 3, {"A", "B", "C"}}, {false, 1, {"C"}}, {false, 2, {"C", "B"}}};
    for (const Case &c : cases) {
        controller->setFavoriteTrackSortAscending(c.ascending);
        EXPECT_EQ(controller->fetchRecentArtistNames(c.count), c.expected) << c.ascending << " " << c.count;
    }

    // The same rule picks the favourite of a track among duplicates of one date.
    const FavoritePtr first = storeRecord("Twice", "Album", "Artist", same);
    const FavoritePtr second = storeRecord("Twice", "Album", "Artist", same);
    // Unlike the recent artists, the look-up of a track ignores the list's direction: the later
    // record wins both ways.
    for (const bool ascending : {true, false}) {
        controller->setFavoriteTrackSortAscending(ascending);
        EXPECT_EQ(controller->checkIfTrackExists(*makeTrack("Twice", "Album", "Artist")), second) << ascending;
    }
}

TEST_F(FavoritesTest, RecentArtistsAreFetchedOnTheMainThreadForAWorker)
{
    FakeSpotifyAccounts accounts;
    FakeHttpServer spotify;
    accounts.guard(spotify);
    ScopedEnvironment hosts;
    // The saves below start refreshes that search the service, so its address is pointed at the
    // local fake server first. The override is declared after the server and is therefore undone
    // before the server goes away.
    hosts.set(ServiceHosts::environmentVariable(ServiceHost::Spotify).toLatin1(), spotify.baseUrl().toString().toLatin1());
    for (const char *artist : {"A", "B", "C"})
        controller->toggleFavoriteTrack(makeTrack(QStringLiteral("Song by ") + artist, "Album", artist),
                                        ReportEventLocation::Panel);

    // A plain worker thread, while the main thread keeps its event loop running.
    std::atomic<bool> done{false};
    QStringList fromWorker;
    std::thread worker([&] {
        fromWorker = controller->fetchRecentArtistNames(2);
        done = true;
    });
    // Waiting this way keeps the main event loop running, which the worker's fetch needs because
    // it is carried out on this thread. Joining straight away would block both threads for good.
    const bool finished = EventWait::until([&done] { return done.load(); }, 10000);
    worker.join();
    ASSERT_TRUE(finished) << "the worker never got its answer";
    EXPECT_EQ(fromWorker, (QStringList{"A", "B"}));

    // The discovery refresh every save starts runs on its queue the same way: the third one
    // looks up the related artists of all three.
    EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(SearchController::kFavoriteRelatedAlbumDispatchQueue)));
    QStringList searched;
    for (const FakeHttpServer::Request &request : spotify.requests("GET", QStringLiteral("/v1/search")))
        searched << request.queryItemValue(QStringLiteral("q"));
    // Only the last three searches are compared, because the refreshes from the first two saves
    // may have searched as well.
    EXPECT_EQ(searched.mid(searched.size() - 3), (QStringList{"A", "B", "C"})) << qPrintable(searched.join(", "));
}

TEST_F(FavoritesTest, DescriptionListsEveryAttributeWithNilForAbsentOnes)
{
    const auto favorite = storeRecord("Song", "Album", std::nullopt,
                                      QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc()));
    // Set after the save and not saved again: the description reads the object's current values,
    // not those in the store.
    favorite->setSpotifyPlayKey(QStringLiteral("spotify:track:1"));
    EXPECT_EQ(favorite->description(),
              QStringLiteral("Track Name: Song \n Track Album: Album \n Track Artist: nil \n iTunesPlayKey: nil \n "
                             "SpotifyPlayKey: spotify:track:1 \n RdioPlayKey: nil \n Created: 2023-11-14 22:13:20 +0000"));
}

} // namespace
