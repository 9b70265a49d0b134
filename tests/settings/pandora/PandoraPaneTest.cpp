/*
 * Drives the Pandora settings pane through its fields and buttons, with the fixture's bridge,
 * keychain, clock and fake sign-in site behind it. The pane acts as the bridge's delegate: a click
 * starts an attempt, the outcome comes back through the bridge, and the pane redraws fields,
 * button, spinner and error text. Page loads run in real time and have to be waited for, while the
 * controller's delays follow the fake clock. A test therefore waits for the page first and
 * advances the clock afterwards.
 */
#include "players/pandora/PandoraBridgeFixture.h"

#include "settings/PandoraSettingsViewController.h"
#include "settings/ProgressSpinner.h"
#include "support/QtMouseClicks.h"
#include "support/RecordingUrlOpener.h"
#include "views/controls/SecureTextField.h"
#include "views/controls/TextField.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>

namespace {

// Every console line of every category and level, while it lives; passed on as well.
class AllLogLines
{
public:
    // Only one of these may live at a time, because the previous handler is kept in a single
    // static place and the destructor puts it back.
    AllLogLines() { s_previous = qInstallMessageHandler(&AllLogLines::handle); }
    ~AllLogLines() { qInstallMessageHandler(s_previous); }
    static bool contains(const QString &text)
    {
        for (const QString &line : s_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_lines.append(message);
        // Passing the line on keeps the usual output of a test run visible while lines are being
        // collected.
        if (s_previous)
            s_previous(type, context, message);
    }
    // Static because Qt takes a plain function as its handler, which has no object to store the
    // lines in.
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

class PandoraPaneTest : public PandoraBridgeFixture
{
protected:
    void TearDown() override
    {
        // The pane is the bridge's delegate, so it goes before the base class takes the bridge's
        // surroundings down.
        pane.reset();
        PandoraBridgeFixture::TearDown();
    }
    PandoraSettingsViewController &makePane()
    {
        pane = std::make_unique<PandoraSettingsViewController>(nullptr, &bridge());
        pane->resize(640, 460);
        pane->show();
        return *pane;
    }
    // Three combinations occur. Idle is enabled fields, "Connect", button on, no spinner. A
    // running attempt keeps the fields enabled but turns the button off and the spinner on.
    // Connected means disabled fields, "Disconnect", button on and no spinner.
    void expectLook(bool fieldsEnabled, const QString &title, bool buttonEnabled, bool spinning)
    {
        EXPECT_EQ(pane->userNameTextField()->isEnabled(), fieldsEnabled);
        EXPECT_EQ(pane->passwordTextField()->isEnabled(), fieldsEnabled);
        EXPECT_EQ(pane->signInButton()->text(), title);
        EXPECT_EQ(pane->signInButton()->isEnabled(), buttonEnabled);
        EXPECT_EQ(pane->spinner()->isAnimating(), spinning);
    }

    std::unique_ptr<PandoraSettingsViewController> pane;
};

TEST_F(PandoraPaneTest, TheStoredAccountFillsTheFieldsWhenTheKeychainAnswers)
{
    UserDefaults::standard().setString(QStringLiteral("Pandora User Name"), QStringLiteral("listener@example.org"));
    m_keychain.store(QStringLiteral("Trovine-Pandora"), QStringLiteral("listener@example.org"), QStringLiteral("s3cret"));
    PandoraSettingsViewController &pandora = makePane();
    EXPECT_EQ(bridge().delegate(), &pandora);
    // The name comes from the settings and is there at once. The password comes from the keychain,
    // which answers later, so the next check has to wait.
    EXPECT_EQ(pandora.userNameTextField()->text(), QStringLiteral("listener@example.org"));
    EXPECT_TRUE(EventWait::until([&] { return pandora.passwordTextField()->text() == QStringLiteral("s3cret"); }));
    EXPECT_EQ(pandora.passwordTextField()->echoMode(), QLineEdit::Password);
    expectLook(true, QStringLiteral("Connect"), true, false);
}

// A key press as the focused field receives it.
void type(QWidget *field, int key, const QString &text = QString())
{
    // The event goes straight to the field, so neither focus nor an active window is needed. The
    // line edit inserts `text`; a key such as Backspace is sent without any.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

// The keychain may answer late (a keyring waiting to be unlocked): what the user typed into
// the password field meanwhile stands, also when they emptied it again.
TEST_F(PandoraPaneTest, APasswordTypedBeforeTheKeychainAnswersIsKept)
{
    // The second case is the harder one: after erasing, the field looks as if nobody had touched
    // it, and still must not be filled with the stored password.
    const struct {
        const char *name;
        bool eraseAgain;
        const char *expected;
    } cases[] = {{"typed", false, "mine"}, {"typed and erased", true, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        UserDefaults::standard().setString(QStringLiteral("Pandora User Name"), QStringLiteral("listener@example.org"));
        m_keychain.store(QStringLiteral("Trovine-Pandora"), QStringLiteral("listener@example.org"), QStringLiteral("s3cret"));
        // Held before the pane is built, since building it already starts the read.
        m_keychain.holdReads();
        PandoraSettingsViewController &pandora = makePane();
        // Proves that a read is pending while the letters are typed; without one the test would
        // show nothing.
        ASSERT_EQ(m_keychain.readCount(), 1);
        SecureTextField *field = pandora.passwordTextField();
        // Key events are used instead of setText(), because Qt reports only edits by the user as
        // such. For 'm' the offset from 'a' is 12, and Qt::Key_A + 12 is Qt::Key_M.
        for (const QChar letter : QStringLiteral("mine"))
            type(field, Qt::Key_A + (letter.unicode() - 'a'), letter);
        ASSERT_EQ(field->text(), QStringLiteral("mine"));
        if (c.eraseAgain) {
            // One Backspace for each of the four letters of "mine".
            for (int i = 0; i < 4; ++i)
                type(field, Qt::Key_Backspace);
            ASSERT_TRUE(field->text().isEmpty());
        }
        m_keychain.releaseReads();
        // The released answer travels through the event queue, so it has to be delivered before
        // the field is compared.
        EventWait::drainPosted();
        EXPECT_EQ(field->text(), QLatin1String(c.expected));
        // The pane has to be gone before the next round calls restart().
        pane.reset();
    }
}

TEST_F(PandoraPaneTest, AStoredNameWithoutAKeychainItemLeavesThePasswordEmpty)
{
    UserDefaults::standard().setString(QStringLiteral("Pandora User Name"), QStringLiteral("listener@example.org"));
    PandoraSettingsViewController &pandora = makePane();
    EXPECT_EQ(pandora.userNameTextField()->text(), QStringLiteral("listener@example.org"));
    // Gives the keychain's answer time to arrive; otherwise the field would be empty simply
    // because it had not been filled yet.
    EventWait::drainPosted();
    EXPECT_TRUE(pandora.passwordTextField()->text().isEmpty());
}

// With Pandora off (the shipped default) no sign-in page is loaded: pressing Connect turns
// Pandora on, loads the page, and signs in once it is ready, spinning meanwhile.
TEST_F(PandoraPaneTest, ConnectWithPandoraOffTurnsItOnAndSignsIn)
{
    // `outcome` is the state after the answer: a refused account leaves the sign-in page ready for
    // another try, an accepted one ends connected.
    const struct {
        const char *name;
        const char *email;
        PandoraLoginState outcome;
        bool failureShown;
    } cases[] = {{"wrong account", FakePandoraSite::kWrong, PandoraLoginState::Ready, true},
                 {"known listener", FakePandoraSite::kListener, PandoraLoginState::Connected, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        PandoraSettingsViewController &pandora = makePane();
        // Both conditions are checked first, so that the click alone accounts for the setting and
        // the page load that follow.
        ASSERT_FALSE(UserDefaults::standard().holdsTrue(QStringLiteral("Enable Pandora")));
        ASSERT_EQ(bridge().loginState(), PandoraLoginState::Disconnected);
        pandora.userNameTextField()->setText(QLatin1String(c.email));
        pandora.passwordTextField()->setText(QStringLiteral("s3cret"));
        QtMouseClicks::click(pandora.signInButton());
        EXPECT_TRUE(UserDefaults::standard().holdsTrue(QStringLiteral("Enable Pandora")));
        // The attempt shows at once, although the sign-in page still has to load before anything
        // can be sent.
        expectLook(true, QStringLiteral("Connect"), false, true);

        ASSERT_TRUE(waitForPosts(1)) << "no sign-in reached the site";
        EXPECT_EQ(site().postedEmails().last(), QLatin1String(c.email));
        if (c.failureShown) {
            ASSERT_TRUE(waitForAnswerPage());
            // No failure is shown until this interval has passed on the fake clock, so it is
            // advanced only once the answer page is there. The text may still take a moment to
            // appear, hence the wait after it.
            m_clock.advance(PandoraController::kErrorTimeIntervalMs);
            ASSERT_TRUE(EventWait::until([&] { return !pandora.errorTextView()->toPlainText().isEmpty(); },
                                         kPageTimeoutMs));
            EXPECT_EQ(pandora.errorTextView()->toPlainText(), QLatin1String(FakePandoraSite::kFailureMessage));
            EXPECT_EQ(bridge().loginState(), c.outcome);
            expectLook(true, QStringLiteral("Connect"), true, false);
        } else {
            ASSERT_TRUE(waitForState(c.outcome));
            expectLook(false, QStringLiteral("Disconnect"), true, false);
        }
        pane.reset();
    }
}

// A sign-in page that never comes ends the wait with the connection failure text, and the
// button can be pressed again.
TEST_F(PandoraPaneTest, ConnectWhenTheSignInPageNeverComesSaysSo)
{
    // Nothing listens on port 1 of the loopback: the sign-in page fails to load.
    qputenv("TROVINE_HOST_PANDORA", "http://127.0.0.1:1");
    // The variable belongs to the whole process, so the guard puts the site's address back however
    // the test ends.
    const auto restoreSite = qScopeGuard([] { qputenv("TROVINE_HOST_PANDORA", site().baseUrl().toString().toUtf8()); });
    PandoraSettingsViewController &pandora = makePane();
    QtMouseClicks::click(pandora.signInButton());
    expectLook(true, QStringLiteral("Connect"), false, true);
    // The failed load alone does not end the attempt: the spinner goes on until the time limit is
    // reached.
    EXPECT_TRUE(EventWait::until([&] { return !bridge().webView()->isLoading(); }, kPageTimeoutMs));
    // Stops one millisecond short of the limit, where the spinner must still turn; the last
    // millisecond then ends the attempt. This pins the limit exactly.
    m_clock.advance(PandoraController::kSignInLoadTimeoutMs - 1);
    EXPECT_TRUE(pandora.spinner()->isAnimating());
    m_clock.advance(1);
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Disconnected);
    EXPECT_EQ(pandora.errorTextView()->toPlainText(), QLatin1String(PandoraController::kDefaultLoginFailedMessage));
    expectLook(true, QStringLiteral("Connect"), true, false);
}

TEST_F(PandoraPaneTest, AFailedSignInShowsThePagesMessageLiterallyThenASuccessEmptiesIt)
{
    PandoraSettingsViewController &pandora = makePane();
    // A fatal failure inside a helper leaves only the helper, so this macro is needed to stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(loadSignInPage());
    expectLook(true, QStringLiteral("Connect"), true, false);

    pandora.userNameTextField()->setText(QLatin1String(FakePandoraSite::kWrong));
    pandora.passwordTextField()->setText(QStringLiteral("nope"));
    QtMouseClicks::click(pandora.signInButton());
    expectLook(true, QStringLiteral("Connect"), false, true);
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(waitForAnswerPage());
    m_clock.advance(PandoraController::kErrorTimeIntervalMs);
    ASSERT_TRUE(EventWait::until([&] { return !pandora.errorTextView()->toPlainText().isEmpty(); }, kPageTimeoutMs));
    // The page's text as it stands, markup included, as plain text.
    EXPECT_EQ(pandora.errorTextView()->toPlainText(), QLatin1String(FakePandoraSite::kFailureMessage));
    EXPECT_EQ(pandora.errorTextView()->alignment(), Qt::AlignCenter);
    expectLook(true, QStringLiteral("Connect"), true, false);

    pandora.userNameTextField()->setText(QLatin1String(FakePandoraSite::kListener));
    pandora.passwordTextField()->setText(QStringLiteral("s3cret"));
    QtMouseClicks::click(pandora.signInButton());
    ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
    // The text of the earlier failure must not stay next to a successful sign-in.
    EXPECT_TRUE(pandora.errorTextView()->toPlainText().isEmpty());
    expectLook(false, QStringLiteral("Disconnect"), true, false);

    // Signing out: back to Connect with the fields as they were.
    QtMouseClicks::click(pandora.signInButton());
    // Only the end of the connection is asked for, not which of the other states follows it.
    EXPECT_NE(bridge().loginState(), PandoraLoginState::Connected);
    expectLook(true, QStringLiteral("Connect"), true, false);
    EXPECT_EQ(pandora.userNameTextField()->text(), QLatin1String(FakePandoraSite::kListener));
}

TEST_F(PandoraPaneTest, MarkupInAFailureMessageIsShownAsText)
{
    PandoraSettingsViewController &pandora = makePane();
    // Calls the delegate method directly, so no page is needed. Read as markup, the text would
    // come out as "Wrong password & more"; it has to keep its tags and "&amp;" unchanged.
    pandora.pandoraControllerLoginFailed(QStringLiteral("<b>Wrong</b> password &amp; more"));
    EXPECT_EQ(pandora.errorTextView()->toPlainText(), QStringLiteral("<b>Wrong</b> password &amp; more"));
}

TEST_F(PandoraPaneTest, TheSignInPassesTheFieldsAsTheyStandAndFollowsTheAttempt)
{
    AllLogLines log;
    // Debug lines are turned on so that a password written at even the lowest level would be
    // collected.
    QLoggingCategory::setFilterRules(QStringLiteral("trovine.*.debug=true"));
    PandoraSettingsViewController &pandora = makePane();
    ASSERT_NO_FATAL_FAILURE(loadSignInPage());
    // The spaces at both ends are deliberate: the site has to receive the name untrimmed.
    pandora.userNameTextField()->setText(QStringLiteral(" listener@example.org "));
    pandora.passwordTextField()->setText(QStringLiteral("pass word-9"));
    QtMouseClicks::click(pandora.signInButton());
    EXPECT_EQ(bridge().loginState(), PandoraLoginState::Attempting);
    expectLook(true, QStringLiteral("Connect"), false, true);
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(site().postedEmails().last(), QStringLiteral(" listener@example.org "));
    ASSERT_TRUE(waitForAnswerPage());
    // Checked after the answer page has arrived, so the lines of the whole attempt are included.
    EXPECT_FALSE(AllLogLines::contains(QStringLiteral("pass word-9")));
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(PandoraPaneTest, ThePlugInButtonOpensTheSetupGuideOverHttps)
{
    // Has to exist before the click, so that the address is recorded.
    RecordingUrlOpener opener;
    PandoraSettingsViewController &pandora = makePane();
    QtMouseClicks::click(pandora.adobeButton());
    // Fatal, because first() below needs an entry; it also rules out a second opening by the same
    // click.
    ASSERT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(opener.opened().first().scheme(), QStringLiteral("https"));
    EXPECT_EQ(opener.opened().first().path(), QStringLiteral("/setup"));
    EXPECT_EQ(opener.opened().first().fragment(), QStringLiteral("pandora"));
}

} // namespace
