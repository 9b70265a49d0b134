#include "PandoraBridgeFixture.h"

#include "platform/NotificationCenter.h"

namespace {

const QString kLoginStateChanged = QLatin1String(PandoraController::kLoginStateChangedNotification);
const QString kService = QLatin1String(PandoraController::kPandoraKeychainServiceName);
const QString kUserNameKey = QLatin1String(PandoraController::kUserNameDefaultsKey);

class PandoraSignInTest : public PandoraBridgeFixture
{
protected:
    // Brings the bridge into `state` for the attemptLogin table.
    void enterState(PandoraLoginState state)
    {
        // Disconnected is the state of a fresh bridge, so that case can just confirm it; the
        // others have to start from a fresh bridge too. Attempting uses the account whose answer
        // page keeps loading, so the state lasts, and waits for the post so that the list of posts
        // no longer changes by itself.
        switch (state) {
        case PandoraLoginState::Disconnected:
            ASSERT_EQ(bridge().loginState(), PandoraLoginState::Disconnected);
            break;
        case PandoraLoginState::Attempting:
            loadSignInPage();
            bridge().attemptLogin(QLatin1String(FakePandoraSite::kSlow), QStringLiteral("first"));
            ASSERT_TRUE(waitForPosts(1));
            break;
        case PandoraLoginState::Connected:
            signIn();
            break;
        case PandoraLoginState::Ready:
            loadSignInPage();
            break;
        }
    }

