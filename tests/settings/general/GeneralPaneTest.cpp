#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "remote/SocketConnection.h"
#include "remote/SocketController.h"
#include "support/FakeBonjourRegistry.h"
#include "services/hotkeys/HotkeyManager.h"
#include "settings/GeneralSettingsViewController.h"
#include "settings/ProgressSpinner.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/QtMouseClicks.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingUrlOpener.h"
#include "support/TemporaryXdgFolders.h"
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
    QtMouseClicks::click(box, QPoint(8, box->height() / 2));
}

class GeneralPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
        SocketController::sharedController().setBonjour(&network);
        // A stand-in installation whose helper can be registered.
        QDir().mkpath(install.path() + QStringLiteral("/bin"));
        QDir().mkpath(install.path() + QStringLiteral("/libexec/trovine"));
        QFile helper(install.path() + QStringLiteral("/libexec/trovine/trovine-helper"));
        helper.open(QIODevice::WriteOnly);
        helper.write("#!/bin/sh\n");
        helper.close();
        helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        pane.reset();
        SocketController::sharedController().setServerRunning(false);
        SocketController::sharedController().setConnecting(false);
        SocketController::sharedController().connectToSelf();
        SocketController::sharedController().setBonjour(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    GeneralSettingsViewController &make()
    {
        pane = std::make_unique<GeneralSettingsViewController>(nullptr,
                                                               LoginItem(install.path() + QStringLiteral("/bin/trovine")));
        pane->resize(600, 500);
        pane->show();
        return *pane;
    }
    void reappear()
    {
        pane->hide();
        pane->show();
    }
    static UserDefaults &defaults() { return UserDefaults::standard(); }
    static QVariant stored(const char *key) { return defaults().object(QLatin1String(key)); }

    TemporaryXdgFolders xdg;
    FakeBonjourRegistry network;
    QTemporaryDir install;
    RecordingAlertPresenter alerts;
    std::unique_ptr<GeneralSettingsViewController> pane;
};

TEST_F(GeneralPaneTest, StartAtLoginWritesAndRemovesTheEntry)
{
    GeneralSettingsViewController &general = make();
    EXPECT_FALSE(general.startupLaunchButton()->isChecked());
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));

    toggle(general.startupLaunchButton());
    EXPECT_TRUE(QFile::exists(LoginItem::entryPath()));
    EXPECT_EQ(stored("Startup Launch"), QVariant(true));
    toggle(general.startupLaunchButton());
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(GeneralPaneTest, AFolderThatCannotBeMadeFailsTheRegistration)
{
    QFile blocker(xdg.configHome() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GeneralSettingsViewController &general = make();
    toggle(general.startupLaunchButton());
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
    ASSERT_TRUE(QDir().mkpath(LoginItem::entryPath() + QStringLiteral("/inside")));
    toggle(general.startupLaunchButton());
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
    QFile::remove(LoginItem::entryPath());
    reappear();
    EXPECT_FALSE(general.startupLaunchButton()->isChecked());
    EXPECT_EQ(stored("Startup Launch"), QVariant(false));
}

TEST_F(GeneralPaneTest, PlainBoxesWriteTheirKeysAndTheMenuBarBoxAsksForANewFrame)
{
    GeneralSettingsViewController &general = make();
    NotificationRecorder frames({QStringLiteral("UpdateStatusItemFrame")});
    const QList<std::pair<QCheckBox *, const char *>> boxes{
        {general.showArtistSongButton(), "Artist/Song Menu Bar"},
        {general.showNotificationsButton(), "Playing Notifications"},
        {general.showFavoriteNotificationsButton(), "Favorite Notifications"},
        {general.showDockIconButton(), "Show Dock Icon"},
        {general.autoConnectButton(), "Auto Connect"},
        {general.remoteActivityButton(), "Show Remote Activity"},
    };
    for (const auto &[box, key] : boxes) {
        SCOPED_TRACE(key);
        const bool before = box->isChecked();
        toggle(box);
        EXPECT_EQ(stored(key), QVariant(!before));
        toggle(box);
        EXPECT_EQ(stored(key), QVariant(before));
    }
    EXPECT_EQ(frames.count(QStringLiteral("UpdateStatusItemFrame")), 2);
}

// The link messages written to `buffer` so far, decoded.
QList<QVariantMap> messages(QBuffer &buffer)
{
    QList<QVariantMap> decoded;
    for (const QByteArray &chunk : buffer.data().split('\r')) {
        const QByteArray message = chunk.trimmed();
        if (!message.isEmpty())
            decoded.append(PropertyList::read(message).value.toMap());
    }
    return decoded;
}

TEST_F(GeneralPaneTest, TurningOffTheLastServiceWarnsAndTheChangeStillStands)
{
    for (const char *key : {"Enable iTunes", "Enable Spotify", "Enable Pandora"})
        defaults().setBool(QLatin1String(key), true);
    defaults().setBool(QStringLiteral("Enable Rdio"), true);
    GeneralSettingsViewController &general = make();
    NotificationRecorder posted({QStringLiteral("AvailableSourcesChanged"), QStringLiteral("SearchControllerClearResults")});
    QBuffer client;
    client.open(QIODevice::ReadWrite);
    SocketController::sharedController().setServerRunning(true);
    SocketController::sharedController().addServerClient(&client);

    toggle(general.enableiTunesButton());
    toggle(general.enableSpotifyButton());
    EXPECT_EQ(alerts.count(), 0);
    toggle(general.enablePandoraButton());
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().title, QStringLiteral("No services selected"));
    EXPECT_EQ(alerts.last().message,
              QStringLiteral("Please select at least one available application or you won't receive any results."));
    EXPECT_EQ(stored("Enable Pandora"), QVariant(false));
    EXPECT_EQ(posted.count(QStringLiteral("AvailableSourcesChanged")), 3);
    EXPECT_TRUE(posted.waitFor(QStringLiteral("SearchControllerClearResults"), 3));

    const QList<QVariantMap> sent = messages(client);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.last().value(QStringLiteral("action")).toString(), QStringLiteral("remoteSourceChanged"));
    const QVariantMap flags = sent.last().value(QStringLiteral("payload")).toMap();
    EXPECT_EQ(flags, QVariantMap({{"iTunesAvailable", false}, {"SpotifyAvailable", false}, {"RdioAvailable", true},
                                  {"PandoraAvailable", false}}));
}

