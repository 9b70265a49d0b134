// The Last.fm window and its authorisation view on the real web engine (offscreen), against the
// fake Last.fm on 127.0.0.1, which also serves the authorisation page.
#include "services/lastfm/LastFMFixture.h"

#include "app/LastFMWindow.h"
#include "services/hotkeys/HotkeyFixture.h"
#include "services/hotkeys/HotkeyManager.h"
#include "settings/LastFMSettingsViewController.h"
#include "settings/LastFMViewController.h"
#include "settings/ProgressSpinner.h"
#include "support/WebEngineAsRoot.h"

#include <QLabel>
#include <QTimer>

namespace {

const QString kAuthPath = QStringLiteral("/api/auth/");

class LastFMWindowTest : public LastFMFixture
{
protected:
    // A page load takes milliseconds, but tens of seconds on a machine shared with many busy
    // processes; the bound only matters when it never comes.
    static constexpr int kPageTimeoutMs = 60000;

    // Chromium refuses to run as root with its sandbox on. This has to be settled before the first
    // window starts the engine, hence once for the suite.
    static void SetUpTestSuite() { allowWebEngineAsRoot(); }

    void SetUp() override
    {
        LastFMFixture::SetUp();
        // The window switches shortcuts off and on through the shared manager, so a real one is
        // installed before the window is built. Its factory returns null, so no key is grabbed
        // from the system.
        hotkeys = std::make_unique<HotkeyManager>(
            HotkeyManager::Platform{&application, [] { return std::unique_ptr<GlobalKeyGrabber>(); }});
        HotkeyManager::setSharedManager(hotkeys.get());
        // The page embeds a frame so that a nested load happens too. The frame has its own address
        // and handler, and pageRequests() does not count it.
        m_lastFM.server().on("GET", kAuthPath,
                             FakeHttpServer::Reply::text("<html><body><p>Allow Trovine to use your account?</p>"
                                                         "<iframe src=\"frame.html\"></iframe></body></html>",
                                                         200, "text/html"));
        m_lastFM.server().on("GET", kAuthPath + QStringLiteral("frame.html"),
                             FakeHttpServer::Reply::text("<html><body>frame</body></html>", 200, "text/html"));
        makeController();
        window = std::make_unique<LastFMWindow>();
    }
    void TearDown() override
    {
        // The window goes first, while the controller and the shared manager still exist; then
        // come its posted events. The shared pointer is cleared before its manager is destroyed.
        window.reset();
        EventWait::drainPosted();
        HotkeyManager::setSharedManager(nullptr);
        hotkeys.reset();
        LastFMFixture::TearDown();
    }

    LastFMViewController &view() const { return *window->viewController(); }
    // Together with tokenRequests() this tells how often the window really fetched something,
    // which its widgets alone cannot show.
    qsizetype pageRequests() { return m_lastFM.server().requests("GET", kAuthPath).size(); }
    qsizetype tokenRequests() const { return m_lastFM.calls(QStringLiteral("auth.getToken")).size(); }
    // All four signs have to agree: the fetch is running, no page is there, the label is visible
    // and the spinner turns.
    bool waitingShown() const
    {
        return view().loading() && !view().loaded() && view().connectionLabel()->isVisible()
               && view().progressIndicator()->isAnimating();
    }
    bool waitForPage() const
    {
        return EventWait::until([this] { return view().loaded(); }, kPageTimeoutMs);
    }

    // Declared before `hotkeys`, which keeps its address; members are destroyed in reverse order,
    // so it outlives the manager.
    HotkeyFixture::RecordingApplicationControl application;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<LastFMWindow> window;
};

TEST_F(LastFMWindowTest, ShowsTheAuthorisationPageForAFreshToken)
{
    window->show();
    // Checked directly after show(), before the event loop has run, so a fetch that blocked would
    // already have left this state.
    EXPECT_TRUE(waitingShown()) << "the fetch does not hold up the window";
    EXPECT_FALSE(hotkeys->hotkeysEnabled()) << "typing into the page triggers no shortcut";
    ASSERT_TRUE(waitForPage());

    ASSERT_EQ(pageRequests(), 1);
    const FakeHttpServer::Request page = m_lastFM.server().requests("GET", kAuthPath).first();
    EXPECT_EQ(page.queryItemValue(QStringLiteral("token")), QStringLiteral("token-1"));
    // The page has to be asked for with the same key that obtained the token.
    EXPECT_EQ(page.queryItemValue(QStringLiteral("api_key")),
              m_lastFM.calls(QStringLiteral("auth.getToken")).first().value(QStringLiteral("api_key")));
    EXPECT_FALSE(view().connectionLabel()->isVisible());
    EXPECT_FALSE(view().progressIndicator()->isAnimating());
    EXPECT_FALSE(view().loading());
    EXPECT_NE(view().webView(), nullptr);
    EXPECT_EQ(m_alerts.count(), 0);
}

// The engine's widget showing the page, wherever it sits in the window.
QWidget *pageWidget(QWidget *window)
{
    // Searches the whole widget tree and compares class names, so no web engine header is needed
    // here. Without a page the result is null.
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (child->inherits("QWebEngineView"))
            return child;
    }
    return nullptr;
}

