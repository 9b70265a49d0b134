/*
 * Checks how LastFMController gains, keeps and loses its session key, against a fake Last.fm
 * service and a fake keychain. The path runs from a token request, through the user's approval, to
 * a session request whose reply brings the key and the user name; the key then goes to the
 * keychain and the name to the user defaults. The controller's own key changes at once while
 * keychain work is posted, so tests drain posted events before they look at the keychain. Replies
 * without a verdict must leave a connection alone, while a refusal must end it.
 */
#include "LastFMFixture.h"

#include "model/LastFMConfig.h"

#include <QUrlQuery>

namespace {

// ---- Start-up: the stored key and the take-over of the key kept in the user defaults --------

struct StartUpCase {
    const char *name;
    QVariant defaultsKey;              // under "LastFMSessionKey"; invalid: no entry
    std::optional<QString> keychainKey; // stored by an earlier run
    QString expectedKey;
    // Compared in order, and a removal would show up as "<deleted>", so an unexpected one fails
    // the row too.
    QStringList expectedWrites;        // keychain writes
};

class StartUpTest : public LastFMFixture, public ::testing::WithParamInterface<StartUpCase>
{
};

TEST_P(StartUpTest, TakesTheStoredKeyAndMovesAKeyKeptInTheClear)
{
    const StartUpCase &c = GetParam();
    // Both stores are filled before the controller exists, because it starts reading the key when
    // it is made.
    if (c.defaultsKey.isValid())
        UserDefaults::standard().setValue(QLatin1String(LastFMController::kLastFMSessionKeyDefaultsKey), c.defaultsKey);
    if (c.keychainKey)
        m_keychain.store(kService, kAccount, *c.keychainKey);

    // With false the test does the waiting itself, which lets it see the state before the keychain
    // has answered.
    LastFMController &controller = makeController(false);
    EXPECT_FALSE(controller.connected()) << "the key counts as empty until the keychain answers";
    ASSERT_TRUE(EventWait::until([&] { return controller.sessionKeyRead(); }));
    // The read is over at this point, but writes and notifications that follow from it can still
    // be queued, and the counts below need them delivered.
    EventWait::drainPosted();

    EXPECT_EQ(controller.sessionKey(), c.expectedKey);
    EXPECT_EQ(controller.connected(), !c.expectedKey.isEmpty());
    // The entry in the defaults goes in each case, even when its value could not be used or the
    // keychain's key was preferred.
    EXPECT_FALSE(UserDefaults::standard().contains(QLatin1String(LastFMController::kLastFMSessionKeyDefaultsKey)));
    QStringList writes;
    for (const FakeKeychain::Write &write : m_keychain.writes()) {
        EXPECT_EQ(write.service, kService);
        EXPECT_EQ(write.account, kAccount);
        writes.append(write.deleted ? QStringLiteral("<deleted>") : write.password);
    }
    EXPECT_EQ(writes, c.expectedWrites);
    // A key that arrived is announced once, so that a pane already shown redraws.
    EXPECT_EQ(m_notifications.count(kChanged), c.expectedKey.isEmpty() ? 0 : 1);
    // Start-up asks the service nothing; a stored key is taken as it is.
    EXPECT_EQ(m_lastFM.calls().size(), 0);
}

// With both keys present the keychain wins: "plain" is dropped, "kept" stays and nothing is
// written. Without a kept key, "plain" is taken over and written to the keychain once. A number is
// not converted to text: 12345 leads to no write.
const StartUpCase kStartUpCases[] = {
    {"Nothing", QVariant(), std::nullopt, QStringLiteral(""), {}},
    {"KeptKey", QVariant(), QStringLiteral("kept"), QStringLiteral("kept"), {}},
    {"TextTakenOver", QStringLiteral("plain"), std::nullopt, QStringLiteral("plain"), {QStringLiteral("plain")}},
    {"TextWithKeptKey", QStringLiteral("plain"), QStringLiteral("kept"), QStringLiteral("kept"), {}},
    {"EmptyText", QStringLiteral(""), std::nullopt, QStringLiteral(""), {}},
    {"Number", qint64(12345), std::nullopt, QStringLiteral(""), {}},
    {"EmptyKeptItem", QStringLiteral("plain"), QStringLiteral(""), QStringLiteral("plain"), {QStringLiteral("plain")}},
};

INSTANTIATE_TEST_SUITE_P(Keys, StartUpTest, ::testing::ValuesIn(kStartUpCases),
                         [](const auto &info) { return std::string(info.param.name); });

using ConnectionTest = LastFMFixture;

// Three keys compete here: "old-key" in the keychain, "plain" in the defaults and "new-key" from
// connecting. The one from connecting has to win both in memory and in the keychain, although the
// answer with "old-key" arrives after it.
TEST_F(ConnectionTest, AKeyAssignedWhileTheKeychainIsLockedIsNotUndoneByItsLateAnswer)
{
    m_keychain.store(kService, kAccount, QStringLiteral("old-key"));
    // Comes before makeController, so that the controller's first read is already held back.
    m_keychain.holdReads();
    UserDefaults::standard().setString(QLatin1String(LastFMController::kLastFMSessionKeyDefaultsKey),
                                       QStringLiteral("plain"));
    LastFMController &controller = makeController(false);
    connectAccount(QStringLiteral("new-key"));
    EXPECT_EQ(m_notifications.count(kChanged), 1);

    m_keychain.releaseReads();
    ASSERT_TRUE(EventWait::until([&] { return controller.sessionKeyRead(); }));
    EventWait::drainPosted();
    EXPECT_EQ(controller.sessionKey(), QStringLiteral("new-key"));
    EXPECT_EQ(m_keychain.stored(kService, kAccount), QStringLiteral("new-key"));
    EXPECT_EQ(m_notifications.count(kChanged), 1) << "nothing arrived that was not known";
    EXPECT_FALSE(UserDefaults::standard().contains(QLatin1String(LastFMController::kLastFMSessionKeyDefaultsKey)));
}

// ---- Connecting -------------------------------------------------------------------------------

TEST_F(ConnectionTest, ConnectingStoresTheKeyAndTheNameAndAnnouncesIt)
{
    makeController();
    // The token holds characters with a meaning of their own in a query: read as form data, a bare
    // + turns into a space and a bare % starts an escape. It comes back unchanged only if it is
    // encoded exactly once.
    m_lastFM.setToken(QStringLiteral("tok+en/1=2%"));
    const std::optional<QUrl> page = requestAuthorizationURL();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->toString(QUrl::RemoveQuery), m_lastFM.server().url(QStringLiteral("/api/auth/")).toString());
    // Decodes the still encoded query, so the comparison covers the encoding as well as the order
    // of the parameters.
    const QList<QPair<QString, QString>> query = FakeLastFM::decodeForm(page->query(QUrl::FullyEncoded).toLatin1());
    EXPECT_EQ(query, (QList<QPair<QString, QString>>{{QStringLiteral("api_key"), QString::fromUtf8(kLastFMAPIKey)},
                                                      {QStringLiteral("token"), QStringLiteral("tok+en/1=2%")}}));

