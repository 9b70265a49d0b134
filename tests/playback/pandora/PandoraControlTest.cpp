/*
 * Runs a playback controller against a fake Pandora web page and checks what a poll makes of the
 * page. A test changes the page by script, has it read afresh, runs one poll on that reading, then
 * looks at the controller's state, the notifications posted locally and the messages that reached
 * the link end. Commands travel the other way and show up as clicks recorded on the page, or as
 * requests to a server when the controller is a client. Signing in has to come before Pandora can
 * take control, and forget() before the action whose announcements are counted.
 */
#include "PandoraControllerFixture.h"

#include "model/MusicItem.h"
#include "model/Track.h"
#include "platform/LinkClient.h"
#include "players/PandoraPlayer.h"
#include "players/PlayerApplications.h"
#include "remote/RemoteActionController.h"
#include "remote/SocketController.h"
#include "support/FakeHttpServer.h"
#include "support/FakeMprisPlayer.h"
#include "support/LinkMessageReader.h"
#include "support/ScopedEnvironment.h"
#include "support/StrictVariant.h"

#include <QDBusConnection>
#include <algorithm>

namespace {

using Kind = MusicPlayerType;

// One recorder watches all of these local notifications, so a steady state can be shown to post
// none of them; link messages are checked separately, by action and payload.
const QString kStationNotice = QLatin1String(PlayerController::kNewPandoraStationAvailableNotification);
const QString kTrackNotice = QLatin1String(PlayerController::kNewTrackInfoAvailableNotification);
const QString kArtNotice = QLatin1String(PlayerController::kNewAlbumArtAvailableNotification);
const QString kStateNotice = QLatin1String(PlayerController::kNewPlayStateAvailableNotification);
const QString kVolumeNotice = QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification);
const QString kThumbsNotice = QLatin1String(RemoteActionController::kPandoraThumbsUpdatedNotification);

// The controller with a bridge signed in to the stand-in web player, Pandora in control, and
// what it tells linked clients arriving at a link end on the loopback interface. The poll's
// ticks are run by the test, each on the page as read just before.
class PandoraControlTest : public PandoraControllerFixture
{
protected:
    void SetUp() override
    {
        // A skip in the base returns only from the base's own function, hence the check right
        // after the call; without it the link would be set up for a test that does not run.
        PandoraControllerFixture::SetUp();
        if (IsSkipped())
            return;
        // Points store searches at the local fake server. It is set here, ahead of the controller,
        // so that it is in place before the first search.
        m_environment.set("TROVINE_HOST_ITUNES_STORE", m_store.baseUrl().toString().toUtf8());
        ASSERT_NO_FATAL_FAILURE(m_link.connect());
        // tick() waits on this count. With m_context as the receiver the connection ends with the
        // test object, so a late reading cannot raise the counter of a finished test.
        QObject::connect(&bridge(), &PandoraController::readingsRefreshed, &m_context, [this] { ++m_refreshes; });
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too, when there is no controller to take
        // down.
        if (IsSkipped())
            return;
        m_controller.reset();
        PandoraControllerFixture::TearDown();
    }

    // Valid only after makeController() has run; until then the pointer is null.
    PlayerController &controller() { return *m_controller; }

    // Signed in, with Pandora in control and its first tick run.
    PlayerController &pandoraInControl()
    {
        // pandoraPlayer() returns null until the bridge is signed in, so this has to come before
        // the switch.
        signIn();
        makeController();
        m_controller->switchToPlayer(m_controller->pandoraPlayer());
        EXPECT_EQ(m_controller->activePlayer(), m_controller->pandoraPlayer());
        tick();
        return *m_controller;
    }

    // A reading of the page made after everything the test did to it, then one tick on it.
    void tick()
    {
        // The first signal to arrive may belong to a reading begun before the test changed the
        // page. The second round asks again after that signal and waits for one more, so the poll
        // below sees the changed page.
        for (int round = 0; round < 2; ++round) {
            const int before = m_refreshes;
            bridge().refreshReadings();
            EXPECT_TRUE(EventWait::until([&] { return m_refreshes > before; }, kPageTimeoutMs));
        }
        // The poll is called directly and the test clock stays where it is, so delayed work such
        // as fetching the picture is not set off along with it.
        controller().checkPandoraState();
    }

    void forget()
    {
        m_notices.clear();
        // Reading the messages also removes them, so the returned list is not needed.
        m_link.messages();
    }

    // What reached the link end since the last look: messages to clients and to a server.
    QList<QVariantMap> sent() { return m_link.messages(); }

