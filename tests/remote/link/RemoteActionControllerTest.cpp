/*
 * Hands messages to the shared RemoteActionController and checks which of them it announces
 * through actionReceived. recognisedDuring() listens to that signal while a piece of code runs and
 * returns what was announced, so a refused message shows as an empty result. One test varies the
 * shape of whole messages given to handleRemoteMessage(); the other goes through every action name
 * with takeAction().
 */
#include "model/RemoteAction.h"
#include "remote/RemoteActionController.h"

#include <QSet>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

struct Recorded {
    RemoteAction action;
    QVariantMap payload;
    LinkClient connection;
};

// The actions the controller recognised while `body` ran.
std::vector<Recorded> recognisedDuring(const std::function<void()> &body)
{
    std::vector<Recorded> recorded;
    // Without a receiver object the lambda is called directly during the emit, so the list is
    // complete as soon as body() returns.
    const QMetaObject::Connection connection = QObject::connect(
        &RemoteActionController::sharedController(), &RemoteActionController::actionReceived,
        [&](RemoteAction action, const QVariantMap &payload, const LinkClient &from) {
            recorded.push_back({action, payload, from});
        });
    body();
    // The controller is shared and outlives this call, while the lambda refers to the local list.
    // Left connected, it would write to a list that no longer exists.
    QObject::disconnect(connection);
    return recorded;
}

TEST(RemoteActionController, TheTwoMessageKeysAreChecked)
{
    const QVariantMap payload{{QStringLiteral("rating"), qint64(60)}};
    // The action has to be a text that matches a raw value letter for letter, and the payload has
    // to be a dictionary, though it may be empty. Extra keys do no harm. "iTunesRatingUpdated"
    // differs from the accepted name only in its capital T.
    const struct {
        const char *name;
        QVariantMap message;
        bool carriedOut;
    } cases[] = {
        {"action and payload", {{"action", "itunesRatingUpdated"}, {"payload", payload}}, true},
        {"empty payload", {{"action", "playPause"}, {"payload", QVariantMap{}}}, true},
        {"more keys beside them", {{"action", "playPause"}, {"payload", QVariantMap{}}, {"extra", 1}}, true},
        {"no payload", {{"action", "playPause"}}, false},
        {"no action", {{"payload", payload}}, false},
        {"payload a list", {{"action", "playPause"}, {"payload", QVariantList{}}}, false},
        {"payload a text", {{"action", "playPause"}, {"payload", QStringLiteral("x")}}, false},
        {"action a number", {{"action", 4}, {"payload", QVariantMap{}}}, false},
        {"action data", {{"action", QByteArray("playPause")}, {"payload", QVariantMap{}}}, false},
        {"action in other letters", {{"action", "PlayPause"}, {"payload", QVariantMap{}}}, false},
        {"the notification's name", {{"action", "iTunesRatingUpdated"}, {"payload", payload}}, false},
        {"action with a space", {{"action", "playPause "}, {"payload", QVariantMap{}}}, false},
        {"empty action", {{"action", ""}, {"payload", QVariantMap{}}}, false},
    };
    // The socket is never connected; it only gives the messages an origin that can be compared.
    QTcpSocket socket;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Recorded> recorded = recognisedDuring(
            [&] { RemoteActionController::sharedController().handleRemoteMessage(c.message, LinkClient::of(&socket)); });
        // An ASSERT, since recorded[0] below needs the entry to exist.
        ASSERT_EQ(recorded.size(), c.carriedOut ? 1u : 0u);
        if (c.carriedOut) {
            EXPECT_EQ(RemoteActions::rawValue(recorded[0].action), c.message.value("action").toString());
            EXPECT_EQ(recorded[0].payload, c.message.value("payload").toMap());
            EXPECT_TRUE(recorded[0].connection == LinkClient::of(&socket));
        }
    }
}

TEST(RemoteActionController, EveryRawValueIsRecognisedAsItsOwnCase)
{
    QSet<QString> seen;
    for (size_t i = 0; i < RemoteActions::kRawValues.size(); ++i) {
        const QString name = QString::fromLatin1(RemoteActions::kRawValues[i]);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(seen.contains(name));
        seen.insert(name);
        // The cast relies on the enumerators counting up from zero in the order of kRawValues. The
        // checks below fail if the two get out of step.
        const auto action = static_cast<RemoteAction>(i);
        EXPECT_EQ(RemoteActions::fromRawValue(name), action);
        EXPECT_EQ(RemoteActions::rawValue(action), name);
        EXPECT_EQ(qHash(action), i);
        EXPECT_FALSE(RemoteActions::fromRawValue(name.toUpper()).has_value());
        // Neither a shortened nor a lengthened name may match, which rules out a comparison by
        // prefix.
        EXPECT_FALSE(RemoteActions::fromRawValue(name.chopped(1)).has_value());
        EXPECT_FALSE(RemoteActions::fromRawValue(name + QLatin1Char('x')).has_value());

        // An empty payload and a default LinkClient are enough here: recognising an action depends
        // on its name alone.
        const std::vector<Recorded> recorded = recognisedDuring(
            [&] { RemoteActionController::sharedController().takeAction(name, {}, LinkClient()); });
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].action, action);
    }
    // The loop above compares the table largely with itself, so the number of actions and two
    // spellings are pinned separately. The number must be changed together with the enumeration.
    EXPECT_EQ(seen.size(), 31);
    EXPECT_EQ(RemoteActions::rawValue(RemoteAction::pandoraStationNameUpdated), QStringLiteral("pandoraStationNameUpdated"));
    EXPECT_EQ(RemoteActions::rawValue(RemoteAction::itunesRatingUpdated), QStringLiteral("itunesRatingUpdated"));
}

} // namespace
