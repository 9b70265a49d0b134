// The panel's link button and its menu of servers over the real link controller, with servers
// announced on an in-process DNS-SD network and answering on loopback.

#include "PanelFixture.h"

#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "players/MusicPlayer.h"
#include "remote/SocketConnection.h"
#include "remote/SocketController.h"
#include "support/FakeBonjourRegistry.h"
#include "support/LinkPeer.h"
#include "support/NotificationRecorder.h"
#include "support/QtMouseClicks.h"
#include "views/controls/TriangleButtonView.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

SocketController &link()
{
    return SocketController::sharedController();
}

class PanelLinkMenu : public PanelFixture
{
protected:
    void SetUp() override
    {
        // The base setup creates the panel that the next line uses, so it has to come first.
        PanelFixture::SetUp();
        panel->setApplicationControl(&application);
        // A link needs a name of our own.
        UserDefaults::standard().setString(QLatin1String(SocketController::kHostNameKey), QStringLiteral("Kitchen"));
        // The link controller is shared by the whole run, so it is pointed at this test's own
        // network before anything is discovered.
        link().setBonjour(&network);
    }
    void TearDown() override
    {
        // A test that fails early can leave its menu open; it is closed while the panel still
        // exists.
        if (QMenu *menu = panel->remoteClientMenu())
            menu->close();
        // Back to this machine's own players before the link is reset, so that later tests
        // search and play locally.
        if (link().connectedToHost() || !link().clientHostName().isEmpty()) {
            // Either sign of a link is enough to get here, because some tests set only the client
            // host name and never connect. The wait then needs both signs gone.
            link().connectToSelf();
            EXPECT_TRUE(EventWait::until([] { return !link().connectedToHost() && link().clientHostName().isEmpty(); }));
        }
        // The player is checked apart from the link state: having no active player passes, and so
        // does any player that is not remote.
        EXPECT_TRUE(EventWait::until([] {
            const auto active = PlayerController::sharedController().activePlayer();
            return !active || active->type() != MusicPlayerType::Remote;
        }));
        // The network is a member of this fixture and is destroyed soon after, while the shared
        // controller lives on, so the controller must drop its pointer here.
        link().setBonjour(nullptr);
        EventWait::drainPosted();
        // Last, because it destroys the window and panel used above.
        PanelFixture::TearDown();
    }
    // Servers of these names appear; the first `listening` of them answer on loopback.
    void discover(const QStringList &names)
    {
        const QString type = QLatin1String(SocketConnection::kServiceType);
        QList<FakeBonjourRegistry::Announcement> services;
        // Each name gets a listening peer of its own, and the peer's port goes into the
        // announcement, so choosing that name in the menu reaches that peer. Names should differ:
        // a repeated one would replace the earlier peer in the map and destroy it.
        for (const QString &name : names) {
            auto peer = std::make_unique<LinkPeer>();
            ASSERT_TRUE(peer->listen());
            services.append({name, type, peer->port()});
            peers[name] = std::move(peer);
        }
        ASSERT_TRUE(network.announce(services));
        link().discoverHosts();
        // The lists are compared in order, so this also waits for the servers to be listed in the
        // order they were announced.
        ASSERT_TRUE(EventWait::until([&] { return link().hostList() == names; }));
        EventWait::drainPosted();
    }
    // Shows the panel and clicks the link button as a user would. The menu still belongs to the
    // panel. A function that returns a value cannot use ASSERT, so a missing menu is only recorded
    // here and callers must check for null before using the result.
    QMenu *openMenu()
    {
        showPanel();
        QtMouseClicks::click(panel->remoteClientButton());
        QMenu *menu = panel->remoteClientMenu();
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    // Puts the tick into the text, so that one list comparison covers the titles, their order and
    // which of them is checked.
    static QStringList titles(const QMenu *menu)
    {
        QStringList shown;
        for (const QAction *action : menu->actions())
            shown << action->text() + (action->isChecked() ? QStringLiteral(" (ticked)") : QString());
        return shown;
    }
    // Matches the action's raw text, so an ampersand in a name has to be looked up in its doubled
    // form. Returns null when nothing matches.
    static QAction *item(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
    // The button fits its text: the text's advance in the label's own font, 2 more, and the
    // triangle.
    qreal expectedWidth(const QString &text) const
    {
        const QFontMetricsF metrics(panel->remoteClientButton()->textField()->font());
        return metrics.horizontalAdvance(text) + 2.0 + panel->remoteClientButton()->triangleWidth();
    }

    FakeBonjourRegistry network;
    std::map<QString, std::unique_ptr<LinkPeer>> peers;
};

TEST_F(PanelLinkMenu, NotLinkedAndNoServersHidesTheButton)
{
    // Nothing was announced, so the post only makes the panel work out its button again, this time
    // from an empty list.
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketHostListDidChange"));
    EXPECT_TRUE(panel->remoteClientButton()->isHidden());
    EXPECT_EQ(panel->constraints().remoteClientButtonWidth, 0);
}

TEST_F(PanelLinkMenu, ServersFoundShowLocalAndAMenuOfThemInDiscoveryOrder)
{
    discover({QStringLiteral("Attic"), QStringLiteral("Basement")});
    EXPECT_FALSE(panel->remoteClientButton()->isHidden());
    EXPECT_EQ(panel->remoteClientButton()->textField()->text(), QStringLiteral("Local"));
    EXPECT_DOUBLE_EQ(panel->constraints().remoteClientButtonWidth, expectedWidth(QStringLiteral("Local")));

    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), QStringList({QStringLiteral("Attic"), QStringLiteral("Basement")}));
    // Right-aligned with the button, 5 below it.
    const QRect button = panel->remoteClientButton()->geometry();
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. A button at x 100 and
    // 80 wide has right() 179, so a menu 150 wide starts at 179 + 1 - 150 = 30. With bottom() at
    // 29 the menu's top is 29 + 1 + 5 = 35.
    const QPoint corner = panel->remoteClientButton()->parentWidget()->mapToGlobal(
        QPoint(button.right() + 1 - menu->sizeHint().width(), button.bottom() + 1 + 5));
    EXPECT_EQ(menu->pos(), corner);

