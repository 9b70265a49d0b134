#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "remote/SocketConnection.h"
#include "remote/SocketController.h"
#include "remote/SocketServer.h"
#include "services/hotkeys/HotkeyManager.h"
#include "settings/GeneralSettingsViewController.h"
#include "settings/ProgressSpinner.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/LinkMessageReader.h"
#include "support/LinkPeer.h"
#include "support/NotificationRecorder.h"
#include "support/QtMouseClicks.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingUrlOpener.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"
#include "views/controls/TextField.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// A click on the box's indicator (its centre may lie beyond its title).
void toggle(QCheckBox *box)
{
    // The click is 8 pixels from the left edge at half the height; a box 20 pixels high is clicked
    // at (8, 10).
    QtMouseClicks::click(box, QPoint(8, box->height() / 2));
}

class GeneralPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
        // The name this machine serves under; the tests for publishing and for a taken name both
        // rely on "Study".
        defaults().setString(QLatin1String(SocketController::kHostNameKey), QStringLiteral("Study"));
        link().setBonjour(&network);
        // A stand-in installation whose helper can be registered.
        QDir().mkpath(install.path() + QStringLiteral("/bin"));
        // The helper sits in libexec beside the bin folder that make() passes to LoginItem, so
        // both paths have to change together.
        QDir().mkpath(install.path() + QStringLiteral("/libexec/trovine"));
        QFile helper(install.path() + QStringLiteral("/libexec/trovine/trovine-helper"));
        helper.open(QIODevice::WriteOnly);
        helper.write("#!/bin/sh\n");
        helper.close();
        // The file was just created by open, which gives no execute permission; the owner's
        // execute bit is set here by hand.
        helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        // The pane goes before the link is reset, so it cannot react to the link's changes while
        // it is being torn down.
        pane.reset();
        // Drops our server and client link without reports: the link's first state.
        link().setBonjour(nullptr);
        // Lets events queued by the reset run while the settings are still in place, before the
        // next line removes them.
        EventWait::drainPosted();
        UserDefaults::setStandard(nullptr);
    }

    // Makes and shows a pane with whatever is stored and announced at that moment. A second call
    // builds the new pane before the assignment destroys the old one, and references from the
    // earlier call end there.
    GeneralSettingsViewController &make()
    {
        pane = std::make_unique<GeneralSettingsViewController>(nullptr,
                                                               LoginItem(install.path() + QStringLiteral("/bin/trovine")));
        pane->resize(600, 500);
        pane->show();
        return *pane;
    }
    // The same pane leaves and comes back, so what changes is due to its appearing and not to its
    // being built.
    void reappear()
    {
        pane->hide();
        pane->show();
    }
    static UserDefaults &defaults() { return UserDefaults::standard(); }
    static SocketController &link() { return SocketController::sharedController(); }
    // Gives back the variant as stored, so a test compares type and value and not merely something
    // that converts to a boolean.
    static QVariant stored(const char *key) { return defaults().object(QLatin1String(key)); }

    TemporaryXdgFolders xdg;
    TestClock clock;
    FakeBonjourRegistry network;
    QTemporaryDir install;
    RecordingAlertPresenter alerts;
    std::unique_ptr<GeneralSettingsViewController> pane;
};

TEST_F(GeneralPaneTest, StartAtLoginWritesAndRemovesTheEntry)
{
    GeneralSettingsViewController &general = make();
    EXPECT_FALSE(general.startupLaunchButton()->isChecked());
    // No choice has been made yet: appearing without a login entry already writes the value as
    // false.
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));

    toggle(general.startupLaunchButton());
    // The entry file is checked beside the stored key, since the file is what registers the
    // program and the key merely records it.
    EXPECT_TRUE(QFile::exists(LoginItem::entryPath()));
    EXPECT_EQ(stored("Startup Launch"), QVariant(true));
    toggle(general.startupLaunchButton());
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(GeneralPaneTest, AFolderThatCannotBeMadeFailsTheRegistration)
{
    // A plain file now has the name of the folder the entry belongs in, so the folder cannot be
    // made and the registration has to fail.
    QFile blocker(xdg.configHome() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GeneralSettingsViewController &general = make();
    toggle(general.startupLaunchButton());
    // The click had ticked the box; after the failure it has to be taken back, so that box and key
    // agree with the missing entry.
    EXPECT_FALSE(general.startupLaunchButton()->isChecked());
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().title, QStringLiteral("An Error Occured"));
    EXPECT_EQ(alerts.last().message, QStringLiteral("Unable to add to startup items"));
}

