#include "platform/Http.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/TemporaryXdgFolders.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The whole program runs with its XDG folders in a temporary place: the per-thread HTTP
// caches and the user defaults read by the host look-ups land there, not in the home folder.
class XdgEnvironment : public ::testing::Environment
{
public:
    // Kept until the program's static objects go, after the application object: worker
    // threads (the pool's, the serial queues') hold their caches open until then.
    void SetUp() override { folders = std::make_unique<TemporaryXdgFolders>(); }

private:
    static inline std::unique_ptr<TemporaryXdgFolders> folders;
};

[[maybe_unused]] ::testing::Environment *const xdgEnvironment = ::testing::AddGlobalTestEnvironment(new XdgEnvironment);

// The three ways callers reach the network: blocking on a worker, blocking on the main
// thread (the nested loop), and asynchronously with the completion on the main thread.
enum class Way { WorkerSync, MainThreadSync, Async };

const char *wayText(Way way)
{
    switch (way) {
    case Way::WorkerSync: return "WorkerSync";
    case Way::MainThreadSync: return "MainThreadSync";
    case Way::Async: return "Async";
    }
    return "Unknown";
}

std::string wayName(const ::testing::TestParamInfo<Way> &info)
{
    return wayText(info.param);
}

[[maybe_unused]] void PrintTo(Way way, std::ostream *out)
{
    *out << wayText(way);
}

HttpResponse sendOnWorker(const HttpRequest &request)
{
    HttpResponse response;
    bool onMainThread = true;
    std::thread worker([&] {
        onMainThread = MainThread::isMainThread();
        response = Http::sendSync(request);
    });
    worker.join();
    EXPECT_FALSE(onMainThread);
    return response;
}

HttpResponse sendAsyncAndWait(const HttpRequest &request, int timeoutMs = 10000)
{
    QObject context;
    std::optional<HttpResponse> answer;
    bool onMainThread = false;
    Http::send(request, &context, [&](const HttpResponse &response) {
        onMainThread = MainThread::isMainThread();
        answer = response;
    });
    EXPECT_FALSE(answer.has_value()) << "the completion ran inside send()";
    EXPECT_TRUE(EventWait::until([&] { return answer.has_value(); }, timeoutMs));
    EXPECT_TRUE(onMainThread);
    return answer.value_or(HttpResponse{});
}

HttpResponse send(Way way, const HttpRequest &request)
{
    switch (way) {
    case Way::WorkerSync: return sendOnWorker(request);
    case Way::MainThreadSync: return Http::sendSync(request);
    case Way::Async: return sendAsyncAndWait(request);
    }
    return {};
}

void expectFailure(const HttpResponse &response, const char *error = nullptr)
{
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_TRUE(response.headers.isEmpty());
    EXPECT_FALSE(response.ok());
    if (error)
        EXPECT_EQ(response.error, QString::fromLatin1(error));
    else
        EXPECT_FALSE(response.error.isEmpty());
}

class HttpExchange : public ::testing::TestWithParam<Way>
{
protected:
    FakeHttpServer server;
};

INSTANTIATE_TEST_SUITE_P(AllWays, HttpExchange,
                         ::testing::Values(Way::WorkerSync, Way::MainThreadSync, Way::Async), wayName);

TEST_P(HttpExchange, GetGivesStatusBodyAndHeadersWhateverTheStatus)
{
    const struct {
        int status;
        bool ok;
    } cases[] = {{200, true}, {201, true}, {400, false}, {401, false}, {404, false}, {500, false}, {503, false}};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        server.clearRequests();
        const QString id = QString::number(c.status);
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::json("{\"status\":" + id.toLatin1() + "}", c.status);
        reply.headers.append({"X-Trovine-Probe", "probe-" + id.toLatin1()});
        server.on("GET", "/lookup", {{"id", id}}, reply);

        const HttpResponse response = send(GetParam(), HttpRequest::get(server.url("/lookup?id=" + id + "&term=a%20b+c")));

        EXPECT_EQ(response.status, c.status);
        EXPECT_TRUE(response.error.isEmpty()) << response.error.toStdString();
        EXPECT_EQ(response.ok(), c.ok);
        EXPECT_EQ(response.body, "{\"status\":" + id.toLatin1() + "}");
        EXPECT_EQ(response.header("x-trovine-probe"), "probe-" + id.toLatin1());
        EXPECT_EQ(response.header("CONTENT-TYPE"), "application/json");

        const QList<FakeHttpServer::Request> requests = server.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, "/lookup");
        EXPECT_EQ(requests[0].queryItemValue("term"), "a b+c");
        EXPECT_TRUE(requests[0].body.isEmpty());
    }
}

