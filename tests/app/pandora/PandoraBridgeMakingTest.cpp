// When the run's Pandora bridge (and with it the web engine) is made: not for showing the
// Pandora view or pane while "Enable Pandora" is off, but when the user presses Connect; and
// where the web engine cannot start, the program goes on with Pandora shown unavailable and
// one alert. A linked client holding its server's stations has a bridge, but no web engine.
//
// The bridge and the web-view module are made once per process, as in the program: each test
// needs a process of its own, as ctest gives it (one process per test).
#include "app/MainStoryboard.h"
#include "app/MainViewController.h"
#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/WebViewModule.h"
#include "players/PandoraController.h"
#include "remote/RemoteActionController.h"
#include "remote/SharedRemoteActionTargets.h"
#include "remote/controller/LinkControllerFixture.h"
#include "settings/PandoraSettingsViewController.h"
#include "settings/ProgressSpinner.h"
#include "support/EventWait.h"
#include "support/FakePandoraSite.h"
#include "support/PandoraStationRows.h"
#include "support/QtMouseClicks.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/WebEngineAsRoot.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/SecureTextField.h"
#include "views/controls/TextField.h"
#include "views/results/PandoraResultsViewController.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <unistd.h>

namespace {

// Whether the library is mapped into this process (RTLD_NOLOAD maps nothing new).
bool libraryLoaded(const QByteArray &file)
{
    void *handle = dlopen(file.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

bool webEngineLoaded()
{
    return libraryLoaded(QFile::encodeName(WebViewModule::defaultPath()))
        || libraryLoaded(QByteArrayLiteral("libQt6WebEngineCore.so.6"));
}

// Running as root, the web engine's switches are cleared so that its sandbox is on, where
// Chromium refuses to start. False (nothing cleared) for any other user.
bool sandboxOnAsRoot()
{
    if (geteuid() != 0)
        return false;
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return true;
}

class PandoraBridgeMakingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(PandoraController::sharedControllerIfMade(), nullptr)
            << "the run's bridge exists already: run each test in a process of its own";
        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), false);
        m_site = std::make_unique<FakePandoraSite>(QStringLiteral(TROVINE_SOURCE_DIR "/tests/support/pandora-site"));
        m_environment.set("TROVINE_HOST_PANDORA", m_site->baseUrl().toString().toUtf8());
    }

    void TearDown() override
    {
        m_pane.reset();
        m_view.reset();
        EventWait::drainPosted();
        // The run's bridge stays, as in the program; its delegate (the pane) went.
        UserDefaults::setStandard(nullptr);
    }

    PandoraResultsViewController &showView()
    {
        ResultsViewController *made = MainStoryboard::standard().instantiateController(
            QLatin1String(MainViewController::kPandoraResultsIdentifier));
        m_view.reset(qobject_cast<PandoraResultsViewController *>(made));
        EXPECT_NE(m_view, nullptr);
        m_view->resize(800, 600);
        m_view->show();
        QCoreApplication::processEvents();
        return *m_view;
    }

    PandoraSettingsViewController &showPane()
    {
        m_pane = std::make_unique<PandoraSettingsViewController>();
        m_pane->resize(640, 460);
        m_pane->show();
        QCoreApplication::processEvents();
        return *m_pane;
    }

    QTemporaryDir m_folder;
    ScopedEnvironment m_environment;
    RecordingAlertPresenter m_alerts;
    std::unique_ptr<FakePandoraSite> m_site;
    std::unique_ptr<PandoraResultsViewController> m_view;
    std::unique_ptr<PandoraSettingsViewController> m_pane;
};

