/*
 * Checks the state the shared search controller keeps around a search: the services on offer, the
 * time of the last search, the current term and the sort order. Each test gets its own defaults
 * file in a temporary folder, so settings written here do not reach other tests. Searches are
 * either sent to a remote player or not made at all, so no local results are needed.
 */
#include "model/ItemSourceType.h"
#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/RemotePlayer.h"
#include "search/SearchController.h"
#include "support/NotificationRecorder.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace {

using SC = SearchController;

class SearchControllerState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(m_xdg.configHome() + QStringLiteral("/defaults.plist")));
    }
    void TearDown() override
    {
        // The player controller is shared, so a remote player left in place would make later
        // searches go to it instead of running here. Doing this in TearDown() covers a test that
        // stops at a failed assertion too.
        PlayerController::sharedController().setRemotePlayer(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    static QStringList searchNotifications()
    {
        return {QLatin1String(SC::kSearchActionNotification), QLatin1String(SC::kClearResultsNotification),
                QLatin1String(SC::kFinishedNotification)};
    }

    TemporaryXdgFolders m_xdg;
};

TEST_F(SearchControllerState, ServicesComeFromTheFourEnableSettings)
{
    // The order gives the bits of the mask: iTunes 1, Spotify 2, Rdio 4, Pandora 8.
    const char *const keys[] = {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey,
                                SettingsKeys::kEnableRdioKey, SettingsKeys::kEnablePandoraKey};
    // A setting that is off: missing, false, or a value that is no Boolean.
    const QVariant offValues[] = {QVariant(), QVariant(false), QVariant(QStringLiteral("YES")), QVariant(qint64(1))};
    SC &controller = SC::sharedController();
    // Goes through all 16 combinations and varies the kind of off value. For mask 5, iTunes and
    // Rdio are on, Spotify gets (5 + 1) % 4 = 2, the string, and Pandora gets (5 + 3) % 4 = 0, the
    // missing value.
    for (quint64 mask = 0; mask < 16; ++mask) {
        for (int bit = 0; bit < 4; ++bit) {
            const QString key = QLatin1String(keys[bit]);
            UserDefaults::standard().setValue(key, (mask >> bit) & 1 ? QVariant(true) : offValues[(mask + quint64(bit)) % 4]);
        }
        SCOPED_TRACE(mask);
        // Read afresh: the change is seen at once.
        EXPECT_EQ(controller.availableServices().rawValue, mask);
        // Spotify wins over Rdio, and iTunes is the fallback even when it is off: mask 6 gives
        // Spotify, 5 gives Rdio, and both 8 and 0 give iTunes.
        const ItemSourceType expected = (mask & 2) ? ItemSourceType::Spotify
            : (mask & 4)                           ? ItemSourceType::Rdio
                                                   : ItemSourceType::iTunes;
        EXPECT_EQ(controller.preferredService(), expected);
    }
}

TEST_F(SearchControllerState, SearchTimeFollowsTheSchedulersClock)
{
    TestClock clock;
    clock.advance(7000);
    SC &controller = SC::sharedController();

    // While this computer controls another, the search is sent to it: nothing runs here.
    PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
    // Done before the recorder exists, so that its notification is not counted with that of the
    // search.
    controller.clearSearchResults();
    NotificationRecorder recorder(searchNotifications());
    clock.advance(2500);
    controller.searchForTerm(QStringLiteral("Blue"));
    // The clock advances in milliseconds and the controller reports seconds: 7000 + 2500 gives
    // 9.5.
    EXPECT_DOUBLE_EQ(controller.lastSearchTime(), 9.5);
    EXPECT_DOUBLE_EQ(controller.remoteSearchStartTime(), 9.5);
    EXPECT_EQ(controller.searchQueue().operationCount(), 0);
    EXPECT_EQ(controller.currentSearchTerm(), QStringLiteral("Blue"));
    ASSERT_EQ(recorder.notifications().size(), 1);
    EXPECT_EQ(recorder.count(QLatin1String(SC::kSearchActionNotification)), 1);
    controller.stopRemoteSearchTimer();

    // Clearing leaves the time alone.
    clock.advance(1000);
    controller.clearSearchResults();
    controller.cancelSearch();
    // The clock now stands at 10.5, so a clear that stamped the time would show.
    EXPECT_DOUBLE_EQ(controller.lastSearchTime(), 9.5);
}

TEST_F(SearchControllerState, EveryClearPostsOneNotificationAndResetsTheSortState)
{
    SC &controller = SC::sharedController();
    // The flag passed to clearSearchResults() changes which notification is posted, not what is
    // reset, so one set of checks serves the three cases.
    const struct {
        const char *name;
        std::function<void()> clear;
        const char *posted;
    } cases[] = {
        {"clear without argument", [&] { controller.clearSearchResults(); }, SC::kClearResultsNotification},
        {"clear for a new search", [&] { controller.clearSearchResults(true); }, SC::kSearchActionNotification},
        {"cancel with nothing running", [&] { controller.cancelSearch(); }, SC::kClearResultsNotification},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since the clear before it has emptied both sort states. Tracks
        // and Pandora get different values because they are kept apart.
        controller.setTrackSort(SortType::Artist, SortDirection::ZA);
        controller.setPandoraSort(SortType::Name, SortDirection::AZ);
        const double searchTime = controller.lastSearchTime();
        NotificationRecorder recorder(searchNotifications());
        c.clear();
        ASSERT_EQ(recorder.notifications().size(), 1);
        EXPECT_EQ(recorder.notifications()[0].name, QLatin1String(c.posted));
        EXPECT_TRUE(recorder.notifications()[0].userInfo.isEmpty());
        EXPECT_FALSE(controller.trackSortType().has_value());
        EXPECT_FALSE(controller.trackSortDirection().has_value());
        EXPECT_FALSE(controller.pandoraSortType().has_value());
        EXPECT_FALSE(controller.pandoraSortDirection().has_value());
        EXPECT_TRUE(controller.currentSearchTerm().isEmpty());
        EXPECT_TRUE(controller.searchTracks().isEmpty());
        EXPECT_DOUBLE_EQ(controller.lastSearchTime(), searchTime);
    }
}

} // namespace
