#pragma once

#include "support/WebEngineAsRoot.h"
#include "players/PandoraController.h"
#include "players/PandoraControllerDelegate.h"
#include "players/PandoraScripts.h"
#include "platform/UserDefaults.h"
#include "platform/WebView.h"
#include "platform/WebViewWindow.h"
#include "support/EventWait.h"
#include "support/FakeKeychain.h"
#include "support/FakePandoraSite.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingAlertPresenter.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <unistd.h>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral("|")).toStdString() << ']';
}

// Writes down what the bridge tells its delegate, in order: "state:<state>", "succeeded",
// "failed:<message>".
class RecordingPandoraDelegate : public PandoraControllerDelegate
{
public:
    explicit RecordingPandoraDelegate(const PandoraController *const *bridge)
        : m_bridge(bridge)
    {
    }
    void pandoraControllerLoginSucceeded() override { events.append(QStringLiteral("succeeded")); }
    void pandoraControllerLoginFailed(const QString &message) override
    {
        events.append(QStringLiteral("failed:") + message);
    }
    void pandoraControllerLoginStateChanged() override
    {
        events.append(QStringLiteral("state:") + pandoraLoginStateName((*m_bridge)->loginState()));
    }
    QStringList failures() const { return events.filter(QStringLiteral("failed:")); }

    QStringList events;

private:
    const PandoraController *const *m_bridge;
};

// A bridge on the real Qt WebEngine, offscreen, aimed at the stand-in web player on
// 127.0.0.1. Every test gets a fresh bridge (its own private browsing storage), its own user
// defaults and keychain, and the test clock for the bridge's timers and delayed steps; page
// loads and script answers are real and waited for with bounded waits.
class PandoraBridgeFixture : public ::testing::Test
{
protected:
    // A page load or script answer takes milliseconds, but tens of seconds on a machine whose
    // cores are shared with many busy processes; the bound only matters when it never comes.
    static constexpr int kPageTimeoutMs = 60000;

    static void SetUpTestSuite()
    {
        allowWebEngineAsRoot();
        s_site = new FakePandoraSite(QStringLiteral(TROVINE_SOURCE_DIR "/tests/support/pandora-site"));
        qputenv("TROVINE_HOST_PANDORA", s_site->baseUrl().toString().toUtf8());
    }

    static void TearDownTestSuite()
    {
        qunsetenv("TROVINE_HOST_PANDORA");
        delete s_site;
        s_site = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
        s_site->server().clearRequests();
        std::unique_ptr<WebViewWindow> window = WebViewWindow::create(QStringLiteral("Pandora"), QString());
        ASSERT_NE(window, nullptr) << "the web-view module loads";
        m_bridge = std::make_unique<PandoraController>(std::move(window), m_keychain);
        m_bridgePointer = m_bridge.get();
        m_bridge->setDelegate(&m_delegate);
    }

    void TearDown() override
    {
        m_bridge.reset();
        m_bridgePointer = nullptr;
        EventWait::drainPosted();
        UserDefaults::setStandard(nullptr);
    }

    // A fresh bridge, user defaults, keychain and records, for the next case of a table.
    void restart()
    {
        m_bridge.reset();
        m_bridgePointer = nullptr;
        EventWait::drainPosted();
        UserDefaults::setStandard(
            new UserDefaults(m_folder.filePath(QStringLiteral("defaults-%1.plist").arg(++m_restarts))));
        m_keychain = FakeKeychain();
        m_delegate.events.clear();
        m_notifications.clear();
        m_alerts.clear();
        s_site->server().clearRequests();
        m_subFramesLoaded = 0;
        std::unique_ptr<WebViewWindow> window = WebViewWindow::create(QStringLiteral("Pandora"), QString());
        ASSERT_NE(window, nullptr) << "the web-view module loads";
        m_bridge = std::make_unique<PandoraController>(std::move(window), m_keychain);
        m_bridgePointer = m_bridge.get();
        m_bridge->setDelegate(&m_delegate);
    }

    PandoraController &bridge() { return *m_bridge; }
    static FakePandoraSite &site() { return *s_site; }
    static QString siteUrl(const QString &path) { return s_site->url(path).toString(); }

    bool waitForState(PandoraLoginState state, int timeoutMs = kPageTimeoutMs)
    {
        return EventWait::until([&] { return m_bridge->loginState() == state; }, timeoutMs);
    }

    // Evaluates a script of the test in the bridge's current page and waits for its value.
    QVariant page(const QString &script)
    {
        bool done = false;
        QVariant value;
        m_bridge->webView()->evaluateScript(script, [&](const QVariant &result) {
            value = result;
            done = true;
        });
        EXPECT_TRUE(EventWait::until([&] { return done; }, kPageTimeoutMs)) << "no answer to " << script.toStdString();
        return value;
    }