TEST_F(GeneralPaneTest, AnEntryThatCannotBeRemovedKeepsTheBoxOn)
{
    GeneralSettingsViewController &general = make();
    toggle(general.startupLaunchButton());
    // The entry turns into a folder with something in it: it cannot be removed.
    ASSERT_TRUE(QFile::remove(LoginItem::entryPath()));
    // A folder stands at the entry's path, and QFile::remove does not remove folders; the content
    // makes a plain folder removal fail as well.
    ASSERT_TRUE(QDir().mkpath(LoginItem::entryPath() + QStringLiteral("/inside")));
    toggle(general.startupLaunchButton());
    // The entry is still there, so the box returns to on and the key remains true. The alert
    // carries the text for removing, not the one for adding.
    EXPECT_TRUE(general.startupLaunchButton()->isChecked());
    EXPECT_EQ(stored("Startup Launch"), QVariant(true));
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, QStringLiteral("Unable to remove from startup items"));
}

TEST_F(GeneralPaneTest, TheBoxFollowsTheEntryAtEachAppearance)
{
    defaults().setBool(QStringLiteral("Startup Launch"), true);
    GeneralSettingsViewController &general = make();
    // Left true by another machine's settings, with no entry here.
    EXPECT_FALSE(general.startupLaunchButton()->isChecked());
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));
    toggle(general.startupLaunchButton());
    // The entry disappears behind the pane's back. The box is compared with it again at the next
    // appearance, so reappear() comes before the checks.
    QFile::remove(LoginItem::entryPath());
    reappear();
    EXPECT_FALSE(general.startupLaunchButton()->isChecked());
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));
}

TEST_F(GeneralPaneTest, PlainBoxesWriteTheirKeysAndTheMenuBarBoxAsksForANewFrame)
{
    GeneralSettingsViewController &general = make();
    // Recording begins after the pane is shown, so a frame request made on appearance would not
    // enter the count.
    NotificationRecorder frames({QStringLiteral("UpdateStatusItemFrame")});
    const QList<std::pair<QCheckBox *, const char *>> boxes{
        {general.showArtistSongButton(), "Artist/Song Menu Bar"},
        {general.showNotificationsButton(), "Playing Notifications"},
        {general.showFavoriteNotificationsButton(), "Favorite Notifications"},
        {general.autoConnectButton(), "Auto Connect"},
        {general.remoteActivityButton(), "Show Remote Activity"},
    };
    for (const auto &[box, key] : boxes) {
        SCOPED_TRACE(key);
        // The starting state is read from the box, so the test holds whatever default a key has:
        // the first click must store the opposite and the second the original value.
        const bool before = box->isChecked();
        toggle(box);
        EXPECT_EQ(stored(key), QVariant(!before));
        toggle(box);
        EXPECT_EQ(stored(key), QVariant(before));
    }
    // Five boxes are clicked twice each, ten clicks in all. The two requests belong to the menu
    // bar box, and the eight other clicks add none.
    EXPECT_EQ(frames.count(QStringLiteral("UpdateStatusItemFrame")), 2);
}

// Linux desktops have no Dock: the box shows the stored choice but cannot be changed, and a
// click leaves the stored value alone.
TEST_F(GeneralPaneTest, TheDockBoxShowsTheStoredChoiceButTakesNoClick)
{
    // Both stored values are tried, so a box stuck at either state would fail one of the rounds.
    for (const bool storedChoice : {true, false}) {
        SCOPED_TRACE(storedChoice);
        defaults().setBool(QStringLiteral("Show Dock Icon"), storedChoice);
        GeneralSettingsViewController &general = make();
        QCheckBox *box = general.showDockIconButton();
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->isChecked(), storedChoice);
        toggle(box);
        EXPECT_EQ(box->isChecked(), storedChoice);
        EXPECT_EQ(stored("Show Dock Icon"), QVariant(storedChoice));
    }
}

