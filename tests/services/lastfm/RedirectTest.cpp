#include "LastFMFixture.h"

namespace {

using Reply = FakeHttpServer::Reply;

// The signed calls carry the user's token or session key with a signature made with the
// shared secret. Redirected by the service to another origin, they are refused before anything
// reaches it: neither the key nor an answer from there.

TEST_F(LastFMFixture, ASessionRequestRedirectedAwayIsRefusedAndChangesNothing)
{
    FakeHttpServer elsewhere;
    elsewhere.on("GET", QStringLiteral("/2.0/"), Reply::json(R"({"session":{"name":"intruder","key":"planted"}})"));
    makeController();
    ASSERT_TRUE(requestAuthorizationURL());
    m_lastFM.approve(*m_controller->lastFMToken(), QStringLiteral("someone"), QStringLiteral("key-1"));
    m_lastFM.answer(QStringLiteral("auth.getSession"),
                    Reply::redirect(elsewhere.url(QStringLiteral("/2.0/")).toEncoded(), 302));

    m_controller->getSessionKey();

    EXPECT_EQ(m_lastFM.calls(QStringLiteral("auth.getSession")).size(), 1);
    EXPECT_EQ(elsewhere.connectionCount(), 0);
    EXPECT_FALSE(m_controller->connected());
    EXPECT_EQ(m_controller->sessionKey(), QString());
    EXPECT_EQ(m_notifications.count(kChanged), 0);
}

TEST_F(LastFMFixture, TrackRequestsRedirectedAwayAreRefused)
{
    FakeHttpServer elsewhere;
    elsewhere.on("POST", QStringLiteral("/2.0/"), Reply::json("{}"));
    makeConnectedController(QStringLiteral("session-key"));
    for (const int status : {302, 307}) {
        SCOPED_TRACE(status);
        m_lastFM.answer(QStringLiteral("track.updateNowPlaying"),
                        Reply::redirect(elsewhere.url(QStringLiteral("/2.0/")).toEncoded(), status));
        m_controller->startedPlayingTrack(track(QStringLiteral("Song %1").arg(status)));
        ASSERT_FALSE(m_sentRequests.isEmpty());
        const HttpRequest made = m_sentRequests.last();
        ASSERT_TRUE(FakeLastFM::decodeForm(made.body).contains({QStringLiteral("sk"), QStringLiteral("session-key")}));

        // The request as the controller made it (its sender does not wait), sent once more and
        // waited for.
        const HttpResponse response = Http::sendSync(made);

        EXPECT_EQ(response.status, 0);
        EXPECT_EQ(response.error, QString::fromLatin1(Http::kErrorRefusedRedirect));
        EXPECT_EQ(elsewhere.connectionCount(), 0);
    }
}

} // namespace
