/*
 * Runs the notification centre against a notification server of the test's own, both as clients of
 * one bus. On the way out, a delivered notification crosses the bus, becomes a Notify call on the
 * fake daemon and is kept in its list, where the tests compare each argument. On the way back, the
 * daemon emits signals, the centre matches them to what it sent, and the activation handler
 * records the click. Both ends live in this process, so a test has to let events run between
 * sending something and looking at its effect, and before claiming that nothing happened.
 */
#include "platform/FreedesktopNotificationCenter.h"
#include "platform/Mpris.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One Notify call as the daemon received it, image-data demarshalled into plain values.
struct ReceivedNotification {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A desktop notification service of the test's own: answers GetCapabilities and Notify on the
// well-known name and path, as notification daemons do, keeps every call, and emits the
// service's two signals when told.
class FakeNotificationDaemon : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationDaemon(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        // The object is registered before the name is claimed, so whoever finds the name owned
        // also finds the object behind it. If the object cannot be registered, the && stops there
        // and the name is not asked for.
        m_registered = m_bus.registerObject(QLatin1String(FreedesktopNotificationCenter::kObjectPath), this,
                                            QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QLatin1String(FreedesktopNotificationCenter::kService));
    }
    ~FakeNotificationDaemon() override
    {
        // The name goes first, the reverse of the constructor, so callers do not find an owner
        // whose object is already gone.
        m_bus.unregisterService(QLatin1String(FreedesktopNotificationCenter::kService));
        m_bus.unregisterObject(QLatin1String(FreedesktopNotificationCenter::kObjectPath));
    }

    bool isRegistered() const { return m_registered; }
    // Ids come from this list's size, so clearing it makes the daemon hand out 101 again. Tests
    // that rely on ids must let it grow.
    QList<ReceivedNotification> received;
    // Read anew at each GetCapabilities call, so a test can change what the server offers between
    // two deliveries. The default reads the body as markup and offers no actions.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};

    // The user clicked notification `id` (action "default") or one of its other actions.
    void invokeAction(uint id, const QString &actionKey) { emitSignal(m_bus, "ActionInvoked", {id, actionKey}); }
    // The second argument must be unsigned as well: a plain 2 would travel as a signed integer and
    // give the signal another signature.
    void close(uint id) { emitSignal(m_bus, "NotificationClosed", {id, 2u}); }
    // Static and handed its connection, so that a test can send the very same signal from a client
    // that is not the daemon. The bus marks each message with the connection it came from.
    static void emitSignal(QDBusConnection bus, const char *name, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(QLatin1String(FreedesktopNotificationCenter::kObjectPath),
                                                          QLatin1String(FreedesktopNotificationCenter::kInterface),
                                                          QLatin1String(name));
        message.setArguments(arguments);
        bus.send(message);
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }

    // The parameter types make up the D-Bus signature, susssasa{sv}i. A changed type, such as int
    // for uint, would no longer match a standard Notify call.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        // A structure inside a variant reaches a slot as a QDBusArgument still to be read, so the
        // hints are turned into plain lists and maps before they are kept.
        received.append({appName, replacesId, appIcon, summary, body, actions, Mpris::demarshal(hints).toMap(),
                         expireTimeout});
        // Taken after the append, so the first call is answered with 101 and the second with 102.
        // NotificationClicks::deliver() repeats this sum and has to change with it.
        return uint(100 + received.size());
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

// The pixel format keeps each pixel as one 32-bit number, whose bytes in memory do not lie in red,
// green, blue, alpha order. An image sent without conversion would therefore fail the pixel check.
QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

class FreedesktopNotificationCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning()) << qPrintable(m_bus.error());
        m_sender = m_bus.connect(QStringLiteral("sender"));
        ASSERT_TRUE(m_sender.isConnected());
        m_center = std::make_unique<FreedesktopNotificationCenter>(m_sender);
    }

    // The daemon has a bus connection apart from the centre's, so its signals carry another
    // sender. The caller owns it, and dropping it gives the service name up. A failed registration
    // is only an EXPECT, because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<FakeNotificationDaemon> startDaemon()
    {
        auto daemon = std::make_unique<FakeNotificationDaemon>(m_bus.connect(QStringLiteral("daemon")));
        EXPECT_TRUE(daemon->isRegistered());
        return daemon;
    }

    // Declared first and so destroyed last, after the connection and the centre that use it.
    PrivateSessionBus m_bus;
    // QDBusConnection has no default constructor; this unconnected one only holds the place until
    // SetUp.
    QDBusConnection m_sender{QString()};
    std::unique_ptr<FreedesktopNotificationCenter> m_center;
};