    // Stores the two halves where the bridge looks for them, the password under the user name.
    // Call it before the first sign-in page loads, because that page starts the automatic sign-in.
    // Entries stored this way do not count in m_keychain.writes().
    void storeCredentials(const QString &userName, const QString &password)
    {
        UserDefaults::standard().setString(kUserNameKey, userName);
        m_keychain.store(kService, userName, password);
    }
};

TEST_F(PandoraSignInTest, AttemptLoginActsOnlyWhenReady)
{
    for (const PandoraLoginState state :
         {PandoraLoginState::Disconnected, PandoraLoginState::Attempting, PandoraLoginState::Connected}) {
        SCOPED_TRACE(pandoraLoginStateName(state).toStdString());
        // The fixture's first bridge is still unused, so the first case needs no restart.
        if (state != PandoraLoginState::Disconnected)
            restart();
        enterState(state);
        // Taken before the call, because the right values differ by state: during an attempt both
        // timers may be pending, and the refused second call must neither stop them nor start new
        // ones.
        const bool errorCheckPending = bridge().isErrorCheckPending();
        const bool timeOutPending = bridge().isTimeOutPending();
        const QStringList postedBefore = site().postedEmails();
        // The page records what was put into its form, so an unchanged value shows that the form
        // was not even filled.
        const QVariant emailBefore = page(QStringLiteral("sessionStorage.getItem('assigned.email');"));
        m_delegate.events.clear();
        m_notifications.clear();

        bridge().attemptLogin(QLatin1String(FakePandoraSite::kListener), QStringLiteral("second"));
        // The round trip lets scripts sent earlier run, and the drain delivers what they queued.
        // Without both, the checks below could pass merely because they came too early.
        page(QStringLiteral("1;"));
        EventWait::drainPosted();

        EXPECT_EQ(bridge().loginState(), state);
        EXPECT_TRUE(m_delegate.events.isEmpty()) << m_delegate.events.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(m_notifications.count(kLoginStateChanged), 0);
        EXPECT_EQ(bridge().isErrorCheckPending(), errorCheckPending);
        EXPECT_EQ(bridge().isTimeOutPending(), timeOutPending);
        EXPECT_EQ(page(QStringLiteral("sessionStorage.getItem('assigned.email');")), emailBefore);
        EXPECT_EQ(site().postedEmails(), postedBefore);
    }
}

TEST_F(PandoraSignInTest, CounterPageInSubFrameSignsInAndStoresTheCredentials)
{
    for (const char *email : {FakePandoraSite::kListener, FakePandoraSite::kConverted}) {
        SCOPED_TRACE(email);
        if (email != FakePandoraSite::kListener)
            restart();
        loadSignInPage();
        m_delegate.events.clear();
        bridge().attemptLogin(QLatin1String(email), QStringLiteral("s3cret"));
        // The state changes and both timers start within the call itself, before the page has
        // answered.
        EXPECT_EQ(bridge().loginState(), PandoraLoginState::Attempting);
        EXPECT_TRUE(bridge().isErrorCheckPending());
        EXPECT_TRUE(bridge().isTimeOutPending());

        ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
        // The delegate hears of the new state before it hears of the success, so in its success
        // call the state is already Connected.
        EXPECT_EQ(m_delegate.events,
                  QStringList({QStringLiteral("state:Attempting"), QStringLiteral("state:Connected"),
                               QStringLiteral("succeeded")}));
        // Both timers end with the sign-in; a time-out left running would find a connected bridge
        // later.
        EXPECT_FALSE(bridge().isErrorCheckPending());
        EXPECT_FALSE(bridge().isTimeOutPending());
        // The bridge is ready although the pause sequence is still running.
        EXPECT_TRUE(bridge().isPausing());
        EXPECT_TRUE(bridge().pandoraReady());

        // The keychain is written after the state change and not as part of it, so this has to be
        // waited for.
        ASSERT_TRUE(EventWait::until([&] { return !m_keychain.writes().isEmpty(); }));
        EXPECT_EQ(m_keychain.stored(kService, QLatin1String(email)), QStringLiteral("s3cret"));
        EXPECT_EQ(bridge().username(), QLatin1String(email));
        std::optional<std::optional<QString>> password;
        bridge().password([&](const std::optional<QString> &stored) { password = stored; });
        ASSERT_TRUE(waitFor(password));
        EXPECT_EQ(*password, QStringLiteral("s3cret"));
    }
}

TEST_F(PandoraSignInTest, FailedSignInReportsTheVisibleErrorTexts)
{
    struct Case {
        const char *email;
        QString message;
    };
    const Case cases[] = {
        // Visible paragraphs in page order, markup as the page holds it; hidden and empty ones
        // left out; the no-audio notice is not consulted while the dialog can be read.
        {FakePandoraSite::kWrong, QLatin1String(FakePandoraSite::kFailureMessage)},
        // An empty dialog is still a readable list: the fixed text, not the no-audio one.
        {FakePandoraSite::kBlank, QLatin1String(PandoraController::kDefaultLoginFailedMessage)},
        // The dialog cannot be read at all: the no-audio notice decides.
        {FakePandoraSite::kNoAudio, QLatin1String(PandoraController::kNoAudioMessage)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.email);
        if (&test != &cases[0])
            restart();
        loadSignInPage();
        bridge().attemptLogin(QLatin1String(test.email), QStringLiteral("nope"));
        ASSERT_TRUE(waitForPosts(1));
        // The answer page has to be there before the clock moves: a check that finds the page
        // still loading puts itself off and reports no failure.
        ASSERT_TRUE(waitForAnswerPage());
        m_delegate.events.clear();

        m_clock.advance(PandoraController::kErrorTimeIntervalMs);
        ASSERT_TRUE(EventWait::until([&] { return !m_delegate.failures().isEmpty(); }, kPageTimeoutMs));
        // The failure is told first and the return to Ready second, the reverse of the order after
        // a success.
        EXPECT_EQ(m_delegate.events, QStringList({QStringLiteral("failed:") + test.message, QStringLiteral("state:Ready")}));
        EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);
        // A rejected password must not reach the keychain.
        EXPECT_TRUE(m_keychain.writes().isEmpty());

        // The attempt's time-out still comes, 30 s after it, and finds Ready: no state write,
        // no reload of the sign-in page.
        const qsizetype signInLoads = site().server().requests("GET", QStringLiteral("/account/sign-in")).size();
        // Cleared so that the checks below see just what the time-out does.
        m_delegate.events.clear();
        m_notifications.clear();
        // 5 s of the 30 have passed already, so the remaining 25 s bring the clock exactly to the
        // time-out.
        m_clock.advance(PandoraController::kTimeOutIntervalMs - PandoraController::kErrorTimeIntervalMs);
        page(QStringLiteral("1;"));
        EventWait::drainPosted();
        EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);
        EXPECT_TRUE(m_delegate.events.isEmpty()) << m_delegate.events.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(m_notifications.count(kLoginStateChanged), 0);
        EXPECT_EQ(site().server().requests("GET", QStringLiteral("/account/sign-in")).size(), signInLoads);
    }
}

