/*
 * Checks what the controller sends to linked clients: its whole state, as four messages in a fixed
 * order, and its album art as pictures. The controller under test gets a real player, a StubPlayer
 * or none, is asked to broadcast, and the messages are read at the client's end of the link. Sends
 * are queued, so a test drains the posted events before it reads, and it takes away earlier
 * messages first so that a comparison sees only its own. SecondClient adds a second receiver, to
 * tell a message for one client from a message for all. Payloads are compared by key and value,
 * pictures by decoding them again.
 */
#include "../core/ControllerFixture.h"

#include "model/MessageEncoding.h"
#include "model/MusicItem.h"
#include "remote/LinkPeerApproval.h"
#include "remote/SocketServer.h"
#include "support/LinkPeer.h"
#include "support/RecordingRemoteActionTargets.h"

#include <QBuffer>
#include <QImageReader>

namespace {

using Kind = MusicPlayerType;

// A player of the test's own with a set track, duration and position. Made active while no
// other is; nothing polls it on a clock that does not move.
class StubPlayer : public MusicPlayer
{
public:
    // Duration and position are separate optionals, so that a case can give one without the other.
    // A null position stands for a player that cannot tell where it is.
    StubPlayer(Kind kind, TrackPtr track, std::optional<qint64> duration, std::optional<qint64> position)
        : MusicPlayer(kind)
        , m_track(std::move(track))
        , m_duration(duration)
        , m_position(position)
    {
    }
    TrackPtr getCurrentTrack() override { return m_track; }
    std::optional<qint64> trackDuration() override { return m_duration; }
    std::optional<qint64> playerPosition() override { return m_position; }
    quint32 getPlayState() override { return kPlayStatePlaying; }
    // It answers every read, its volume too (the neutral one).
    std::optional<int> answeredSoundVolume() override { return getSoundVolume(); }

private:
    TrackPtr m_track;
    std::optional<qint64> m_duration;
    std::optional<qint64> m_position;
};

// A second linked client, allowed like the first: its connection as our server holds it, and
// the messages that reach its end.
class SecondClient
{
public:
    // The ASSERT macros leave only this method, not the test that calls it, so a caller wraps the
    // call in ASSERT_NO_FATAL_FAILURE. Otherwise the test would go on with a connection that was
    // never set.
    void connect()
    {
        SocketServer *server = SocketController::sharedController().server();
        ASSERT_NE(server, nullptr);
        // The server takes the connection in the event loop, later than connectTo() returns. Its
        // list is counted first and the wait ends when it has grown: with one client there
        // already, `before` is 1 and the newcomer is the last of 2.
        const qsizetype before = server->connectedSockets().size();
        ASSERT_TRUE(m_peer.connectTo(server->port()));
        ASSERT_TRUE(EventWait::until([&] { return server->connectedSockets().size() > before; }));
        m_connection = server->connectedSockets().last();
        // The peer names itself and is allowed; its own request goes to a stand-in.
        RecordingRemoteActionTargets quiet;
        // The approval is remembered before the request goes out, under the same name and address
        // that the request carries. In the other order the request could arrive while the peer is
        // still unknown.
        LinkPeerApproval::remember(QStringLiteral("Second Peer"), QStringLiteral("127.0.0.1"));
        m_peer.send(QStringLiteral("requestBroadcast"), {{QStringLiteral("Iam"), QStringLiteral("trovinelk")},
                                                         {QStringLiteral("ClientAddress"), QStringLiteral("127.0.0.1")},
                                                         {QStringLiteral("ClientName"), QStringLiteral("Second Peer")}});
        ASSERT_TRUE(EventWait::until([&] { return m_connection.isApproved(); }));
        EventWait::drainPosted();
    }
    LinkClient connection() const { return m_connection; }
    // The connection closes on our server's side at once.
    void drop()
    {
        // The socket may be gone already, hence the check. abort() closes at once and throws away
        // unsent data, where an orderly close would still write it out.
        if (QAbstractSocket *socket = m_connection.socket())
            socket->abort();
    }
    // The actions received since the last call, once `count` have come (a bounded wait), or
    // what came by then; with no count, up to the reader's latest marker. The reader's markers
    // reach every client and are left out.
    QStringList actions(int count)
    {
        // Counts afresh from m_seen on each pass without moving it, as the same messages are
        // looked at many times. The result of the wait is not used: after a timeout the list is
        // simply shorter and the caller's comparison fails.
        EventWait::until([&] {
            const QList<QVariantMap> received = m_peer.received();
            int actions = 0;
            bool marked = false;
            for (qsizetype i = m_seen; i < received.size(); ++i) {
                if (isMarker(received[i]))
                    marked = true;
                else
                    ++actions;
            }
            return count > 0 ? actions >= count : marked;
        });
        // Everything received by now is taken, not just `count` messages. With actions(1) and two
        // messages there, both are returned, so a message too many shows up in the caller's
        // comparison.
        const QList<QVariantMap> received = m_peer.received();
        QStringList taken;
        for (; m_seen < received.size(); ++m_seen) {
            if (!isMarker(received[m_seen]))
                taken.append(received[m_seen].value(QStringLiteral("action")).toString());
        }
        return taken;
    }

private:
    static bool isMarker(const QVariantMap &message)
    {
        // The key alone makes a message a marker; its value does not matter.
        return message.value(QStringLiteral("payload")).toMap().contains(QStringLiteral("marker"));
    }