TEST_F(FreedesktopNotificationCenterTest, TheDaemonReceivesTheTextsAsWrittenWithTheBodyEscaped)
{
    const struct {
        const char *title;
        const char *text;
        const char *expectedBody;
    } cases[] = {
        {"Artist", "Album\nSong", "Album\nSong"},
        {"Tom & Jerry <Live>", "Song\nPlayed by <b>Den</b> & Co", "Song\nPlayed by &lt;b&gt;Den&lt;/b&gt; &amp; Co"},
        {"Caf\u00e9", "&amp; already an entity", "&amp;amp; already an entity"},
        {"", "", ""},
    };
    auto daemon = startDaemon();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // Without this, the wait below would end at once on the previous case's call, and first()
        // would be that call.
        daemon->received.clear();
        UserNotification notification;
        notification.title = QString::fromUtf8(c.title);
        notification.informativeText = QString::fromUtf8(c.text);
        // The user info stays on our side: the hints are expected to be empty although it is set.
        notification.userInfo = {{QStringLiteral("type"), QStringLiteral("Playing Notification")}};

        m_center->deliverNotification(notification);

        ASSERT_TRUE(EventWait::until([&] { return !daemon->received.isEmpty(); }));
        ASSERT_EQ(daemon->received.size(), 1);
        const ReceivedNotification &got = daemon->received.first();
        EXPECT_EQ(got.appName, QStringLiteral("Trovine"));
        EXPECT_EQ(got.replacesId, 0u);
        EXPECT_EQ(got.appIcon, QString());
        // The summary is plain text for every server: sent as written.
        EXPECT_EQ(got.summary, QString::fromUtf8(c.title));
        // Text is escaped without asking whether it already looks escaped: the & of "&amp;"
        // becomes "&amp;" itself, which gives "&amp;amp;", and the server shows what was written.
        EXPECT_EQ(got.body, QString::fromUtf8(c.expectedBody));
        EXPECT_EQ(got.actions, QStringList());
        EXPECT_EQ(got.hints, QVariantMap()) << "no image, no hint";
        EXPECT_EQ(got.expireTimeout, -1);
    }
}

// The largest side is 256 and proportions are kept: 600 x 300 becomes 256 x 300 * 256 / 600 = 128,
// and 100 x 1024 becomes 100 * 256 / 1024 = 25 x 256. The 40 x 30 image is not enlarged.
TEST_F(FreedesktopNotificationCenterTest, TheContentImageTravelsAsImageDataOfAtMostTheLargestSide)
{
    const struct {
        const char *label;
        QImage image;
        int expectedWidth;
        int expectedHeight;
    } cases[] = {
        {"small: kept", filled(40, 30, QColor(10, 200, 30)), 40, 30},
        {"wide: scaled down in proportion", filled(600, 300, QColor(10, 200, 30)), 256, 128},
        {"tall: scaled down in proportion", filled(100, 1024, QColor(10, 200, 30)), 25, 256},
    };
    auto daemon = startDaemon();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        daemon->received.clear();
        UserNotification notification;
        notification.title = QStringLiteral("Artist");
        notification.informativeText = QStringLiteral("Album\nSong");
        notification.contentImage = c.image;

        m_center->deliverNotification(notification);

        ASSERT_TRUE(EventWait::until([&] { return !daemon->received.isEmpty(); }));
        const QVariantMap hints = daemon->received.first().hints;
        ASSERT_EQ(hints.keys(), QStringList{QStringLiteral("image-data")});
        // (iiibiiay): width, height, row stride, alpha, bits per sample, channels, pixels.
        const QVariantList data = hints.value(QStringLiteral("image-data")).toList();
        ASSERT_EQ(data.size(), 7);
        const int width = data.at(0).toInt();
        const int height = data.at(1).toInt();
        const int stride = data.at(2).toInt();
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
        // Rows may be padded, so offsets into the pixels must be counted with the stride and not
        // with width * 4.
        EXPECT_GE(stride, width * 4);
        EXPECT_EQ(data.at(3), QVariant(true));
        EXPECT_EQ(data.at(4).toInt(), 8);
        EXPECT_EQ(data.at(5).toInt(), 4);
        const QByteArray pixels = data.at(6).toByteArray();
        ASSERT_EQ(pixels.size(), qsizetype(stride) * height);
        // Red, green, blue, alpha in that order, whatever the image's own layout.
        const QByteArray centre = pixels.mid(qsizetype(stride) * (height / 2) + (width / 2) * 4, 4);
        // The colour (10, 200, 30) at full opacity is 0a c8 1e ff. With red and blue swapped it
        // would read 1e c8 0a ff.
        EXPECT_EQ(centre, QByteArray("\x0a\xc8\x1e\xff", 4));
    }
}