TEST_F(LastFMWindowTest, ThePageFillsTheWindowAndFollowsItsSize)
{
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(waitForPage());
    QWidget *page = pageWidget(window.get());
    ASSERT_NE(page, nullptr);
    // The page's position is converted to window coordinates, so it can be compared with
    // window->rect() however deeply the page is nested.
    const auto pageArea = [&] { return QRect(page->mapTo(window.get(), QPoint(0, 0)), page->size()); };
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    // Covers the starting size, then growing, shrinking below it, and a shape taller than wide.
    for (const QSize size : {QSize(800, 600), QSize(1100, 760), QSize(420, 300), QSize(640, 900)}) {
        SCOPED_TRACE(text(QRect(QPoint(0, 0), size)));
        window->resize(size);
        // The new size may reach the window and its layout only through the event loop, so both
        // are waited for together.
        EXPECT_TRUE(EventWait::until([&] { return window->size() == size && pageArea() == window->rect(); }))
            << "the page covers " << text(pageArea()) << " of " << text(window->rect());
        EXPECT_TRUE(page->isVisible());
    }
}

TEST_F(LastFMWindowTest, ShownAgainFetchesNothingReopenedFetchesAnew)
{
    // Repeated calls while the first fetch is still running must not start a second one; the
    // show() after the page has loaded must not either.
    window->show();
    window->show();
    window->raise();
    ASSERT_TRUE(waitForPage());
    window->show();
    EventWait::drainPosted();
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_EQ(pageRequests(), 1);

    window->close();
    EXPECT_EQ(view().webView(), nullptr) << "the page is released with the window";
    EXPECT_FALSE(view().loaded());
    // A different token shows that the reopened window asked again instead of using the earlier
    // one.
    m_lastFM.setToken(QStringLiteral("token-2"));
    window->show();
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(tokenRequests(), 2);
    ASSERT_EQ(pageRequests(), 2);
    EXPECT_EQ(m_lastFM.server().requests("GET", kAuthPath).last().queryItemValue(QStringLiteral("token")),
              QStringLiteral("token-2"));
}

// `reply` is what the service gives to the token request; `name` becomes part of the test's name.
struct FailureCase {
    const char *name;
    FakeHttpServer::Reply reply;
};