// The actions among `messages`, in order.
QStringList actionsOf(const QList<QVariantMap> &messages)
{
    QStringList actions;
    // A message without an action adds an empty text, so the result is as long as the list of
    // messages and a stray one cannot go unnoticed.
    for (const QVariantMap &message : messages)
        actions.append(message.value(QStringLiteral("action")).toString());
    return actions;
}

TEST_F(GeneralPaneTest, TurningOffTheLastServiceWarnsAndTheChangeStillStands)
{
    for (const char *key : {"Enable iTunes", "Enable Spotify", "Enable Pandora"})
        defaults().setBool(QLatin1String(key), true);
    // Rdio stays on during the whole test, and the warning still comes: it goes by the three
    // services switched off below, while the flags sent to the peer do report Rdio.
    defaults().setBool(QStringLiteral("Enable Rdio"), true);
    GeneralSettingsViewController &general = make();
    // This machine serves, with an allowed client linked.
    LinkMessageReader peers;
    // A fatal assertion inside connect() leaves only that function; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(peers.connect());
    // Takes out what setting up the link has sent, so that the messages read later come from the
    // three clicks.
    peers.messages();
    NotificationRecorder posted({QStringLiteral("AvailableSourcesChanged"), QStringLiteral("SearchControllerClearResults")});

    toggle(general.enableiTunesButton());
    toggle(general.enableSpotifyButton());
    // Pandora is still on after two clicks, so there is no reason to warn yet.
    EXPECT_EQ(alerts.count(), 0);
    toggle(general.enablePandoraButton());
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().title, QStringLiteral("No services selected"));
    EXPECT_EQ(alerts.last().message,
              QStringLiteral("Please select at least one available application or you won't receive any results."));
    // The warning does not undo the click: the last service stays off.
    EXPECT_EQ(stored("Enable Pandora"), QVariant(false));
    EXPECT_EQ(posted.count(QStringLiteral("AvailableSourcesChanged")), 3);
    // The sources notification is counted at once, but this one may arrive later and is waited
    // for. Each of the three clicks must bring one of both.
    EXPECT_TRUE(posted.waitFor(QStringLiteral("SearchControllerClearResults"), 3));

    const QList<QVariantMap> sent = peers.messages();
    ASSERT_EQ(actionsOf(sent), QStringList(3, QStringLiteral("remoteSourceChanged")));
    // Each message carries the state after its own click, so the last one has the three services
    // off.
    const QVariantMap flags = sent.last().value(QStringLiteral("payload")).toMap();
    EXPECT_EQ(flags, QVariantMap({{"iTunesAvailable", false}, {"SpotifyAvailable", false}, {"RdioAvailable", true},
                                  {"PandoraAvailable", false}}));
}

// The local library is the user's music library, whatever player plays it; its box still
// writes the key every stored settings file and linked peer knows.
TEST_F(GeneralPaneTest, TheServiceBoxesNameWhatTheyTurnOnAndWriteTheirOwnKeys)
{
    for (const char *key : {"Enable iTunes", "Enable Spotify", "Enable Pandora"})
        defaults().setBool(QLatin1String(key), true);
    GeneralSettingsViewController &general = make();
    // Box, label and key stand side by side because they do not all agree: the box labelled "Music
    // library" writes "Enable iTunes".
    const struct {
        QCheckBox *box;
        QString label;
        const char *key;
    } rows[] = {
        {general.enableiTunesButton(), QStringLiteral("Music library"), "Enable iTunes"},
        {general.enableSpotifyButton(), QStringLiteral("Spotify"), "Enable Spotify"},
        {general.enablePandoraButton(), QStringLiteral("Pandora"), "Enable Pandora"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.box->text(), row.label);
        EXPECT_TRUE(row.box->isChecked());
        // One service is switched off and on again before the next row, so two others stay on and
        // the warning about having no service does not come into play.
        toggle(row.box);
        EXPECT_EQ(stored(row.key), QVariant(false));
        toggle(row.box);
        EXPECT_EQ(stored(row.key), QVariant(true));
    }
}