TEST_F(PandoraSignInTest, ErrorCheckWaitsWhileThePageLoadsAndTimeOutLeavesNoStaleCheck)
{
    loadSignInPage();
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kSlow), QStringLiteral("pw"));
    ASSERT_TRUE(waitForPosts(1));
    // The check puts itself off only while the page is loading, so the loading has to have begun
    // before the clock moves.
    ASSERT_TRUE(EventWait::until([&] { return bridge().webView()->isLoading(); }, kPageTimeoutMs));

    // Every five seconds the check finds the page still loading and puts itself off.
    for (int check = 1; check < 6; ++check) {
        m_clock.advance(PandoraController::kErrorTimeIntervalMs);
        // Waited for, because the check may need an answer from the page before it schedules
        // itself again. The five rounds end at 25 s, just short of the time-out.
        ASSERT_TRUE(EventWait::until([&] { return bridge().isErrorCheckPending(); }, kPageTimeoutMs)) << check;
        EXPECT_EQ(bridge().loginState(), PandoraLoginState::Attempting);
    }
    EXPECT_TRUE(m_delegate.failures().isEmpty());

    // Thirty seconds after the attempt: Disconnected, and the sign-in page comes back.
    m_delegate.events.clear();
    m_clock.advance(PandoraController::kErrorTimeIntervalMs);
    // Checked without waiting: the time-out acts while the clock advances. value(0) gives an empty
    // string if no event came, so the test fails here instead of reading past the end.
    EXPECT_EQ(m_delegate.events.value(0), QStringLiteral("state:Disconnected"));
    EXPECT_FALSE(bridge().isErrorCheckPending());
    ASSERT_TRUE(waitForState(PandoraLoginState::Ready));

    // The check the time-out dropped never turns Ready into Disconnected.
    for (int step = 0; step < 12; ++step) {
        m_clock.advance(PandoraController::kErrorTimeIntervalMs);
        page(QStringLiteral("1;"));
    }
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);
    EXPECT_TRUE(m_delegate.failures().isEmpty()) << m_delegate.failures().join(QLatin1Char(' ')).toStdString();

    // And signing in still works.
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kListener), QStringLiteral("pw"));
    EXPECT_TRUE(waitForState(PandoraLoginState::Connected));
}

TEST_F(PandoraSignInTest, DisconnectDuringAttemptLeavesNoStaleCheck)
{
    loadSignInPage();
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kSlow), QStringLiteral("pw"));
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(EventWait::until([&] { return bridge().webView()->isLoading(); }, kPageTimeoutMs));
    // One round of the check first, so that the sign-out has to drop a check that rescheduled
    // itself and not just the one attemptLogin started.
    m_clock.advance(PandoraController::kErrorTimeIntervalMs);
    ASSERT_TRUE(EventWait::until([&] { return bridge().isErrorCheckPending(); }, kPageTimeoutMs));
    WebView *before = bridge().webView();

    bridge().disconnectPandora();
    // Signing out replaces the web view, so a pointer obtained from webView() must not be kept
    // across disconnectPandora().
    EXPECT_NE(bridge().webView(), before);
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Disconnected);
    EXPECT_TRUE(bridge().savedStations().isEmpty());
    EXPECT_FALSE(bridge().isErrorCheckPending());
    EXPECT_FALSE(bridge().isTimeOutPending());
    ASSERT_TRUE(waitForState(PandoraLoginState::Ready));

    // Fifty seconds, past both the next check and the 30 s time-out of the abandoned attempt.
    for (int step = 0; step < 10; ++step) {
        m_clock.advance(PandoraController::kErrorTimeIntervalMs);
        page(QStringLiteral("1;"));
    }
    EventWait::drainPosted();
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);
    EXPECT_TRUE(m_delegate.failures().isEmpty());
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kListener), QStringLiteral("pw"));
    EXPECT_TRUE(waitForState(PandoraLoginState::Connected));
}

TEST_F(PandoraSignInTest, SignedOutCounterStopsTheErrorCheckAndKeepsTheState)
{
    loadSignInPage();
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kSignedOut), QStringLiteral("pw"));
    // The clock has not moved, so it is the arrival of the signed-out counter page that stops the
    // check, not the timer running out.
    ASSERT_TRUE(EventWait::until([&] { return !bridge().isErrorCheckPending(); }, kPageTimeoutMs));
    m_delegate.events.clear();
    // Ten seconds would be time for two checks but not for the time-out at 30 s, which would
    // change the state.
    m_clock.advance(PandoraController::kErrorTimeIntervalMs * 2);
    page(QStringLiteral("1;"));
    EventWait::drainPosted();
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Attempting);
    EXPECT_TRUE(m_delegate.events.isEmpty()) << m_delegate.events.join(QLatin1Char(' ')).toStdString();
}