    menu->close();
    EXPECT_EQ(panel->remoteClientMenu(), nullptr) << "closing forgets the menu";
}

TEST_F(PanelLinkMenu, LinkedToStudioTheMenuOffersDisconnectThenStudioTickedAndChoosingItConnectsAgain)
{
    discover({QStringLiteral("Attic"), QStringLiteral("Studio"), QStringLiteral("Cellar")});
    // Only the name is set and no connection is made, which is enough for the button's text and
    // the menu to treat Studio as linked.
    link().setClientHostName(QStringLiteral("Studio"));
    EXPECT_EQ(panel->remoteClientButton()->textField()->text(), QStringLiteral("Connected to Studio"));

    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Studio was discovered second but moves up behind Disconnect; the others keep their discovery
    // order.
    EXPECT_EQ(titles(menu), QStringList({QStringLiteral("Disconnect"), QStringLiteral("Studio (ticked)"),
                                         QStringLiteral("Attic"), QStringLiteral("Cellar")}));
    // The link controller is asked (a request announces itself as a connection attempt); it
    // keeps the link it has to that server.
    NotificationRecorder attempts({QLatin1String(SocketController::kSocketClientConnectionStateChangedNotification)});
    item(menu, QStringLiteral("Studio"))->trigger();
    EXPECT_GE(attempts.count(QLatin1String(SocketController::kSocketClientConnectionStateChangedNotification)), 1);
    EXPECT_FALSE(link().connecting());
    EXPECT_FALSE(peers[QStringLiteral("Attic")]->accepted());
}