TEST_F(GeneralPaneTest, ALinkedClientHearsOfServicesOnlyWhileThisMachineServes)
{
    GeneralSettingsViewController &general = make();
    LinkMessageReader peers;
    ASSERT_NO_FATAL_FAILURE(peers.connect());
    // Drops the messages of the connection itself, leaving the list empty before the Spotify box
    // is clicked.
    peers.messages();
    // Serving: the allowed client hears of the change.
    toggle(general.enableSpotifyButton());
    EXPECT_EQ(actionsOf(peers.messages()), QStringList{QStringLiteral("remoteSourceChanged")});

    // No longer serving, still linked to a server as a client: nothing of it goes on the link.
    peers.stopServing();
    ASSERT_FALSE(link().isServer());
    // The client link has to be up for the next check to mean something: on a closed link nothing
    // would arrive in any case.
    ASSERT_TRUE(link().socketClient().connected());
    toggle(general.enableSpotifyButton());
    // Other traffic may pass on the link at this point, so the list is searched for this one
    // action and not compared as a whole.
    EXPECT_FALSE(actionsOf(peers.messages()).contains(QStringLiteral("remoteSourceChanged")));
}

TEST_F(GeneralPaneTest, ShareOpensOnThePressAndCopiesOrMailsTheTextAndTheAddress)
{
    // Takes "mailto" addresses instead of a mail program, so the draft can be read back and
    // nothing is opened on the desktop.
    RecordingUrlOpener opener({QStringLiteral("mailto")});
    GeneralSettingsViewController &general = make();
    QtMouseClicks::press(general.shareButton(), QPoint(5, 5));
    ASSERT_NE(general.shareMenu(), nullptr);
    // Checked between press and release: the menu has to open on the press, and a menu opened by a
    // full click would fail here.
    EXPECT_TRUE(general.shareMenu()->isVisible());
    QtMouseClicks::release(general.shareButton(), QPoint(5, 5));

    const QList<QAction *> actions = general.shareMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    actions.at(0)->trigger();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // The text has to come first and an address has to be included; the address itself is not
    // fixed by the test.
    EXPECT_TRUE(copied->text().startsWith(QLatin1String(GeneralSettingsViewController::kShareText)));
    EXPECT_TRUE(copied->text().contains(QStringLiteral("https://")));
    EXPECT_TRUE(copied->hasImage());

    actions.at(1)->trigger();
    ASSERT_EQ(opener.opened().size(), 1);
    const QUrl draft = opener.opened().first();
    EXPECT_EQ(draft.scheme(), QStringLiteral("mailto"));
    // Fully decoded, so that blanks and punctuation escaped in the address are compared as the
    // plain text the reader of the mail would see.
    const QString body = QUrlQuery(draft).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith(QLatin1String(GeneralSettingsViewController::kShareText)));
    EXPECT_TRUE(body.contains(QStringLiteral("https://")));
}

TEST_F(GeneralPaneTest, TheGoButtonOpensThePanel)
{
    GeneralSettingsViewController &general = make();
    NotificationRecorder posted({QStringLiteral("OpenPanelWindow")});
    QtMouseClicks::click(general.goButton());
    EXPECT_EQ(posted.count(QStringLiteral("OpenPanelWindow")), 1);
    // Only the frame of the label is checked, "Version: " at the start and ")" at the end, so a
    // new version number does not break the test.
    EXPECT_TRUE(general.versionLabel()->text().startsWith(QStringLiteral("Version: ")));
    EXPECT_TRUE(general.versionLabel()->text().endsWith(QStringLiteral(")")));
}

