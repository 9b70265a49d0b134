/*
 * Checks where a request to find a player for a track or album ends up: at a running player, at
 * one started for it, at an alert, or on the link to a server. The first test walks a table of
 * player states, rebuilding controller, settings and players for every row before making the
 * request. The others cover requests flagged as coming from a linked client, and requests made
 * while a server is being controlled. Events are drained after the requests and before results are
 * read, since part of the work is finished from the event queue.
 */
#include "PlayItemsFixture.h"

namespace {

class FindAndPlayTest : public PlayItemsFixture
{
protected:
    // Writes the shared settings, not a fixture member, so a value stays until it is written
    // again. A kind other than iTunes or Spotify ends up at the Rdio key.
    static void enable(Kind kind, bool on)
    {
        const char *key = kind == Kind::iTunes    ? SettingsKeys::kEnableITunesKey
                          : kind == Kind::Spotify ? SettingsKeys::kEnableSpotifyKey
                                                  : SettingsKeys::kEnableRdioKey;
        UserDefaults::standard().setBool(QLatin1String(key), on);
    }
};

// Where one request ends: the service whose player took the item (a player that did not run
// is started for it), or none.
struct ChoiceCase {
    const char *name;
    // Has to be in `running` too: the setup starts only those players, so the check of the active
    // kind would otherwise fail before the request is made.
    std::optional<Kind> active;
    QList<Kind> running;
    QList<Kind> enabled;
    ItemSourceType offered;
    std::optional<Service> chosen;
};

TEST_F(FindAndPlayTest, TheItemGoesToTheActiveThenARunningThenAnEnabledPlayer)
{
    const ItemSourceType iTunesAndSpotify = ItemSourceType::iTunes | ItemSourceType::Spotify;
    const ChoiceCase cases[] = {
        {"the active player wins over a running one", Kind::iTunes, {Kind::iTunes, Kind::Spotify}, {}, iTunesAndSpotify,
         Service::iTunes},
        {"the active player's service not offered: a running one", Kind::Spotify, {Kind::iTunes, Kind::Spotify}, {},
         ItemSourceType::iTunes, Service::iTunes},
        {"no active player: iTunes before Spotify", std::nullopt, {Kind::iTunes, Kind::Spotify}, {}, iTunesAndSpotify,
         Service::iTunes},
        {"a running player before an enabled one", std::nullopt, {Kind::Rdio}, {Kind::iTunes},
         ItemSourceType::iTunes | ItemSourceType::Rdio, Service::Rdio},
        {"no player runs: an enabled one is started", std::nullopt, {}, {Kind::Spotify}, ItemSourceType::Spotify,
         Service::Spotify},
        {"enabled players in order", std::nullopt, {}, {Kind::Rdio, Kind::Spotify}, ItemSourceType(7), Service::Spotify},
        {"enabled but not offered", std::nullopt, {Kind::iTunes}, {Kind::iTunes, Kind::Spotify}, ItemSourceType::Rdio,
         std::nullopt},
        {"nothing offered", std::nullopt, {Kind::iTunes}, {Kind::iTunes}, ItemSourceType::None, std::nullopt},
    };
    // Each row runs once with a track and once with an album, so the eight rows make sixteen
    // requests. The choice must be the same for both; only the title of the alert for "none"
    // differs.
    for (const bool albums : {false, true}) {
        for (const ChoiceCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (albums ? " (album)" : " (track)"));
            // The old controller goes before its players and settings do, so it cannot react to
            // the changes made for the next row.
            m_controller.reset();
            m_players.clear();
            for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio}) {
                // All three flags are written, which also switches off what the previous row
                // enabled. The order within `enabled` has no effect: {Rdio, Spotify} sets two
                // flags, and that row still expects Spotify.
                enable(kind, c.enabled.contains(kind));
                UserDefaults::standard().setString(serviceKey(kind), FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
            }
            // Whether the players or the controller come first decides who is in control. In the
            // second row Spotify is playing and iTunes paused, yet only iTunes is offered, so the
            // request has to move control from Spotify to iTunes.
            if (c.active) {
                // The playing one takes control when the controller is made.
                for (const Kind kind : c.running)
                    startPlayer(kind, kind == c.active ? QStringLiteral("Playing") : QStringLiteral("Paused"));
                makeController();
            } else {
                // Started after the controller: paused players take no control.
                for (const Kind kind : c.running)
                    reserveBusName(kind);
                makeController();
                for (const Kind kind : c.running)
                    startPlayer(kind);
            }
            m_clock.advance(0);
            EventWait::drainPosted();
            // Proves that the setup reached the state the row describes; without it a wrong start
            // could pass for a wrong choice.
            ASSERT_EQ(activeKind(), c.active);
            // Drops whatever the setup itself caused, so the counts below belong to the request
            // alone.
            m_alerts.clear();
            m_launcher.launches.clear();
            forget();

            std::shared_ptr<MusicItem> item;
            if (albums) {
                auto made = album(c.offered);
                item = made;
                controller().findAndPlayAlbum(made, false, QLatin1String(kClientName));
            } else {
                auto made = track(c.offered);
                item = made;
                controller().findAndPlayTrack(made, false, QLatin1String(kClientName));
            }
            EventWait::drainPosted();

            // The cast is unchecked and relies on `albums` having picked the item's type above.
            const std::optional<Service> preferred = albums ? std::static_pointer_cast<Album>(item)->preferredSource()
                                                            : std::static_pointer_cast<Track>(item)->preferredSource();
            const auto &waiting = controller().pendingMusicItemAndPlayer();
            if (!c.chosen) {
                EXPECT_EQ(preferred, std::nullopt);
                EXPECT_FALSE(waiting.has_value());
                ASSERT_EQ(m_alerts.count(), 1);
                EXPECT_EQ(m_alerts.last().title,
                          albums ? QStringLiteral("No players installed") : QStringLiteral("No players available"));
                EXPECT_EQ(m_alerts.last().message, QStringLiteral("We couldn't find a music player for this item."));
                EXPECT_EQ(m_alerts.last().buttons, QStringList{QStringLiteral("OK")});
                continue;
            }
            // Reached only with a chosen service, as the branch above continues. A service other
            // than iTunes or Spotify counts as Rdio here.
            const Kind chosenKind = *c.chosen == Service::iTunes    ? Kind::iTunes
                                    : *c.chosen == Service::Spotify ? Kind::Spotify
                                                                    : Kind::Rdio;
            // A chosen player that runs takes the item at once. One that is merely enabled, such
            // as Spotify in the fifth row, leaves the item waiting after one launch and one alert.
            if (c.running.contains(chosenKind)) {
                EXPECT_EQ(preferred, c.chosen);
                EXPECT_EQ(activeKind(), chosenKind);
                EXPECT_TRUE(m_launcher.launches.isEmpty());
            } else {
                // Started through the launch path, with the alert here.
                ASSERT_TRUE(waiting.has_value());
                EXPECT_EQ(waiting->type, *c.chosen);
                EXPECT_EQ(launchedKinds(), QList<Kind>{chosenKind});
                EXPECT_EQ(m_alerts.count(), 1);
            }
            // The request names no requester.
            EXPECT_TRUE(controller().remoteClientName().isNull());
            EXPECT_TRUE(payloads(QStringLiteral("showAlert")).isEmpty());
        }
    }
}