TEST_F(PandoraSignInTest, OnlyTheSitesOwnAddressesAreRecognised)
{
    loadSignInPage();
    m_notifications.clear();

    // Another path of the site, the counter page on another host name: nothing.
    loadSubFrame(siteUrl(QStringLiteral("/static/counters/other.html")));
    QString otherHost = siteUrl(QLatin1String(PandoraScripts::kRetargetActiveCounterPath));
    // Both names lead to the same server, so the page does load and the host name in its address
    // is the one thing that differs.
    otherHost.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    loadSubFrame(otherHost);
    EXPECT_EQ(m_notifications.count(kLoginStateChanged), 0);
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);

    // The sign-in address followed by a query still is the sign-in page: Ready is written again.
    loadSubFrame(siteUrl(QStringLiteral("/account/sign-in?from=frame")));
    // Waiting for exactly one notification also shows that the two frames before left none behind.
    EXPECT_TRUE(EventWait::until([&] { return m_notifications.count(kLoginStateChanged) == 1; }, kPageTimeoutMs));
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);

    // A counter page in a sub-frame without any attempt (a sign-in kept by cookies) connects.
    loadSubFrame(siteUrl(QLatin1String(PandoraScripts::kRetargetActiveCounterPath)));
    // Being Connected does not require a preceding Attempting, so code that reacts to a sign-in
    // cannot rely on having seen one.
    EXPECT_TRUE(waitForState(PandoraLoginState::Connected));
}

TEST_F(PandoraSignInTest, PasswordAndNameReachTheFormCharacterForCharacter)
{
    // Quotes of both kinds, backslashes, line breaks, the line separator U+2028 and a piece of
    // script: each would cut short or alter a script that did not quote the text.
    const QString userName = QStringLiteral("o'brien\\\"q\"@example.com");
    const QString password = QStringLiteral("it's a \\ back'slash\nand a new line\r\n\u2028'); alert('x");
    loadSignInPage();
    bridge().attemptLogin(userName, password);
    ASSERT_TRUE(waitForPosts(1));
    // The record survives the navigation the submit started (same site, same tab).
    EXPECT_EQ(page(QStringLiteral("sessionStorage.getItem('assigned.password');")).toString(), password);
    EXPECT_EQ(page(QStringLiteral("sessionStorage.getItem('assigned.email');")).toString(), userName);
    EXPECT_EQ(site().postedEmails(), QStringList{userName});
}

TEST_F(PandoraSignInTest, AutomaticSignInRunsOnceAfterCredentialsWereStored)
{
    // A run without stored credentials: the first sign-in page schedules nothing.
    loadSignInPage();
    m_clock.advance(PandoraController::kAutomaticSignInDelayMs * 2);
    EventWait::drainPosted();
    EXPECT_TRUE(site().postedEmails().isEmpty());

    // Signing in through the settings stores them...
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kListener), QStringLiteral("pw"));
    ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
    // The automatic sign-in needs the stored password, so the sign-out below must not come before
    // it has been written.
    ASSERT_TRUE(EventWait::until([&] { return m_keychain.stored(kService, QLatin1String(FakePandoraSite::kListener)).has_value(); }));
    finishPauseSequence();

    // ...so the sign-in page after a sign-out signs in by itself, 3 s later and only then.
    bridge().disconnectPandora();
    EXPECT_FALSE(bridge().pandoraReady());
    // The user name outlives the sign-out; the automatic sign-in uses it to look up the password.
    EXPECT_EQ(bridge().username(), QLatin1String(FakePandoraSite::kListener));
    ASSERT_TRUE(waitForState(PandoraLoginState::Ready));
    // This is the first read of the keychain: the earlier sign-in page, without a saved user name,
    // did not ask it.
    ASSERT_TRUE(EventWait::until([&] { return m_keychain.readCount() == 1; }));
    // The 3 s start when the password has arrived, so its delivery has to be complete before the
    // clock moves.
    EventWait::drainPosted();
    // Stops 100 ms early to show that nothing happens before the full delay.
    m_clock.advance(PandoraController::kAutomaticSignInDelayMs - 100);
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);
    m_clock.advance(100);
    ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
    // One post by hand and one automatic.
    EXPECT_EQ(site().postedEmails().size(), 2);
    finishPauseSequence();

    // Once per run: the next sign-in page waits for the user.
    bridge().disconnectPandora();
    ASSERT_TRUE(waitForState(PandoraLoginState::Ready));
    EventWait::drainPosted();
    // Three times the delay without a post, although the credentials are still stored.
    m_clock.advance(PandoraController::kAutomaticSignInDelayMs * 3);
    EventWait::drainPosted();
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);
    EXPECT_EQ(site().postedEmails().size(), 2);
}

