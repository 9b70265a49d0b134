#include "remote/SocketConnection.h"

#include "model/MessageEncoding.h"
#include "platform/LinkClient.h"
#include "remote/LinkFrameReader.h"
#include "remote/RemoteActionController.h"
#include "remote/RemoteLogging.h"
#include "remote/RemoteMessageKeys.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QPointer>

#include <deque>
#include <memory>

namespace {

// How much is taken from a socket at a time, and how much the socket gathers on its own
// while messages wait to be handled; beyond that TCP holds the sender back.
constexpr qint64 kReadChunkBytes = 64 * 1024;
constexpr qint64 kSocketBufferBytes = 1024 * 1024;

const char kReadingProperty[] = "trovineLinkReading";

struct SocketReader {
    QPointer<QAbstractSocket> socket;
    LinkClient client; // outlives the socket: frames read before it went still name it
    QString peer;      // for console lines
    LinkFrameReader frames;
    int failures = 0;
    bool waitingForTurn = false; // in the turn queue, or being handled
};

// The one read path of every link socket. Main thread only.
class ReadPath : public QObject
{
public:
    static ReadPath &instance()
    {
        static ReadPath *const path = new ReadPath;
        return *path;
    }

    void attach(QAbstractSocket *socket)
    {
        if (socket->property(kReadingProperty).toBool())
            return;
        socket->setProperty(kReadingProperty, true);
        socket->setReadBufferSize(kSocketBufferBytes);
        auto reader = std::make_shared<SocketReader>();
        reader->socket = socket;
        reader->client = LinkClient::of(socket);
        // A hold on the connection (an open alert of its message) keeps its frames waiting;
        // its release lets them go on.
        LinkReadPathAccess::setReleaseHandler(reader->client, [this, weak = std::weak_ptr<SocketReader>(reader)] {
            if (const std::shared_ptr<SocketReader> held = weak.lock())
                pull(held);
        });
        reader->peer = socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
        // The connection keeps the reader while the socket lives; the turn queue keeps it
        // while it has frames waiting.
        connect(socket, &QIODevice::readyRead, this, [this, reader] { pull(reader); });
        pull(reader);
    }

private:
    // Takes bytes from the socket while none of its frames waits.
    void pull(const std::shared_ptr<SocketReader> &reader)
    {
        QAbstractSocket *socket = reader->socket;
        while (socket && !reader->frames.overflowed() && !reader->frames.hasFrame() && socket->bytesAvailable() > 0) {
            const QByteArray bytes = socket->read(kReadChunkBytes);
            if (bytes.isEmpty())
                break;
            if (!reader->frames.append(bytes)) {
                qCWarning(lcRemoteLink).noquote()
                    << "A message from" << reader->peer << "grew past" << MessageEncoding::kMaxFrameBytes
                    << "bytes without its end; the connection is closed";
                socket->abort();
                break;
            }
        }
        if (reader->frames.hasFrame() && !reader->waitingForTurn && !reader->client.isReadingHeld()) {
            reader->waitingForTurn = true;
            m_turns.push_back(reader);
            postTurn();
        }
    }

    void postTurn()
    {
        if (m_turnPosted || m_handling || m_turns.empty())
            return;
        m_turnPosted = true;
        QMetaObject::invokeMethod(this, [this] { runTurn(); }, Qt::QueuedConnection);
    }

    void runTurn()
    {
        m_turnPosted = false;
        if (m_handling || m_turns.empty())
            return;
        const std::shared_ptr<SocketReader> reader = std::move(m_turns.front());
        m_turns.pop_front();
        if (reader->client.isReadingHeld()) {
            reader->waitingForTurn = false;
            postTurn();
            return;
        }
        if (std::optional<QByteArray> frame = reader->frames.takeFrame()) {
            m_handling = true;
            handle(*reader, *frame);
            m_handling = false;
        }
        // Back in the queue (behind the other sockets) when another frame waits.
        reader->waitingForTurn = false;
        pull(reader);
        postTurn();
    }

    void handle(SocketReader &reader, const QByteArray &frame)
    {
        const MessageEncoding::DecodedMessage decoded = MessageEncoding::decodeMessage(frame);
        switch (decoded.outcome) {
        case MessageEncoding::DecodedMessage::Outcome::Message:
            RemoteActionController::sharedController().handleRemoteMessage(decoded.message, reader.client);
            return;
        case MessageEncoding::DecodedMessage::Outcome::NotADictionary:
            return;
        case MessageEncoding::DecodedMessage::Outcome::Undecodable:
            ++reader.failures;
            if (reader.failures <= SocketConnection::kLoggedDecodeFailures) {
                qCWarning(lcRemoteLink).noquote()
                    << "A message from" << reader.peer << "does not decode and is dropped:" << decoded.error;
            }
            if (reader.failures == SocketConnection::kLoggedDecodeFailures) {
                qCWarning(lcRemoteLink).noquote()
                    << "Further messages from" << reader.peer << "that do not decode are dropped without a line";
            }
            return;
        }
    }

    std::deque<std::shared_ptr<SocketReader>> m_turns;
    bool m_turnPosted = false;
    bool m_handling = false;
};

} // namespace

SocketConnection::SocketConnection(QObject *parent)
    : QObject(parent)
    , m_serviceType(QString::fromLatin1(kServiceType))
{
}

void SocketConnection::startReading(QAbstractSocket *socket)
{
    if (socket)
        ReadPath::instance().attach(socket);
}

QByteArray SocketConnection::messageBytes(const QString &action, const std::optional<QVariantMap> &payload)
{
    QVariantMap message{{QLatin1String(RemoteKeys::kAction), action}};
    if (payload)
        message.insert(QLatin1String(RemoteKeys::kPayload), *payload);
    QString error;
    const QByteArray bytes = MessageEncoding::encodeMessage(message, &error);
    if (bytes.isEmpty())
        qCWarning(lcRemoteLink) << "The message" << action << "is not sent:" << error;
    return bytes;
}