    const QList<FakeLastFM::Call> tokenCalls = m_lastFM.calls(QStringLiteral("auth.getToken"));
    ASSERT_EQ(tokenCalls.size(), 1);
    EXPECT_EQ(tokenCalls[0].httpMethod, "GET");
    // The token request goes out unsigned; the session request further down adds the token and
    // api_sig.
    EXPECT_EQ(tokenCalls[0].names(), (QStringList{"format", "method", "api_key"}));
    EXPECT_EQ(tokenCalls[0].value(QStringLiteral("format")), QStringLiteral("json"));

    // The approval has to fall between the two requests, since the service gives a session only
    // for an approved token.
    m_lastFM.approve(QStringLiteral("tok+en/1=2%"), QStringLiteral("Some One"), QStringLiteral("key-1"));
    // Waits for the reply before it returns, so its effects can be checked straight after the
    // call.
    m_controller->getSessionKey();

    const QList<FakeLastFM::Call> sessionCalls = m_lastFM.calls(QStringLiteral("auth.getSession"));
    ASSERT_EQ(sessionCalls.size(), 1);
    EXPECT_EQ(sessionCalls[0].httpMethod, "GET");
    EXPECT_EQ(sessionCalls[0].names(), (QStringList{"format", "method", "api_key", "token", "api_sig"}));
    EXPECT_TRUE(sessionCalls[0].signatureValid);
    EXPECT_EQ(sessionCalls[0].value(QStringLiteral("token")), QStringLiteral("tok+en/1=2%"));
    EXPECT_EQ(sessionCalls[0].errorAnswered, 0);

