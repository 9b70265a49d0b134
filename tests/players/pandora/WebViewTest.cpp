// The Qt WebEngine web view the Pandora bridge drives. Its tests live beside the bridge's so
// that every test starting the web engine sits in one test program.
#include "support/WebEngineAsRoot.h"
#include "platform/WebView.h"
#include "platform/WebViewWindow.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QDir>
#include <QSize>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Page loads take tens of seconds when the cores are shared with many busy processes.
constexpr int kTimeoutMs = 60000;

// Each test gets its own fake server, window and view, and every finished frame load lands in
// m_frames through a lambda that holds `this`. The tests wait on that list and on the view's own
// loading state, since real page loads run in the event loop.
class WebViewTest : public ::testing::Test
{
protected:
    // Runs once before the first test, so the setting is in place before SetUp creates a window.
    static void SetUpTestSuite()
    {
        allowWebEngineAsRoot();
    }

    void SetUp() override
    {
        // Three documents finish here: the page and its two iframes. The script logs a line with
        // an address of its own making, which must not end up in m_frames.
        m_server.on("GET", QStringLiteral("/frames"),
                    FakeHttpServer::Reply::text("<html><body>"
                                                "<iframe src='/inner-1'></iframe><iframe src='/inner-2?x=1'></iframe>"
                                                "<script>console.log('trovine-frame-load-guess http://127.0.0.1/forged');</script>"
                                                "</body></html>",
                                                200, "text/html"));
        m_server.on("GET", QStringLiteral("/inner-1"), FakeHttpServer::Reply::text("<p>one</p>", 200, "text/html"));
        m_server.on("GET", QStringLiteral("/inner-2"), FakeHttpServer::Reply::text("<p>two</p>", 200, "text/html"));
        m_server.on("GET", QStringLiteral("/page"),
                    FakeHttpServer::Reply::text("<html><body><input id='field' value='x'></body></html>", 200, "text/html"));
        FakeHttpServer::Reply slow = FakeHttpServer::Reply::text("<p>late</p>", 200, "text/html");
        // Ten minutes is far beyond kTimeoutMs (one minute), so a load of /slow that ends within a
        // wait cannot have ended because the reply arrived.
        slow.delayMs = 10 * 60 * 1000;
        m_server.on("GET", QStringLiteral("/slow"), slow);

        m_window = WebViewWindow::create(QStringLiteral("Test"), QString());
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, where
        // resetting the null pointers does nothing.
        ASSERT_NE(m_window, nullptr) << "the web-view module loads";
        m_view = m_window->addWebView(QSize(400, 300));
        QObject::connect(m_view.get(), &WebView::frameLoadFinished, [this](const QUrl &url) { m_frames.append(url.toString()); });
    }

    void TearDown() override
    {
        // The view goes before the window that made it. Draining afterwards runs what both left
        // posted while m_frames and the server still exist; the members themselves are destroyed
        // only after TearDown.
        m_view.reset();
        m_window.reset();
        EventWait::drainPosted();
    }

    // Waits for both signs of the end: the page's own address reported and the view no longer
    // loading. Addresses are compared as text, and m_frames is not emptied first, so entries of
    // earlier loads still count.
    void loadAndWait(const QString &path)
    {
        const QString url = m_server.url(path).toString();
        m_view->load(QUrl(url), WebView::CachePolicy::UseProtocol, 0);
        ASSERT_TRUE(EventWait::until([&] { return m_frames.contains(url) && !m_view->isLoading(); }, kTimeoutMs));
    }

    // Turns the callback into a plain return value by running the event loop until it fires. The
    // check straight after the call holds the view to answering later, never from inside
    // evaluateScript.
    QVariant evaluate(const QString &script)
    {
        bool done = false;
        QVariant value;
        m_view->evaluateScript(script, [&](const QVariant &result) {
            value = result;
            done = true;
        });
        EXPECT_FALSE(done) << "answered inside the call";
        EXPECT_TRUE(EventWait::until([&] { return done; }, kTimeoutMs));
        return value;
    }

    // Declared first, so the folders are set up before the other members and outlive them.
    TemporaryXdgFolders m_folders;
    TestClock m_clock;
    FakeHttpServer m_server;
    std::unique_ptr<WebViewWindow> m_window;
    std::unique_ptr<WebView> m_view;
    QStringList m_frames;
};

