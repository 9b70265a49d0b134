#include "platform/FreedesktopNotificationCenter.h"
#include "platform/Mpris.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

// A desktop notification service of the test's own: answers Notify on the well-known name and
// path, as notification daemons do, and keeps every call.
class FakeNotificationDaemon : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationDaemon(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        m_registered = m_bus.registerObject(QLatin1String(FreedesktopNotificationCenter::kObjectPath), this,
                                            QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QLatin1String(FreedesktopNotificationCenter::kService));
    }
    ~FakeNotificationDaemon() override
    {
        m_bus.unregisterService(QLatin1String(FreedesktopNotificationCenter::kService));
        m_bus.unregisterObject(QLatin1String(FreedesktopNotificationCenter::kObjectPath));
    }

    bool isRegistered() const { return m_registered; }
    QList<ReceivedNotification> received;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        received.append({appName, replacesId, appIcon, summary, body, actions, Mpris::demarshal(hints).toMap(),
                         expireTimeout});
        return uint(received.size());
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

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

    std::unique_ptr<FakeNotificationDaemon> startDaemon()
    {
        auto daemon = std::make_unique<FakeNotificationDaemon>(m_bus.connect(QStringLiteral("daemon")));
        EXPECT_TRUE(daemon->isRegistered());
        return daemon;
    }

    PrivateSessionBus m_bus;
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
        daemon->received.clear();
        UserNotification notification;
        notification.title = QString::fromUtf8(c.title);
        notification.informativeText = QString::fromUtf8(c.text);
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
        EXPECT_EQ(got.body, QString::fromUtf8(c.expectedBody));
        EXPECT_EQ(got.actions, QStringList());
        EXPECT_EQ(got.hints, QVariantMap()) << "no image, no hint";
        EXPECT_EQ(got.expireTimeout, -1);
    }
}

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
        EXPECT_GE(stride, width * 4);
        EXPECT_EQ(data.at(3), QVariant(true));
        EXPECT_EQ(data.at(4).toInt(), 8);
        EXPECT_EQ(data.at(5).toInt(), 4);
        const QByteArray pixels = data.at(6).toByteArray();
        ASSERT_EQ(pixels.size(), qsizetype(stride) * height);
        // Red, green, blue, alpha in that order, whatever the image's own layout.
        const QByteArray centre = pixels.mid(qsizetype(stride) * (height / 2) + (width / 2) * 4, 4);
        EXPECT_EQ(centre, QByteArray("\x0a\xc8\x1e\xff", 4));
    }
}

TEST_F(FreedesktopNotificationCenterTest, WithoutADaemonNothingIsShownAndNothingIsLeftWaiting)
{
    UserNotification notification;
    notification.title = QStringLiteral("Lost");
    m_center->deliverNotification(notification);
    EventWait::drainPosted();

    // A daemon that comes later receives what is sent from then on, not what went before.
    auto daemon = startDaemon();
    notification.title = QStringLiteral("Shown");
    m_center->deliverNotification(notification);
    ASSERT_TRUE(EventWait::until([&] { return !daemon->received.isEmpty(); }));
    EventWait::drainPosted();
    ASSERT_EQ(daemon->received.size(), 1);
    EXPECT_EQ(daemon->received.first().summary, QStringLiteral("Shown"));
}

} // namespace

#include "FreedesktopNotificationCenterTest.moc"
