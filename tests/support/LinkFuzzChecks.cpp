/*
 * Checks one fuzz input from raw bytes to dispatched action. failure() parses the input, compares
 * framing in pieces with framing in one go, and passes each frame to messageFailure(), which
 * compares the property-list readers, writes the message out and reads it back, and then
 * dispatches it. The first disagreement comes back as text and ends the run. The connections and
 * recording targets are shared by all inputs in the process, so each message has to leave them
 * ready for the next.
 */
#include "support/LinkFuzzChecks.h"

#include "model/MessageEncoding.h"
#include "platform/PropertyList.h"
#include "remote/LinkFrameReader.h"
#include "remote/RemoteActionController.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/StrictVariant.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace LinkFuzzChecks {

namespace {

// The two kinds of connection a message can come in on, over loopback, made once: a client our
// server accepted and whose peer was allowed, and our connection to the server we control.
// The dispatcher's targets are recording stand-ins for the whole run.
struct Connections {
    QTcpServer listener;
    QTcpSocket clientEnd;
    QTcpSocket serverEnd;
    LinkClient approvedClient;
    LinkClient currentServer;
    RecordingRemoteActionTargets targets;

    // Both sockets dial the same listener. The accepted end stands for a client of ours, while
    // serverEnd, a dialling end, stands for our connection to a server; the roles and the approval
    // are set by hand.
    Connections()
    {
        listener.listen(QHostAddress::LocalHost);
        clientEnd.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        serverEnd.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        clientEnd.waitForConnected(5000);
        serverEnd.waitForConnected(5000);
        listener.waitForNewConnection(5000);
        approvedClient = LinkClient::of(listener.nextPendingConnection());
        approvedClient.setRole(LinkClient::Role::AcceptedByServer);
        approvedClient.setApproved(true);
        currentServer = LinkClient::of(&serverEnd);
        currentServer.setRole(LinkClient::Role::ServerConnection);
    }

    static Connections &instance()
    {
        // Never deleted, so no socket is torn down during static destruction.
        static Connections *const connections = new Connections;
        return *connections;
    }
};

struct Frames {
    QList<QByteArray> frames;
    bool overflowed = false;
};

// Feeds the stream to a fresh reader, using the piece sizes in turn: sizes 3 and 5 cut ten bytes
// into 3, 5 and 2. No sizes means one piece. A size must be at least 1, or the loop would not
// advance.
Frames cut(const QByteArray &stream, const QList<qsizetype> &pieces, qint64 limit)
{
    LinkFrameReader reader(limit);
    Frames out;
    qsizetype at = 0;
    for (qsizetype i = 0; at < stream.size(); ++i) {
        const qsizetype piece = pieces.isEmpty() ? stream.size() : pieces[i % pieces.size()];
        const qsizetype size = qMin(piece, stream.size() - at);
        reader.append(QByteArrayView(stream).sliced(at, size));
        at += size;
        // Drained after every piece, since one piece may complete several frames or none.
        while (std::optional<QByteArray> frame = reader.takeFrame())
            out.frames.append(*frame);
    }
    out.overflowed = reader.overflowed();
    return out;
}

// Compares success and value only; two refusals may word their errors differently.
QString roadsDisagree(const QByteArray &frame, const PropertyList::Limits &limits)
{
    const PropertyList::ReadResult general = PropertyList::readWithXmlReader(frame, limits);
    const PropertyList::ReadResult combined = PropertyList::read(frame, limits);
    if (general.ok() != combined.ok())
        return QStringLiteral("the readers disagree on whether the frame reads: ") + general.error + QStringLiteral(" | ")
            + combined.error;
    if (const QString difference = strictVariantDifference(general.value, combined.value); !difference.isEmpty())
        return QStringLiteral("the readers read different values: ") + difference;
    return {};
}

QString messageFailure(const QByteArray &frame)
{
    if (QString failure = roadsDisagree(frame, PropertyList::Limits()); !failure.isEmpty())
        return failure;

    // The link's decode takes the fast road where it can; the general reader alone must come
    // to the same answer.
    using Outcome = MessageEncoding::DecodedMessage::Outcome;
    const MessageEncoding::DecodedMessage decoded = MessageEncoding::decodeMessage(frame);
    const PropertyList::ReadResult general = PropertyList::readWithXmlReader(frame, MessageEncoding::decodeLimits());
    // Undecodable has to coincide with a refusal by the general reader under the same limits. A
    // frame that reads but is not a message passes here and goes no further.
    if (general.ok() != (decoded.outcome != Outcome::Undecodable))
        return QStringLiteral("the readers disagree on whether the message decodes: ") + general.error
            + QStringLiteral(" | ") + decoded.error;
    if (decoded.outcome != Outcome::Message)
        return {};
    if (const QString difference = strictVariantDifference(general.value, decoded.message); !difference.isEmpty())
        return QStringLiteral("the readers decode different messages: ") + difference;

    QString error;
    const QByteArray again = MessageEncoding::encodeMessage(decoded.message, &error);
    if (again.isEmpty())
        return QStringLiteral("a decoded message cannot be written again: ") + error;
    // The encoded message ends in two bytes that are not part of the frame decodeMessage() is
    // given, so they are cut off.
    const MessageEncoding::DecodedMessage back = MessageEncoding::decodeMessage(again.chopped(2));
    if (back.outcome != Outcome::Message)
        return QStringLiteral("a written message does not read back: ") + back.error;
    if (const QString difference = strictVariantDifference(decoded.message, back.message); !difference.isEmpty())
        return QStringLiteral("a message changed on its way round: ") + difference;

    // The lambda holds a reference to this local list, so the connection must be cut before the
    // function returns. Nothing between connecting and disconnecting returns early.
    QList<RemoteAction> recognised;
    const QMetaObject::Connection recording = QObject::connect(
        &RemoteActionController::sharedController(), &RemoteActionController::actionReceived,
        [&recognised](RemoteAction action, const QVariantMap &, const LinkClient &) { recognised.append(action); });
    // Once from each kind of connection, through every case the message reaches.
    Connections &connections = Connections::instance();
    // The targets outlive this call; without clearing, records of earlier inputs would pile up.
    connections.targets.clear();
    RemoteActionController::sharedController().handleRemoteMessage(decoded.message, connections.approvedClient);
    RemoteActionController::sharedController().handleRemoteMessage(decoded.message, connections.currentServer);
    QObject::disconnect(recording);
    // Whatever an alert held stays open in a run without an event loop: let the next input in.
    while (connections.currentServer.isReadingHeld())
        connections.currentServer.releaseReading();
    const QVariant action = decoded.message.value(QStringLiteral("action"));
    // An action counts as named only if it is a string, the payload is a map and the string is a
    // known raw value.
    const bool named = action.typeId() == QMetaType::QString
        && decoded.message.value(QStringLiteral("payload")).typeId() == QMetaType::QVariantMap
        && RemoteActions::fromRawValue(action.toString()).has_value();
    // The message was handed over twice, once per connection, so a named action must be recognised
    // twice and anything else not at all.
    if (recognised.size() != (named ? 2 : 0))
        return QStringLiteral("the dispatcher's entry recognised %1 actions").arg(recognised.size());
    if (named && RemoteActions::rawValue(recognised.first()) != action.toString())
        return QStringLiteral("the dispatcher's entry recognised another action");
    return {};
}

} // namespace