TEST_F(FreedesktopNotificationCenterTest, WithoutADaemonNothingIsShownAndNothingIsLeftWaiting)
{
    UserNotification notification;
    notification.title = QStringLiteral("Lost");
    m_center->deliverNotification(notification);
    // A later call on the same connection is answered after the bus refused the first one.
    m_sender.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    // The refusal may still be queued for this thread; running what is posted lets the centre deal
    // with it before a daemon appears.
    EventWait::drainPosted();

    // A daemon that comes later receives what is sent from then on, not what went before.
    auto daemon = startDaemon();
    notification.title = QStringLiteral("Shown");
    m_center->deliverNotification(notification);
    ASSERT_TRUE(EventWait::until([&] { return !daemon->received.isEmpty(); }));
    // Gives a second call time to turn up, so that the count of one also rules out a late "Lost".
    EventWait::drainPosted();
    ASSERT_EQ(daemon->received.size(), 1);
    EXPECT_EQ(daemon->received.first().summary, QStringLiteral("Shown"));
}

// The four kinds of server: the body escaped only where it is read as markup, a "default"
// action only where actions are offered, the desktop entry named in every case.
TEST_F(FreedesktopNotificationCenterTest, TheServersCapabilitiesDecideTheBodyAndTheAction)
{
    const struct {
        const char *label;
        QStringList capabilities;
        QString body;
        QStringList actions;
    } cases[] = {
        {"plain", {QStringLiteral("body")}, QStringLiteral("<b>&"), {}},
        {"markup", {QStringLiteral("body"), QStringLiteral("body-markup")}, QStringLiteral("&lt;b&gt;&amp;"), {}},
        {"actions", {QStringLiteral("actions")}, QStringLiteral("<b>&"), {QStringLiteral("default"), QStringLiteral("Open")}},
        {"both", {QStringLiteral("body-markup"), QStringLiteral("actions")}, QStringLiteral("&lt;b&gt;&amp;"),
         {QStringLiteral("default"), QStringLiteral("Open")}},
    };
    // The desktop file name belongs to the whole application, so its old value is kept to be put
    // back after the loop.
    const QString savedEntry = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("co.ferrow.Trovine"));
    auto daemon = startDaemon();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        daemon->received.clear();
        // The same daemon changes its answer from case to case, so capabilities remembered from
        // "plain" would leave the body of "markup" unescaped and fail it.
        daemon->capabilities = c.capabilities;
        UserNotification notification;
        notification.title = QStringLiteral("<i>Title</i>");
        notification.informativeText = QStringLiteral("<b>&");
        m_center->deliverNotification(notification);
        ASSERT_TRUE(EventWait::until([&] { return !daemon->received.isEmpty(); }));
        const ReceivedNotification &got = daemon->received.first();
        EXPECT_EQ(got.summary, QStringLiteral("<i>Title</i>"));
        EXPECT_EQ(got.body, c.body);
        // Actions travel as pairs of key and label: "default" is what comes back in the signal,
        // "Open" is the text to show.
        EXPECT_EQ(got.actions, c.actions);
        EXPECT_EQ(got.hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("co.ferrow.Trovine")));
    }
    QGuiApplication::setDesktopFileName(savedEntry);
}

class NotificationClicks : public FreedesktopNotificationCenterTest
{
protected:
    void SetUp() override
    {
        FreedesktopNotificationCenterTest::SetUp();
        // The handler is shared by the whole process and captures this fixture, so TearDown has to
        // clear it before the fixture is gone.
        UserNotificationCenter::setActivationHandler([this](const QVariantMap &userInfo) { clicks.append(userInfo); });
        daemon = startDaemon();
        daemon->capabilities = {QStringLiteral("actions")};
    }
    void TearDown() override { UserNotificationCenter::setActivationHandler({}); }