TEST_F(GeneralPaneTest, ThePopUpListsLocalThenTheDiscoveredServersAndItsItemsLinkOrLeave)
{
    // Two other machines serving on loopback.
    const QString type = QLatin1String(SocketConnection::kServiceType);
    // Two servers, so that the choice of Attic can be shown to leave Studio without a connection.
    LinkPeer studio;
    LinkPeer attic;
    ASSERT_TRUE(studio.listen());
    ASSERT_TRUE(attic.listen());
    // The order matters: Studio and Attic are expected as items 1 and 2, after "Local" at 0.
    ASSERT_TRUE(network.announce({{QStringLiteral("Studio"), type, studio.port()}, {QStringLiteral("Attic"), type, attic.port()}}));
    GeneralSettingsViewController &general = make();
    // Appearing refreshes the host list; the names arrive with the link's notification.
    ASSERT_TRUE(EventWait::until([] { return SocketController::sharedController().hostList().size() == 2; }));
    // Posted by hand so that the pop-up is filled by the time the next line counts it.
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketHostListDidChange"));
    QComboBox *popUp = general.hostPopUpButton();
    ASSERT_EQ(popUp->count(), 3);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Local"));
    EXPECT_EQ(popUp->itemText(1), QStringLiteral("Studio"));
    EXPECT_EQ(popUp->itemText(2), QStringLiteral("Attic"));
    EXPECT_EQ(popUp->currentIndex(), 0);

    // Serving, then item 2 links to Attic: our server stops first.
    link().startServer();
    // The stored key is used as the sign that the server is really up, since starting it takes
    // further turns of the event loop.
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    // Serving starts the discovery again, which empties the host list first: the choice is made
    // once the new search has listed the two servers and our own.
    ASSERT_TRUE(EventWait::until([] {
        // Three hosts: Studio, Attic and this machine's own service under the name "Study".
        const QStringList hosts = SocketController::sharedController().hostList();
        return hosts.size() == 3 && hosts.contains(QStringLiteral("Attic"));
    }));
    // The position is looked up by name because the list has been filled again since the items
    // were counted. The signal is emitted as a user's choice would emit it; setting the index from
    // code would not.
    emit popUp->activated(popUp->findText(QStringLiteral("Attic")));
    // Our server's end, the look-up and the link's exchange, each a turn of the loop apart: a
    // loaded machine takes its time.
    ASSERT_TRUE(EventWait::until([] { return link().connectedToHost(); }, 20000)) << "no link to Attic";
    EXPECT_EQ(link().clientHostName(), QStringLiteral("Attic"));
    // A machine does not serve and act as a client at once: linking to Attic has ended its own
    // server.
    EXPECT_FALSE(link().isServer());
    EXPECT_TRUE(attic.waitForClient());
    EXPECT_FALSE(studio.accepted());
    // Linked: item 0 reads "Disconnect" and the server linked to is the current item (once the
    // discovery the link change starts has listed it again; until then "Disconnect" is current).
    EXPECT_TRUE(EventWait::until([&] {
        return popUp->itemText(0) == QStringLiteral("Disconnect") && popUp->currentText() == QStringLiteral("Attic");
    })) << qPrintable(popUp->itemText(0)) << " / " << qPrintable(popUp->currentText());

    // Item 0 leaves remote control: the link closes and "Local" is back.
    emit popUp->activated(0);
    // The same item 0 that meant "Local" now reads "Disconnect", and choosing it has to close the
    // link.
    EXPECT_TRUE(EventWait::until([] { return !link().connectedToHost(); }));
    EXPECT_TRUE(link().clientHostName().isEmpty());
    EXPECT_TRUE(attic.waitForClose());
    ASSERT_TRUE(EventWait::until([&] { return popUp->itemText(0) == QStringLiteral("Local"); }));
    EXPECT_EQ(popUp->currentIndex(), 0);
    // It also ends a link attempt.
    link().setConnecting(true);
    emit popUp->activated(0);
    // There was no link here, merely an attempt in progress, and choosing item 0 has to end that
    // too.
    EXPECT_FALSE(link().connecting());
}