    // `text` as a script string literal, for the test's own scripts.
    static QString literal(const QString &text) { return PandoraScripts::scriptStringLiteral(text); }

    // Adds a sub-frame loading `url` to the current page and waits until it finished loading.
    void loadSubFrame(const QString &url)
    {
        page(QStringLiteral("window.subFramesLoaded = window.subFramesLoaded || 0;"
                            "var frame = document.createElement('iframe');"
                            "frame.onload = function () { window.subFramesLoaded++; };"
                            "frame.src = %1; document.body.appendChild(frame); window.subFramesLoaded;")
                 .arg(literal(url)));
        const int before = m_subFramesLoaded;
        EXPECT_TRUE(EventWait::until([&] { return page(QStringLiteral("window.subFramesLoaded;")).toInt() > before; },
                                     kPageTimeoutMs));
        m_subFramesLoaded = page(QStringLiteral("window.subFramesLoaded;")).toInt();
        // The bridge hears of the frame through the console; one more round trip delivers it.
        page(QStringLiteral("1;"));
        EventWait::drainPosted();
    }

    // Waits until the sign-in form was posted `count` times in all.
    bool waitForPosts(int count)
    {
        return EventWait::until([&] { return site().postedEmails().size() >= count; }, kPageTimeoutMs);
    }

    // Waits until the answer to the posted form has loaded completely.
    bool waitForAnswerPage()
    {
        return EventWait::until(
            [&] {
                return page(QStringLiteral("location.pathname + ' ' + document.readyState;"))
                           == QStringLiteral("/account/login complete")
                    && !m_bridge->webView()->isLoading();
            },
            kPageTimeoutMs);
    }

    void loadSignInPage()
    {
        m_subFramesLoaded = 0;
        bridge().prepareForLogIn();
        ASSERT_TRUE(waitForState(PandoraLoginState::Ready)) << "the sign-in page did not load";
        ASSERT_TRUE(waitForMainFrameLoaded());
    }

    // The main frame's load has ended (which comes a little after its page's "load" event).
    bool waitForMainFrameLoaded()
    {
        return EventWait::until([&] { return !m_bridge->webView()->isLoading(); }, kPageTimeoutMs);
    }

    // Signs in through the form with `email`, then lets the five-second pause sequence run out
    // (which reads the station list).
    void signIn(const QString &email = QLatin1String(FakePandoraSite::kListener), bool finishPausing = true)
    {
        loadSignInPage();
        bridge().attemptLogin(email, QStringLiteral("secret"));
        ASSERT_TRUE(waitForState(PandoraLoginState::Connected)) << "no sign-in with " << email.toStdString();
        m_subFramesLoaded = 0;
        EXPECT_TRUE(EventWait::until(
            [&] { return page(QStringLiteral("document.readyState;")) == QStringLiteral("complete"); }, kPageTimeoutMs));
        if (finishPausing)
            finishPauseSequence();
    }

    void finishPauseSequence()
    {
        for (int step = 0; step < 50; ++step)
            m_clock.advance(PandoraController::kPauseTimeIntervalMs);
        // Scripts of one page run in order: this answer comes after every pause click and the
        // station read.
        page(QStringLiteral("1;"));
        EventWait::drainPosted();
    }

    // The clicks the player page recorded.
    QStringList pageClicks()
    {
        return page(QStringLiteral("window.clicks;")).toStringList();
    }

    // Waits for an answer handed to a completion.
    template<typename T>
    static bool waitFor(const std::optional<T> &answer)
    {
        return EventWait::until([&] { return answer.has_value(); }, kPageTimeoutMs);
    }

    // Caches and settings the code under test writes stay in a temporary folder.
    TemporaryXdgFolders m_xdgFolders;
    TestClock m_clock;
    QTemporaryDir m_folder;
    FakeKeychain m_keychain;
    RecordingAlertPresenter m_alerts;
    NotificationRecorder m_notifications{{QLatin1String(PandoraController::kLoginStateChangedNotification),
                                          QLatin1String(PandoraController::kSavedStationsUpdatedNotification)}};
    PandoraController *m_bridgePointer = nullptr;
    RecordingPandoraDelegate m_delegate{&m_bridgePointer};
    std::unique_ptr<PandoraController> m_bridge;
    int m_subFramesLoaded = 0;
    int m_restarts = 0;

    static inline FakePandoraSite *s_site = nullptr;
};