TEST_P(HttpExchange, UnmatchedPathGetsTheServersNotFound)
{
    const HttpResponse response = send(GetParam(), HttpRequest::get(server.url("/nothing/here")));
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.error.isEmpty());
    EXPECT_FALSE(response.ok());
}

TEST_P(HttpExchange, PostCarriesBodyContentTypeAndHeaders)
{
    server.on("POST", "/report", FakeHttpServer::Reply::text("stored", 201));
    const QByteArray body = R"({"event":"search","ms":312,"text":"Åre ünd"})";
    HttpRequest request = HttpRequest::post(server.url("/report"), body, "application/json");
    request.headers.append({QByteArray("X-Trovine-Client"), QByteArray("tests")});

    const HttpResponse response = send(GetParam(), request);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "stored");
    const QList<FakeHttpServer::Request> requests = server.requests("POST", "/report");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Content-Length"), QByteArray::number(body.size()));
    EXPECT_EQ(requests[0].header("X-Trovine-Client"), "tests");
}

TEST_P(HttpExchange, NoListenerIsAFailure)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = probe.serverPort();
    probe.close();

    expectFailure(send(GetParam(), HttpRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(freePort)), 5000)));
}

TEST_P(HttpExchange, TimeOutEndsTheRequestLongBeforeTheReply)
{
    constexpr int kReplyDelayMs = 2000;
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::text("too late");
    slow.delayMs = kReplyDelayMs;
    server.on("GET", "/slow", slow);

    QElapsedTimer clock;
    clock.start();
    const HttpResponse response = send(GetParam(), HttpRequest::get(server.url("/slow"), 200));
    const qint64 elapsed = clock.elapsed();

    expectFailure(response, Http::kErrorTimedOut);
    EXPECT_EQ(server.requestCount(), 1);
    // Whether the time-out was honoured at all, not how fast: the reply came only at 2 s.
    EXPECT_LT(elapsed, kReplyDelayMs - 500);
}

TEST_P(HttpExchange, BodyCapAbortsEarly)
{
    constexpr qint64 kHuge = 256LL * 1024 * 1024;
    const struct {
        const char *name;
        qint64 bodyBytes;
        bool chunked;
        qint64 cap;
        bool fits;
        bool withheld = false;
    } cases[] = {
        {"declared length far over the cap", kHuge, false, 1024 * 1024, false},
        {"unknown length far over the cap", kHuge, true, 1024 * 1024, false},
        {"declared length one byte over", 2001, false, 2000, false},
        {"unknown length one byte over", 2001, true, 2000, false},
        {"declared length exactly at the cap", 2000, false, 2000, true},
        {"unknown length under the cap", 150 * 1024, true, 200 * 1024, true},
        // Refused on the headers alone: no byte of the body ever comes.
        {"declared length over the cap, body withheld", 4096, false, 4095, false, true},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const QString path = QStringLiteral("/body-%1-%2-%3").arg(c.bodyBytes).arg(c.chunked).arg(c.withheld);
        FakeHttpServer::Reply reply;
        reply.generatedBodyBytes = c.bodyBytes;
        reply.chunked = c.chunked;
        reply.bodyWithheld = c.withheld;
        server.on("GET", path, reply);
        HttpRequest request = HttpRequest::get(server.url(path), 20000);
        request.maxBodyBytes = c.cap;

        const HttpResponse response = send(GetParam(), request);

        if (c.fits) {
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body, QByteArray(c.bodyBytes, 'x'));
            continue;
        }
        expectFailure(response, Http::kErrorTooLarge);
        if (c.bodyBytes == kHuge) {
            ASSERT_TRUE(server.waitForConnectionsEnded(30000)); // a loaded machine may take seconds
            const QList<FakeHttpServer::Request> requests = server.requests();
            ASSERT_EQ(requests.size(), 1);
            EXPECT_FALSE(requests[0].replyComplete) << "the client read the whole body before giving up; sent " << requests[0].bodyBytesSent;
        }
    }
}