    EXPECT_TRUE(m_controller->connected());
    EXPECT_EQ(m_controller->sessionKey(), QStringLiteral("key-1"));
    EXPECT_EQ(UserDefaults::standard().object(kUserNameKey), QVariant(QStringLiteral("Some One")));
    // The key and the name arrive together and are announced as one change.
    EXPECT_EQ(m_notifications.count(kChanged), 1);
    EventWait::drainPosted();
    EXPECT_EQ(m_keychain.stored(kService, kAccount), QStringLiteral("key-1"));
    EXPECT_EQ(m_controller->lastFMToken(), QStringLiteral("tok+en/1=2%")) << "the token stays after the session";
    EXPECT_EQ(m_alerts.count(), 0);
}

// The controller has a key but no token to exchange for a new one, so the call returns without
// touching the connection.
TEST_F(ConnectionTest, GetSessionKeyBeforeAnyTokenSendsNothing)
{
    makeConnectedController();
    m_controller->getSessionKey();
    EXPECT_EQ(m_lastFM.calls().size(), 0);
    EXPECT_EQ(m_notifications.count(kChanged), 0);
    EXPECT_TRUE(m_controller->connected());
}

// Error 14 is a verdict on the token and ends the connection, unlike the codes in kNoVerdictCases.
TEST_F(ConnectionTest, AnUnapprovedTokenDisconnectsAndEmptiesTheName)
{
    makeController();
    connectAccount();
    m_notifications.clear();

    // A fresh token the user never approves: the window closed without it.
    m_lastFM.setToken(QStringLiteral("token-2"));
    ASSERT_TRUE(requestAuthorizationURL());
    m_controller->getSessionKey();

    const QList<FakeLastFM::Call> sessionCalls = m_lastFM.calls(QStringLiteral("auth.getSession"));
    // The first of the two calls came from connectAccount.
    ASSERT_EQ(sessionCalls.size(), 2);
    EXPECT_EQ(sessionCalls[1].value(QStringLiteral("token")), QStringLiteral("token-2")) << "the latest token";
    EXPECT_EQ(sessionCalls[1].errorAnswered, 14);
    EXPECT_FALSE(m_controller->connected());
    // A refusal also replaces the stored name, which a plain disconnect() leaves in place.
    EXPECT_EQ(UserDefaults::standard().object(kUserNameKey), QVariant(QStringLiteral("")));
    EXPECT_EQ(m_notifications.count(kChanged), 1);
    EventWait::drainPosted();
    EXPECT_EQ(m_keychain.stored(kService, kAccount), std::nullopt);
    ASSERT_FALSE(m_keychain.writes().isEmpty());
    EXPECT_TRUE(m_keychain.writes().last().deleted);
}

// A named answer of the fake service, for the tables of replies below.
struct ReplyCase {
    const char *name;
    FakeHttpServer::Reply reply;
};

// The two suites built on this class use different aliases. GoogleTest takes the suite name from
// the alias, so each suite runs with its own table only.
class ReplyTest : public LastFMFixture, public ::testing::WithParamInterface<ReplyCase>
{
};