TEST_F(WebViewTest, EveryFrameReportsItsFinishedLoadAndPagesCannotForgeOne)
{
    loadAndWait(QStringLiteral("/frames"));
    EXPECT_TRUE(m_frames.contains(m_server.url(QStringLiteral("/inner-1")).toString()));
    EXPECT_TRUE(m_frames.contains(m_server.url(QStringLiteral("/inner-2?x=1")).toString()));
    // One page plus two iframes makes 3. A frame reported twice or a forged entry would raise the
    // count even if all the expected addresses were there.
    EXPECT_EQ(m_frames.size(), 3) << m_frames.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(m_frames.contains(QStringLiteral("http://127.0.0.1/forged")));
}

TEST_F(WebViewTest, ScriptResultsComeAsTheirKinds)
{
    loadAndWait(QStringLiteral("/page"));
    struct Case {
        const char *script;
        QMetaType::Type type;
        QVariant value;
    };
    // A script's last expression is its result. '#missing' matches nothing, so reading .value of
    // null throws, and that gives the same invalid QVariant as null and undefined; its type id is
    // UnknownType.
    const Case cases[] = {
        {"'text';", QMetaType::QString, QStringLiteral("text")},
        {"document.querySelector('#field').value;", QMetaType::QString, QStringLiteral("x")},
        {"1 == 1;", QMetaType::Bool, true},
        {"1.5;", QMetaType::Double, 1.5},
        {"[1, 'a'];", QMetaType::QVariantList, QVariantList{1.0, QStringLiteral("a")}},
        {"({a: 'b'});", QMetaType::QVariantMap, QVariantMap{{QStringLiteral("a"), QStringLiteral("b")}}},
        {"null;", QMetaType::UnknownType, QVariant()},
        {"undefined;", QMetaType::UnknownType, QVariant()},
        {"document.querySelector('#missing').value;", QMetaType::UnknownType, QVariant()}, // throws
    };
    for (const Case &test : cases) {
        const QVariant result = evaluate(QLatin1String(test.script));
        // The type is checked apart from the value because QVariant equality compares numbers
        // across types: an int 1 equals a double 1.0.
        EXPECT_EQ(result.typeId(), int(test.type)) << test.script;
        EXPECT_EQ(result, test.value) << test.script;
    }
    // A node list of the page is none of the kinds the bridge reads.
    const QVariant nodes = evaluate(QStringLiteral("document.getElementsByTagName('input');"));
    // Only what the result must not be is fixed here, so that a node list cannot be mistaken for a
    // list or a text.
    EXPECT_NE(nodes.typeId(), int(QMetaType::QVariantList));
    EXPECT_NE(nodes.typeId(), int(QMetaType::QString));
}

TEST_F(WebViewTest, RequestsCarryTheUserAgentAndTheCachePolicy)
{
    // Set before the load, because the request for the page must already carry it.
    m_view->setCustomUserAgent(QStringLiteral("Trovine-Test-Agent/1.0"));
    EXPECT_EQ(m_view->customUserAgent(), QStringLiteral("Trovine-Test-Agent/1.0"));
    const QString url = m_server.url(QStringLiteral("/page")).toString();
    m_view->load(QUrl(url), WebView::CachePolicy::ReloadIgnoringCache, 0);
    ASSERT_TRUE(EventWait::until([&] { return m_frames.contains(url); }, kTimeoutMs));
    const QList<FakeHttpServer::Request> requests = m_server.requests("GET", QStringLiteral("/page"));
    // A single request proves that requests[0] below belongs to this load.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("User-Agent"), QByteArray("Trovine-Test-Agent/1.0"));
    EXPECT_EQ(requests[0].header("Cache-Control"), QByteArray("no-cache"));
    // The page's scripts must see the same agent as the server did.
    EXPECT_EQ(evaluate(QStringLiteral("navigator.userAgent;")).toString(), QStringLiteral("Trovine-Test-Agent/1.0"));
}

