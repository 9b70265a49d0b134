/*
 * Feeds named messages into the dispatcher and checks which target calls, posted notifications and
 * alerts come out, and with which values. Most tests are tables: a connection is opened once, then
 * for each row the recorder is cleared, the message is sent with take() and the recorded
 * operations are compared in order. The role of the connection matters, since the same action can
 * be recorded differently for a server and for a client. Values of the wrong kind are tested
 * beside good ones, because some are dropped, some are bounded and some still cause a call that
 * clears a value.
 */
#include "DispatchFixture.h"

#include "model/RemoteAction.h"
#include "model/Track.h"
#include "support/StrictVariant.h"

namespace {

using Calls = QStringList;

// Lets a payload be written inline as key and value pairs. Pairs are inserted in order, so if a
// key is repeated the last value stays.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &[key, value] : entries)
        result.insert(key, value);
    return result;
}

class DispatcherCases : public DispatchFixture
{
};

// Server-to-client cases, as a client receives them from its server.
TEST_F(DispatcherCases, AServersMessagesReachTheirHandlersWithThePayloadAsReceived)
{
    // One connection serves the whole table; no row changes its role.
    const LinkClient from = server();
    const QVariantMap track = map({{"trackDictionary", QVariantMap{}}, {"junk", 3}});
    // The "junk" entry in the shared track payload has to come through too, which shows that the
    // dispatcher hands the map on without filtering it.
    const struct {
        const char *action;
        QVariantMap payload;
        QString call;
    } cases[] = {
        {"trackChanged", track, "remoteStateChange"},
        {"albumArtChanged", map({{"useDefault", true}}), "remoteAlbumArtChanged"},
        {"playBackStateChanged", map({{"state", 1}}), "remotePlayBackStateChanged"},
        {"setVolume", map({{"volume", 20}}), "remoteVolumeChanged(server)"},
        {"playerPosition", map({{"trackDuration", 200}, {"playerPosition", 3}}), "remotePlayerPositionUpdate"},
        {"remoteSourceChanged", map({{"iTunesAvailable", true}}), "remoteSourceChanged"},
        // The handlers test their own values: even an empty payload is handed on.
        {"trackChanged", {}, "remoteStateChange"},
        {"setVolume", {}, "remoteVolumeChanged(server)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // Without this the calls of earlier rows would still be there, and calls()[0] would belong
        // to the first row.
        m_targets.clear();
        take(c.action, c.payload, from);
        // Has to be an ASSERT: the next line reads calls()[0], which needs at least one recorded
        // call.
        ASSERT_EQ(m_targets.operations(), Calls{c.call});
        EXPECT_EQ(strictVariantDifference(m_targets.calls()[0].payload, c.payload), QString());
    }
}

// The unrelated keys include ones that other actions read, such as "volume" and "thumb", so a
// command that looked at the wrong key would show up here. The calls are left to pile up, so their
// order is checked as well.
TEST_F(DispatcherCases, ClientCommandsIgnoreTheirPayload)
{
    const LinkClient from = approved();
    const QVariantMap unrelated = map({{"volume", 3}, {"thumb", 2}, {"trackDictionary", QVariantMap{}}});
    take("playPause", unrelated, from);
    take("previousTrack", {}, from);
    take("nextTrack", unrelated, from);
    // The same action from a server is recorded as "remoteVolumeChanged(server)"; here the
    // approved client connection makes it "(client)".
    take("setVolume", map({{"volume", 30}}), from);
    EXPECT_EQ(m_targets.operations(),
              (Calls{"playPause(true)", "previousTrack", "nextTrack", "remoteVolumeChanged(client)"}));
}

// Numbers are cut to whole ones: a thumb of 1.9 counts as 1 and gives thumbs down, and a rating of
// 40.7 becomes 40. Ratings are held to 0 to 100, so 250 gives 100 and -5 gives 0, while a thumb
// other than 1 or 2 is dropped. Text is not converted, so "2" and "60" cause no call.
TEST_F(DispatcherCases, ThumbsAndRatingsFromAClient)
{
    const LinkClient from = approved();
    // A rating of -1 means the row has no rating to compare; it is never an expected value.
    const struct {
        const char *action;
        QVariantMap payload;
        Calls calls;
        int rating;
    } cases[] = {
        {"remoteThumbsPandora", map({{"thumb", 2}}), {"setPandoraThumbsUp"}, -1},
        {"remoteThumbsPandora", map({{"thumb", 1}}), {"setPandoraThumbsDown"}, -1},
        {"remoteThumbsPandora", map({{"thumb", 1.9}}), {"setPandoraThumbsDown"}, -1},
        {"remoteThumbsPandora", map({{"thumb", 3}}), {}, -1},
        {"remoteThumbsPandora", map({{"thumb", 0}}), {}, -1},
        {"remoteThumbsPandora", map({{"thumb", "2"}}), {}, -1},
        {"remoteThumbsPandora", {}, {}, -1},
        {"remoteiTunesRating", map({{"rating", 60}}), {"setiTunesRating"}, 60},
        {"remoteiTunesRating", map({{"rating", 250}}), {"setiTunesRating"}, 100},
        {"remoteiTunesRating", map({{"rating", -5}}), {"setiTunesRating"}, 0},
        {"remoteiTunesRating", map({{"rating", 40.7}}), {"setiTunesRating"}, 40},
        {"remoteiTunesRating", map({{"rating", "60"}}), {}, -1},
        {"remoteiTunesRating", {}, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + QVariant(c.payload).toString().toStdString());
        m_targets.clear();
        take(c.action, c.payload, from);
        EXPECT_EQ(m_targets.operations(), c.calls);
        // Zero is a real expected rating, from the -5 row, so the test has to be >= 0 and not > 0.
        if (c.rating >= 0) {
            ASSERT_EQ(m_targets.calls().size(), 1u);
            EXPECT_EQ(m_targets.calls()[0].payload.value("rating"), c.rating);
        }
    }
}

// Six messages give four notifications: the empty thumb payload and the Boolean rating post
// nothing. The rating 250 is posted as 100, whereas the thumb 7 goes out unchanged.
TEST_F(DispatcherCases, AServersThumbsAndRatingArePostedBounded)
{
    const LinkClient from = server();
    take("pandoraThumbsUpdated", map({{"thumb", 2}}), from);
    take("pandoraThumbsUpdated", map({{"thumb", 7}}), from); // any number, as received
    take("pandoraThumbsUpdated", {}, from);
    take("itunesRatingUpdated", map({{"rating", 80}}), from);
    take("itunesRatingUpdated", map({{"rating", 250}}), from);
    take("itunesRatingUpdated", map({{"rating", true}}), from);
    // The notifications stand in the order sent, so the two thumbs come first and the two ratings
    // after them. The size is asserted first because the checks below index up to posted[3].
    const QList<Notification> &posted = m_notifications.notifications();
    ASSERT_EQ(posted.size(), 4);
    EXPECT_EQ(posted[0].name, "PandoraThumbsUpdated");
    // The key changes from "thumb" to "thumbType" on the way, and the expected number is written
    // as a qint64 although the message carried an int.
    EXPECT_EQ(strictVariantDifference(posted[0].userInfo, map({{"thumbType", qint64(2)}})), QString());
    EXPECT_EQ(posted[1].userInfo.value("thumbType"), 7);
    EXPECT_EQ(posted[2].name, "iTunesRatingUpdated");
    EXPECT_EQ(strictVariantDifference(posted[2].userInfo, map({{"rating", qint64(80)}})), QString());
    EXPECT_EQ(posted[3].userInfo.value("rating"), 100);
    // These two actions only post notifications; no target is called for them.
    EXPECT_TRUE(m_targets.calls().empty());
}

// The two actions treat bad input differently. An unusable station name still causes a call, with
// a null string that clears the name, while an unusable station list causes no call at all. An
// empty list is valid and is passed on, but a single entry that is no dictionary rejects the whole
// list.
TEST_F(DispatcherCases, StationNameAndStations)
{
    const LinkClient from = server();
    const QVariantList stations{map({{"id", "1"}, {"name", "Jazz"}}), map({{"id", "2"}, {"name", "Rock"}})};
    const struct {
        const char *name;
        const char *action;
        QVariantMap payload;
        Calls calls;
        QString stationName; // for setPandoraStationName
    } cases[] = {
        {"a station name", "pandoraStationNameUpdated", map({{"pandoraStationName", "Jazz"}}),
         {"setPandoraStationName"}, "Jazz"},
        {"no station name clears it", "pandoraStationNameUpdated", {}, {"setPandoraStationName"}, QString()},
        {"a number clears it", "pandoraStationNameUpdated", map({{"pandoraStationName", 4}}),
         {"setPandoraStationName"}, QString()},
        {"an overlong one clears it", "pandoraStationNameUpdated",
         map({{"pandoraStationName", QString(256, QLatin1Char('x'))}}), {"setPandoraStationName"}, QString()},
        {"stations", "pandoraStationsChanged", map({{"stations", stations}}), {"updateRemoteStations"}, {}},
        {"no stations", "pandoraStationsChanged", map({{"stations", QVariantList{}}}), {"updateRemoteStations"}, {}},
        {"stations missing", "pandoraStationsChanged", {}, {}, {}},
        {"stations a dictionary", "pandoraStationsChanged", map({{"stations", QVariantMap{}}}), {}, {}},
        {"a station that is no dictionary", "pandoraStationsChanged",
         map({{"stations", QVariantList{stations[0], QStringLiteral("x")}}}), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_targets.clear();
        take(c.action, c.payload, from);
        ASSERT_EQ(m_targets.operations(), c.calls);
        // The recorder keeps the station name in clientName. The station list rows have no name to
        // compare and skip this.
        if (c.calls == Calls{"setPandoraStationName"}) {
            EXPECT_EQ(m_targets.calls()[0].clientName, c.stationName);
            // A null QString compares equal to an empty one, so the check above alone could not
            // tell a cleared name from an empty text.
            EXPECT_EQ(m_targets.calls()[0].clientName.isNull(), c.stationName.isNull());
        }
    }
    // The 255-character name is still taken.
    m_targets.clear();
    // The other side of the limit: 256 characters in the table above clear the name, 255 are kept
    // whole.
    const QString longest(255, QLatin1Char('y'));
    take("pandoraStationNameUpdated", map({{"pandoraStationName", longest}}), from);
    ASSERT_EQ(m_targets.calls().size(), 1u);
    EXPECT_EQ(m_targets.calls()[0].clientName, longest);
}

// An answer needs a ClientAddress that is text, but its value does not pick the receiver. The
// other keys, "Iam" and "Need", make no difference: "Iam" alone gets no answer, and an address
// alone does.
TEST_F(DispatcherCases, ABroadcastRequestIsAnsweredToTheConnectionItCameIn)
{
    const LinkClient asking = approved();
    // A second approved client, so that an answer sent to the wrong connection could be told from
    // the right one.
    const LinkClient other = approved();
    const struct {
        const char *name;
        QVariantMap payload;
        bool answered;
    } cases[] = {
        {"identification", map({{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}, {"ClientName", "Den"}}), true},
        {"stations", map({{"Need", "Stations"}, {"ClientAddress", "127.0.0.1"}}), true},
        // Another client's address: still answered to the asker, never to that client.
        {"another address", map({{"ClientAddress", "10.0.0.9"}}), true},
        {"no address", map({{"Iam", "trovinelk"}}), false},
        {"address a number", map({{"ClientAddress", 7}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_targets.clear();
        take("requestBroadcast", c.payload, asking);
        if (!c.answered) {
            EXPECT_TRUE(m_targets.calls().empty());
            continue;
        }
        // One request gives two calls, states before stations, and both must name the asking
        // connection.
        ASSERT_EQ(m_targets.operations(), (Calls{"broadcastAllStates", "broadcastPandoraStations"}));
        EXPECT_TRUE(m_targets.calls()[0].client == asking);
        EXPECT_TRUE(m_targets.calls()[1].client == asking);
        EXPECT_FALSE(m_targets.calls()[0].client == other);
    }
}

// A user notification needs a name of acceptable length that differs from the host name "Kitchen"
// set in SetUp(). The comparison is by exact letters, so "KITCHEN" counts as another machine. A
// client's report is also passed on to the clients in every row, even when no notification is
// shown.
TEST_F(DispatcherCases, FavoriteNotifications)
{
    const QString overlong(256, QLatin1Char('n'));
    // In passedPayload only an acceptable userName survives: the "extra" entry is stripped, and a
    // missing or overlong name leaves an empty map that is still broadcast.
    const struct {
        const char *name;
        const char *action;
        QVariantMap payload;
        bool fromServer;
        bool notified;
        bool passedOn;
        QVariantMap passedPayload;
    } cases[] = {
        {"another Mac's favourite", "notifyAddedToFavorites", map({{"userName", "Den"}}), true, true, false, {}},
        {"our own favourite", "notifyAddedToFavorites", map({{"userName", kHostName}}), true, false, false, {}},
        {"our name in other letters", "notifyAddedToFavorites", map({{"userName", "KITCHEN"}}), true, true, false, {}},
        {"no name", "notifyAddedToFavorites", {}, true, false, false, {}},
        {"an overlong name", "notifyAddedToFavorites", map({{"userName", overlong}}), true, false, false, {}},
        {"a client's report", "reportAddedToFavorites", map({{"userName", "Den"}, {"extra", 5}}), false, true, true,
         map({{"userName", "Den"}})},
        {"a report of ours", "reportAddedToFavorites", map({{"userName", kHostName}}), false, false, true,
         map({{"userName", kHostName}})},
        {"a report without a name", "reportAddedToFavorites", map({{"other", 1}}), false, false, true, {}},
        {"a report with an overlong name", "reportAddedToFavorites", map({{"userName", overlong}}), false, false,
         true, {}},
    };
    const LinkClient fromServer = server();
    const LinkClient fromClient = approved();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_targets.clear();
        take(c.action, c.payload, c.fromServer ? fromServer : fromClient);
        // The order is part of the check: the notification comes before the broadcast. The lines
        // below rely on it when they take calls()[0] for the one and back() for the other.
        Calls expected;
        if (c.notified)
            expected.append("processUserNotification");
        if (c.passedOn)
            expected.append("broadcastToClients:notifyAddedToFavorites");
        ASSERT_EQ(m_targets.operations(), expected);
        if (c.notified) {
            const UserNotification &n = m_targets.calls()[0].notification;
            EXPECT_EQ(n.title, "Favorite");
            // With the name "Den" the text reads "Den just added this track as a favorite."
            EXPECT_EQ(n.informativeText, c.payload.value("userName").toString() + " just added this track as a favorite.");
            EXPECT_FALSE(n.contentImage.isNull());
            EXPECT_EQ(strictVariantDifference(n.userInfo, map({{"type", "Favorite Notification"}})), QString());
        }
        if (c.passedOn) {
            EXPECT_EQ(strictVariantDifference(m_targets.calls().back().payload, c.passedPayload), QString());
        }
    }
}

TEST_F(DispatcherCases, NoFavoriteNotificationWhenOurNameIsNoText)
{
    // Replaces the text that SetUp() stored with a number. "Den" would otherwise be notified, as
    // the table above shows, so only the host name can be the cause here; the report is still
    // passed on.
    UserDefaults::standard().setInteger(QStringLiteral("Host Name"), 5);
    take("reportAddedToFavorites", map({{"userName", "Den"}}), approved());
    EXPECT_EQ(m_targets.operations(), Calls{"broadcastToClients:notifyAddedToFavorites"});
}

// An alert needs both a title and a message as text. The three incomplete messages open nothing
// and must not hold reading on the connection either, since no answer would come to release it.
TEST_F(DispatcherCases, AlertsOpenOneAtATimeAndHoldTheirConnection)
{
    const LinkClient from = server();
    take("showAlert", map({{"title", "Spotify is not running"}}), from);
    take("showAlert", map({{"message", "only a message"}}), from);
    take("showAlert", map({{"title", 1}, {"message", "m"}}), from);
    EXPECT_EQ(m_alerts.count(), 0);
    EXPECT_FALSE(from.isReadingHeld());

    // The tags in the title must arrive as plain characters, neither removed nor escaped.
    take("showAlert", map({{"title", "<b>T</b>"}, {"message", "M"}}), from);
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, "<b>T</b>");
    EXPECT_EQ(m_alerts.last().message, "M");
    EXPECT_EQ(m_alerts.last().buttons, QStringList{"OK"});
    EXPECT_EQ(m_alerts.last().style, Alert::Style::Warning);
    // SetUp() put the presenter into holding mode, so the alert is still unanswered here and the
    // connection stays held until answerHeld() below.
    EXPECT_TRUE(from.isReadingHeld());
    ASSERT_TRUE(m_alerts.answerHeld());
    EventWait::drainPosted(); // the answer arrives in a later turn
    EXPECT_FALSE(from.isReadingHeld());
}

} // namespace
