#pragma once

#include "playback/TestPlayerController.h"

#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/Http.h"
#include "platform/UserDefaults.h"
#include "players/MusicPlayer.h"
#include "remote/RemotePlayer.h"
#include "services/lastfm/LastFMController.h"
#include "support/EventWait.h"
#include "support/FakeKeychain.h"
#include "support/FakeLastFM.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingAlertPresenter.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}

// A local player whose position and play state the test sets; it counts as playing only when
// told so.
class StubPlayer : public MusicPlayer
{
public:
    StubPlayer()
        : MusicPlayer(MusicPlayerType::iTunes)
    {
    }
    std::optional<qint64> playerPosition() override { return position; }
    bool isPlaying() override { return playing; }

    std::optional<qint64> position = 0;
    bool playing = false;
};

// A Last.fm controller of the test's own, installed as the run's (so that started tracks the
// usage reporter hands on reach it), over an in-memory keychain, against a fake Last.fm on
// 127.0.0.1, asking a playback controller of the test's own whose timers are stopped (its
// active player is set by the test). Timers run on the test clock; user defaults and XDG
// folders are temporary. The track requests the controller hands to its sender are recorded
// at once, then sent to the fake; at the end of each test every one of them must have reached
// the fake and been taken.
class LastFMFixture : public ::testing::Test
{
protected:
    static inline const QString kService = QLatin1String(LastFMController::kKeychainServiceName);
    static inline const QString kAccount = QLatin1String(LastFMController::kKeychainAccountName);
    static inline const QString kChanged = QLatin1String(LastFMController::kLastFMConnectionChangedNotification);
    static inline const QString kUserNameKey = QLatin1String(LastFMController::kLastFMUserNameKey);

    void SetUp() override
    {
        ASSERT_TRUE(programXdgFolders().isValid());
        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
        m_playback.killAllTimers();
    }

    void TearDown() override
    {
        // Every track request handed to the sender reached Last.fm and was taken.
        const auto trackCalls = [this] {
            QList<FakeLastFM::Call> calls = m_lastFM.calls();
            calls.removeIf([](const FakeLastFM::Call &call) { return !call.method().startsWith(QLatin1String("track.")); });
            return calls;
        };
        EXPECT_TRUE(EventWait::until([&] { return trackCalls().size() >= m_sentRequests.size(); }));
        EXPECT_TRUE(m_lastFM.server().waitForConnectionsEnded());
        for (const FakeLastFM::Call &call : trackCalls())
            EXPECT_EQ(call.errorAnswered, 0) << call.method().toStdString();
        m_controller.reset();
        EventWait::drainPosted();
        UserDefaults::setStandard(nullptr);
    }

    // Makes the controller and, unless told not to, waits until the keychain has answered.
    LastFMController &makeController(bool waitForStoredKey = true)
    {
        m_controller = std::make_unique<LastFMController>(m_keychain, &m_playback,
                                                          [this](const HttpRequest &request) {
                                                              m_sentRequests.append(request);
                                                              Http::send(request, nullptr, [](const HttpResponse &) {});
                                                          });
        LastFMController::setSharedController(m_controller.get());
        if (waitForStoredKey) {
            EXPECT_TRUE(EventWait::until([this] { return m_controller->sessionKeyRead(); }));
        }
        return *m_controller;
    }

    // A controller connected with a key kept in the keychain by an earlier run.
    LastFMController &makeConnectedController(const QString &key = QStringLiteral("kept-key"))
    {
        m_keychain.store(kService, kAccount, key);
        m_lastFM.acceptSessionKey(key);
        LastFMController &controller = makeController();
        EXPECT_TRUE(controller.connected());
        m_notifications.clear();
        return controller;
    }

    // authorizationURL(), waiting for its answer.
    std::optional<QUrl> requestAuthorizationURL()
    {
        bool answered = false;
        std::optional<QUrl> url;
        m_controller->authorizationURL(&m_caller, [&](const std::optional<QUrl> &answer) {
            url = answer;
            answered = true;
        });
        EXPECT_TRUE(EventWait::until([&] { return answered; }, 15000));
        return url;
    }

    // The connection as the user makes it: a token, its approval in the page, the session.
    void connectAccount(const QString &key = QStringLiteral("session-key-1"),
                        const QString &userName = QStringLiteral("someone"))
    {
        ASSERT_TRUE(requestAuthorizationURL());
        m_lastFM.approve(*m_controller->lastFMToken(), userName, key);
        m_controller->getSessionKey();
        ASSERT_EQ(m_controller->sessionKey(), key);
    }

    // The test's stub becomes the active player; there must be none yet.
    std::shared_ptr<StubPlayer> useLocalPlayer()
    {
        EXPECT_EQ(m_playback.activePlayer(), nullptr);
        auto player = std::make_shared<StubPlayer>();
        m_playback.switchToPlayer(player);
        EXPECT_EQ(m_playback.activePlayer(), player);
        return player;
    }

    // A remote player becomes the active player; there must be none yet.
    void useRemotePlayer()
    {
        EXPECT_EQ(m_playback.activePlayer(), nullptr);
        auto remote = std::make_shared<RemotePlayer>();
        m_playback.setRemotePlayer(remote);
        m_playback.switchToPlayer(remote);
        EXPECT_EQ(m_playback.activePlayer(), remote);
    }

    static void setScrobbling(const QVariant &value)
    {
        UserDefaults::standard().setValue(QLatin1String(SettingsKeys::kLastFMScrobbleEnabledKey), value);
    }

    static TrackPtr track(const QString &name, qint64 duration = 200, const QString &artist = QStringLiteral("Artist"),
                          const QString &album = QStringLiteral("Album"))
    {
        return Track::create(ItemSourceType::iTunes, QStringLiteral("id-") + name, name, album, artist, duration,
                             false, 1);
    }

    // The methods of the track requests handed to the sender, in order.
    QStringList sentMethods() const
    {
        QStringList methods;
        for (const HttpRequest &request : m_sentRequests)
            methods.append(sentParameters(request).value(1).second);
        return methods;
    }
    static FakeLastFM::Parameters sentParameters(const HttpRequest &request)
    {
        return FakeLastFM::decodeForm(request.body);
    }

    // Wall-clock seconds of the test clock.
    qint64 wallClockSeconds() { return m_clock.scheduler().wallClockMs() / 1000; }

    // Once for the whole program: the main thread's HTTP cache stays in the folder it first saw.
    static const TemporaryXdgFolders &programXdgFolders()
    {
        static const TemporaryXdgFolders folders;
        return folders;
    }

    TestClock m_clock;
    QTemporaryDir m_folder;
    FakeLastFM m_lastFM;
    FakeKeychain m_keychain;
    RecordingAlertPresenter m_alerts;
    NotificationRecorder m_notifications{{QLatin1String(LastFMController::kLastFMConnectionChangedNotification)}};
    QObject m_caller;
    TestPlayerController m_playback{false};
    QList<HttpRequest> m_sentRequests;
    std::unique_ptr<LastFMController> m_controller;
};