TEST_F(PandoraSignInTest, StoredCredentialsSignInOnceThreeSecondsAfterTheFirstSignInPage)
{
    // Stored before the page loads, since the first sign-in page decides whether an automatic
    // sign-in is scheduled.
    storeCredentials(QLatin1String(FakePandoraSite::kListener), QStringLiteral("stored-pw"));
    loadSignInPage();
    ASSERT_TRUE(EventWait::until([&] { return m_keychain.readCount() == 1; }));
    EventWait::drainPosted(); // the password is in: the sign-in is due 3 s from now
    m_clock.advance(1000);
    m_notifications.clear();
    bridge().prepareForLogIn(); // the sign-in page again, 1 s later
    ASSERT_TRUE(EventWait::until([&] { return m_notifications.count(kLoginStateChanged) == 1; }, kPageTimeoutMs));
    EventWait::drainPosted();

    // 1000 ms have passed, so this reaches 2999 ms after the password came in. Had the second
    // sign-in page restarted the delay, the sign-in would be due at 4000 ms and the last
    // millisecond below would not bring it.
    m_clock.advance(PandoraController::kAutomaticSignInDelayMs - 1000 - 1);
    EventWait::drainPosted();
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Ready);
    m_clock.advance(1);
    ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
    // Time enough for a second automatic sign-in, had the repeated page scheduled one.
    m_clock.advance(PandoraController::kAutomaticSignInDelayMs * 2);
    page(QStringLiteral("1;"));
    EventWait::drainPosted();
    EXPECT_EQ(site().postedEmails(), QStringList{QLatin1String(FakePandoraSite::kListener)});
}

TEST_F(PandoraSignInTest, SignInKeptByCookiesDoesNotOverwriteSavedCredentials)
{
    storeCredentials(QStringLiteral("saved@example.com"), QStringLiteral("saved-pw"));
    loadSignInPage();
    loadSubFrame(siteUrl(QLatin1String(PandoraScripts::kExistingListenerCounterPath)));
    ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
    EventWait::drainPosted();
    // Without an attempt the bridge has no name and password to save, so the stored ones have to
    // stay as they are.
    EXPECT_TRUE(m_keychain.writes().isEmpty());
    EXPECT_EQ(bridge().username(), QStringLiteral("saved@example.com"));
}

TEST_F(PandoraSignInTest, CounterPageWhileConnectedRepeatsTheNewsButNotThePauseSequence)
{
    // The second argument leaves the pause sequence running, so the counter page below arrives in
    // the middle of it.
    signIn(QLatin1String(FakePandoraSite::kListener), false);
    ASSERT_TRUE(EventWait::until([&] { return m_keychain.writes().size() == 1; }));
    m_clock.advance(1000);
    m_delegate.events.clear();
    m_notifications.clear();

    loadSubFrame(siteUrl(QLatin1String(PandoraScripts::kRetargetActiveCounterPath)));
    ASSERT_TRUE(EventWait::until([&] { return m_delegate.events.size() == 2; }, kPageTimeoutMs));
    EXPECT_EQ(m_delegate.events, QStringList({QStringLiteral("state:Connected"), QStringLiteral("succeeded")}));
    EXPECT_EQ(m_notifications.count(kLoginStateChanged), 1);
    // The credentials are written again as well, so storing them has to tolerate repetition.
    ASSERT_TRUE(EventWait::until([&] { return m_keychain.writes().size() == 2; }));

    // One pause sequence: it ends 5 s after the sign-in and reads the stations once.
    m_clock.advance(PandoraController::kPauseSequenceMs * 2);
    page(QStringLiteral("1;"));
    EventWait::drainPosted();
    EXPECT_FALSE(bridge().isPausing());
    // A second sequence would have read the stations again and posted a second notification.
    EXPECT_EQ(m_notifications.count(QLatin1String(PandoraController::kSavedStationsUpdatedNotification)), 1);
}