TEST_F(PanelLinkMenu, DisconnectLeavesTheServer)
{
    discover({QStringLiteral("Studio")});
    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    item(menu, QStringLiteral("Studio"))->trigger();
    // The controller's state and the button's text are waited for separately, since the text may
    // follow the connection later. The second menu must not be opened before both have settled.
    ASSERT_TRUE(EventWait::until([] { return link().connectedToHost(); }));
    ASSERT_TRUE(EventWait::until(
        [this] { return panel->remoteClientButton()->textField()->text() == QStringLiteral("Connected to Studio"); }));

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    item(menu, QStringLiteral("Disconnect"))->trigger();
    EXPECT_TRUE(EventWait::until([] { return !link().connectedToHost(); }));
    // Seen from the server's side as well: the connection is really closed and not just forgotten
    // by the controller.
    EXPECT_TRUE(peers[QStringLiteral("Studio")]->waitForClose());
    // Studio is still announced, so the button goes back to Local and does not disappear.
    EXPECT_TRUE(EventWait::until(
        [this] { return panel->remoteClientButton()->textField()->text() == QStringLiteral("Local"); }));
}

TEST_F(PanelLinkMenu, AnyChangeClosesAnOpenMenuAndANameGoneFromTheListDoesNothing)
{
    discover({QStringLiteral("Attic")});
    const char *changes[] = {"SocketHostListDidChange", "ServerConnectionChanged", "RemoteClientHostNameUpdated"};
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        // Closing may delete the menu. QPointer turns null when that happens, so the check below
        // accepts a deleted menu as well as a hidden one without touching freed memory.
        QPointer<QMenu> menu = openMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->isVisible());
        NotificationCenter::defaultCenter().post(QLatin1String(change));
        EXPECT_EQ(panel->remoteClientMenu(), nullptr);
        EXPECT_TRUE(!menu || !menu->isVisible());
    }

    NotificationRecorder attempts({QLatin1String(SocketController::kSocketClientConnectionStateChangedNotification)});
    // Calls the handler directly with a name that is not in the host list, as if the server had
    // vanished between opening the menu and choosing from it.
    panel->clientMenuItemSelected(QStringLiteral("Gone"));
    // Lets anything the call may have queued run first, so that the zero below also covers a
    // delayed attempt.
    EventWait::drainPosted();
    EXPECT_EQ(attempts.count(QLatin1String(SocketController::kSocketClientConnectionStateChangedNotification)), 0);
    EXPECT_FALSE(peers[QStringLiteral("Attic")]->accepted());
}

TEST_F(PanelLinkMenu, ALongNameCapsTheButtonAndPeersNamesArePlainText)
{
    const QString longName = QStringLiteral("The studio at the far end of the garden behind the old barn");
    const QString tomAndJerry = QStringLiteral("Tom & Jerry");
    discover({longName, tomAndJerry});
    link().setClientHostName(longName);
    // The cap of 305 covers the whole button. The triangle keeps its width and the text field gets
    // the rest, cut down to whole pixels.
    EXPECT_EQ(panel->constraints().remoteClientButtonWidth, 305.0);
    EXPECT_EQ(panel->remoteClientButton()->textField()->width(),
              int(305.0 - panel->remoteClientButton()->triangleWidth()));
    // Takes back the pretended link, both name and flag, so that the second server is chosen from
    // an unlinked state.
    link().setClientHostName(QString());
    link().setConnectedToHost(false);

    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Qt reads a single ampersand in an action's text as a mnemonic marker and a doubled one as a
    // literal character, so the name has to be escaped to be shown whole.
    QAction *tom = item(menu, QStringLiteral("Tom && Jerry"));
    ASSERT_NE(tom, nullptr) << titles(menu).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tom->text().replace(QStringLiteral("&&"), QStringLiteral("&")), tomAndJerry);
    tom->trigger();
    // The peers are keyed by the unescaped name, so a client arriving here shows that the escaped
    // menu text was not used to find the server.
    EXPECT_TRUE(peers[tomAndJerry]->waitForClient()) << "the real name is linked to";
}

TEST_F(PanelLinkMenu, TheDismissButtonHidesOnlyThePanel)
{
    showPanel();
    QtMouseClicks::click(panel->dismissButton());
    EXPECT_FALSE(window->isVisible());
    // The panel was given this recording control in SetUp, so a request to the application would
    // have left an entry here.
    EXPECT_TRUE(application.calls.isEmpty()) << "the application is not hidden";
}

} // namespace
