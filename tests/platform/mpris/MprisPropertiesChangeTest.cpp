// PropertiesChanged signals as a player sends them, carried by a private bus to a listener and
// read there by Mpris::propertiesChange, the one reader every listener to the signal uses.

#include "platform/Mpris.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"
#include "support/StrictVariant.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace {

// Sends a table of PropertiesChanged messages over a real bus and compares what the reader makes
// of each with an expected result. The table pairs the arguments with the signature and the
// expected reading; the fixture sends from one connection and gathers on another, and the single
// test walks the cases in order. The trip over the bus matters because a nested map arrives as a
// marshalled QDBusArgument, not as the QVariantMap that was sent. The subscription has to be in
// force before the first send, and gathered messages stay for the whole test, so a case finds its
// own by position.
class SignalCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QDBusMessage> messages;

public slots:
    void take(const QDBusMessage &message) { messages << message; }
};

struct Case {
    const char *name;
    QVariantList arguments; // as the player sends them
    // Checked before the reading is judged, so a case cannot pass on a message that took another
    // shape on the wire.
    QString signature;      // what the bus carries
    // What is read, with no interface asked for; nothing when the message is refused.
    std::optional<Mpris::PropertiesChange> read;
};

// Values of five D-Bus types: o, s, as, x and d. The length is an explicit qlonglong because a
// plain int would travel as i. As the value of Metadata, this map becomes an a{sv} inside an
// a{sv}.
QVariantMap playingSong()
{
    return {{Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/fake/track/7")))},
            {Mpris::kTitleKey, QStringLiteral("Song")},
            {Mpris::kArtistKey, QStringList{QStringLiteral("One"), QStringLiteral("Two")}},
            {Mpris::kLengthKey, qlonglong(215000000)},
            {Mpris::kUserRatingKey, 0.6}};
}

// A second or third argument of the wrong type leaves only its own part empty: signature ssas
// still gives the interface, with no changed values. With fewer than two arguments nothing is read
// at all.
QList<Case> cases()
{
    const QString player = Mpris::kPlayerInterface;
    const QVariantMap playing{{Mpris::kPlaybackStatusProperty, QStringLiteral("Playing")},
                              {Mpris::kMetadataProperty, playingSong()}};
    const QVariantMap identity{{QStringLiteral("Identity"), QStringLiteral("mpv")},
                               {QStringLiteral("SupportedUriSchemes"), QStringList{QStringLiteral("file"), QStringLiteral("http")}},
                               {QStringLiteral("CanQuit"), true}};
    // Metadata is also among the changed values of the second case; both lists are expected as
    // sent, with neither trimmed by the other.
    const QStringList gone{Mpris::kMetadataProperty, Mpris::kPositionProperty};
    const QString other = QStringLiteral("org.example.Other");
    const QVariantMap otherValues{{QStringLiteral("Count"), 3}};
    return {
        {"play state and metadata nested a{sv}", {player, playing, QStringList()}, QStringLiteral("sa{sv}as"),
         Mpris::PropertiesChange{player, playing, {}}},
        {"metadata with invalidated names", {player, QVariantMap{{Mpris::kMetadataProperty, playingSong()}}, gone},
         QStringLiteral("sa{sv}as"), Mpris::PropertiesChange{player, {{Mpris::kMetadataProperty, playingSong()}}, gone}},
        {"root interface", {Mpris::kRootInterface, identity, QStringList()}, QStringLiteral("sa{sv}as"),
         Mpris::PropertiesChange{Mpris::kRootInterface, identity, {}}},
        {"invalidated names only", {player, QVariantMap(), gone}, QStringLiteral("sa{sv}as"),
         Mpris::PropertiesChange{player, {}, gone}},
        {"another interface", {other, otherValues, QStringList()}, QStringLiteral("sa{sv}as"),
         Mpris::PropertiesChange{other, otherValues, {}}},
        {"no invalidated list", {player, playing}, QStringLiteral("sa{sv}"), Mpris::PropertiesChange{player, playing, {}}},
        {"values that are no a{sv}", {player, QStringLiteral("Playing"), QStringList()}, QStringLiteral("ssas"),
         Mpris::PropertiesChange{player, {}, {}}},
        {"invalidated paths in place of names",
         {player, playing, QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/a"))})},
         QStringLiteral("sa{sv}ao"), Mpris::PropertiesChange{player, playing, {}}},
        {"the interface alone", {player}, QStringLiteral("s"), std::nullopt},
        {"no arguments", {}, QString(), std::nullopt},
    };
}

class MprisPropertiesChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no case meets a bus that is
        // not there.
        ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
        playerConnection = bus.connect(QStringLiteral("player"));
        listener = bus.connect(QStringLiteral("listener"));
        // Any signature: the listeners in the program take the message whatever it carries.
        ASSERT_TRUE(listener.connect(QString(), Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                     Mpris::kPropertiesChangedSignal, &catcher, SLOT(take(QDBusMessage))));
        // Its match rule is in force on the bus once its own round trip came back.
        ASSERT_TRUE(EventWait::untilBusDelivers(listener));
    }

    // `arguments` sent by the player as a PropertiesChanged signal, as the listener receives it.
    std::optional<QDBusMessage> carried(const QVariantList &arguments)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal);
        signal.setArguments(arguments);
        // Taken before sending, since the list only grows: for the third case it is 2, the wait
        // ends at size 3, and at(2) is that case's message.
        const qsizetype before = catcher.messages.size();
        // send() only queues the message, hence the wait. A failed send skips the wait, and either
        // failure gives nullopt.
        if (!playerConnection.send(signal) || !EventWait::until([&] { return catcher.messages.size() > before; }))
            return std::nullopt;
        return catcher.messages.at(before);
    }

    // Declared first, so it is destroyed last, after the connections and the catcher that depend
    // on it.
    PrivateSessionBus bus;
    // QDBusConnection has no default constructor; this unconnected placeholder is replaced in
    // SetUp.
    QDBusConnection playerConnection{QString()};
    QDBusConnection listener{QString()};
    SignalCatcher catcher;
};

