/*
 * Checks how SpotifyAccessToken obtains a token, keeps it, renews it and attaches it to catalogue
 * requests, and which addresses may carry it. One local server hands out numbered tokens and
 * another serves an album to requests with a live one. A request passes through send, which needs
 * a token before the catalogue is contacted, so the tests judge it by the response, the
 * Authorization headers received and the number of token requests. Time is a counter that the test
 * advances, so expiry needs no waiting. The last two tests go through the static SpotifyWebAPI
 * functions instead.
 */
#include "model/SpotifyAccessToken.h"
#include "model/SpotifyWebAPI.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpotifyAccounts.h"
#include "support/LogRecorder.h"
#include "support/ScopedEnvironment.h"

#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using Reply = FakeHttpServer::Reply;

const QString kAlbumPath = QStringLiteral("/v1/albums/abc");

// A token of its own on a clock the test moves, against the fake accounts host and a catalogue
// that answers only a live token.
class SpotifyAccessTokenTest : public ::testing::Test
{
protected:
    SpotifyAccessTokenTest()
    {
        accounts.guard(catalogue);
        catalogue.on("GET", kAlbumPath, Reply::json(R"({"name":"Album"})"));
    }

    HttpResponse get(SpotifyAccessToken &token, const QString &path = kAlbumPath)
    {
        return token.send(HttpRequest::get(catalogue.url(path), 5000));
    }

    // Refused requests are listed as well as answered ones, in order of arrival, so a resend shows
    // up as one more entry.
    QList<QByteArray> bearers() const
    {
        QList<QByteArray> result;
        for (const FakeHttpServer::Request &request : catalogue.requests())
            result << request.header("Authorization");
        return result;
    }

    FakeSpotifyAccounts accounts;
    FakeHttpServer catalogue;
    // Atomic because the concurrency test sends from four threads, and the token's clock reads
    // this value.
    std::atomic<qint64> nowMs{1000};
    SpotifyAccessToken::Credentials credentials{FakeSpotifyAccounts::kClientID, FakeSpotifyAccounts::kClientSecret};
    // Declared last: its initializer reads credentials and its clock reads nowMs, so both must be
    // built before it and outlive it.
    SpotifyAccessToken token{credentials, [this] { return nowMs.load(); }};
};

TEST_F(SpotifyAccessTokenTest, TokenIsKeptUntilItsLifetimeHasPassed)
{
    accounts.setExpiresIn(60);
    EXPECT_TRUE(get(token).ok());
    // The token was fetched at 1000 with a lifetime of 60 s, which ends at 61000. At 60999 it is
    // still used; the one millisecond added below reaches the limit and calls for a new token.
    nowMs += 59999;
    EXPECT_TRUE(get(token).ok());
    EXPECT_EQ(accounts.tokenRequestCount(), 1);

    nowMs += 1;
    EXPECT_TRUE(get(token).ok());
    EXPECT_EQ(accounts.tokenRequestCount(), 2);
    EXPECT_EQ(bearers(), (QList<QByteArray>{"Bearer token-1", "Bearer token-1", "Bearer token-2"}));
}

TEST_F(SpotifyAccessTokenTest, RefusedTokenIsRenewedAndTheRequestSentOnceMore)
{
    ASSERT_TRUE(get(token).ok());
    // The clock has not moved, so the held token still looks good to its owner. Only the
    // catalogue's refusal can reveal that it is dead, which is why token-1 appears twice before
    // token-2.
    accounts.revokeAll();
    const HttpResponse response = get(token);
    EXPECT_TRUE(response.ok()) << response.status;
    EXPECT_EQ(response.body, QByteArray(R"({"name":"Album"})"));
    EXPECT_EQ(bearers(), (QList<QByteArray>{"Bearer token-1", "Bearer token-1", "Bearer token-2"}));

    // A catalogue that refuses even a fresh token gets exactly one more try.
    catalogue.clearRequests();
    catalogue.on("GET", QStringLiteral("/v1/refused"), Reply::json(R"({"error":{"status":401}})", 401));
    EXPECT_EQ(get(token, QStringLiteral("/v1/refused")).status, 401);
    EXPECT_EQ(bearers(), (QList<QByteArray>{"Bearer token-2", "Bearer token-3"}));
    // The accounts host's record was not cleared above, so this counts the whole test: the first
    // token, the one after the revocation and the one after the 401.
    EXPECT_EQ(accounts.tokenRequestCount(), 3);
}

TEST_F(SpotifyAccessTokenTest, ConcurrentRequestsShareOneTokenRequest)
{
    // The token is slow to come, so every request asks while the first fetch is under way.
    accounts.setTokenDelayMs(300);
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // The workers only count successes; the expectations run on the test's thread once all
            // four are joined.
            if (get(token).ok())
                ++answered;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), 4);
    EXPECT_EQ(accounts.tokenRequestCount(), 1);
    EXPECT_EQ(bearers(), QList<QByteArray>(4, QByteArray("Bearer token-1")));
}