QString failure(const QByteArray &input)
{
    if (input.isEmpty())
        return {};
    // A first byte of 10 gives 10 % 8 = 2 piece sizes.
    const int count = static_cast<unsigned char>(input[0]) % 8;
    // Input too short to hold its own piece sizes tests nothing and counts as passing.
    if (input.size() < 1 + count)
        return {};
    QList<qsizetype> pieces;
    for (int i = 0; i < count; ++i)
        pieces.append(qsizetype(static_cast<unsigned char>(input[1 + i])) + 1);
    // The size bytes stored as 2 and 4 mean pieces of 3 and 5, so a size of zero cannot occur.
    const QByteArray stream = input.mid(1 + count);

    // The limit of 64 lets even short streams reach the overflow path, whose outcome must not
    // depend on the cutting either.
    for (const qint64 limit : {MessageEncoding::kMaxFrameBytes, qint64(64)}) {
        const Frames inPieces = cut(stream, pieces, limit);
        const Frames whole = cut(stream, {}, limit);
        if (inPieces.frames != whole.frames || inPieces.overflowed != whole.overflowed)
            return QStringLiteral("the frames depend on how the bytes were cut");
    }
    for (const QByteArray &frame : cut(stream, pieces, MessageEncoding::kMaxFrameBytes).frames) {
        if (QString failure = messageFailure(frame); !failure.isEmpty())
            return failure;
    }
    return {};
}

// The reverse of the parsing in failure(): sizes 3 and 5 become the bytes 2, 2, 4 ahead of the
// stream. Give at most seven sizes, as a count of 8 would be read back as 0 and the sizes taken
// for stream bytes.
QByteArray input(const QList<qsizetype> &pieces, const QByteArray &stream)
{
    QByteArray data(1, char(pieces.size()));
    for (const qsizetype piece : pieces)
        data.append(char(piece - 1));
    return data + stream;
}

} // namespace LinkFuzzChecks