TEST_F(GeneralPaneTest, ALinkedClientHearsOfServicesOnlyWhileThisMachineServes)
{
    GeneralSettingsViewController &general = make();
    QBuffer client;
    client.open(QIODevice::ReadWrite);
    SocketController::sharedController().addServerClient(&client);
    toggle(general.enableSpotifyButton());
    EXPECT_TRUE(messages(client).isEmpty());
}

TEST_F(GeneralPaneTest, ShareOpensOnThePressAndCopiesOrMailsTheTextAndTheAddress)
{
    RecordingUrlOpener opener({QStringLiteral("mailto")});
    GeneralSettingsViewController &general = make();
    QtMouseClicks::press(general.shareButton(), QPoint(5, 5));
    ASSERT_NE(general.shareMenu(), nullptr);
    EXPECT_TRUE(general.shareMenu()->isVisible());
    QtMouseClicks::release(general.shareButton(), QPoint(5, 5));

    const QList<QAction *> actions = general.shareMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    actions.at(0)->trigger();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->text().startsWith(QLatin1String(GeneralSettingsViewController::kShareText)));
    EXPECT_TRUE(copied->text().contains(QStringLiteral("https://")));
    EXPECT_TRUE(copied->hasImage());

    actions.at(1)->trigger();
    ASSERT_EQ(opener.opened().size(), 1);
    const QUrl draft = opener.opened().first();
    EXPECT_EQ(draft.scheme(), QStringLiteral("mailto"));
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
    EXPECT_TRUE(general.versionLabel()->text().startsWith(QStringLiteral("Version: ")));
    EXPECT_TRUE(general.versionLabel()->text().endsWith(QStringLiteral(")")));
}

TEST_F(GeneralPaneTest, ThePopUpListsLocalThenTheDiscoveredServersAndItsItemsLinkOrLeave)
{
    const QString type = QLatin1String(SocketConnection::kServiceType);
    ASSERT_TRUE(network.announce({{QStringLiteral("Studio"), type, 4000}, {QStringLiteral("Attic"), type, 4001}}));
    GeneralSettingsViewController &general = make();
    // Appearing refreshes the host list; the names arrive with the link's notification.
    ASSERT_TRUE(EventWait::until([] { return SocketController::sharedController().hostList().size() == 2; }));
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketHostListDidChange"));
    QComboBox *popUp = general.hostPopUpButton();
    ASSERT_EQ(popUp->count(), 3);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Local"));
    EXPECT_EQ(popUp->itemText(1), QStringLiteral("Studio"));
    EXPECT_EQ(popUp->itemText(2), QStringLiteral("Attic"));
    EXPECT_EQ(popUp->currentIndex(), 0);

    SocketController::sharedController().startServer();
    emit popUp->activated(2);
    EXPECT_EQ(SocketController::sharedController().requestedHostName(), QStringLiteral("Attic"));
    EXPECT_FALSE(SocketController::sharedController().isServerRunning());
    // Item 0 leaves remote control: connectToSelf ends a link attempt.
    SocketController::sharedController().setConnecting(true);
    emit popUp->activated(0);
    EXPECT_FALSE(SocketController::sharedController().connecting());
}