TEST_F(SpotifyAccessTokenTest, WithoutATokenNoCatalogueRequestIsSent)
{
    struct Case {
        const char *name;
        SpotifyAccessToken::Credentials credentials;
        // Token requests expected for each catalogue request. Every case sends two, so a wrong
        // secret gives 2 * 1 = 2: a failed fetch is not remembered, and the next request tries
        // again. Incomplete credentials give 0, as there is nothing worth sending.
        qsizetype tokenRequests;
    };
    const Case cases[] = {
        {"no credentials", {}, 0},
        {"no secret", {FakeSpotifyAccounts::kClientID, {}}, 0},
        {"wrong secret", {FakeSpotifyAccounts::kClientID, "not-the-secret"}, 1},
    };
    for (const Case &c : cases) {
        accounts.server.clearRequests();
        LogRecorder log("trovine.model");
        // A new object for each case, so neither a token nor an already reported lack of
        // credentials carries over from the case before.
        SpotifyAccessToken refused(c.credentials, [this] { return nowMs.load(); });
        for (int i = 0; i < 2; ++i) {
            const HttpResponse response = get(refused);
            EXPECT_EQ(response.status, 0) << c.name;
            EXPECT_EQ(response.error, QString::fromLatin1(SpotifyAccessToken::kErrorNoToken)) << c.name;
        }
        // The catalogue's record is not cleared between cases, so zero here covers the earlier
        // cases too.
        EXPECT_EQ(catalogue.requestCount(), 0) << c.name;
        EXPECT_EQ(accounts.tokenRequestCount(), 2 * c.tokenRequests) << c.name;
        if (c.tokenRequests == 0) // said once, however many requests find no credentials
            EXPECT_EQ(log.lines().size(), 1) << c.name << qPrintable(log.lines().join('\n'));
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(QLatin1String("not-the-secret"))) << qPrintable(line);
    }
}

TEST_F(SpotifyAccessTokenTest, AnAnswerWithoutAUsableTokenGivesNone)
{
    // Each answer breaks one thing: no token, no lifetime, a lifetime of zero, a token with a line
    // break, a number in place of the token string, and a body that is not JSON. In the raw
    // string, \r\n is a JSON escape that decodes to a real line break, which would end the
    // Authorization header and begin another one.
    const QByteArray answers[] = {
        R"({"token_type":"Bearer","expires_in":3600})",
        R"({"access_token":"abc","token_type":"Bearer"})",
        R"({"access_token":"abc","expires_in":0})",
        R"({"access_token":"abc\r\nX-Injected: 1","expires_in":3600})",
        R"({"access_token":7,"expires_in":3600})",
        "not json",
    };
    for (const QByteArray &answer : answers) {
        FakeHttpServer oddAccounts;
        oddAccounts.on("POST", QStringLiteral("/api/token"), Reply::json(answer));
        ScopedEnvironment host;
        // Set before the token object is made, so that its request goes to this round's server and
        // not to the fixture's accounts host.
        host.set("TROVINE_HOST_SPOTIFY_ACCOUNTS", oddAccounts.baseUrl().toString().toLatin1());
        SpotifyAccessToken odd(credentials);
        EXPECT_EQ(get(odd).error, QString::fromLatin1(SpotifyAccessToken::kErrorNoToken)) << answer.constData();
        EXPECT_EQ(catalogue.requestCount(), 0) << answer.constData();
    }
}

TEST_F(SpotifyAccessTokenTest, ACancelledRequestStopsWaitingForTheToken)
{
    accounts.setTokenDelayMs(10000);
    std::atomic<bool> cancelled{false};
    HttpRequest request = HttpRequest::get(catalogue.url(kAlbumPath), 20000);
    request.isCancelled = [&cancelled] { return cancelled.load(); };
    std::thread canceller([&] {
        // Waits until the accounts host has received the token request, so the cancellation falls
        // while send is waiting for the token and not before it has begun. The 10 s delay leaves
        // ample time for that, and the request's own 20 s limit is further off still.
        accounts.server.waitForRequests(1);
        cancelled = true;
    });
    const HttpResponse response = token.send(request);
    canceller.join();
    EXPECT_EQ(response.error, QString::fromLatin1(Http::kErrorCancelled));
    EXPECT_EQ(catalogue.requestCount(), 0);
}