TEST_F(WebViewTest, LoadThatRunsOutOfTimeIsStopped)
{
    // The 1000 ms limit runs on m_clock, so it passes only through advance(), however long the
    // real waits take.
    m_view->load(m_server.url(QStringLiteral("/slow")), WebView::CachePolicy::UseProtocol, 1000);
    // The load must have reached the server first; otherwise the checks below could pass on a load
    // that never got going.
    ASSERT_TRUE(m_server.waitForRequests(1, kTimeoutMs));
    EXPECT_TRUE(m_view->isLoading());
    // 999 of 1000 ms: one short of the limit, and the drain gives a timer that fired too early the
    // chance to show. The next advance(1) completes the 1000.
    m_clock.advance(999);
    EventWait::drainPosted();
    EXPECT_TRUE(m_view->isLoading());
    m_clock.advance(1);
    EXPECT_TRUE(EventWait::until([&] { return !m_view->isLoading(); }, kTimeoutMs));
}

TEST_F(WebViewTest, PendingScriptsOfADestroyedViewAnswerOnceWithNothing)
{
    loadAndWait(QStringLiteral("/page"));
    int calls = 0;
    // Starts as a valid text, so an invalid result at the end proves that the callback delivered
    // one.
    QVariant result = QStringLiteral("unset");
    m_view->evaluateScript(QStringLiteral("'late';"), [&](const QVariant &value) {
        ++calls;
        result = value;
    });
    // Destroyed before the event loop runs again, so the script's answer is still outstanding.
    m_view.reset();
    EXPECT_EQ(calls, 0); // not from inside the destructor
    EXPECT_TRUE(EventWait::until([&] { return calls > 0; }, kTimeoutMs));
    // Gives a second answer the chance to arrive before the count is checked.
    EventWait::drainPosted();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result.isValid());
}

TEST_F(WebViewTest, NamedStorageKeepsCookiesForTheNextWindow)
{
    FakeHttpServer::Reply withCookie = FakeHttpServer::Reply::text("<p>hello</p>", 200, "text/html");
    // Max-Age makes the cookie a persistent one; without it, it would be a session cookie, not
    // meant to outlast the session.
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=kept; Max-Age=3600; Path=/")));
    m_server.on("GET", QStringLiteral("/set"), withCookie);
    // Like loadAndWait, but for whichever view is passed, and it returns the outcome so that the
    // caller can assert on it.
    const auto loadIn = [&](WebView &view, const QString &path) {
        const QString url = m_server.url(path).toString();
        view.load(QUrl(url), WebView::CachePolicy::UseProtocol, 0);
        return EventWait::until([&] { return m_frames.contains(url) && !view.isLoading(); }, kTimeoutMs);
    };
    {
        // The inner scope destroys this view and then its window before the second window opens
        // the same storage name, so the cookie has to come from the storage.
        auto window = WebViewWindow::create(QStringLiteral("Test"), QStringLiteral("CookieJar"));
        ASSERT_NE(window, nullptr);
        auto view = window->addWebView(QSize(100, 100));
        QObject::connect(view.get(), &WebView::frameLoadFinished, [this](const QUrl &url) { m_frames.append(url.toString()); });
        ASSERT_TRUE(loadIn(*view, QStringLiteral("/set")));
    }
    EventWait::drainPosted();
    m_frames.clear();
    auto window = WebViewWindow::create(QStringLiteral("Test"), QStringLiteral("CookieJar"));
    ASSERT_NE(window, nullptr);
    auto view = window->addWebView(QSize(100, 100));
    QObject::connect(view.get(), &WebView::frameLoadFinished, [this](const QUrl &url) { m_frames.append(url.toString()); });
    ASSERT_TRUE(loadIn(*view, QStringLiteral("/page")));
    const QList<FakeHttpServer::Request> requests = m_server.requests("GET", QStringLiteral("/page"));
    ASSERT_EQ(requests.size(), 1);
    // A browser sends back only the name and value; Max-Age and Path stay with it.
    EXPECT_EQ(requests[0].header("Cookie"), QByteArray("session=kept"));
    EXPECT_FALSE(QDir(m_folders.dataHome()).entryList(QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty());

    // A private window sends nothing of it.
    m_frames.clear();
    ASSERT_TRUE(loadIn(*m_view, QStringLiteral("/page?private")));
    // The request with ?private is listed under /page too, so last() is the one from the fixture's
    // window, while the earlier one carried the cookie.
    EXPECT_TRUE(m_server.requests("GET", QStringLiteral("/page")).last().header("Cookie").isEmpty());
}

} // namespace