TEST_F(PandoraBridgeMakingTest, WithPandoraOffTheViewAndThePaneShowDisconnectedWithoutMakingTheBridge)
{
    PandoraResultsViewController &view = showView();
    EXPECT_EQ(view.pandoraStatusLabel()->text(), PandoraResultsViewController::kConnectText);
    EXPECT_TRUE(view.pandoraSettingsButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.splashView()->isVisibleTo(&view));

    PandoraSettingsViewController &pane = showPane();
    EXPECT_EQ(pane.signInButton()->text(), QLatin1String(PandoraSettingsViewController::kConnectTitle));
    EXPECT_TRUE(pane.signInButton()->isEnabled());
    EXPECT_TRUE(pane.userNameTextField()->isEnabled());

    // Shown again, as the user goes back and forth between views.
    view.hide();
    view.show();
    pane.hide();
    pane.show();
    EventWait::drainPosted();
    EXPECT_EQ(PandoraController::sharedControllerIfMade(), nullptr);
    EXPECT_FALSE(webEngineLoaded());
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(PandoraBridgeMakingTest, ConnectMakesTheBridgeWhichSignsInAndTheViewFollows)
{
    allowWebEngineAsRoot();
    PandoraResultsViewController &view = showView();
    PandoraSettingsViewController &pane = showPane();
    ASSERT_EQ(PandoraController::sharedControllerIfMade(), nullptr);

    pane.userNameTextField()->setText(QLatin1String(FakePandoraSite::kListener));
    pane.passwordTextField()->setText(QStringLiteral("secret"));
    QtMouseClicks::click(pane.signInButton());
    EXPECT_TRUE(UserDefaults::standard().holdsTrue(QLatin1String(SettingsKeys::kEnablePandoraKey)));
    PandoraController *bridge = PandoraController::sharedControllerIfMade();
    ASSERT_NE(bridge, nullptr);
    EXPECT_TRUE(webEngineLoaded());
    EXPECT_TRUE(bridge->webPlayerAvailable());
    EXPECT_EQ(bridge->delegate(), &pane);
    ASSERT_TRUE(EventWait::until([&] { return bridge->loginState() == PandoraLoginState::Connected; }, 60000))
        << "the pane's press did not sign in; state " << pandoraLoginStateName(bridge->loginState()).toStdString();
    EXPECT_EQ(pane.signInButton()->text(), QLatin1String(PandoraSettingsViewController::kDisconnectTitle));
    EXPECT_EQ(view.pandoraStatusLabel()->text(), PandoraResultsViewController::kLoadingStationsText);
    // (The session's keyring may be missing, which has an alert of its own.)
    for (const Alert &alert : m_alerts.alerts())
        EXPECT_NE(alert.title, QLatin1String(PandoraController::kUnavailableAlertTitle));
}

// Chromium ends the process when it starts as root with its sandbox on: the engine is not
// started, the program goes on, and Pandora shows unavailable with one alert however often
// it is asked for.
TEST_F(PandoraBridgeMakingTest, AsRootWithTheSandboxOnPandoraIsUnavailableWithOneAlert)
{
    if (!sandboxOnAsRoot())
        GTEST_SKIP() << "needs to run as root, where the web engine refuses to start with its sandbox on";
    PandoraResultsViewController &view = showView();
    PandoraSettingsViewController &pane = showPane();

    pane.userNameTextField()->setText(QLatin1String(FakePandoraSite::kListener));
    QtMouseClicks::click(pane.signInButton());
    PandoraController *bridge = PandoraController::sharedControllerIfMade();
    ASSERT_NE(bridge, nullptr);
    EXPECT_FALSE(bridge->webPlayerAvailable());
    EXPECT_FALSE(webEngineLoaded());
    EXPECT_TRUE(WebViewModule::sharedErrorString().contains(QLatin1String("root"))) << qPrintable(
        WebViewModule::sharedErrorString());

    // Asked again: the press is refused, and a sign-in at start or the bridge asked for
    // elsewhere brings no second alert.
    QtMouseClicks::click(pane.signInButton());
    PandoraController::sharedController().prepareForLogIn();
    EXPECT_TRUE(EventWait::until([&] { return m_alerts.count() >= 1; }));
    EventWait::drainPosted();
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, QLatin1String(PandoraController::kUnavailableAlertTitle));
    EXPECT_TRUE(m_alerts.last().message.contains(QLatin1String("root"))) << qPrintable(m_alerts.last().message);

    EXPECT_EQ(bridge->loginState(), PandoraLoginState::Disconnected);
    EXPECT_EQ(view.pandoraStatusLabel()->text(), PandoraResultsViewController::kUnavailableText);
    EXPECT_FALSE(view.pandoraSettingsButton()->isVisibleTo(&view));
    EXPECT_FALSE(pane.signInButton()->isEnabled());
    EXPECT_FALSE(pane.userNameTextField()->isEnabled());
    EXPECT_FALSE(pane.spinner()->isAnimating());
    EXPECT_EQ(pane.errorTextView()->toPlainText(), QLatin1String(PandoraSettingsViewController::kUnavailableMessage));
    EXPECT_EQ(m_site->postedEmails().size(), 0);
}