TEST_P(HttpExchange, RedirectsAreFollowedOnlyToHttp)
{
    server.on("GET", "/final", FakeHttpServer::Reply::text("arrived"));
    server.on("GET", "/hop", FakeHttpServer::Reply::redirect("/final", 302));
    server.on("GET", "/hop-absolute", FakeHttpServer::Reply::redirect(server.url("/hop").toEncoded(), 301));
    server.on("GET", "/to-file", FakeHttpServer::Reply::redirect("file:///etc/hostname"));
    server.on("GET", "/to-data", FakeHttpServer::Reply::redirect("data:text/plain,planted"));
    server.on("GET", "/to-ftp", FakeHttpServer::Reply::redirect("ftp://127.0.0.1:" + QByteArray::number(server.port()) + "/final"));
    server.on("GET", "/loop", FakeHttpServer::Reply::redirect("/loop", 307));

    const struct {
        const char *path;
        bool arrives;
    } cases[] = {
        {"/hop", true}, {"/hop-absolute", true}, {"/to-file", false}, {"/to-data", false}, {"/to-ftp", false}, {"/loop", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponse response = send(GetParam(), HttpRequest::get(server.url(QString::fromLatin1(c.path)), 5000));
        if (c.arrives) {
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body, "arrived");
        } else {
            expectFailure(response);
        }
    }
    // A loop ends after a handful of hops (five allowed; Qt's HTTP thread may send one more
    // before the limit is applied).
    EXPECT_LT(server.requests("GET", "/loop").size(), 10);
    EXPECT_TRUE(server.requests("GET", "/final").size() == 2) << "only the two http hops reach /final";
}

