// The bridge's window, and with it the web engine, is made when a page is first needed, not
// for the bridge itself: a bridge that holds states and stations (a linked client's) never
// makes one.

#include "platform/NotificationCenter.h"
#include "platform/WebView.h"
#include "players/PandoraController.h"
#include "support/BlankWebViewWindow.h"
#include "support/EventWait.h"
#include "support/FakeKeychain.h"
#include "support/NotificationRecorder.h"

#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kLoginStateChanged = QLatin1String(PandoraController::kLoginStateChangedNotification);
const QString kStationsUpdated = QLatin1String(PandoraController::kSavedStationsUpdatedNotification);

// A blank window that counts the views it made and remembers being shown.
class CountingWindow : public BlankWebViewWindow
{
public:
    explicit CountingWindow(int &views)
        : m_views(views)
    {
    }
    std::unique_ptr<WebView> addWebView(const QSize &size) override
    {
        ++m_views;
        return BlankWebViewWindow::addWebView(size);
    }
    void showWindow() override { m_shown = true; }
    bool isWindowVisible() const override { return m_shown; }

private:
    int &m_views;
    bool m_shown = false;
};

// A window source that counts how often it was asked and made a window; `canMake` is what
// both the question and the making answer unless the making is told to fail alone.
struct CountingSource {
    bool canMake = true;
    bool makingFails = false;
    int asked = 0;
    int made = 0;
    int views = 0;

    PandoraController::WindowSource source()
    {
        return {[this]() -> std::unique_ptr<WebViewWindow> {
                    ++made;
                    if (!canMake || makingFails)
                        return nullptr;
                    return std::make_unique<CountingWindow>(views);
                },
                [this] {
                    ++asked;
                    return canMake;
                }};
    }
};

QVariantList stations(const QStringList &names)
{
    QVariantList list;
    for (const QString &name : names)
        list << QVariantMap{{QStringLiteral("id"), name.toLower()}, {QStringLiteral("name"), name}};
    return list;
}

QStringList heldNames(const PandoraController &bridge)
{
    QStringList names;
    for (const PandoraItemPtr &station : bridge.savedStations())
        names << station->name();
    return names;
}

TEST(PandoraWindowSource, HoldingStationsAndAnsweringReadsMakesNoWindow)
{
    FakeKeychain keychain;
    CountingSource counting;
    NotificationRecorder posts{{kStationsUpdated, kLoginStateChanged}};
    PandoraController bridge(counting.source(), keychain);
    EXPECT_EQ(counting.made, 0) << "the bridge made its window as it was made";

    bridge.updateRemoteStations(stations({QStringLiteral("Radiohead Radio"), QStringLiteral("Björk Radio")}));
    EXPECT_EQ(heldNames(bridge), (QStringList{QStringLiteral("Radiohead Radio"), QStringLiteral("Björk Radio")}));
    EXPECT_EQ(posts.count(kStationsUpdated), 1);
    bridge.sortStations(SortType::Name);
    EXPECT_EQ(heldNames(bridge), (QStringList{QStringLiteral("Björk Radio"), QStringLiteral("Radiohead Radio")}));

    // What the views and the poll ask of a bridge that is not signed in.
    int answers = 0;
    bridge.getPlayState([&](int state) {
        EXPECT_EQ(state, 1);
        ++answers;
    });
    bridge.currentVolume([&](int volume) {
        EXPECT_EQ(volume, 50);
        ++answers;
    });
    bridge.getAlbumArt([&](const std::optional<QImage> &image) {
        EXPECT_FALSE(image.has_value());
        ++answers;
    });
    bridge.clickStillListening();
    bridge.refreshReadings();
    EXPECT_TRUE(bridge.webPlayerAvailable());
    EXPECT_GT(counting.asked, 0);
    EventWait::drainPosted();
    EXPECT_EQ(answers, 3);

    EXPECT_EQ(counting.made, 0);
    EXPECT_EQ(counting.views, 0);
    EXPECT_EQ(bridge.webView(), nullptr);
    EXPECT_FALSE(bridge.isWindowVisible());
    EXPECT_EQ(bridge.loginState(), PandoraLoginState::Disconnected);
    EXPECT_EQ(posts.count(kLoginStateChanged), 0);
}

// Loading the sign-in page and showing the window need the page: the first makes the window
// and one view, the next ones use them.
TEST(PandoraWindowSource, TheFirstNeedOfThePageMakesTheWindowOnce)
{
    const struct {
        const char *name;
        std::function<void(PandoraController &)> need;
        bool shown;
    } cases[] = {
        {"loading the sign-in page", [](PandoraController &bridge) { bridge.prepareForLogIn(); }, false},
        {"showing the window", [](PandoraController &bridge) { bridge.showPandowWindow(); }, true},
        {"showing the window by notification",
         [](PandoraController &) {
             NotificationCenter::defaultCenter().post(QLatin1String(PandoraController::kShowPandowWindowNotification));
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeychain keychain;
        CountingSource counting;
        PandoraController bridge(counting.source(), keychain);
        bridge.updateRemoteStations(stations({QStringLiteral("Burial Radio")}));
        ASSERT_EQ(counting.made, 0);

        c.need(bridge);
        EXPECT_EQ(counting.made, 1);
        EXPECT_EQ(counting.views, 1);
        EXPECT_NE(bridge.webView(), nullptr);
        EXPECT_EQ(bridge.isWindowVisible(), c.shown);
        EXPECT_TRUE(bridge.webPlayerAvailable());

        WebView *view = bridge.webView();
        c.need(bridge);
        bridge.prepareForLogIn();
        EXPECT_EQ(counting.made, 1);
        EXPECT_EQ(counting.views, 1);
        EXPECT_EQ(bridge.webView(), view);
        // The page's sign-in form came: the bridge goes on as it always did.
        bridge.frameLoadFinished(QUrl(PandoraController::kPandoraSignInURL()));
        EXPECT_EQ(bridge.loginState(), PandoraLoginState::Ready);
    }
}

// An engine that cannot come up, known beforehand or found out only when the window is first
// asked for (a module that fails to load): the window is asked for once, on the first need
// (where the run's bridge tells the user why), and the views are told once that the bridge
// stays Disconnected.
TEST(PandoraWindowSource, AWindowThatCannotBeMadeLeavesTheBridgeUnavailable)
{
    const struct {
        const char *name;
        bool canMake;
        bool makingFails;
        bool availableBefore;
    } cases[] = {
        {"known beforehand", false, false, false},
        {"found out by making it", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeychain keychain;
        CountingSource counting;
        counting.canMake = c.canMake;
        counting.makingFails = c.makingFails;
        NotificationRecorder posts{{kLoginStateChanged}};
        PandoraController bridge(counting.source(), keychain);
        EXPECT_EQ(bridge.webPlayerAvailable(), c.availableBefore);

        EXPECT_EQ(counting.made, 0);
        bridge.prepareForLogIn();
        bridge.prepareForLogIn();
        bridge.showPandowWindow();
        EXPECT_EQ(counting.made, 1);
        EXPECT_FALSE(bridge.webPlayerAvailable());
        EXPECT_EQ(bridge.webView(), nullptr);
        EXPECT_FALSE(bridge.isWindowVisible());
        EXPECT_EQ(bridge.loginState(), PandoraLoginState::Disconnected);
        EXPECT_EQ(posts.count(kLoginStateChanged), 1);
    }
}

} // namespace