class LastFMWindowFailure : public LastFMWindowTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(LastFMWindowFailure, AlertsOnceAndKeepsWaiting)
{
    // The short limit lets the TimeOut case fail long before its answer, held back for 2000 ms,
    // arrives. The other two cases fail by their answer.
    m_controller->setAuthorizationURLTimeout(0.3);
    m_lastFM.answer(QStringLiteral("auth.getToken"), GetParam().reply);
    window->show();
    ASSERT_TRUE(EventWait::until([this] { return m_alerts.count() == 1; }));
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Connection Error"));
    EXPECT_EQ(m_alerts.last().message, QStringLiteral("Failed to connect to Last.fm. Please try again later."));
    EXPECT_EQ(m_alerts.last().buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(m_alerts.last().sheetWindow, window.get());
    // Shown again meanwhile: no second fetch, no second alert.
    window->show();
    // A second alert would come from a posted event, so the queue is emptied before counting.
    EventWait::drainPosted();
    EXPECT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(tokenRequests(), 1);
    // A failure does not end the waiting look: the label and the spinner stay after the alert.
    EXPECT_TRUE(waitingShown());
    EXPECT_EQ(view().webView(), nullptr);
    EXPECT_EQ(pageRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LastFMWindowFailure,
    ::testing::Values(FailureCase{"NoToken", FakeHttpServer::Reply::json(R"({"error":"none"})")},
                      FailureCase{"ServerError", FakeHttpServer::Reply::text("down", 500)},
                      FailureCase{"TimeOut", [] {
                                      // The answer itself holds a usable token; only its delay
                                      // makes it a failure. The lambda is called on the spot
                                      // because the delay has to be set on a finished reply.
                                      FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(R"({"token":"late"})");
                                      reply.delayMs = 2000;
                                      return reply;
                                  }()}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(LastFMWindowTest, ATokenAnsweredAfterTheWindowWentLoadsNothing)
{
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::json(R"({"token":"slow-token"})");
    // Long enough for the window to be closed while the answer is still on its way.
    slow.delayMs = 400;
    m_lastFM.answer(QStringLiteral("auth.getToken"), slow);
    window->show();
    // The event loop runs while the answer is on its way.
    bool timerRan = false;
    // A timer of 0 ms fires on the next turn of the event loop, so its running proves that show()
    // has returned to the loop and nothing blocks it.
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(EventWait::until([&] { return timerRan; }));
    EXPECT_TRUE(waitingShown());

    window->close();
    // Three steps make sure that the late answer has really been dealt with: the request was
    // received, its connection ended, and the events that followed were delivered. Only then do
    // the checks for nothing mean anything.
    ASSERT_TRUE(m_lastFM.waitForCalls(QStringLiteral("auth.getToken")));
    EXPECT_TRUE(m_lastFM.server().waitForConnectionsEnded());
    EventWait::drainPosted();
    EXPECT_EQ(view().webView(), nullptr);
    EXPECT_EQ(pageRequests(), 0);
    EXPECT_EQ(m_alerts.count(), 0);
    EXPECT_NE(m_controller->lastFMToken(), QStringLiteral("slow-token")) << "nobody was shown that token";
}

TEST_F(LastFMWindowTest, ShortcutsComeBackAsStoredWhenTheWindowGoes)
{
    struct Case {
        QVariant stored; // invalid: missing
        bool enabled;
    };
    // A missing value counts as off when the shortcuts come back.
    for (const Case &c : {Case{true, true}, Case{false, false}, Case{QVariant(), false}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Each round starts with shortcuts on; otherwise the off state left by the round before
        // would make the check after show() pass by itself. The setting is written afterwards so
        // that it has the last word.
        hotkeys->setHotkeysEnabled(true);
        if (c.stored.isValid())
            UserDefaults::standard().setValue(QStringLiteral("Hotkeys Enabled"), c.stored);
        else
            UserDefaults::standard().removeObject(QStringLiteral("Hotkeys Enabled"));
        window->show();
        EXPECT_FALSE(hotkeys->hotkeysEnabled());
        window->hide();
        EXPECT_EQ(hotkeys->hotkeysEnabled(), c.enabled);
    }
}

TEST_F(LastFMWindowTest, ClosingAfterApprovalConnectsAndThePaneShowsTheName)
{
    // As the shell does: the close asks for the session key.
    QObject::connect(window.get(), &LastFMWindow::willClose, m_controller.get(), &LastFMController::getSessionKey);
    // This pane is never shown, yet its label has to carry the name once the account is connected.
    LastFMSettingsViewController pane;
    window->show();
    ASSERT_TRUE(waitForPage());
    // The approval has to come before close(), because closing triggers the request for the
    // session key, which only an approved token can obtain.
    m_lastFM.approve(QStringLiteral("token-1"), QStringLiteral("listener"), QStringLiteral("session-1"));
    window->close();
    // There is no wait: the connection has to be made by the time close() returns.
    EXPECT_TRUE(m_controller->connected());
    EXPECT_EQ(pane.userNameLabel()->text(), QStringLiteral("listener"));
}

TEST(LastFMViewNavigation, OnlyTheAuthorisationAddressAndHttps)
{
    const QUrl authorization(QStringLiteral("http://127.0.0.1:8080/api/auth/?api_key=k&token=t"));
    struct Case {
        const char *url;
        bool allowed;
    };
    // The authorisation address must match in full: the same host and path with token=other is
    // refused. Apart from it, https is let through, while the same login page over plain http is
    // not, nor are file and script addresses.
    for (const Case &c : {Case{"http://127.0.0.1:8080/api/auth/?api_key=k&token=t", true},
                          Case{"https://www.last.fm/login", true},
                          Case{"http://127.0.0.1:8080/api/auth/?api_key=k&token=other", false},
                          Case{"http://www.last.fm/login", false},
                          Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}}) {
        EXPECT_EQ(LastFMViewController::allowsNavigation(QUrl(QString::fromLatin1(c.url)), authorization), c.allowed)
            << c.url;
    }
}

} // namespace