// Answers that are not Last.fm's verdict on the token: nothing changes.
using NoVerdictTest = ReplyTest;

TEST_P(NoVerdictTest, LeavesTheConnectionAsItWas)
{
    makeController();
    connectAccount(QStringLiteral("key-1"), QStringLiteral("someone"));
    m_notifications.clear();
    // Connecting has already written to the keychain, so the test compares with this count and not
    // with zero.
    const int keychainChanges = int(m_keychain.writes().size());

    m_lastFM.answer(QStringLiteral("auth.getSession"), GetParam().reply);
    m_controller->getSessionKey();

    // One call from connectAccount and one from here: a failed request is not repeated.
    EXPECT_EQ(m_lastFM.calls(QStringLiteral("auth.getSession")).size(), 2);
    EXPECT_EQ(m_controller->sessionKey(), QStringLiteral("key-1"));
    EXPECT_EQ(UserDefaults::standard().object(kUserNameKey), QVariant(QStringLiteral("someone")));
    EXPECT_EQ(m_notifications.count(kChanged), 0);
    EventWait::drainPosted();
    EXPECT_EQ(m_keychain.writes().size(), keychainChanges);
}

// Builds an error object as the service sends it. The status defaults to 200 because an error can
// come with a successful HTTP status; errorReply(11, 503) pairs error 11 with a failing one.
FakeHttpServer::Reply errorReply(int code, int status = 200)
{
    return FakeHttpServer::Reply::json(
        QStringLiteral(R"({"error":%1,"message":"Try again later"})").arg(code).toUtf8(), status);
}

// The first three bodies are not JSON, the fourth is JSON but not an object, and the rest are
// proper error objects whose codes say nothing about the token. So neither a status of 200 nor
// valid JSON is enough to end a connection.
const ReplyCase kNoVerdictCases[] = {
    {"PortalPage", FakeHttpServer::Reply::text("<html><body>Sign in to the hotspot</body></html>", 200, "text/html")},
    {"ProxyError", FakeHttpServer::Reply::text("<html>502 Bad Gateway</html>", 502, "text/html")},
    {"EmptyBody", FakeHttpServer::Reply::text("", 200)},
    {"JsonArray", FakeHttpServer::Reply::json("[]")},
    {"OperationFailed", errorReply(8)},
    {"ServiceOffline", errorReply(11, 503)},
    {"TemporaryError", errorReply(16)},
    {"RateLimited", errorReply(29, 429)},
};

