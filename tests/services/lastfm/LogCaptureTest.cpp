/*
 * Takes a controller through a whole Last.fm session, from token and session key to now playing
 * and scrobble, while a message handler records the console. The recorded lines are then searched
 * for the token, the session key, the signatures and the shared secret. The capture lives in an
 * inner block, so the previous handler is back before the search begins. A request that times out
 * comes first, to show that the network layer's lines are being recorded.
 */
#include "LastFMFixture.h"

#include "model/LastFMConfig.h"

#include <QLoggingCategory>
#include <QMutex>

namespace {

// Every console line of the process, with every logging category switched on, for as long as
// it lives. Lines may come from any thread.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        // Set before the handler is installed, because capture() drops lines that arrive while the
        // pointer is null.
        s_capture = this;
        QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
        m_previous = qInstallMessageHandler(&ConsoleCapture::capture);
    }
    ~ConsoleCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_capture = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }

private:
    static void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (!s_capture)
            return;
        QMutexLocker locker(&s_capture->m_mutex);
        s_capture->m_lines.append(QLatin1String(context.category ? context.category : "") + QLatin1String(": ")
                                  + message);
    }

    static inline ConsoleCapture *s_capture = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

using LogCaptureTest = LastFMFixture;

TEST_F(LogCaptureTest, NoTokenSessionKeyOrSignatureReachesTheConsole)
{
    const QString token = QStringLiteral("tokenNeverLogged4f2a");
    const QString key = QStringLiteral("keyNeverLogged9c1e");
    QStringList lines;
    {
        ConsoleCapture console;
        makeController();
        setScrobbling(true);
        std::shared_ptr<StubPlayer> player = useLocalPlayer();

        // A request that fails is logged by the network layer: the capture works.
        m_controller->setAuthorizationURLTimeout(0.2);
        FakeHttpServer::Reply late = FakeHttpServer::Reply::json(R"({"token":"x"})");
        // The answer comes far later than the limit of 0.2 set above, so the request ends without
        // a URL.
        late.delayMs = 3000;
        m_lastFM.answer(QStringLiteral("auth.getToken"), late);
        EXPECT_EQ(requestAuthorizationURL(), std::nullopt);
        m_lastFM.clearAnswers();
        m_controller->setAuthorizationURLTimeout(LastFMController::kAuthorizationURLTimeout);

        m_lastFM.setToken(token);
        connectAccount(key);
        const TrackPtr started = track(QStringLiteral("Song"));
        m_playback.setCurrentTrack(started);
        m_controller->startedPlayingTrack(started);
        player->position = 105;
        player->playing = true;
        // The clock moves the same 105 seconds that the player reports, just over half of the
        // 200-second track.
        m_clock.advance(105'000);
        ASSERT_TRUE(m_lastFM.waitForCalls(QStringLiteral("track.scrobble")));
        ASSERT_TRUE(m_lastFM.server().waitForConnectionsEnded());
        m_controller->disconnect();
        EventWait::drainPosted();
        // Copied out here because the recorded lines go away with the capture at the end of the
        // block.
        lines = console.lines();
    }

    ASSERT_FALSE(lines.filter(QStringLiteral("trovine.platform")).isEmpty()) << "nothing was captured";
    QStringList secrets{token, key};
    for (const FakeLastFM::Call &call : m_lastFM.calls()) {
        const QString signature = call.value(QStringLiteral("api_sig"));
        if (!signature.isEmpty())
            secrets.append(signature);
        EXPECT_EQ(call.errorAnswered, 0) << call.method().toStdString();
    }
    // Calls without a signature add nothing, so each of the three signed calls must have
    // contributed one.
    ASSERT_EQ(secrets.size(), 2 + 3) << "the session, now playing and scrobble signatures";
    // An empty secret is left out, since every line contains the empty string and the check below
    // would then fail.
    if (const QString secret = QString::fromUtf8(kLastFMSecretKey); !secret.isEmpty())
        secrets.append(secret);
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("api_sig"))) << line.toStdString();
    }
}

} // namespace