// A linked client's request that fits no player ends without a word; one that starts a
// player has its alert shown here, as the play request names no requester.
TEST_F(FindAndPlayTest, ALinkedClientsRequestStaysSilentWhenNothingFits)
{
    makeController();
    // The second argument marks a linked client's request. With false, as in the table above, the
    // same lack of a player raises an alert here.
    controller().findAndPlayTrack(track(ItemSourceType::Rdio), true, QLatin1String(kClientName));
    controller().findAndPlayAlbum(album(ItemSourceType::None), true);
    EventWait::drainPosted();
    EXPECT_EQ(m_alerts.count(), 0);
    EXPECT_TRUE(linkMessages().isEmpty());

    // Switched on after the controller was made, so the request succeeds only if the setting is
    // looked up at that time.
    enable(Kind::Spotify, true);
    controller().findAndPlayTrack(track(ItemSourceType::Spotify), true, QLatin1String(kClientName));
    EventWait::drainPosted();
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, notRunningTitle("Spotify"));
    EXPECT_TRUE(payloads(QStringLiteral("showAlert")).isEmpty());
    ASSERT_TRUE(controller().pendingMusicItemAndPlayer().has_value());
    EXPECT_TRUE(controller().pendingMusicItemAndPlayer()->clientName.isNull());
}

TEST_F(FindAndPlayTest, WhileControllingAServerEveryRequestBecomesOneMessage)
{
    // Spotify runs and is enabled, so it could take the first track locally; that gives the check
    // for nothing opened its meaning.
    startPlayer(Kind::Spotify);
    enable(Kind::Spotify, true);
    makeController();
    ASSERT_NO_FATAL_FAILURE(controlAServer());

    controller().findAndPlayTrack(track(ItemSourceType::Spotify), false);
    // Nothing is offered, which would end in an alert without a server; here it must still be
    // sent.
    controller().findAndPlayTrack(track(ItemSourceType::None), false);
    auto withTracks = album(ItemSourceType::None);
    // The album gets a track so that the check for a missing track list below can fail.
    withTracks->setTracks({track(ItemSourceType::None)});
    controller().findAndPlayAlbum(withTracks, true, QLatin1String(kClientName));
    EventWait::drainPosted();

    const QList<QVariantMap> messages = linkMessages();
    // Stops the test on a wrong count, as the loop indexes three messages.
    ASSERT_EQ(messages.size(), 3);
    const QStringList actions{QStringLiteral("findAndPlayTrack"), QStringLiteral("findAndPlayTrack"),
                              QStringLiteral("findAndPlayAlbum")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages.at(i).value(QLatin1String(RemoteKeys::kAction)), actions.at(i));
        const QVariantMap payload = messages.at(i).value(QLatin1String(RemoteKeys::kPayload)).toMap();
        const char *key = i < 2 ? RemoteKeys::kTrackDictionary : RemoteKeys::kAlbumDictionary;
        // The link adds the sender's address to every request of this kind.
        EXPECT_EQ(payload.keys(), (QStringList{QLatin1String(RemoteKeys::kClientAddress), QLatin1String(key)}));
        EXPECT_FALSE(payload.value(QLatin1String(key)).toMap().contains(QLatin1String(RemoteKeys::kTracks)));
    }
    EXPECT_EQ(activeKind(), Kind::Remote);
    EXPECT_EQ(m_alerts.count(), 0);
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_TRUE(opened(Kind::Spotify).isEmpty());
}

} // namespace
