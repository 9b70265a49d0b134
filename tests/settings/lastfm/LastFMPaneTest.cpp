/*
 * Checks that the Last.fm settings pane follows the controller's connection and the stored
 * settings, and that its buttons act on both. The pane is built without being given a controller,
 * so each test makes one first. Then it shows the pane and changes the account, the settings or
 * the fake time. The visible widgets, the posted notifications and the methods sent to the fake
 * service give the result.
 */
#include "services/lastfm/LastFMFixture.h"

#include "settings/LastFMSettingsViewController.h"
#include "support/QtMouseClicks.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

class LastFMPaneTest : public LastFMFixture
{
protected:
    void TearDown() override
    {
        // The pane goes first, so that it does not outlive what the base class takes down.
        pane.reset();
        LastFMFixture::TearDown();
    }
    LastFMSettingsViewController &makePane()
    {
        pane = std::make_unique<LastFMSettingsViewController>();
        pane->resize(640, 460);
        pane->show();
        return *pane;
    }
    void expectConnectedLook(bool connected)
    {
        // A child of a hidden widget reports isVisible() as false, so this check is only
        // meaningful while the pane itself is shown.
        EXPECT_EQ(pane->disconnectButton()->isVisible(), connected);
        EXPECT_EQ(pane->connectButton()->isVisible(), !connected);
        EXPECT_EQ(pane->connectedMessageView()->isVisible(), connected);
        EXPECT_EQ(pane->userNameLabel()->isVisible(), connected);
        EXPECT_EQ(pane->scrobbleButton()->isVisible(), connected);
    }

    std::unique_ptr<LastFMSettingsViewController> pane;
};

struct UpdateCase {
    bool connected;
    QVariant userName;  // invalid: missing
    QVariant scrobbling; // invalid: missing
    QString label;
    bool box;
};

TEST_F(LastFMPaneTest, TheRedrawFollowsTheConnectionTheNameAndTheScrobbleSetting)
{
    // Values of the wrong type, such as 42 for the name and "YES" for the switch, are treated like
    // missing ones and leave the widgets alone. When disconnected, the label is emptied but the
    // box is not touched: it stays checked although false is stored.
    const QList<UpdateCase> cases{
        {true, QStringLiteral("someone"), true, "someone", true},
        {true, QStringLiteral("someone"), false, "someone", false},
        {true, QStringLiteral(""), true, "", true},
        // Missing name and setting: the label and the box keep what they showed.
        {true, QVariant(), QVariant(), "earlier", true},
        {true, 42, QStringLiteral("YES"), "earlier", true},
        {false, QStringLiteral("someone"), false, "", true},
        {false, QVariant(), QVariant(), "", true},
    };
    makeController();
    LastFMSettingsViewController &lastFM = makePane();
    for (const UpdateCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("connected %1, name %2, scrobble %3")
                         .arg(c.connected)
                         .arg(c.userName.toString(), c.scrobbling.toString())
                         .toStdString());
        // Connects only when needed: the key goes into the keychain, the fake service is told to
        // accept it, and a new controller picks it up. The later connected cases reuse that
        // controller.
        if (c.connected && !LastFMController::sharedController().connected()) {
            m_keychain.store(kService, kAccount, QStringLiteral("key"));
            m_lastFM.acceptSessionKey(QStringLiteral("key"));
            makeController();
        } else if (!c.connected) {
            LastFMController::sharedController().disconnect();
        }
        ASSERT_EQ(LastFMController::sharedController().connected(), c.connected);
        // These two values mark an untouched widget: a label still reading "earlier" was not
        // written by the redraw.
        lastFM.userNameLabel()->setText(QStringLiteral("earlier"));
        lastFM.scrobbleButton()->setChecked(true);
        UserDefaults::standard().setValue(kUserNameKey, c.userName);
        setScrobbling(c.scrobbling);
        lastFM.updateUI();
        expectConnectedLook(c.connected);
        EXPECT_EQ(lastFM.userNameLabel()->text(), c.label);
        EXPECT_EQ(lastFM.scrobbleButton()->isChecked(), c.box);
    }
}

TEST_F(LastFMPaneTest, TheHiddenPaneFollowsTheConnectionAndConnectAsksForTheWindow)
{
    makeController();
    LastFMSettingsViewController &lastFM = makePane();
    expectConnectedLook(false);
    NotificationRecorder opened({QStringLiteral("OpenLastFMWindow")});
    QtMouseClicks::click(lastFM.connectButton());
    EXPECT_EQ(opened.count(QStringLiteral("OpenLastFMWindow")), 1);
    EXPECT_EQ(lastFM.connectButton()->palette().color(QPalette::ButtonText),
              LastFMSettingsViewController::kConnectButtonTextColor());

    lastFM.hide();
    // The account is connected while the pane is hidden, so showing it again has to bring every
    // widget up to date.
    connectAccount(QStringLiteral("session-key-1"), QStringLiteral("Ünïcode 🎧"));
    lastFM.show();
    expectConnectedLook(true);
    EXPECT_EQ(lastFM.userNameLabel()->text(), QStringLiteral("Ünïcode 🎧"));

    QtMouseClicks::click(lastFM.disconnectButton());
    expectConnectedLook(false);
    EXPECT_TRUE(lastFM.userNameLabel()->text().isEmpty());
}

TEST_F(LastFMPaneTest, ScrobblingSwitchedOffDropsThePlannedScrobble)
{
    LastFMController &controller = makeConnectedController();
    setScrobbling(true);
    LastFMSettingsViewController &lastFM = makePane();
    ASSERT_TRUE(lastFM.scrobbleButton()->isChecked());
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    const TrackPtr song = track(QStringLiteral("Song"), 200);
    m_playback.setCurrentTrack(song);
    controller.startedPlayingTrack(song);
    // Without a planned scrobble the rest of the test would pass for the wrong reason.
    ASSERT_NE(controller.scrobbleTimer(), nullptr);
    ASSERT_TRUE(controller.scrobbleTimer()->isActive());

    // The point lies 8 pixels from the left edge at half height, on the box itself, however wide
    // the widget is.
    QtMouseClicks::click(lastFM.scrobbleButton(), QPoint(8, lastFM.scrobbleButton()->height() / 2));
    EXPECT_EQ(UserDefaults::standard().object(QLatin1String(SettingsKeys::kLastFMScrobbleEnabledKey)), QVariant(false));
    // The player is well into the 200-second song and playing, so nothing but the switch can hold
    // the scrobble back.
    player->position = 150;
    player->playing = true;
    // Advances by the song's full length in milliseconds, after which a scrobble still planned
    // would be due.
    m_clock.advance(200 * 1000);
    EXPECT_FALSE(sentMethods().contains(QStringLiteral("track.scrobble")));

    // On again: the dropped scrobble does not come back.
    QtMouseClicks::click(lastFM.scrobbleButton(), QPoint(8, lastFM.scrobbleButton()->height() / 2));
    EXPECT_EQ(UserDefaults::standard().object(QLatin1String(SettingsKeys::kLastFMScrobbleEnabledKey)), QVariant(true));
    m_clock.advance(200 * 1000);
    EXPECT_FALSE(sentMethods().contains(QStringLiteral("track.scrobble")));
    // Shows that requests do reach the service, so the missing scrobble is not just a lack of any
    // traffic.
    EXPECT_TRUE(sentMethods().contains(QStringLiteral("track.updateNowPlaying")));
}

} // namespace