TEST_F(MprisPropertiesChangeTest, ReadsEveryShapeAPlayerSendsAsPlainQtValues)
{
    for (const Case &test : cases()) {
        SCOPED_TRACE(test.name);
        const std::optional<QDBusMessage> message = carried(test.arguments);
        ASSERT_TRUE(message.has_value());
        ASSERT_EQ(message->signature(), test.signature);
        EXPECT_EQ(message->service(), playerConnection.baseService());

        const std::optional<Mpris::PropertiesChange> read = Mpris::propertiesChange(*message);
        // Fatal, because the lines below dereference test.read; past it, both are set or both are
        // empty.
        ASSERT_EQ(read.has_value(), test.read.has_value());
        if (!read)
            continue;
        EXPECT_EQ(read->interface, test.read->interface);
        // An empty string means no difference.
        EXPECT_EQ(strictVariantDifference(test.read->changed, read->changed), QString())
            << qPrintable(describeVariant(read->changed));
        EXPECT_EQ(read->invalidated, test.read->invalidated);

        // Asked for one interface: the change of that one only.
        for (const QString &interface : {Mpris::kPlayerInterface, Mpris::kRootInterface}) {
            // The root interface case gives nothing for the player and its change for the root;
            // the org.example.Other case gives nothing for either.
            const std::optional<Mpris::PropertiesChange> of = Mpris::propertiesChange(*message, interface);
            ASSERT_EQ(of.has_value(), interface == test.read->interface) << qPrintable(interface);
            if (of) {
                EXPECT_EQ(of->interface, interface);
                EXPECT_EQ(strictVariantDifference(test.read->changed, of->changed), QString());
                EXPECT_EQ(of->invalidated, test.read->invalidated);
            }
        }
    }
}

} // namespace

#include "MprisPropertiesChangeTest.moc"