// The client secret and the token stay on the hosts they are for: a token request or a
// catalogue request that the service redirects to another origin fails before anything
// reaches that origin, while a catalogue redirect within its own origin still works.
TEST_F(SpotifyAccessTokenTest, RedirectsToAnotherOriginGetNeitherTheSecretNorTheToken)
{
    FakeHttpServer elsewhere;
    // This server would answer both kinds of request successfully, so a redirect that was followed
    // would show up as a good response or a usable token.
    elsewhere.on("POST", QStringLiteral("/api/token"),
                 Reply::json(R"({"access_token":"elsewhere","expires_in":3600})"));
    elsewhere.on("GET", kAlbumPath, Reply::json(R"({"name":"Elsewhere"})"));
    catalogue.on("GET", QStringLiteral("/v1/albums/renamed"), Reply::redirect(kAlbumPath.toLatin1(), 301));
    // By HTTP convention a client may turn a redirected POST into a GET after 302, while 307
    // repeats the method and the body, which here would include the credentials.
    for (const int status : {302, 307}) {
        SCOPED_TRACE(status);
        const QString moved = QStringLiteral("/v1/albums/moved-%1").arg(status);
        catalogue.on("GET", moved, Reply::redirect(elsewhere.url(kAlbumPath).toEncoded(), status));
        const HttpResponse refused = get(token, moved);
        EXPECT_EQ(refused.status, 0);
        EXPECT_EQ(refused.error, QString::fromLatin1(Http::kErrorRefusedRedirect));
        const HttpResponse followed = get(token, QStringLiteral("/v1/albums/renamed"));
        EXPECT_TRUE(followed.ok()) << followed.error.toStdString();
        EXPECT_EQ(followed.body, QByteArray(R"({"name":"Album"})"));

        // A token not held yet: the accounts host sends its request, with the client id and
        // secret, on to another origin.
        accounts.server.on("POST", QStringLiteral("/api/token"),
                           Reply::redirect(elsewhere.url(QStringLiteral("/api/token")).toEncoded(), status));
        // The fixture's token already holds a token and would not ask for one. It has to keep it,
        // too: in the second round the accounts host still redirects, and the catalogue requests
        // above rely on the token from the first round.
        SpotifyAccessToken fresh(credentials, [this] { return nowMs.load(); });
        EXPECT_EQ(get(fresh).error, QString::fromLatin1(SpotifyAccessToken::kErrorNoToken));
        // Counts connections, not requests, so even one opened and dropped without sending
        // anything would fail.
        EXPECT_EQ(elsewhere.connectionCount(), 0);
    }
}

// The token goes to the Spotify web host only, whichever call built the address.
TEST(SpotifyWebRequests, OnlyTheSpotifyWebHostGetsTheToken)
{
    struct Case {
        const char *base;
        const char *url;
        bool spotify;
    };
    // Letter case in the host and a spelled-out default port make no difference, while another
    // scheme, port or host does. A host that merely begins with the right name is refused, and a
    // base with a path matches whole path segments: /spotify covers /spotify/v1 but not
    // /spotify-art.
    const Case cases[] = {
        {"https://api.spotify.com", "https://api.spotify.com/v1/albums/x", true},
        {"https://api.spotify.com", "https://API.Spotify.com:443/v1/search?q=a", true},
        {"https://api.spotify.com", "http://api.spotify.com/v1/albums/x", false},
        {"https://api.spotify.com", "https://api.spotify.com:8443/v1/albums/x", false},
        {"https://api.spotify.com", "https://i.scdn.co/image/ab67", false},
        {"https://api.spotify.com", "https://api.spotify.com.evil.example/v1/albums/x", false},
        {"http://127.0.0.1:4000/spotify", "http://127.0.0.1:4000/spotify/v1/albums/x", true},
        {"http://127.0.0.1:4000/spotify", "http://127.0.0.1:4000/spotify-art/cover.png", false},
        {"http://127.0.0.1:4000/spotify", "http://127.0.0.1:4000/itunes/search", false},
    };
    for (const Case &c : cases) {
        ScopedEnvironment host;
        host.set("TROVINE_HOST_SPOTIFY", c.base);
        EXPECT_EQ(SpotifyWebAPI::isSpotifyWebRequest(QUrl(QString::fromLatin1(c.url))), c.spotify) << c.base << " " << c.url;
    }
}

// The shared token carries the catalogue model's requests, and leaves other hosts' alone.
TEST(SpotifyWebRequests, CatalogueLookUpsCarryTheSharedToken)
{
    FakeSpotifyAccounts accounts;
    FakeHttpServer catalogue;
    FakeHttpServer other;
    accounts.guard(catalogue);
    catalogue.on("GET", QStringLiteral("/v1/albums/abc"), Reply::json(R"({"name":"Album"})"));
    other.on("GET", QStringLiteral("/cover.png"), Reply::text("png"));
    ScopedEnvironment host;
    // Set before albumURL is called, so that the address it builds points at the fake catalogue
    // and counts as the Spotify host.
    host.set("TROVINE_HOST_SPOTIFY", catalogue.baseUrl().toString().toLatin1());

    const std::optional<QUrl> url = SpotifyWebAPI::albumURL(QStringLiteral("abc"));
    ASSERT_TRUE(url);
    // No token is passed in. The guarded catalogue answers only a live one, so a record coming
    // back shows that the shared token was attached.
    const std::optional<QJsonObject> record = SpotifyWebAPI::lookUp(*url);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(QLatin1String("name")).toString(), QStringLiteral("Album"));
    const std::optional<QByteArray> cover = SpotifyWebAPI::fetch(other.url(QStringLiteral("/cover.png")), 5000);
    ASSERT_TRUE(cover);
    EXPECT_EQ(*cover, QByteArray("png"));
    ASSERT_EQ(other.requestCount(), 1);
    EXPECT_TRUE(other.requests().first().header("Authorization").isEmpty());
}

} // namespace
