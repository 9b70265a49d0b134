#pragma once

#include "../core/ControllerFixture.h"

#include "model/Album.h"
#include "platform/ApplicationFinder.h"
#include "platform/LinkClient.h"
#include "players/PlayerLaunchNotifier.h"
#include "remote/RemoteMessageKeys.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingLauncher.h"

using Kind = MusicPlayerType;
using Service = MusicItemSourceType;

// Play requests against fake players. Every player's application is installed (a program
// every machine has stands for each: iTunes "true", Spotify "cat", Rdio "ls") unless a test
// says otherwise; launches are only
// recorded; alerts are recorded and answered at once, or held open in holding mode. The link's
// one client (LinkMessageReader) is the requester of a linked client's request, and also the
// connection to the server while the remote player is in control.
class PlayItemsFixture : public ControllerFixture
{
protected:
    static constexpr char kSpotifyTrackKey[] = "spotify:track:4uLU6hMCjMI75M1A2tKUQC";
    static constexpr char kSpotifyAlbumKey[] = "spotify:album:6QaVfG1pHYl1z15ZxkvVDW";
    static constexpr char kRdioKey[] = "t2491117";
    static constexpr char kClientName[] = "Kitchen Mac";

    void SetUp() override
    {
        ControllerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
            setInstalled(kind, true);
        NotificationCenter::defaultCenter().addObserver(&m_context, PlayerLaunchNotifier::kPlayerLaunchedNotification,
                                                        [this](const Notification &) { ++m_launchNotices; });
    }

    static QString applicationKey(Kind kind)
    {
        switch (kind) {
        case Kind::iTunes:
            return PlayerApplications::kITunesApplicationKey;
        case Kind::Spotify:
            return PlayerApplications::kSpotifyApplicationKey;
        default:
            return PlayerApplications::kRdioApplicationKey;
        }
    }
    static QString standIn(Kind kind)
    {
        return kind == Kind::iTunes ? QStringLiteral("true") : kind == Kind::Spotify ? QStringLiteral("cat") : QStringLiteral("ls");
    }
    static void setInstalled(Kind kind, bool installed)
    {
        UserDefaults::standard().setString(applicationKey(kind),
                                           installed ? standIn(kind) : QStringLiteral("trovine-no-such-player"));
    }

    TestPlayerController &makeController()
    {
        TestPlayerController &made = ControllerFixture::makeController();
        made.setApplicationLauncher(&m_launcher);
        return made;
    }

    // A track or album offering `sources`, with a Spotify and an Rdio play key.
    static std::shared_ptr<Track> track(ItemSourceType sources, const QString &name = QStringLiteral("Harvest Moon"))
    {
        auto made = Track::create(sources, QStringLiteral("t1"), name, QStringLiteral("Harvest Moon"),
                                  QStringLiteral("Neil Young"), 303, false, 10);
        made->setSpotifyPlayKey(QLatin1String(kSpotifyTrackKey));
        made->setRdioPlayKey(QLatin1String(kRdioKey));
        return made;
    }
    static std::shared_ptr<Album> album(ItemSourceType sources)
    {
        auto made = Album::create(sources, QStringLiteral("a1"), QStringLiteral("Harvest Moon"),
                                  QStringLiteral("Neil Young"), std::nullopt, false);
        made->setSpotifyPlayKey(QLatin1String(kSpotifyAlbumKey));
        made->setRdioPlayKey(QLatin1String(kRdioKey));
        return made;
    }

    // The link's one client, as the server holds it.
    LinkClient linkClient() { return m_link.client(); }

    // This Mac controls a server: the remote player takes control.
    void controlAServer()
    {
        reportServerName(QStringLiteral("Studio"));
        ASSERT_EQ(activeKind(), Kind::Remote);
        forget();
    }

    // Starts the kind's fake under the name reserved before the controller was made and waits
    // until the controller has had its launch notice.
    void launchPlayer(Kind kind)
    {
        const int before = m_launchNotices;
        startPlayer(kind);
        ASSERT_TRUE(EventWait::until([&] { return m_launchNotices > before; })) << "no launch notice";
    }

    // The addresses the kind's fake was asked to open since it started.
    QStringList opened(Kind kind) { return player(kind).openedAddresses(); }

    // The kinds whose application was started, in order.
    QList<Kind> launchedKinds() const
    {
        QList<Kind> kinds;
        for (const auto &[program, arguments] : m_launcher.launches) {
            for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio}) {
                if (program == ApplicationFinder::executablePath(standIn(kind)))
                    kinds.append(kind);
            }
        }
        return kinds;
    }

    static QString notRunningTitle(const char *name) { return QLatin1String(name) + QStringLiteral(" is not running"); }
    static QString notRunningMessage(const char *name)
    {
        return QLatin1String(name) + QStringLiteral(" is starting up. This may take a few moments.");
    }

    RecordingAlertPresenter m_alerts;
    RecordingLauncher m_launcher;
    int m_launchNotices = 0;
};