// A linked client receives its server's station list to show and play through the server:
// the run's bridge holds it for the Pandora view, and no web page (nor the engine) is made
// for it.
class LinkedClientPandoraTest : public LinkControllerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(PandoraController::sharedControllerIfMade(), nullptr)
            << "the run's bridge exists already: run each test in a process of its own";
        LinkControllerFixture::SetUp();
        defaults().setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), false);
        // The program's own dispatch targets, as the application installs them.
        RemoteActionController::sharedController().setTargets(&SharedRemoteActionTargets::instance());
    }

    void TearDown() override
    {
        m_view.reset();
        RemoteActionController::sharedController().setTargets(&m_targets);
        LinkControllerFixture::TearDown();
    }

    static QVariantMap stationsPayload(const QStringList &names)
    {
        QVariantList stations;
        for (const QString &name : names)
            stations << QVariantMap{{QStringLiteral("id"), QString::number(qHash(name))}, {QStringLiteral("name"), name}};
        return {{QStringLiteral("stations"), stations}};
    }

    QStringList shownNames() const { return shownStationNames(*m_view); }

    static QStringList heldNames(const PandoraController &bridge)
    {
        QStringList names;
        for (const PandoraItemPtr &station : bridge.savedStations())
            names << station->name();
        return names;
    }

    std::unique_ptr<PandoraResultsViewController> m_view;
};

TEST_F(LinkedClientPandoraTest, TheServersStationsAreShownWithoutAWebPage)
{
    m_view = std::make_unique<PandoraResultsViewController>();
    m_view->resize(800, 600);
    m_view->show();
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    NotificationRecorder updates{{QLatin1String(PandoraController::kSavedStationsUpdatedNotification)}};

    const QStringList first{QStringLiteral("Radiohead Radio"), QStringLiteral("Björk Radio")};
    const QStringList second{QStringLiteral("Burial Radio")};
    for (const QStringList &names : {first, second}) {
        SCOPED_TRACE(names.join(QStringLiteral(", ")).toStdString());
        const int before = updates.count(QLatin1String(PandoraController::kSavedStationsUpdatedNotification));
        den.send(QStringLiteral("pandoraStationsChanged"), stationsPayload(names));
        ASSERT_TRUE(EventWait::until([&] {
            return updates.count(QLatin1String(PandoraController::kSavedStationsUpdatedNotification)) > before;
        })) << "the stations were not taken";
        EventWait::drainPosted();
        const PandoraController *bridge = PandoraController::sharedControllerIfMade();
        ASSERT_NE(bridge, nullptr);
        EXPECT_EQ(heldNames(*bridge), names);
        EXPECT_FALSE(m_view->splashView()->isVisibleTo(m_view.get()));
        EXPECT_EQ(shownNames(), names);

        EXPECT_EQ(bridge->webView(), nullptr);
        EXPECT_FALSE(bridge->isWindowVisible());
        EXPECT_FALSE(webEngineLoaded()) << "the web engine was brought up for a list of names";
    }
    EXPECT_EQ(PandoraController::sharedControllerIfMade()->loginState(), PandoraLoginState::Disconnected);
    for (const Alert &alert : m_alerts.alerts())
        EXPECT_NE(alert.title, QLatin1String(PandoraController::kUnavailableAlertTitle));
}