    QObject m_context;
    int m_refreshes = 0;
    FakeHttpServer m_store;
    ScopedEnvironment m_environment;
    LinkMessageReader m_link;
    NotificationRecorder m_notices{
        {kStationNotice, kTrackNotice, kArtNotice, kStateNotice, kVolumeNotice, kThumbsNotice}};
};

// Builds a link message as it arrives: an action and its payload in one map. The tests count exact
// matches among everything received, so unrelated messages do not disturb them, while a missing
// one, a second copy or a different payload does.
QVariantMap message(const QString &action, const QVariantMap &payload)
{
    return {{QStringLiteral("action"), action}, {QStringLiteral("payload"), payload}};
}

TEST_F(PandoraControlTest, TheFirstTickAdoptsThePageAndSteadyTicksAnnounceNothing)
{
    PlayerController &controller = pandoraInControl();
    ASSERT_NE(controller.currentTrack(), nullptr);
    EXPECT_EQ(controller.currentTrack()->name(), QStringLiteral("Rock & Roll"));
    EXPECT_EQ(controller.pandoraStationName(), QStringLiteral("Zed's Radio"));
    EXPECT_EQ(controller.pandoraThumb(), 0);
    EXPECT_EQ(pageClicks().filter(QStringLiteral("stillListening")).size(), 1) << "the prompt is answered each tick";

    // The first tick has taken over the page's track, station and mark. The two ticks below find
    // the same values, so there is nothing new to post or send.
    forget();
    tick();
    tick();
    EXPECT_TRUE(m_notices.notifications().isEmpty());
    EXPECT_TRUE(sent().isEmpty());
    // forget() leaves the page's clicks alone, so this is one from the first tick plus two since.
    // Each tick reads the page at least twice; 3 clicks for 6 readings shows that the poll answers
    // the prompt, not the reading.
    EXPECT_EQ(pageClicks().filter(QStringLiteral("stillListening")).size(), 3);
}

TEST_F(PandoraControlTest, TheStationIsPostedAndSentOnceItIsRead)
{
    // Takes the steps of pandoraInControl() one by one, because that helper already runs the first
    // tick and the station would be announced before the test could count it.
    signIn();
    makeController();
    controller().switchToPlayer(controller().pandoraPlayer());
    forget();

    tick();
    EXPECT_EQ(m_notices.count(kStationNotice), 1);
    const QList<QVariantMap> messages = sent();
    const QVariantMap expected = message(QStringLiteral("pandoraStationNameUpdated"),
                                         {{QStringLiteral("pandoraStationName"), QStringLiteral("Zed's Radio")}});
    EXPECT_EQ(std::count(messages.begin(), messages.end(), expected), 1);
    EXPECT_EQ(m_notices.count(kThumbsNotice), 0) << "no mark at start equals the kept 0";

    // A page showing no station keeps the name.
    page(QStringLiteral("document.querySelector('div.stationListItem.selected').classList.remove('selected');"));
    forget();
    tick();
    EXPECT_EQ(controller().pandoraStationName(), QStringLiteral("Zed's Radio"));
    EXPECT_EQ(m_notices.count(kStationNotice), 0);
}

TEST_F(PandoraControlTest, ANewTitleRefreshesTheTrackButTheSameAlbumKeepsItsArt)
{
    PlayerController &controller = pandoraInControl();
    const TrackPtr first = controller.currentTrack();
    forget();

    // Only the title changes. The track is replaced all the same, but artist and album still
    // match, so the art already held remains the right one.
    page(QStringLiteral("document.querySelector('a.songTitle').innerHTML = 'Black Dog';"));
    tick();
    ASSERT_NE(controller.currentTrack(), first);
    EXPECT_EQ(controller.currentTrack()->name(), QStringLiteral("Black Dog"));
    EXPECT_EQ(m_notices.count(kTrackNotice), 1);
    EXPECT_EQ(m_notices.count(kArtNotice), 0) << "same artist and album";

    // A different album makes the old picture wrong, so the placeholder takes its place within the
    // tick, before any picture is fetched. That replacement is the one art notice counted.
    page(QStringLiteral("document.querySelector('a.albumTitle').innerHTML = 'Houses of the Holy';"));
    forget();
    tick();
    EXPECT_EQ(m_notices.count(kTrackNotice), 1);
    EXPECT_EQ(m_notices.count(kArtNotice), 1) << "a new album starts with the placeholder";
    EXPECT_TRUE(MusicItem::isPlaceholderImage(controller.currentAlbumArt()));
}