    LinkPeer m_peer;
    LinkClient m_connection;
    // Index of the first message not yet handed out by actions(). It only grows, so no message is
    // returned twice.
    qsizetype m_seen = 0;
};

// The order counts: tests compare it as a list with the actions received, so a missing, extra or
// swapped message fails.
const QStringList kWholeState{QStringLiteral("setVolume"), QStringLiteral("playBackStateChanged"),
                              QStringLiteral("trackChanged"), QStringLiteral("albumArtChanged")};

// Keeps the order of arrival and any repeats, which the comparisons with kWholeState rely on.
QStringList actionsOf(const QList<QVariantMap> &messages)
{
    QStringList actions;
    for (const QVariantMap &message : messages)
        actions.append(message.value(QStringLiteral("action")).toString());
    return actions;
}

// Takes the first message with this action. When there is none, the test is marked as failed but
// goes on with an empty map, so the checks after it may fail too.
QVariantMap payloadOf(const QList<QVariantMap> &messages, const QString &action)
{
    for (const QVariantMap &message : messages) {
        if (message.value(QStringLiteral("action")) == action)
            return message.value(QStringLiteral("payload")).toMap();
    }
    ADD_FAILURE() << "no " << action.toStdString();
    return {};
}

class BroadcastTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        // A skip in the base class returns only from the base's SetUp(), so it has to be asked
        // about here before going on.
        ControllerFixture::SetUp();
        if (IsSkipped())
            return;
        // The settings are in place before any test makes its controller, and flags() has to agree
        // with them: a service switched on here is expected as available there.
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setBool(QLatin1String(SettingsKeys::kEnableITunesKey), true);
        defaults.setBool(QLatin1String(SettingsKeys::kEnableSpotifyKey), false);
        defaults.setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), true);
    }

    static QVariantMap flags()
    {
        return {{QStringLiteral("iTunesAvailable"), true},
                {QStringLiteral("SpotifyAvailable"), false},
                {QStringLiteral("RdioAvailable"), false},
                {QStringLiteral("PandoraAvailable"), true}};
    }

    // The whole state for the fixture's client, as it arrives.
    QList<QVariantMap> wholeState()
    {
        // Whatever a change of player queued goes first.
        EventWait::drainPosted();
        // Called for its effect: it takes the messages that have arrived so far, so that the ones
        // returned below belong to this broadcast alone.
        linkMessages();
        controller().broadcastAllStates(m_link.client());
        // The broadcast is queued, not sent within the call. Without this drain the messages could
        // be read before they were written.
        EventWait::drainPosted();
        return linkMessages();
    }
};