INSTANTIATE_TEST_SUITE_P(Replies, NoVerdictTest, ::testing::ValuesIn(kNoVerdictCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, AnObjectWithoutSessionDisconnects)
{
    makeController();
    connectAccount();
    m_notifications.clear();
    // The reply is an object without an error code, but its session has no key and the name is a
    // number. That counts as a refusal, whereas the "[]" in the table above changes nothing.
    m_lastFM.answer(QStringLiteral("auth.getSession"), FakeHttpServer::Reply::json(R"({"session":{"name":7}})"));
    m_controller->getSessionKey();
    EXPECT_FALSE(m_controller->connected());
    EXPECT_EQ(UserDefaults::standard().object(kUserNameKey), QVariant(QStringLiteral("")));
    EXPECT_EQ(m_notifications.count(kChanged), 1);
}

TEST_F(ConnectionTest, ASessionRequestThatGetsNoReplyChangesNothing)
{
    makeController();
    connectAccount(QStringLiteral("key-1"));
    m_notifications.clear();
    // The limit holds for session requests as well as for the authorization URL. It is far shorter
    // than the 3000 ms delay below, so the wait ends before the reply comes.
    m_controller->setAuthorizationURLTimeout(0.2);
    // Error 14 would end the connection if it were read, so a key that is still there shows that
    // the reply was not used.
    FakeHttpServer::Reply late = FakeHttpServer::Reply::json(R"({"error":14})");
    late.delayMs = 3000;
    m_lastFM.answer(QStringLiteral("auth.getSession"), late);
    m_controller->getSessionKey();
    EXPECT_EQ(m_controller->sessionKey(), QStringLiteral("key-1"));
    EXPECT_EQ(m_notifications.count(kChanged), 0);
}

// ---- The token request ------------------------------------------------------------------------

using TokenFailureTest = ReplyTest;

TEST_P(TokenFailureTest, AnswersNothingAndKeepsTheEarlierToken)
{
    makeController();
    // Gives the controller "token-1", which the failing request below must not replace.
    ASSERT_TRUE(requestAuthorizationURL());
    ASSERT_EQ(m_controller->lastFMToken(), QStringLiteral("token-1"));

    // Only the TimedOut row depends on the short limit; the other replies carry no delay.
    m_controller->setAuthorizationURLTimeout(0.2);
    m_lastFM.answer(QStringLiteral("auth.getToken"), GetParam().reply);
    EXPECT_EQ(requestAuthorizationURL(), std::nullopt);
    EXPECT_EQ(m_controller->lastFMToken(), QStringLiteral("token-1"));

    // The next session request sends the earlier token.
    m_lastFM.clearAnswers();
    m_lastFM.approve(QStringLiteral("token-1"), QStringLiteral("someone"), QStringLiteral("key-1"));
    m_controller->getSessionKey();
    const QList<FakeLastFM::Call> sessionCalls = m_lastFM.calls(QStringLiteral("auth.getSession"));
    // A single call, since the two token requests above send no session request of their own.
    ASSERT_EQ(sessionCalls.size(), 1);
    EXPECT_EQ(sessionCalls[0].value(QStringLiteral("token")), QStringLiteral("token-1"));
    EXPECT_TRUE(m_controller->connected());
}

// The body holds a usable token, so lateness alone has to make the request fail.
FakeHttpServer::Reply timingOut()
{
    FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(R"({"token":"token-late"})");
    reply.delayMs = 3000;
    return reply;
}

// A token counts only as text under "token" in a JSON object that arrives in time. Neither the
// array holding "token-2" nor the number 12 is converted into one.
const ReplyCase kTokenFailureCases[] = {
    {"TimedOut", timingOut()},
    {"NotJson", FakeHttpServer::Reply::text("<html>busy</html>", 503, "text/html")},
    {"JsonArray", FakeHttpServer::Reply::json(R"(["token-2"])")},
    {"NoToken", FakeHttpServer::Reply::json(R"({"error":11,"message":"Service Offline"})")},
    {"TokenNotText", FakeHttpServer::Reply::json(R"({"token":12})")},
};

INSTANTIATE_TEST_SUITE_P(Replies, TokenFailureTest, ::testing::ValuesIn(kTokenFailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, ATokenWhoseCallerWentIsDropped)
{
    makeController();
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::json(R"({"token":"token-unseen"})");
    slow.delayMs = 3000;
    m_lastFM.answer(QStringLiteral("auth.getToken"), slow);
    // Declared outside the block, so that a callback running after page is gone still has a valid
    // variable to set and would be noticed.
    bool answered = false;
    {
        // The request is tied to this object, and its destruction at the end of the block is what
        // withdraws the request.
        QObject page;
        m_controller->authorizationURL(&page, [&](const std::optional<QUrl> &) { answered = true; });
        // Makes sure the request has reached the server before page goes; otherwise the test would
        // say nothing about a transfer already under way.
        ASSERT_TRUE(m_lastFM.waitForCalls(QStringLiteral("auth.getToken")));
    }
    // The caller is gone: the transfer is abandoned, and a fresh request still works.
    m_lastFM.clearAnswers();
    ASSERT_TRUE(requestAuthorizationURL());
    EXPECT_FALSE(answered);
    // This is the fresh request's token; the dropped one did not leave "token-unseen" behind.
    EXPECT_EQ(m_controller->lastFMToken(), QStringLiteral("token-1"));
}

// getSessionKey runs events while it waits, so it can be entered again. The inner call has to
// return without sending, or one token would be exchanged twice.
TEST_F(ConnectionTest, ASessionRequestMadeWhileOneWaitsIsNotSent)
{
    makeController();
    ASSERT_TRUE(requestAuthorizationURL());
    m_lastFM.approve(QStringLiteral("token-1"), QStringLiteral("someone"), QStringLiteral("key-1"));
    FakeHttpServer::Reply slow =
        FakeHttpServer::Reply::json(R"({"session":{"name":"someone","key":"key-1","subscriber":0}})");
    // Keeps the first call waiting long enough for the queued one to run.
    slow.delayMs = 200;
    m_lastFM.answer(QStringLiteral("auth.getSession"), slow);
    // Runs inside the first call's wait, as a window closing twice would.
    bool ranWhileWaiting = false;
    // Queued, so that the lambda does not run here but from the event loop inside the
    // getSessionKey call that follows.
    QMetaObject::invokeMethod(
        &m_caller,
        [&] {
            ranWhileWaiting = true;
            m_controller->getSessionKey();
        },
        Qt::QueuedConnection);
    m_controller->getSessionKey();

    // Shows that the second call really fell within the first one's wait; without it the counts
    // below would prove nothing.
    EXPECT_TRUE(ranWhileWaiting);
    EXPECT_EQ(m_lastFM.calls(QStringLiteral("auth.getSession")).size(), 1);
    EXPECT_EQ(m_notifications.count(kChanged), 1);
    EXPECT_TRUE(m_controller->connected());
}

// ---- Disconnecting and the keychain ----------------------------------------------------------

TEST_F(ConnectionTest, DisconnectingTwiceRemovesTheKeyAndAnnouncesEachTime)
{
    makeConnectedController();
    UserDefaults::standard().setString(kUserNameKey, QStringLiteral("someone"));
    m_controller->disconnect();
    // No key is left by now, yet the call deletes and announces again: disconnect() does not
    // depend on there being a connection.
    m_controller->disconnect();
    EXPECT_FALSE(m_controller->connected());
    EXPECT_EQ(m_notifications.count(kChanged), 2);
    EventWait::drainPosted();
    ASSERT_EQ(m_keychain.writes().size(), 2);
    EXPECT_TRUE(m_keychain.writes()[0].deleted);
    EXPECT_TRUE(m_keychain.writes()[1].deleted);
    EXPECT_EQ(m_keychain.stored(kService, kAccount), std::nullopt);
    // The name set above survives, since disconnect() removes only the key.
    EXPECT_EQ(UserDefaults::standard().object(kUserNameKey), QVariant(QStringLiteral("someone")));
}

TEST_F(ConnectionTest, WithoutASecretStoreTheConnectionLastsForTheRunAndTheUserIsToldOnce)
{
    // Set before the controller is made, so that its first read already finds no secret store.
    m_keychain.setAvailable(false);
    makeController();
    connectAccount(QStringLiteral("key-1"));
    // The save is posted, so the alert about its failure can be counted only after this.
    EventWait::drainPosted();
    EXPECT_TRUE(m_controller->connected());
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Last.fm Connection Not Saved"));

    // Connecting again leads to a second save that fails, which must not raise a second alert. The
    // new key still works, but from memory alone.
    m_controller->disconnect();
    m_lastFM.setToken(QStringLiteral("token-2"));
    ASSERT_TRUE(requestAuthorizationURL());
    m_lastFM.approve(QStringLiteral("token-2"), QStringLiteral("someone"), QStringLiteral("key-2"));
    m_controller->getSessionKey();
    EventWait::drainPosted();
    EXPECT_EQ(m_controller->sessionKey(), QStringLiteral("key-2"));
    EXPECT_EQ(m_alerts.count(), 1) << "told once per run";
    EXPECT_EQ(m_keychain.stored(kService, kAccount), std::nullopt);
}

} // namespace