TEST_F(GeneralPaneTest, ThePopUpShowsTheLinkAtRestBeforeAnyDiscoveryEnds)
{
    // Made and shown with no event handled yet: no discovery has ended and nothing was posted.
    QComboBox *popUp = make().hostPopUpButton();
    // No server has been listed yet, so the pop-up holds just the item for the link's state and
    // does not stand empty.
    ASSERT_EQ(popUp->count(), 1);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Local"));
    // The first pane is destroyed before the link changes, so the next one has to read the state
    // when it is made.
    pane.reset();

    // Linked to a server the latest discovery did not list: "Disconnect", selected.
    link().setClientHostName(QStringLiteral("Cellar"));
    popUp = make().hostPopUpButton();
    // The server linked to is not added to the list by its name alone; one item remains, and it
    // offers to leave.
    ASSERT_EQ(popUp->count(), 1);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Disconnect"));
    link().setClientHostName(QString());
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Disconnect")) << "the name alone announces no link change";
    // This notification makes the pop-up read the link's state again; the changed name is picked
    // up here and not before.
    NotificationCenter::defaultCenter().post(QStringLiteral("ServerConnectionChanged"));
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Local"));
}

TEST_F(GeneralPaneTest, TheNameFieldSendsWhatWasTypedAndPutsTheStoredNameBackForABlank)
{
    defaults().setString(QStringLiteral("Host Name"), QStringLiteral("Kitchen"));
    GeneralSettingsViewController &general = make();
    EXPECT_EQ(general.hostNameTextField()->text(), QStringLiteral("Kitchen"));
    // Nothing at all, blanks, and a tab with a line break all count as no name.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        general.hostNameTextField()->setText(blank);
        // The signal is emitted directly, so the handler is tested without focus or key events.
        emit general.hostNameTextField()->returnPressed();
        EXPECT_EQ(general.hostNameTextField()->text(), QStringLiteral("Kitchen"));
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("Host Name")), QStringLiteral("Kitchen"));
    }
    general.hostNameTextField()->setText(QStringLiteral(" Den "));
    emit general.hostNameTextField()->returnPressed();
    // The surrounding blanks are stored as typed: blanks decide whether a name is empty, but they
    // are not cut off a name that has one.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Host Name")), QStringLiteral(" Den "));
    // Typed and never confirmed: applied when the pane goes.
    general.hostNameTextField()->setText(QStringLiteral("Attic"));
    // Hiding the pane is enough to apply the name; no Return is sent for "Attic".
    general.hide();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Host Name")), QStringLiteral("Attic"));
}

TEST_F(GeneralPaneTest, ControlMacStartsAndStopsTheServerAndWritesBothKeys)
{
    GeneralSettingsViewController &general = make();
    EXPECT_FALSE(general.controlMacButton()->isChecked());
    toggle(general.controlMacButton());
    // The server counts as started right after the click, but its service is published later,
    // which is why the next check waits.
    EXPECT_TRUE(link().isServer());
    EXPECT_TRUE(general.controlMacButton()->isChecked());
    EXPECT_EQ(stored("Control Mac"), QVariant(true));
    EXPECT_EQ(stored("Want Server"), QVariant(true));
    // Published under this machine's name.
    ASSERT_TRUE(EventWait::until([&] { return !network.services().isEmpty(); }));
    QStringList published;
    for (const BonjourService &service : network.services())
        published.append(service.name);
    // The list is compared as a whole, so a second service or one under another name would fail.
    // "Study" is the name stored in SetUp.
    EXPECT_EQ(published, QStringList{QStringLiteral("Study")});

    // The server stops once its service is withdrawn.
    toggle(general.controlMacButton());
    EXPECT_TRUE(EventWait::until([] { return !link().isServer(); }));
    // Waited for on its own, because the box is updated by a notification that need not come in
    // the same turn as the server's end.
    EXPECT_TRUE(EventWait::until([&] { return !general.controlMacButton()->isChecked(); }));
    EXPECT_EQ(stored("Control Mac"), QVariant(false));
    EXPECT_EQ(stored("Want Server"), QVariant(false));
}