    // Delivers a notification of `type` and answers the id the daemon gave it, once our side
    // has it too (a later call's round trip comes after the answer to Notify).
    uint deliver(const QString &type)
    {
        UserNotification notification;
        notification.title = type;
        notification.userInfo = {{QStringLiteral("type"), type}};
        // The list is not cleared between deliveries, which keeps ids distinct; the wait is
        // therefore for growth beyond the old size.
        const qsizetype before = daemon->received.size();
        m_center->deliverNotification(notification);
        EXPECT_TRUE(EventWait::until([&] { return daemon->received.size() > before; }));
        settle();
        return uint(100 + daemon->received.size());
    }
    // Lets every signal and answer sent so far reach the centre: a round trip through the
    // daemon's connection and then ours.
    void settle()
    {
        // Sent without blocking, since the daemon's connection is served by this same process and
        // the thread must stay free to handle events meanwhile.
        const QDBusPendingCall ping = m_sender.asyncCall(pingMessage());
        QDBusPendingCallWatcher watcher(ping);
        ASSERT_TRUE(EventWait::until([&] { return watcher.isFinished(); }));
        EventWait::drainPosted();
    }
    // Ping belongs to the standard Peer interface, which QtDBus answers by itself. The daemon
    // needs no slot for it, and its list of received calls, from which ids are counted, does not
    // grow.
    static QDBusMessage pingMessage()
    {
        return QDBusMessage::createMethodCall(QLatin1String(FreedesktopNotificationCenter::kService),
                                              QLatin1String(FreedesktopNotificationCenter::kObjectPath),
                                              QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    }

    std::unique_ptr<FakeNotificationDaemon> daemon;
    QList<QVariantMap> clicks;
};

TEST_F(NotificationClicks, TheDefaultActionOfOurNotificationIsTheClick)
{
    const uint playing = deliver(QStringLiteral("Playing Notification"));
    const uint favourite = deliver(QStringLiteral("Favorite Notification"));

    daemon->invokeAction(favourite, QStringLiteral("default"));
    settle();
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first().value(QStringLiteral("type")), QVariant(QStringLiteral("Favorite Notification")));

    // Another action, a foreign id: nothing.
    daemon->invokeAction(playing, QStringLiteral("other"));
    // Ids start at 101, so 7 was never given out.
    daemon->invokeAction(7, QStringLiteral("default"));
    settle();
    EXPECT_EQ(clicks.size(), 1);

    // Closed: forgotten.
    daemon->close(playing);
    // The same id and action would have counted as a click before the close.
    daemon->invokeAction(playing, QStringLiteral("default"));
    settle();
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(NotificationClicks, OnlyTheServiceOwnerSpeaksAndOnlyForNotificationsWithTheAction)
{
    const uint shown = deliver(QStringLiteral("Playing Notification"));
    // Another client of the bus sends the same signal: not the server's.
    QDBusConnection stranger = m_bus.connect(QStringLiteral("stranger"));
    ASSERT_TRUE(stranger.isConnected());
    // Path, interface, name and id are all right; only the sender differs, so nothing else can be
    // the reason for ignoring it.
    FakeNotificationDaemon::emitSignal(stranger, "ActionInvoked", {shown, QStringLiteral("default")});
    // The stranger's signal has passed the bus once its own later call is answered.
    stranger.call(pingMessage());
    settle();
    EXPECT_TRUE(clicks.isEmpty());

    // A server without actions was sent none, so a click there is nothing of ours.
    daemon->capabilities = {QStringLiteral("body")};
    const uint plain = deliver(QStringLiteral("Playing Notification"));
    EXPECT_TRUE(daemon->received.last().actions.isEmpty());
    // The id is one of ours, but it was delivered without a "default" action, so the signal must
    // not count.
    daemon->invokeAction(plain, QStringLiteral("default"));
    settle();
    EXPECT_TRUE(clicks.isEmpty());

    // The first notification still answers: neither the stranger's signal nor the later change of
    // capabilities used it up. What counts is whether the action was sent with it, not what the
    // server offers now.
    daemon->invokeAction(shown, QStringLiteral("default"));
    settle();
    EXPECT_EQ(clicks.size(), 1);
}

} // namespace

#include "FreedesktopNotificationCenterTest.moc"