// A request that carries credentials (an Authorization header, or a secret its caller marks)
// is redirected only within its origin; another origin gets nothing at all, not even a
// connection. One without credentials still goes wherever it is sent. The two servers share
// the host and differ by port, which makes them two origins.
TEST_P(HttpExchange, RedirectsOfRequestsWithCredentialsStayOnTheirOrigin)
{
    FakeHttpServer elsewhere;
    const QByteArray away = elsewhere.url("/landing").toEncoded();
    const QByteArray sameServerOtherName = "http://localhost:" + QByteArray::number(server.port()) + "/final";
    for (const QByteArray method : {"GET", "POST"}) {
        elsewhere.on(method, "/landing", FakeHttpServer::Reply::text("landed"));
        server.on(method, "/final", FakeHttpServer::Reply::text("arrived"));
        server.on(method, "/away-302", FakeHttpServer::Reply::redirect(away, 302));
        server.on(method, "/away-307", FakeHttpServer::Reply::redirect(away, 307));
        server.on(method, "/home-302", FakeHttpServer::Reply::redirect("/final", 302));
        server.on(method, "/home-307", FakeHttpServer::Reply::redirect(server.url("/final").toEncoded(), 307));
        server.on(method, "/home-then-away", FakeHttpServer::Reply::redirect("/away-307", 307));
        server.on(method, "/other-name", FakeHttpServer::Reply::redirect(sameServerOtherName, 307));
    }

    enum class Credentials { None, Header, LowerCaseHeader, BodySecret };
    enum class Outcome { Refused, ArrivesHome, ArrivesElsewhere };
    const struct {
        const char *name;
        QByteArray method;
        const char *path;
        Credentials credentials;
        Outcome outcome;
    } cases[] = {
        {"bearer, 302 to another origin", "GET", "/away-302", Credentials::Header, Outcome::Refused},
        {"bearer, 307 to another origin", "GET", "/away-307", Credentials::Header, Outcome::Refused},
        {"basic, posted, 307 to another origin", "POST", "/away-307", Credentials::Header, Outcome::Refused},
        {"header named in lower case, 302 away", "GET", "/away-302", Credentials::LowerCaseHeader, Outcome::Refused},
        {"secret in the body, 307 to another origin", "POST", "/away-307", Credentials::BodySecret, Outcome::Refused},
        {"secret in the body, 302 to another origin", "POST", "/away-302", Credentials::BodySecret, Outcome::Refused},
        {"bearer, a same-origin hop and then away", "GET", "/home-then-away", Credentials::Header, Outcome::Refused},
        {"bearer, same port under another host name", "GET", "/other-name", Credentials::Header, Outcome::Refused},
        {"bearer, 302 within the origin", "GET", "/home-302", Credentials::Header, Outcome::ArrivesHome},
        {"secret in the body, 307 at home", "POST", "/home-307", Credentials::BodySecret, Outcome::ArrivesHome},
        {"no credentials, 302 to another origin", "GET", "/away-302", Credentials::None, Outcome::ArrivesElsewhere},
        {"no credentials, posted, 307 away", "POST", "/away-307", Credentials::None, Outcome::ArrivesElsewhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        elsewhere.clearRequests();
        const QUrl url = server.url(QString::fromLatin1(c.path));
        HttpRequest request = c.method == "POST" ? HttpRequest::post(url, "q=1", "text/plain") : HttpRequest::get(url);
        request.timeoutMs = 5000;
        QByteArray authorization;
        switch (c.credentials) {
        case Credentials::None:
            break;
        case Credentials::Header:
            authorization = c.method == "POST" ? "Basic Y2xpZW50OnNlY3JldA==" : "Bearer planted-token";
            request.headers.append({"Authorization", authorization});
            break;
        case Credentials::LowerCaseHeader:
            authorization = "Bearer planted-token";
            request.headers.append({"authorization", authorization});
            break;
        case Credentials::BodySecret:
            request.body = "sk=planted-session-key&api_sig=0123";
            request.carriesCredentials = true;
            break;
        }

        const HttpResponse response = send(GetParam(), request);

        if (c.outcome == Outcome::Refused) {
            expectFailure(response, Http::kErrorRefusedRedirect);
            EXPECT_EQ(elsewhere.connectionCount(), 0);
            EXPECT_EQ(server.requests("GET", "/final").size() + server.requests("POST", "/final").size(), 0);
            continue;
        }
        const bool home = c.outcome == Outcome::ArrivesHome;
        EXPECT_EQ(response.status, 200) << response.error.toStdString();
        EXPECT_EQ(response.body, home ? "arrived" : "landed");
        EXPECT_EQ(elsewhere.requestCount(), home ? 0 : 1);
        const QList<FakeHttpServer::Request> arrived =
            home ? server.requests(c.method, "/final") : elsewhere.requests(c.method, "/landing");
        ASSERT_EQ(arrived.size(), 1);
        // Within the origin the credentials go along, as the service expects them there.
        EXPECT_EQ(arrived[0].header("Authorization"), authorization);
        EXPECT_EQ(arrived[0].body, c.method == "POST" ? request.body : QByteArray());
    }
}

// Addresses that must never reach the network, with the server listening behind the ones
// that name it, so a request that slipped through would show up there.
TEST(HttpAddresses, OnlyHttpAndHttpsWithAHostAreFetched)
{
    FakeHttpServer server;
    const QString port = QString::number(server.port());
    const struct {
        QUrl url;
        bool fetchable;
    } cases[] = {
        {QUrl(QStringLiteral("file:///etc/passwd")), false},
        {QUrl(QStringLiteral("data:text/plain,hello")), false},
        {QUrl(QStringLiteral("ftp://127.0.0.1:") + port + QStringLiteral("/lookup")), false},
        {QUrl(QStringLiteral("qrc:/defaults.plist")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("lookup?id=1")), false},
        {QUrl(QStringLiteral("//127.0.0.1:") + port + QStringLiteral("/lookup")), false},
        {QUrl(QStringLiteral("http:///lookup")), false},
        {QUrl(QStringLiteral("https://")), false},
        {QUrl(), false},
        {QUrl(QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/lookup")), true},
        {QUrl(QStringLiteral("HTTPS://Example.COM/a?b=c")), true},
        {QUrl(QStringLiteral("http://[::1]:8080/")), true},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(Http::isFetchable(c.url), c.fetchable);
        if (c.fetchable)
            continue;

        expectFailure(Http::sendSync(HttpRequest::get(c.url)), Http::kErrorRefusedAddress);
        expectFailure(Http::sendSync(HttpRequest::post(c.url, "x=1", "application/x-www-form-urlencoded")),
                      Http::kErrorRefusedAddress);
        expectFailure(sendAsyncAndWait(HttpRequest::get(c.url)), Http::kErrorRefusedAddress);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(HttpAsync, CompletionIsDroppedAndTransferAbandonedWhenContextDies)
{
    FakeHttpServer server;
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::text("late");
    slow.delayMs = 600;
    server.on("GET", "/slow", slow);

    auto *dying = new QObject;
    bool dyingCalled = false;
    Http::send(HttpRequest::get(server.url("/slow?n=1")), dying, [&](const HttpResponse &) { dyingCalled = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    delete dying;

    // A second request to the same slow answer, sent after: once its completion has run,
    // the first one's answer would have come too.
    QObject living;
    std::optional<HttpResponse> livingAnswer;
    Http::send(HttpRequest::get(server.url("/slow?n=2")), &living, [&](const HttpResponse &r) { livingAnswer = r; });
    ASSERT_TRUE(EventWait::until([&] { return livingAnswer.has_value(); }));
    EventWait::drainPosted();

    EXPECT_EQ(livingAnswer->body, "late");
    EXPECT_FALSE(dyingCalled);
    ASSERT_TRUE(server.waitForConnectionsEnded());
    const QList<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].queryItemValue("n"), "1");
    EXPECT_FALSE(requests[0].replyComplete) << "the abandoned request was still waited for";
}

TEST(HttpAsync, SentFromAWorkerCompletesOnTheMainThread)
{
    FakeHttpServer server;
    server.on("GET", "/hello", FakeHttpServer::Reply::text("hi"));

    std::atomic<bool> called = false;
    std::atomic<bool> onMainThread = false;
    QByteArray body;
    std::thread worker([&] {
        Http::send(HttpRequest::get(server.url("/hello")), nullptr, [&](const HttpResponse &response) {
            body = response.body;
            onMainThread = MainThread::isMainThread();
            called = true;
        });
    });
    worker.join();

    ASSERT_TRUE(EventWait::until([&] { return called.load(); }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(body, "hi");
}

// Every kind of thread the system blocks on: each gets its own manager and event loop.
TEST(HttpWorkers, SendSyncWorksOnEveryKindOfWorker)
{
    FakeHttpServer server;
    server.onRequest("GET", "/echo", [](const FakeHttpServer::Request &request) {
        return FakeHttpServer::Reply::text(request.queryItemValue("v").toUtf8());
    });

    using Runner = std::function<void(std::function<void()>)>;
    const struct {
        const char *name;
        Runner run;
    } workers[] = {
        {"std::thread", [](std::function<void()> block) { std::thread(std::move(block)).detach(); }},
        {"QThreadPool", [](std::function<void()> block) { QThreadPool::globalInstance()->start(std::move(block)); }},
        {"SerialQueue", [](std::function<void()> block) {
             SerialQueue::named(QStringLiteral("co.ferrow.Trovine.tests.http")).async(std::move(block));
         }},
    };

    for (const auto &worker : workers) {
        SCOPED_TRACE(worker.name);
        struct Outcome {
            std::atomic<bool> done = false;
            bool onMainThread = true;
            QList<QByteArray> bodies;
        };
        auto outcome = std::make_shared<Outcome>();
        worker.run([outcome, &server] {
            outcome->onMainThread = MainThread::isMainThread();
            for (int i = 0; i < 3; ++i)
                outcome->bodies.append(Http::sendSync(HttpRequest::get(server.url("/echo?v=" + QString::number(i)))).body);
            outcome->done = true;
        });
        ASSERT_TRUE(EventWait::until([&] { return outcome->done.load(); }, 20000));
        EXPECT_FALSE(outcome->onMainThread);
        EXPECT_EQ(outcome->bodies, (QList<QByteArray>{"0", "1", "2"}));
    }
}

// A worker told to stop while it waits on a request is not held up by the request: the
// call returns as interrupted and the thread ends.
TEST(HttpWorkers, StoppingTheWorkerInterruptsAWaitingRequest)
{
    FakeHttpServer server;
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::text("too late");
    slow.delayMs = 5000;
    server.on("GET", "/slow", slow);

    QThread thread;
    QObject onThread;
    onThread.moveToThread(&thread);
    thread.start();
    std::optional<HttpResponse> response;
    QMetaObject::invokeMethod(&onThread, [&] { response = Http::sendSync(HttpRequest::get(server.url("/slow"), 30000)); });
    ASSERT_TRUE(server.waitForRequests(1));

    QElapsedTimer clock;
    clock.start();
    thread.quit();
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_LT(clock.elapsed(), 4000) << "the worker waited for the reply";
    ASSERT_TRUE(response.has_value());
    expectFailure(*response, Http::kErrorInterrupted);
}

// The application's end reaches a sendSync call exactly between its last look at the end
// and its wait (the probe holds the call there with the hook sendSync offers tests). The call
// still comes back, as interrupted, though its request is never answered and has no time-out:
// once while the application object still exists, once after it is gone.
TEST(HttpWorkers, AnEndBetweenTheLastLookAndTheWaitStillEndsTheWait)
{
    constexpr int kBoundMs = 10000; // without the end seen, the call would wait for ever
    for (const char *mode : {"alive", "gone"}) {
        SCOPED_TRACE(mode);
        QProcess probe;
        probe.start(QStringLiteral(TROVINE_TEST_TOOLS_DIR "/sync-wait-end-probe"), {QString::fromLatin1(mode)});
        ASSERT_TRUE(probe.waitForStarted(5000));
        const bool finished = probe.waitForFinished(kBoundMs);
        if (!finished) {
            probe.kill();
            probe.waitForFinished(5000);
        }
        const QByteArray errors = probe.readAllStandardError();
        EXPECT_TRUE(finished) << "the call still waited after " << kBoundMs << " ms";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(probe.readAllStandardOutput(), QByteArray("returned ") + Http::kErrorInterrupted + '\n');
    }
}

// A request whose cancellation check turns true while it waits is abandoned at once; one
// cancelled before it starts is never sent.
TEST(HttpWorkers, ACancelledRequestStopsWaiting)
{
    FakeHttpServer server;
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::text("too late");
    slow.delayMs = 5000;
    server.on("GET", "/slow", slow);
    server.on("GET", "/fast", FakeHttpServer::Reply::text("at once"));

    std::atomic<bool> cancelled{false};
    HttpRequest request = HttpRequest::get(server.url("/slow"), 30000);
    request.isCancelled = [&] { return cancelled.load(); };
    std::optional<HttpResponse> response;
    std::thread worker([&] { response = Http::sendSync(request); });
    ASSERT_TRUE(server.waitForRequests(1));
    QElapsedTimer clock;
    clock.start();
    cancelled = true;
    worker.join();
    EXPECT_LT(clock.elapsed(), 4000) << "the request waited for its reply";
    ASSERT_TRUE(response.has_value());
    expectFailure(*response, Http::kErrorCancelled);
    EXPECT_TRUE(server.waitForConnectionsEnded()) << "the connection is left";

    // Cancelled already: no request; never cancelled: the answer as usual.
    server.clearRequests();
    HttpRequest fast = HttpRequest::get(server.url("/fast"), 10000);
    fast.isCancelled = [] { return true; };
    expectFailure(sendOnWorker(fast), Http::kErrorCancelled);
    fast.isCancelled = [] { return false; };
    EXPECT_EQ(sendOnWorker(fast).body, QByteArray("at once"));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(HttpWorkers, ConcurrentWorkersEachGetTheirOwnAnswers)
{
    FakeHttpServer server;
    server.onRequest("GET", "/echo", [](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::text(request.queryItemValue("v").toUtf8());
        reply.delayMs = 20; // keeps the workers' requests overlapping
        return reply;
    });

    constexpr int kWorkers = 6;
    constexpr int kRequestsEach = 4;
    std::vector<QList<QByteArray>> answers(kWorkers);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRequestsEach; ++i) {
                const QString value = QStringLiteral("%1-%2").arg(w).arg(i);
                answers[w].append(Http::sendSync(HttpRequest::get(server.url("/echo?v=" + value))).body);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    for (int w = 0; w < kWorkers; ++w) {
        QList<QByteArray> expected;
        for (int i = 0; i < kRequestsEach; ++i)
            expected.append(QStringLiteral("%1-%2").arg(w).arg(i).toUtf8());
        EXPECT_EQ(answers[w], expected) << "worker " << w;
    }
    EXPECT_EQ(server.requestCount(), kWorkers * kRequestsEach);
}

// The cache policies against a server whose answer changes underneath: which answer comes
// back, and whether the server was asked, tells the policy apart.
TEST(HttpCache, PoliciesDecideBetweenCacheAndNetwork)
{
    FakeHttpServer server;
    auto reply = [](const QByteArray &body, const QByteArray &name, const QByteArray &value) {
        FakeHttpServer::Reply r = FakeHttpServer::Reply::text(body);
        r.headers.append({name, value});
        return r;
    };
    // Without an expiry and modified just now, an answer is cached but never fresh: the
    // protocol asks again, while "cache else load" takes it (Qt only refuses expired ones).
    const QByteArray justNow = QLocale::c().toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
    server.on("GET", "/fresh", reply("first", "Cache-Control", "max-age=600"));
    server.on("GET", "/stale", reply("old", "Last-Modified", justNow));
    server.on("GET", "/first-seen", reply("seen", "Last-Modified", justNow));

    auto get = [&](const char *path, HttpRequest::CachePolicy policy) {
        HttpRequest request = HttpRequest::get(server.url(QString::fromLatin1(path)), 5000);
        request.cachePolicy = policy;
        const HttpResponse response = Http::sendSync(request);
        EXPECT_EQ(response.status, 200) << path;
        return response.body;
    };
    using Policy = HttpRequest::CachePolicy;

    // One worker thread for the whole story: the cache belongs to that thread's manager.
    std::thread worker([&] {
        EXPECT_EQ(get("/fresh", Policy::UseProtocol), "first");
        EXPECT_EQ(get("/stale", Policy::UseProtocol), "old");
        server.on("GET", "/fresh", reply("second", "Cache-Control", "max-age=600"));
        server.on("GET", "/stale", reply("new", "Last-Modified", justNow));

        EXPECT_EQ(get("/fresh", Policy::UseProtocol), "first"); // still fresh: not asked
        EXPECT_EQ(get("/fresh", Policy::ReturnCacheElseLoad), "first");
        EXPECT_EQ(server.requests("GET", "/fresh").size(), 1);
        EXPECT_EQ(get("/fresh", Policy::ReloadIgnoringCache), "second");
        EXPECT_EQ(server.requests("GET", "/fresh").size(), 2);

        EXPECT_EQ(get("/stale", Policy::ReturnCacheElseLoad), "old"); // stale, but cached
        EXPECT_EQ(server.requests("GET", "/stale").size(), 1);
        EXPECT_EQ(get("/stale", Policy::UseProtocol), "new");
        EXPECT_EQ(server.requests("GET", "/stale").size(), 2);

        // Nothing cached yet: "cache else load" loads, and keeps the answer for next time.
        EXPECT_EQ(get("/first-seen", Policy::ReturnCacheElseLoad), "seen");
        EXPECT_EQ(get("/first-seen", Policy::ReturnCacheElseLoad), "seen");
        EXPECT_EQ(server.requests("GET", "/first-seen").size(), 1);
    });
    worker.join();
}

// Qt answers a server error from its cache when the cache holds the address, and a request
// that bypasses the cache then never ends until its time-out. Requests that bypass the cache
// leave nothing in it, so a service's error after a success comes through as it is.
TEST(HttpCache, ServerErrorsAfterASuccessComeThroughWhenTheCacheIsBypassed)
{
    FakeHttpServer server;
    for (const int status : {200, 503, 200, 500, 502}) {
        SCOPED_TRACE(status);
        const QByteArray body = "{\"status\":" + QByteArray::number(status) + "}";
        server.on("GET", "/session", FakeHttpServer::Reply::json(body, status));
        HttpRequest request = HttpRequest::get(server.url("/session?token=t"), 5000);
        request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringCache;
        const HttpResponse response = Http::sendSync(request);
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.error, QString());
        EXPECT_EQ(response.body, body);
    }
}

} // namespace