TEST_F(BroadcastTest, NothingPlayingSendsTheEmptyTrackAndThePlaceholder)
{
    makeController();
    // The precondition of the test: without a player the values below are the controller's own
    // defaults.
    ASSERT_FALSE(controller().activePlayer());
    const QList<QVariantMap> sent = wholeState();
    ASSERT_EQ(actionsOf(sent), kWholeState);
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("volume"), qint64(50)}},
                                      payloadOf(sent, QStringLiteral("setVolume"))),
              QString());
    // The whole map is compared, so this also shows that no duration and no position are sent
    // without a player. State 1 is the one for not playing; the next test's playing player sends
    // 0.
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("state"), qint64(1)}},
                                      payloadOf(sent, QStringLiteral("playBackStateChanged"))),
              QString());
    const QVariantMap track = emptyTrackPayload(flags());
    EXPECT_EQ(strictVariantDifference(track, payloadOf(sent, QStringLiteral("trackChanged"))), QString());
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("useDefault"), true}},
                                      payloadOf(sent, QStringLiteral("albumArtChanged"))),
              QString());
}

TEST_F(BroadcastTest, TheLocalLibraryPlayerSendsItsRatingAndPosition)
{
    QVariantMap rated = trackOf(Kind::iTunes);
    // The player gives its rating as a fraction and the link carries it out of a hundred: 0.8
    // becomes 80 below. It is in the metadata before the player starts, so the first read finds
    // it.
    rated.insert(QStringLiteral("xesam:userRating"), 0.8);
    startPlayer(Kind::iTunes, QStringLiteral("Playing"), rated);
    makeController();
    m_clock.advance(0);
    const QList<QVariantMap> sent = wholeState();
    ASSERT_EQ(actionsOf(sent), kWholeState);
    const QVariantMap state = payloadOf(sent, QStringLiteral("playBackStateChanged"));
    EXPECT_EQ(state.value(QStringLiteral("state")), QVariant(qint64(0)));
    EXPECT_EQ(state.value(QStringLiteral("trackDuration")), QVariant(qint64(200)));
    EXPECT_EQ(state.value(QStringLiteral("playerPosition")), QVariant(qint64(2)));
    const QVariantMap track = payloadOf(sent, QStringLiteral("trackChanged"));
    EXPECT_EQ(track.value(QStringLiteral("source")), QVariant(QStringLiteral("iTunes")));
    EXPECT_EQ(track.value(QStringLiteral("iTunesRating")), QVariant(qint64(80)));
    EXPECT_EQ(track.value(QStringLiteral("trackDuration")), QVariant(qint64(200)));
    // The station's key is left out altogether for another source, rather than sent empty.
    EXPECT_FALSE(track.contains(QStringLiteral("pandoraStationName")));
}

