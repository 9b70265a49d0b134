/*
 * Checks what reaches the server when the controller sends a message: which actions have the
 * client's address and name added, and when nothing is sent at all. The fixture links the shared
 * controller to a LinkMessageReader, and sentPayload() sends one message and returns its payload
 * as read at the far end. The controller is one shared object, so a test that alters its socket
 * puts the old state back before it ends.
 */
#include "platform/UserDefaults.h"
#include "remote/SocketController.h"
#include "support/EventWait.h"
#include "support/LinkMessageReader.h"
#include "support/LinkPeer.h"
#include "support/TemporaryXdgFolders.h"

#include <QAbstractSocket>
#include <QHostAddress>

#include <gtest/gtest.h>

namespace {

class SendToHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before linking; this is the name expected later as ClientName.
        UserDefaults::standard().setString(QStringLiteral("Host Name"), QStringLiteral("Den"));
        // A fatal failure inside a helper returns only from that helper. The macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(m_server.connect());
    }

    // Expects exactly one message per call, so it relies on messages() handing over only what has
    // come since the last reading. The table test calls it 17 x 4 = 68 times on one link.
    QVariantMap sentPayload(const QString &action, const QVariantMap &payload)
    {
        SocketController::sharedController().sendMessageToHost(action, payload);
        const QList<QVariantMap> messages = m_server.messages();
        EXPECT_EQ(messages.size(), 1);
        // ASSERT macros cannot be used in a function that returns a value, so this check protects
        // the indexing below.
        if (messages.isEmpty())
            return {};
        EXPECT_EQ(messages[0].value("action").toString(), action);
        return messages[0].value("payload").toMap();
    }

    TemporaryXdgFolders m_xdg;
    LinkMessageReader m_server;
};

TEST_F(SendToHost, AddedKeysByGroupAndShowRemoteActivity)
{
    // A gets the address and the name whatever the setting says. B gets the address, and the name
    // only when the setting is on. None is sent unchanged.
    enum Group { A, B, None };
    // The last three entries differ from listed actions only in letter case and belong to None:
    // action names are matched exactly.
    const std::pair<const char *, Group> actions[] = {
        {"remoteSearch", A}, {"requestBroadcast", A}, {"remoteSearchiTunesForAlbum", A},
        {"remoteSearchiTunesForTrack", A}, {"playAlbum", B}, {"playTrack", B}, {"findAndPlayTrack", B},
        {"findAndPlayAlbum", B}, {"playPandoraStation", B}, {"playPandoraItem", B}, {"setVolume", None},
        {"playPause", None}, {"reportAddedToFavorites", None}, {"remoteThumbsPandora", None},
        {"RemoteSearch", None}, {"playtrack", None}, {"REQUESTBROADCAST", None},
    };
    // An invalid QVariant stands for a setting that is not stored, so the loop removes the key in
    // that case.
    const std::pair<const char *, QVariant> activity[] = {
        {"on", true}, {"off", false}, {"a number", 1}, {"missing", QVariant()}};
    for (const auto &[action, group] : actions) {
        for (const auto &[activityName, value] : activity) {
            SCOPED_TRACE(std::string(action) + ", Show Remote Activity " + activityName);
            if (value.isValid())
                UserDefaults::standard().setValue(QStringLiteral("Show Remote Activity"), value);
            else
                UserDefaults::standard().removeObject(QStringLiteral("Show Remote Activity"));
            const QVariantMap payload =
                sentPayload(QString::fromLatin1(action), {{"x", 1}, {"ClientAddress", "10.9.9.9"}});
            EXPECT_EQ(payload.value("x"), 1);
            if (group == None) {
                EXPECT_EQ(payload.value("ClientAddress"), "10.9.9.9") << "left as the caller gave it";
                EXPECT_FALSE(payload.contains("ClientName"));
                continue;
            }
            EXPECT_EQ(payload.value("ClientAddress"), "127.0.0.1") << "overwritten by our address";
            // Only a stored boolean counts as on. The number 1 would convert to true, but its type
            // is not Bool, so "playTrack" goes without a name while "remoteSearch" still has one.
            const bool named = group == A || (value.typeId() == QMetaType::Bool && value.toBool());
            EXPECT_EQ(payload.contains("ClientName"), named);
            if (named) {
                EXPECT_EQ(payload.value("ClientName"), "Den");
            }
        }
    }
}

// Reaches QAbstractSocket's protected setter of the local address, on a socket of another
// owner, through a member pointer named by this subclass.
struct LocalAddressWriter : QAbstractSocket {
    // Access to a protected member is granted when it is named through the derived class. The
    // resulting pointer still belongs to QAbstractSocket, so it can be applied to a socket that is
    // no LocalAddressWriter.
    static void write(QAbstractSocket &socket, const QHostAddress &address)
    {
        (socket.*(&LocalAddressWriter::setLocalAddress))(address);
    }
};

TEST_F(SendToHost, WithoutAnAddressOfOurOwnTheCallersAddressIsRemoved)
{
    QAbstractSocket *socket = SocketController::sharedController().socketClient().currentServer().socket();
    ASSERT_NE(socket, nullptr);
    const QHostAddress ours = socket->localAddress();
    // Changes only the address that the socket reports; the connection stays up and still carries
    // the messages below.
    LocalAddressWriter::write(*socket, QHostAddress());
    ASSERT_TRUE(SocketController::sharedController().socketClient().localAddress().isEmpty());

    // Actions that would have the address overwritten lose the caller's value when there is none
    // of ours to put in its place. "setVolume" is outside both groups and keeps it.
    const struct {
        const char *action;
        bool addressKept;
    } cases[] = {{"remoteSearch", false}, {"remoteSearchiTunesForTrack", false}, {"playTrack", false},
                 {"playPandoraItem", false}, {"setVolume", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        const QVariantMap payload = sentPayload(QString::fromLatin1(c.action), {{"x", 1}, {"ClientAddress", "10.9.9.9"}});
        EXPECT_EQ(payload.value("x"), 1);
        EXPECT_EQ(payload.contains("ClientAddress"), c.addressKept);
    }
    LocalAddressWriter::write(*socket, ours);
}

TEST_F(SendToHost, NothingIsSentWhileNotLinkedNorDuringAConnectionAttempt)
{
    SocketController &controller = SocketController::sharedController();
    m_server.dropClientLink();
    controller.sendMessageToHost("playPause", {});

    // Sent at every turn while the link is being made again: none of it ever arrives.
    int sentWhileLinking = 0;
    ASSERT_NO_FATAL_FAILURE(m_server.linkClientAgain([&] {
        controller.sendMessageToHost("playTrack", {{"ClientAddress", "1.2.3.4"}});
        ++sentWhileLinking;
    }));
    // Proves that the callback ran at least once; otherwise the check below would say nothing
    // about messages sent while linking.
    EXPECT_GT(sentWhileLinking, 0);
    // A marker sent over the finished link. If it is the only message to arrive, the earlier ones
    // were dropped and not queued for later.
    controller.sendMessageToHost("nextTrack", {});
    const QList<QVariantMap> messages = m_server.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].value("action"), "nextTrack");
}

} // namespace