TEST_F(PandoraControlTest, PressingThumbsPostsNothingUntilTheNextTickReadsTheMark)
{
    PlayerController &controller = pandoraInControl();
    page(QStringLiteral("window.clicks = [];"));
    forget();

    // The press only clicks the page. The kept mark waits until the page shows it, so the
    // controller does not claim a thumb that Pandora did not take.
    controller.setPandoraThumbsUp();
    EXPECT_TRUE(EventWait::until([&] { return pageClicks().contains(QStringLiteral("thumbUp")); }, kPageTimeoutMs));
    EXPECT_EQ(m_notices.count(kThumbsNotice), 0);
    EXPECT_EQ(controller.pandoraThumb(), 0);

    tick();
    ASSERT_EQ(m_notices.count(kThumbsNotice), 1);
    // The mark is 2 for up, 1 for down and 0 for none. The local notification carries it as
    // thumbType and the link message as thumb, so both forms are checked.
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("thumbType"), 2}},
                                      m_notices.lastUserInfo(kThumbsNotice)),
              QString());
    const QList<QVariantMap> messages = sent();
    const QVariantMap expected = message(QStringLiteral("pandoraThumbsUpdated"), {{QStringLiteral("thumb"), qint64(2)}});
    EXPECT_EQ(std::count(messages.begin(), messages.end(), expected), 1);
    EXPECT_EQ(controller.pandoraThumb(), 2);
}

TEST_F(PandoraControlTest, APlayRequestWhileNotSignedInAlertsTheRequesterAndKeepsFollowingPandora)
{
    PlayerController &controller = pandoraInControl();
    bridge().disconnectPandora();
    ASSERT_EQ(controller.activePlayer()->type(), Kind::Pandora);
    // The alert stays open until the test answers it, so the stopped poll can be observed in the
    // meantime.
    m_alerts.setHolding(true);
    forget();

    // Here: the alert, and the poll back once it is answered.
    controller.playPandoraItem(PandoraItem(QStringLiteral("R123"), QStringLiteral("Radio")));
    // The poll stops within the call itself, before the alert is waited for, and comes back only
    // after the answer.
    EXPECT_EQ(controller.pandoraTimer(), nullptr);
    ASSERT_TRUE(EventWait::until([&] { return m_alerts.heldCount() == 1; }));
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Pandora not ready"));
    EXPECT_EQ(m_alerts.last().message, QStringLiteral("Pandora is still loading or you need to log into your account "
                                                      "under Trovine Settings > Pandora"));
    EXPECT_EQ(m_alerts.last().buttons, QStringList{QStringLiteral("OK")});
    ASSERT_TRUE(m_alerts.answerHeld());
    EXPECT_TRUE(EventWait::until([&] { return controller.pandoraTimer() != nullptr; }));

    // For a linked client: its alert, nothing here, the poll running.
    m_alerts.clear();
    // With a client given, the alert goes to the client and nobody here would answer one, so a
    // poll stopped for it would have nothing to start it again.
    controller.playPandoraStation(PandoraItem(QStringLiteral("Zed's Radio"), QStringLiteral("Zed's Radio")),
                                  m_link.client(), QStringLiteral("Den"));
    EXPECT_NE(controller.pandoraTimer(), nullptr);
    const QList<QVariantMap> messages = sent();
    const QVariantMap expected = message(
        QStringLiteral("showAlert"),
        {{QStringLiteral("title"), QStringLiteral("Pandora not ready")},
         {QStringLiteral("message"), QStringLiteral("Pandora is still loading or you need to log into your account "
                                                    "under Trovine Settings > Pandora on your remote computer.")}});
    EXPECT_EQ(std::count(messages.begin(), messages.end(), expected), 1);
    // A local alert would come up from the event loop, so queued events are run first; otherwise a
    // count of 0 would prove nothing.
    EventWait::drainPosted();
    EXPECT_EQ(m_alerts.count(), 0);
    EXPECT_TRUE(controller.remoteClientName().isNull()) << "nothing played for the client";
}