// The source sent is that of the track, not of the player: in the first case a Spotify player
// holds an Apple Music track and "AppleMusic" is expected. The last case shows that a duration
// travels only together with a position: the player knows 200 seconds, yet neither key may be
// there.
TEST_F(BroadcastTest, TheTracksPayloadFollowsTheKindOfPlayerAndTrack)
{
    struct Case {
        const char *name;
        Kind kind;
        ItemSourceType trackSources;
        std::optional<qint64> position;
        // Null means that no station is set at all; the loop tells this by isNull().
        QString station;
        QVariantMap expected; // keys that must be there with these values
        QStringList absent;
    };
    const auto source = [](const char *name) { return QVariant(QString::fromLatin1(name)); };
    const Case cases[] = {
        {"an Apple Music track", Kind::Spotify, ItemSourceType::AppleMusic, 30, {},
         {{QStringLiteral("source"), source("AppleMusic")}, {QStringLiteral("playerPosition"), qint64(30)}},
         {QStringLiteral("iTunesRating"), QStringLiteral("pandoraStationName")}},
        {"Pandora with a station", Kind::Pandora, ItemSourceType::Pandora, 30, QStringLiteral("Jazz"),
         {{QStringLiteral("source"), source("Pandora")}, {QStringLiteral("pandoraStationName"), source("Jazz")}},
         {QStringLiteral("iTunesRating")}},
        {"Pandora without one", Kind::Pandora, ItemSourceType::Pandora, 30, {},
         {{QStringLiteral("source"), source("Pandora")}},
         {QStringLiteral("pandoraStationName")}},
        {"a duration without a position", Kind::Rdio, ItemSourceType::Rdio, std::nullopt, {},
         {{QStringLiteral("source"), source("Rdio")}},
         {QStringLiteral("trackDuration"), QStringLiteral("playerPosition")}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case has a controller of its own, dropped at the end of the pass. With a shared
        // one, the station "Jazz" could still be there in the case that expects none.
        makeController();
        const TrackPtr track = Track::create(testCase.trackSources, QStringLiteral("7"), QStringLiteral("Song"),
                                             QStringLiteral("Album"), QStringLiteral("Artist"), 200, false, 1);
        controller().switchToPlayer(std::make_shared<StubPlayer>(testCase.kind, track, 200, testCase.position));
        if (!testCase.station.isNull())
            controller().setPandoraStationName(testCase.station);
        const QList<QVariantMap> sent = wholeState();
        ASSERT_EQ(actionsOf(sent), kWholeState);
        const QVariantMap payload = payloadOf(sent, QStringLiteral("trackChanged"));
        // Only the keys listed are compared, so a payload may hold others. Those that must not be
        // there are named in `absent`.
        for (auto entry = testCase.expected.cbegin(); entry != testCase.expected.cend(); ++entry)
            EXPECT_EQ(payload.value(entry.key()), entry.value()) << entry.key().toStdString();
        for (const QString &key : testCase.absent) {
            EXPECT_FALSE(payload.contains(key)) << key.toStdString();
            // The position goes out in two messages, with the track and with the play state, so
            // its absence is checked in both.
            if (key == QStringLiteral("playerPosition")) {
                EXPECT_FALSE(payloadOf(sent, QStringLiteral("playBackStateChanged")).contains(key));
            }
        }
        m_controller.reset();
    }
}

TEST_F(BroadcastTest, OneClientsStateGoesToItAndOnlyThePlayStateToEveryone)
{
    SecondClient second;
    ASSERT_NO_FATAL_FAILURE(second.connect());
    makeController();
    EventWait::drainPosted();
    // Clears the first client before the second one. Reading here also sends the marker that
    // second.actions(0) waits for, so the two calls cannot be swapped.
    linkMessages();
    second.actions(0);

    controller().broadcastAllStates(m_link.client());
    EventWait::drainPosted();
    EXPECT_EQ(actionsOf(linkMessages()), kWholeState);
    EXPECT_EQ(second.actions(1), QStringList{QStringLiteral("playBackStateChanged")});

    // No client given means everyone: both now get all four messages, where the call for one
    // client gave the other just the play state.
    controller().broadcastAllStates(std::nullopt);
    EventWait::drainPosted();
    EXPECT_EQ(actionsOf(linkMessages()), kWholeState);
    EXPECT_EQ(second.actions(4), kWholeState);

    // A client gone before its turn: nothing for it, nor for anyone in its place.
    controller().broadcastAllStates(second.connection());
    // The broadcast is queued by now but has not run, so the client disappears between the request
    // and its turn. Draining before the drop would test an ordinary send instead.
    second.drop();
    EventWait::drainPosted();
    EXPECT_TRUE(linkMessages().isEmpty());
}

TEST_F(BroadcastTest, APictureTravelsAsCompressedTiffThatThePeerDecodes)
{
    makeController();
    // Larger than what is sent: the longer side comes down to 1024 and the other follows, 2000 ×
    // 1024 / 3000 = 682.7, hence 683 with one pixel of tolerance below. At three bytes a pixel
    // that would be about 2 MB, so a size under 1 MB shows that the data is compressed.
    QImage large(3000, 2000, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    linkMessages();
    controller().setCurrentAlbumArt(large);
    const QList<QVariantMap> sent = linkMessages();
    ASSERT_EQ(actionsOf(sent), QStringList{QStringLiteral("albumArtChanged")});
    const QVariantMap payload = payloadOf(sent, QStringLiteral("albumArtChanged"));
    ASSERT_EQ(payload.keys(), QStringList{QStringLiteral("imageData")});
    const QByteArray data = payload.value(QStringLiteral("imageData")).toByteArray();
    EXPECT_LT(data.size(), 1024 * 1024) << "far below the frame limit";
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The buffer has no file name to go by, so the format is found from the bytes themselves.
    EXPECT_EQ(reader.format(), QByteArray("tiff"));
    const QImage decoded = reader.read();
    EXPECT_EQ(decoded.width(), 1024);
    EXPECT_NEAR(decoded.height(), 683, 1);
    EXPECT_EQ(decoded.pixelColor(10, 10), QColor(Qt::darkCyan));

    // The placeholder is recognised and sent as a flag instead of pixels; the peer shows its own.
    controller().setCurrentAlbumArt(MusicItem::sharedAlbumArtworkImage());
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("useDefault"), true}},
                                      payloadOf(linkMessages(), QStringLiteral("albumArtChanged"))),
              QString());
}