TEST_F(GeneralPaneTest, TheNameFieldSendsWhatWasTypedAndPutsTheStoredNameBackForABlank)
{
    defaults().setString(QStringLiteral("Host Name"), QStringLiteral("Kitchen"));
    GeneralSettingsViewController &general = make();
    EXPECT_EQ(general.hostNameTextField()->text(), QStringLiteral("Kitchen"));
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        general.hostNameTextField()->setText(blank);
        emit general.hostNameTextField()->returnPressed();
        EXPECT_EQ(general.hostNameTextField()->text(), QStringLiteral("Kitchen"));
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("Host Name")), QStringLiteral("Kitchen"));
    }
    general.hostNameTextField()->setText(QStringLiteral(" Den "));
    emit general.hostNameTextField()->returnPressed();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Host Name")), QStringLiteral(" Den "));
    // Typed and never confirmed: applied when the pane goes.
    general.hostNameTextField()->setText(QStringLiteral("Attic"));
    general.hide();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Host Name")), QStringLiteral("Attic"));
}

TEST_F(GeneralPaneTest, ControlMacStartsAndStopsTheServerAndWritesBothKeys)
{
    GeneralSettingsViewController &general = make();
    EXPECT_FALSE(general.controlMacButton()->isChecked());
    toggle(general.controlMacButton());
    EXPECT_TRUE(SocketController::sharedController().isServerRunning());
    EXPECT_TRUE(general.controlMacButton()->isChecked());
    EXPECT_EQ(stored("Control Mac"), QVariant(true));
    EXPECT_EQ(stored("Want Server"), QVariant(true));

    toggle(general.controlMacButton());
    EXPECT_FALSE(SocketController::sharedController().isServerRunning());
    EXPECT_FALSE(general.controlMacButton()->isChecked());
    EXPECT_EQ(stored("Control Mac"), QVariant(false));
    EXPECT_EQ(stored("Want Server"), QVariant(false));
}

TEST_F(GeneralPaneTest, TheBoxAndTheSpinnerFollowTheLinksNotifications)
{
    GeneralSettingsViewController &general = make();
    SocketController::sharedController().setConnecting(true);
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketClientConnectionStateChanged"));
    EXPECT_TRUE(general.socketProgressIndicator()->isAnimating());
    SocketController::sharedController().setConnecting(false);
    SocketController::sharedController().setServerRunning(true);
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketClientConnectionStateChanged"));
    EXPECT_FALSE(general.socketProgressIndicator()->isAnimating());
    EXPECT_TRUE(general.controlMacButton()->isChecked());
    SocketController::sharedController().setServerRunning(false);
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketServerStateChanged"));
    EXPECT_FALSE(general.controlMacButton()->isChecked());
}

TEST_F(GeneralPaneTest, TheFocusRuleRunsOnTheActionsAndWhenAComboBoxOpens)
{
    defaults().setBool(QStringLiteral("Hotkeys Enabled"), true);
    GeneralSettingsViewController &general = make();
    HotkeyManager &manager = HotkeyManager::sharedManager();

    QtMouseClicks::click(general.hostNameTextField());
    EXPECT_FALSE(manager.hotkeysEnabled());
    toggle(general.showNotificationsButton());
    EXPECT_TRUE(manager.hotkeysEnabled());
    EXPECT_FALSE(general.hostNameTextField()->hasFocus());

    // Any combo box of the application, once per opening.
    QtMouseClicks::click(general.hostNameTextField());
    EXPECT_FALSE(manager.hotkeysEnabled());
    QComboBox other;
    other.addItems({QStringLiteral("a"), QStringLiteral("b")});
    other.show();
    other.showPopup();
    EXPECT_TRUE(manager.hotkeysEnabled());
    other.hidePopup();

    // A service box does not apply it.
    QtMouseClicks::click(general.hostNameTextField());
    toggle(general.enableSpotifyButton());
    EXPECT_FALSE(manager.hotkeysEnabled());
    QtMouseClicks::click(general.goButton());
    EXPECT_TRUE(manager.hotkeysEnabled());
}

} // namespace