TEST_F(PandoraSignInTest, PauseSequenceKeepsThePlayerPausedThenReadsTheStations)
{
    signIn(QLatin1String(FakePandoraSite::kListener), false);
    m_notifications.clear();
    finishPauseSequence();
    const QStringList clicks = pageClicks();
    // About one click every 100 ms over 5 s makes 50; the lower bound leaves room for a few that
    // fall outside the count.
    EXPECT_GE(clicks.count(QStringLiteral("pause")), 45);
    EXPECT_LE(clicks.count(QStringLiteral("pause")), 50);
    // The total equals the number of pause clicks, so no other control was touched, the play
    // button in particular.
    EXPECT_EQ(clicks.count(), clicks.count(QStringLiteral("pause")));
    EXPECT_FALSE(bridge().isPausing());
    EXPECT_EQ(m_notifications.count(QLatin1String(PandoraController::kSavedStationsUpdatedNotification)), 1);
    // The station list is filled at the end of the sequence, so it should not be expected right
    // after Connected.
    EXPECT_EQ(bridge().savedStations().size(), 3);
}

TEST_F(PandoraSignInTest, MissingKeychainIsToldOnceAndTheNameIsStillSaved)
{
    // Set before the first sign-in, so both attempts to write below fail.
    m_keychain.setAvailable(false);
    signIn();
    bridge().disconnectPandora();
    ASSERT_TRUE(waitForState(PandoraLoginState::Ready));
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kListener), QStringLiteral("secret"));
    ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
    // Failed writes are counted too. Two of them against a single alert show that the second
    // failure stayed silent.
    ASSERT_TRUE(EventWait::until([&] { return m_keychain.writes().size() == 2; }));
    EventWait::drainPosted();
    EXPECT_EQ(m_alerts.count(), 1);
    EXPECT_FALSE(m_alerts.last().message.contains(QStringLiteral("secret")));
    EXPECT_FALSE(m_keychain.stored(kService, QLatin1String(FakePandoraSite::kListener)).has_value());
    // The name does not depend on the keychain, so it can still be offered when the password could
    // not be kept.
    EXPECT_EQ(bridge().username(), QLatin1String(FakePandoraSite::kListener));
}

TEST_F(PandoraSignInTest, EveryStateWriteReachesDelegateAndNotificationOnceAndShowPandowWindowShowsIt)
{
    loadSignInPage();
    // Cleared after the first Ready, so that what follows belongs to the second load of the page.
    m_delegate.events.clear();
    m_notifications.clear();
    // The sign-in page loaded again: Ready again, announced again.
    bridge().prepareForLogIn();
    ASSERT_TRUE(EventWait::until([&] { return m_notifications.count(kLoginStateChanged) == 1; }, kPageTimeoutMs));
    EXPECT_EQ(m_delegate.events, QStringList{QStringLiteral("state:Ready")});

    EXPECT_FALSE(bridge().isWindowVisible());
    // The window can be opened by notification alone, without the sender knowing the bridge.
    NotificationCenter::defaultCenter().post(QLatin1String(PandoraController::kShowPandowWindowNotification));
    EXPECT_TRUE(bridge().isWindowVisible());
}

// Without a window (the web engine could not be loaded) the bridge makes no web view: it loads
// no sign-in page, stays disconnected, and its page reads complete with their "nothing" answers.
TEST(PandoraBridgeWithoutWebEngine, StaysDisconnectedAndAnswersEveryReadWithNothing)
{
    // Declared before the bridge that is given it, so it is destroyed after the bridge.
    FakeKeychain keychain;
    PandoraController bridge(nullptr, keychain);
    EXPECT_EQ(bridge.webView(), nullptr);
    // These calls have no web view to work on and must return without a change of state or a
    // timer.
    bridge.prepareForLogIn();
    bridge.attemptLogin(QStringLiteral("listener@example.com"), QStringLiteral("secret"));
    bridge.showPandowWindow();
    EXPECT_EQ(bridge.loginState(), PandoraLoginState::Disconnected);
    EXPECT_FALSE(bridge.isWindowVisible());
    EXPECT_FALSE(bridge.isErrorCheckPending());
    EXPECT_FALSE(bridge.isTimeOutPending());

    int artAnswers = 0;
    bridge.getAlbumArt([&](const std::optional<QImage> &image) {
        ++artAnswers;
        EXPECT_FALSE(image.has_value());
    });
    // The answer may come through the event loop, so the queue is emptied before counting. Exactly
    // one completion is due even here, or a caller waiting for its art would wait forever.
    EventWait::drainPosted();
    EXPECT_EQ(artAnswers, 1);
}

} // namespace