TEST_F(PandoraControlTest, ASignedInRequestPlaysAndNamesTheRequester)
{
    PlayerController &controller = pandoraInControl();
    // Empties both records, so that the launch found below cannot be left over from an earlier
    // step.
    page(QStringLiteral("window.clicks = []; window.launched = [];"));

    // The empty second argument gives no link client to answer; the name alone marks the request
    // as coming from elsewhere.
    controller.playPandoraItem(PandoraItem(QStringLiteral("R123"), QStringLiteral("Radio")), {},
                               QStringLiteral("Den"));
    EXPECT_EQ(controller.remoteClientName(), QStringLiteral("Den"));
    EXPECT_NE(controller.pandoraTimer(), nullptr);
    EXPECT_TRUE(EventWait::until(
        [&] { return page(QStringLiteral("window.launched;")).toStringList() == QStringList{QStringLiteral("R123")}; },
        kPageTimeoutMs));

    // A local request clears the name.
    controller.playPandoraStation(PandoraItem(QStringLiteral("Zed's Radio"), QStringLiteral("Zed's Radio")));
    EXPECT_TRUE(controller.remoteClientName().isNull());
}

TEST_F(PandoraControlTest, OnAClientThumbsAndPlayRequestsGoToTheServer)
{
    // The bridge stays signed out: the server's Pandora decides.
    makeController();
    // Delivers a new server name the way a change of the observed value arrives; a name that is
    // not empty puts the remote player in control.
    controller().observeValueForKeyPath(QLatin1String(PlayerController::kCurrentServerNameKeyPath), nullptr,
                                        {{QLatin1String(PlayerController::kKeyValueChangeNewKey), QStringLiteral("Den")}});
    ASSERT_EQ(controller().activePlayer()->type(), Kind::Remote);
    // Runs what the switch left queued, so that forget() drops its messages too and the list below
    // holds just the four requests.
    EventWait::drainPosted();
    forget();

    controller().setPandoraThumbsUp();
    controller().setPandoraThumbsDown();
    const PandoraItem item(QStringLiteral("R1"), QStringLiteral("Radio"));
    controller().playPandoraItem(item);
    controller().playPandoraStation(item);

    QStringList actions;
    QList<qint64> thumbs;
    for (const QVariantMap &received : sent()) {
        actions.append(received.value(QStringLiteral("action")).toString());
        const QVariantMap payload = received.value(QStringLiteral("payload")).toMap();
        if (payload.contains(QStringLiteral("thumb")))
            thumbs.append(payload.value(QStringLiteral("thumb")).toLongLong());
    }
    EXPECT_EQ(actions, (QStringList{QStringLiteral("remoteThumbsPandora"), QStringLiteral("remoteThumbsPandora"),
                                    QStringLiteral("playPandoraItem"), QStringLiteral("playPandoraStation")}));
    // Up was pressed before down, so the marks arrive as 2, then 1. The play requests add nothing
    // here, as they carry no thumb.
    EXPECT_EQ(thumbs, (QList<qint64>{2, 1}));
    EXPECT_EQ(m_alerts.count(), 0);
    EXPECT_EQ(controller().pandoraTimer(), nullptr);
}

TEST_F(PandoraControlTest, PandoraIsAskedForItsPictureTwiceThenTheStoreIsSearched)
{
    PlayerController &controller = pandoraInControl();
    ASSERT_TRUE(MusicItem::isPlaceholderImage(controller.currentAlbumArt()));
    forget();

    // The page shows only its placeholder picture.
    m_clock.advance(PlayerController::kPandoraArtDelayMs);
    EXPECT_TRUE(m_notices.waitFor(kArtNotice, 1, kPageTimeoutMs)) << "the second try resets the placeholder";
    EXPECT_TRUE(m_store.requests().isEmpty());
    // The store gets its first request only when the second try has found no picture either. The
    // notice count stays at 1, so starting the search announces nothing by itself.
    m_clock.advance(PlayerController::kPandoraArtDelayMs);
    EXPECT_TRUE(EventWait::until([&] { return !m_store.requests().isEmpty(); }, kPageTimeoutMs));
    EXPECT_EQ(m_store.requests().first().queryItemValue(QStringLiteral("term")), QStringLiteral("Led Zeppelin"));
    EXPECT_EQ(m_notices.count(kArtNotice), 1);

    // A picture on the page for a new album is shown after the first delay.
    page(QStringLiteral("document.querySelector('img.art').src = '/img/art-1.png';"
                        "document.querySelector('a.albumTitle').innerHTML = 'Presence';"));
    tick();
    // Drops the notice for the new album's placeholder, so the one waited for below is the picture
    // itself.
    forget();
    m_clock.advance(PlayerController::kPandoraArtDelayMs);
    ASSERT_TRUE(m_notices.waitFor(kArtNotice, 1, kPageTimeoutMs));
    EXPECT_FALSE(MusicItem::isPlaceholderImage(controller.currentAlbumArt()));
    EXPECT_EQ(controller.currentAlbumArt().size(), QSize(4, 4));
}

} // namespace