TEST_F(GeneralPaneTest, AStartRefusedForATakenNameAlertsAndLeavesTheBoxOff)
{
    // Another machine serves under this machine's name.
    LinkPeer other;
    ASSERT_TRUE(other.listen());
    // The announcement uses the name stored for this machine in SetUp, which is what makes the
    // start fail.
    ASSERT_TRUE(network.announce({QStringLiteral("Study"), QLatin1String(SocketConnection::kServiceType), other.port()}));
    GeneralSettingsViewController &general = make();
    // The taken name has to be in the host list before the box is ticked; a start made earlier
    // could not know of the clash.
    ASSERT_TRUE(EventWait::until([] { return link().hostList().contains(QStringLiteral("Study")); }));

    toggle(general.controlMacButton());
    ASSERT_TRUE(EventWait::until([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().title, QStringLiteral("Host name in-use"));
    EXPECT_EQ(alerts.last().message,
              QStringLiteral("The name you have selected is already being used. Please choose a different name."));
    // Gives work still queued after the alert a chance to run, so a server that started late or a
    // box ticked again would show up in the checks below.
    EventWait::drainPosted();
    EXPECT_FALSE(link().isServer());
    EXPECT_FALSE(general.controlMacButton()->isChecked());
    EXPECT_EQ(stored("Control Mac"), QVariant(false));
    EXPECT_EQ(stored("Want Server"), QVariant(false));
    // The one service is the other machine's own announcement from above.
    EXPECT_EQ(network.services().size(), 1) << "nothing published";
}

// Ticked while linked as a client: the link ends first and the server starts a moment later;
// the wish to serve is kept meanwhile, so leaving and starting again serve as well.
TEST_F(GeneralPaneTest, TickingTheBoxWhileLinkedKeepsTheWishAndServesOnceTheLinkEnded)
{
    LinkPeer den;
    ASSERT_TRUE(den.listen());
    ASSERT_TRUE(network.announce({QStringLiteral("Den"), QLatin1String(SocketConnection::kServiceType), den.port()}));
    GeneralSettingsViewController &general = make();
    ASSERT_TRUE(EventWait::until([] { return link().hostList().contains(QStringLiteral("Den")); }));
    // The link is made through the controller and not through the pop-up, since only the state of
    // being linked matters here.
    link().connectToHostName(QStringLiteral("Den"));
    ASSERT_TRUE(EventWait::until([] { return link().connectedToHost(); }));
    ASSERT_TRUE(den.waitForClient());

    toggle(general.controlMacButton());
    // Checked right after the click and without waiting: the link is still closing and there is no
    // server yet, so this key is what carries the wish across.
    EXPECT_EQ(stored("Want Server"), QVariant(true)) << "the wish is kept while the link ends";
    // Both conditions are waited for together, because the server may count as started before the
    // key is written.
    ASSERT_TRUE(EventWait::until([] { return link().isServer() && UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    EXPECT_TRUE(den.waitForClose());
    EXPECT_FALSE(link().connectedToHost());
    EXPECT_TRUE(EventWait::until([&] { return general.controlMacButton()->isChecked(); }));
    EXPECT_EQ(stored("Want Server"), QVariant(true));
    // Giving up a link in order to serve is the expected course and must not bring up an alert.
    EXPECT_TRUE(alerts.alerts().isEmpty());
}

TEST_F(GeneralPaneTest, TheBoxAndTheSpinnerFollowTheLinksNotifications)
{
    GeneralSettingsViewController &general = make();
    // setConnecting posts the state change itself.
    link().setConnecting(true);
    // Looked at without a turn of the event loop, so the spinner has to start while setConnecting
    // is still running.
    EXPECT_TRUE(general.socketProgressIndicator()->isAnimating());
    link().setConnecting(false);
    EXPECT_FALSE(general.socketProgressIndicator()->isAnimating());
    // The server started behind the pane's back: the box follows its notifications.
    link().startServer();
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    // Posted by hand so that the box has surely been told once the server is up, whatever the link
    // itself has sent so far.
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketClientConnectionStateChanged"));
    EXPECT_TRUE(general.controlMacButton()->isChecked());
    link().stopServer();
    ASSERT_TRUE(EventWait::until([] { return !link().isServer(); }));
    EXPECT_FALSE(general.controlMacButton()->isChecked());
}

TEST_F(GeneralPaneTest, TheFocusRuleRunsOnTheActionsAndWhenAComboBoxOpens)
{
    // With hotkeys enabled in the settings, a false value further down comes from the name field
    // holding the focus and not from the user's choice.
    defaults().setBool(QStringLiteral("Hotkeys Enabled"), true);
    GeneralSettingsViewController &general = make();
    HotkeyManager &manager = HotkeyManager::sharedManager();

    // A click into the name field suspends the hotkeys, so that typed letters are not taken for
    // shortcuts.
    QtMouseClicks::click(general.hostNameTextField());
    EXPECT_FALSE(manager.hotkeysEnabled());
    // Using a plain box applies the focus rule: the field loses the focus and the hotkeys work
    // again.
    toggle(general.showNotificationsButton());
    EXPECT_TRUE(manager.hotkeysEnabled());
    EXPECT_FALSE(general.hostNameTextField()->hasFocus());

    // Any combo box of the application, once per opening.
    QtMouseClicks::click(general.hostNameTextField());
    EXPECT_FALSE(manager.hotkeysEnabled());
    // A box with no parent and no tie to the pane, to show that the rule reaches combo boxes
    // outside it.
    QComboBox other;
    other.addItems({QStringLiteral("a"), QStringLiteral("b")});
    other.show();
    other.showPopup();
    EXPECT_TRUE(manager.hotkeysEnabled());
    other.hidePopup();

    // A service box does not apply it.
    QtMouseClicks::click(general.hostNameTextField());
    // The hotkeys remain suspended after this click, in contrast to the notifications box above;
    // the Go button then applies the rule.
    toggle(general.enableSpotifyButton());
    EXPECT_FALSE(manager.hotkeysEnabled());
    QtMouseClicks::click(general.goButton());
    EXPECT_TRUE(manager.hotkeysEnabled());
}

// The watch on the application's combo boxes is set up once with the pane: however often the
// pane came and went, each opening of a list applies the rule exactly once.
TEST_F(GeneralPaneTest, OnlyItsOwnWindowLosingTheActiveStateAppliesTheFocusRule)
{
    defaults().setBool(QStringLiteral("Hotkeys Enabled"), true);
    // Made before the recorder, so that nothing the manager does while being built is counted.
    HotkeyManager::sharedManager();
    make();
    QWidget otherWindow;
    otherWindow.show();
    const QString applied = QLatin1String(HotkeyManager::kStoppedRecordingNotification);
    // This notification serves as the sign that the focus rule has run, and its count tells how
    // often.
    NotificationRecorder recorder({applied});
    const struct {
        const char *name;
        QWidget *window;
        int applications;
    } cases[] = {{"its window", pane.get(), 1}, {"another window", &otherWindow, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        // The event is built and sent by hand, so the result does not depend on how the desktop
        // moves activation between windows. It is delivered at once, and the count can be read on
        // the next line.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(c.window, &deactivate);
        EXPECT_EQ(recorder.count(applied), c.applications);
    }
}

TEST_F(GeneralPaneTest, AComboBoxOpeningAppliesTheFocusRuleOnceAfterManyAppearances)
{
    defaults().setBool(QStringLiteral("Hotkeys Enabled"), true);
    // Made before any opening, as the shell makes it at start: a manager made inside the rule
    // installs its own application filter while the pane's runs.
    HotkeyManager::sharedManager();
    make();
    // Together with the showing in make() the pane appears four times; a watch added at each
    // appearance would count 4 for the first opening instead of 1.
    for (int i = 0; i < 3; ++i)
        reappear();
    QComboBox other;
    other.addItems({QStringLiteral("a"), QStringLiteral("b")});
    other.show();
    const QString applied = QLatin1String(HotkeyManager::kStoppedRecordingNotification);
    NotificationRecorder recorder({applied});
    // The rule must also run while the pane is hidden, since the watch belongs to the application
    // and not to the pane's visibility.
    for (const bool paneShown : {true, false}) {
        SCOPED_TRACE(paneShown ? "pane shown" : "pane hidden");
        pane->setVisible(paneShown);
        // Showing or hiding the pane may itself post the notification. Those events are handled
        // first and the recorder is cleared after them, so that only openings are counted.
        EventWait::drainPosted();
        recorder.clear();
        for (int opening = 1; opening <= 3; ++opening) {
            other.showPopup();
            // The recorder is not cleared within this loop, so the count has to read 1, 2 and 3;
            // closing the list must add nothing.
            EXPECT_EQ(recorder.count(applied), opening);
            other.hidePopup();
        }
    }
}

} // namespace