// As root with the sandbox on, the engine cannot start: a client holding its server's stations
// says nothing of it until Pandora is asked for on this computer. The pane, open since before
// the link, offers Connect; pressing it brings the one alert.
TEST_F(LinkedClientPandoraTest, AsRootWithTheSandboxOnOnlyConnectTellsThatPandoraIsUnavailable)
{
    if (!sandboxOnAsRoot())
        GTEST_SKIP() << "needs to run as root, where the web engine refuses to start with its sandbox on";
    const auto unavailableAlerts = [this] {
        int count = 0;
        for (const Alert &alert : m_alerts.alerts())
            count += alert.title == QLatin1String(PandoraController::kUnavailableAlertTitle) ? 1 : 0;
        return count;
    };
    PandoraSettingsViewController pane;
    pane.resize(640, 460);
    pane.show();
    pane.userNameTextField()->setText(QLatin1String(FakePandoraSite::kListener));
    ASSERT_TRUE(pane.signInButton()->isEnabled());

    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    NotificationRecorder updates{{QLatin1String(PandoraController::kSavedStationsUpdatedNotification)}};
    den.send(QStringLiteral("pandoraStationsChanged"), stationsPayload({QStringLiteral("Burial Radio")}));
    ASSERT_TRUE(updates.waitFor(QLatin1String(PandoraController::kSavedStationsUpdatedNotification)));
    EventWait::drainPosted();
    PandoraController *bridge = PandoraController::sharedControllerIfMade();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(heldNames(*bridge), QStringList{QStringLiteral("Burial Radio")});
    EXPECT_FALSE(bridge->webPlayerAvailable());
    EXPECT_EQ(unavailableAlerts(), 0) << "the stations of a linked server brought the alert";

    QtMouseClicks::click(pane.signInButton());
    ASSERT_TRUE(EventWait::until([&] { return unavailableAlerts() >= 1; })) << "Connect did not say why it cannot";
    // Asked again: the press is refused, and the page asked for elsewhere brings no second one.
    QtMouseClicks::click(pane.signInButton());
    bridge->prepareForLogIn();
    EventWait::drainPosted();
    EXPECT_EQ(unavailableAlerts(), 1);
    EXPECT_FALSE(pane.signInButton()->isEnabled());
    EXPECT_FALSE(pane.spinner()->isAnimating());
    EXPECT_EQ(pane.errorTextView()->toPlainText(), QLatin1String(PandoraSettingsViewController::kUnavailableMessage));
    EXPECT_EQ(heldNames(*bridge), QStringList{QStringLiteral("Burial Radio")});
    EXPECT_FALSE(webEngineLoaded());
}

// The engine's switches as Qt reads them: QTWEBENGINE_DISABLE_SANDBOX set at all, or
// --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS, else among the arguments after --webEngineArgs.
TEST(WebEngineAsRoot, EndsTheProcessUnlessTheSandboxIsOff)
{
    const struct {
        const char *name;
        bool root;
        bool disableSet;
        std::optional<QString> flags;
        QStringList arguments;
        bool exits;
    } cases[] = {
        {"not root", false, false, std::nullopt, {QStringLiteral("trovine")}, false},
        {"root", true, false, std::nullopt, {QStringLiteral("trovine")}, true},
        {"root, sandbox disabled", true, true, std::nullopt, {QStringLiteral("trovine")}, false},
        {"root, flag", true, false, QStringLiteral("--foo  --no-sandbox"), {QStringLiteral("trovine")}, false},
        {"root, other flags", true, false, QStringLiteral("--no-sandboxes --single-process"), {}, true},
        {"root, engine arguments", true, false, std::nullopt,
         {QStringLiteral("trovine"), QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox")}, false},
        {"root, argument without the marker", true, false, std::nullopt,
         {QStringLiteral("trovine"), QStringLiteral("--no-sandbox")}, true},
        // Qt drops the program's arguments when the variable is set.
        {"root, variable set over arguments", true, false, QStringLiteral("--foo"),
         {QStringLiteral("trovine"), QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox")}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebViewModule::engineWouldExit(c.root, c.disableSet, c.flags, c.arguments), c.exits);
    }
}

} // namespace