// The picture is encoded on a worker: what is sent while it is encoded still arrives, and the
// art that arrives last is the current one, whatever changed while the encoding ran.
TEST_F(BroadcastTest, ArtSentWhileItIsEncodedKeepsItsPlaceAndEndsCurrent)
{
    makeController();
    QImage red(1500, 1500, QImage::Format_RGB32);
    red.fill(Qt::darkRed);
    QImage green(1200, 800, QImage::Format_RGB32);
    green.fill(Qt::darkGreen);
    const QImage placeholder = MusicItem::sharedAlbumArtworkImage();
    struct Case {
        const char *name;
        QList<QImage> arts; // set in this order, each followed by a rating message
        QColor last;        // invalid: the placeholder
    };
    const Case cases[] = {
        {"one picture", {red}, QColor(Qt::darkRed)},
        {"two pictures in a row", {red, green}, QColor(Qt::darkGreen)},
        {"a picture, then the placeholder", {red, placeholder}, QColor()},
        {"the same picture again", {green, green}, QColor(Qt::darkGreen)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the placeholder, so its first picture is a change whatever the
        // case before left behind.
        controller().setCurrentAlbumArt(placeholder);
        linkMessages();
        int rating = 0;
        for (const QImage &art : c.arts) {
            // Each picture is followed at once by a rating sent straight through the socket
            // controller, to put another message on the link while the encoding may still run. Two
            // pictures give ratings 1 and 2, and 2 has to be the last to arrive.
            controller().setCurrentAlbumArt(art);
            SocketController::sharedController().broadcastMessage(QStringLiteral("itunesRatingUpdated"),
                                                                  QVariantMap{{QStringLiteral("rating"), ++rating}});
        }
        const QList<QVariantMap> sent = linkMessages();
        // Nothing is lost: the latest rating arrives, and so does the art.
        QStringList order;
        QVariant lastRating;
        for (const QVariantMap &message : sent) {
            order.append(message.value(QStringLiteral("action")).toString());
            if (order.last() == QStringLiteral("itunesRatingUpdated"))
                lastRating = message.value(QStringLiteral("payload")).toMap().value(QStringLiteral("rating"));
        }
        EXPECT_EQ(lastRating, QVariant(qint64(rating))) << order.join(QLatin1Char(',')).toStdString();
        // How many art messages arrive is left open: of two pictures in a row the first may be
        // sent or passed over. Just the last one is held to a value.
        ASSERT_TRUE(order.contains(QStringLiteral("albumArtChanged"))) << order.join(QLatin1Char(',')).toStdString();
        QVariantMap lastArt;
        for (const QVariantMap &message : sent) {
            if (message.value(QStringLiteral("action")) == QStringLiteral("albumArtChanged"))
                lastArt = message.value(QStringLiteral("payload")).toMap();
        }
        // An invalid colour marks the cases that end with the placeholder. There is no picture to
        // decode then, so the rest of the pass is left out.
        if (!c.last.isValid()) {
            EXPECT_EQ(lastArt, (QVariantMap{{QStringLiteral("useDefault"), true}}));
            continue;
        }
        ASSERT_EQ(lastArt.keys(), QStringList{QStringLiteral("imageData")});
        QBuffer buffer;
        buffer.setData(lastArt.value(QStringLiteral("imageData")).toByteArray());
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("tiff"));
        // Each picture is filled with one colour, so a single pixel tells which of them came last.
        EXPECT_EQ(reader.read().pixelColor(10, 10), c.last);
    }
}

} // namespace
