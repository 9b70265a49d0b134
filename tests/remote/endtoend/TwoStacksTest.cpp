// Two (and three) of our link stacks, each a process of its own with its own settings and
// session bus, find and link to each other over the real discovery daemon and real sockets.

#include "LinkStackProcess.h"

#include "remote/SocketController.h"
#include "support/IsolatedNetworkTest.h"

#include <QJsonArray>

#include <memory>

namespace {

using Report = LinkStackProcess::Report;

QStringList hostsOf(const QJsonObject &discovery)
{
    QStringList hosts;
    for (const QJsonValue &host : discovery.value(QStringLiteral("hosts")).toArray())
        hosts << host.toString();
    return hosts;
}

class TwoStacksTest : public IsolatedNetworkTest
{
protected:
    std::unique_ptr<LinkStackProcess> started(const QString &name, bool withPlayer = false)
    {
        auto stack = std::make_unique<LinkStackProcess>(name, withPlayer);
        EXPECT_TRUE(stack->start()) << stack->error().toStdString();
        return stack;
    }

    // Serves and waits until the stack reports the server published.
    static void serve(LinkStackProcess &stack)
    {
        stack.send(QStringLiteral("serve"));
        ASSERT_TRUE(EventWait::until([&] { return stack.state().value(QStringLiteral("controlMac")).toBool(); },
                                     LinkStackProcess::kTimeoutMs))
            << "not published";
    }

    // Discovers until `host` is listed (or no longer listed), bounded.
    static bool discoverUntil(LinkStackProcess &stack, const QString &host, bool listed)
    {
        return EventWait::until([&] { return hostsOf(stack.discover()).contains(host) == listed; },
                                LinkStackProcess::kTimeoutMs);
    }
};

TEST_F(TwoStacksTest, AClientFindsTheServerIsApprovedLinksAndLosesItWhenItStops)
{
    auto study = started(QStringLiteral("Study"));
    auto attic = started(QStringLiteral("Attic"));
    ASSERT_NO_FATAL_FAILURE(serve(*study));

    EXPECT_EQ(hostsOf(attic->discover()), QStringList{QStringLiteral("Study")});
    const qsizetype studyFrom = study->reports().size();
    const qsizetype atticFrom = attic->reports().size();
    attic->send(QStringLiteral("connect Study"));

    // The server's user is asked, allows, and the identification is carried out.
    const qsizetype prompt = study->waitFor(QStringLiteral("alert"), {}, studyFrom);
    ASSERT_GE(prompt, 0);
    EXPECT_EQ(study->reports().at(prompt).details.value(QStringLiteral("title")).toString(),
              QStringLiteral("Allow “Attic” to control the music on this computer?"));
    EXPECT_TRUE(study->reports().at(prompt).details.value(QStringLiteral("message")).toString().contains(QStringLiteral("127.0.0.1")));
    const qsizetype request = study->waitFor(QStringLiteral("action"), [](const QJsonObject &details) {
        return details.value(QStringLiteral("action")).toString() == QLatin1String("requestBroadcast");
    }, studyFrom);
    ASSERT_GE(request, 0);
    EXPECT_EQ(study->reports().at(request).details.value(QStringLiteral("payload")).toObject(),
              (QJsonObject{{QStringLiteral("Iam"), QStringLiteral("trovinelk")},
                           {QStringLiteral("ClientAddress"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("ClientName"), QStringLiteral("Attic")}}));

    // The answer: the stations, then the whole state.
    ASSERT_TRUE(EventWait::until([&] { return attic->actions(atticFrom).size() >= 5; }, LinkStackProcess::kTimeoutMs))
        << attic->actions(atticFrom).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(attic->actions(atticFrom).mid(0, 5),
              (QStringList{"pandoraStationsChanged", "setVolume", "playBackStateChanged", "trackChanged", "albumArtChanged"}));
    const QJsonObject linked = attic->state();
    EXPECT_TRUE(linked.value(QStringLiteral("connectedToHost")).toBool());
    EXPECT_EQ(linked.value(QStringLiteral("clientHostName")).toString(), QStringLiteral("Study"));
    EXPECT_TRUE(linked.value(QStringLiteral("remote")).toBool());
    EXPECT_FALSE(linked.value(QStringLiteral("isServer")).toBool());

    // A third stack, "Study" as well, stands by; the first one stops serving.
    auto second = started(QStringLiteral("Study"));
    const qsizetype atticBeforeStop = attic->reports().size();
    study->send(QStringLiteral("stop"));
    ASSERT_TRUE(EventWait::until([&] { return !study->state().value(QStringLiteral("isServer")).toBool(); },
                                 LinkStackProcess::kTimeoutMs));

    // The own-name window: the other "Study" serves now, yet the stopped one leaves its own
    // name out of what it finds for five seconds (such a discovery ends by its time limit),
    // and lists it afterwards.
    ASSERT_NO_FATAL_FAILURE(serve(*second));
    const QJsonObject within = study->discover();
    ASSERT_TRUE(within.value(QStringLiteral("startedWithinOwnNameWindow")).toBool())
        << "the machine took over five seconds to get here";
    EXPECT_TRUE(hostsOf(within).isEmpty());
    EXPECT_TRUE(hostsOf(attic->discover()).contains(QStringLiteral("Study"))) << "the other one is published";
    ASSERT_TRUE(discoverUntil(*study, QStringLiteral("Study"), true));

    // The client lost its server: told, unlinked.
    EXPECT_GE(attic->waitFor(QStringLiteral("alert"), [](const QJsonObject &details) {
        return details.value(QStringLiteral("title")).toString() == QLatin1String(SocketController::kServerDisconnectedAlertTitle);
    }, atticBeforeStop), 0);
}

TEST_F(TwoStacksTest, ARenameWhileServingRepublishesAndATakenNameIsRefused)
{
    auto study = started(QStringLiteral("Study"));
    auto attic = started(QStringLiteral("Attic"));
    ASSERT_NO_FATAL_FAILURE(serve(*study));
    ASSERT_TRUE(discoverUntil(*attic, QStringLiteral("Study"), true));

    study->send(QStringLiteral("rename Den"));
    ASSERT_TRUE(EventWait::until([&] { return hostsOf(attic->discover()) == QStringList{QStringLiteral("Den")}; },
                                 LinkStackProcess::kTimeoutMs))
        << "the server was not published again under its new name";
    const QJsonObject renamed = study->state();
    EXPECT_TRUE(renamed.value(QStringLiteral("isServer")).toBool());
    EXPECT_EQ(renamed.value(QStringLiteral("hostName")).toString(), QStringLiteral("Den"));

    // A stack that has not looked first: the daemon refuses the name.
    auto den = started(QStringLiteral("Den"));
    const qsizetype from = den->reports().size();
    den->send(QStringLiteral("serve"));
    const qsizetype refused = den->waitFor(QStringLiteral("alert"), {}, from);
    ASSERT_GE(refused, 0);
    EXPECT_EQ(den->reports().at(refused).details.value(QStringLiteral("title")).toString(),
              QLatin1String(SocketController::kNameTakenAlertTitle));
    EXPECT_EQ(den->reports().at(refused).details.value(QStringLiteral("message")).toString(),
              QLatin1String(SocketController::kNameTakenAlertMessage));
    ASSERT_TRUE(EventWait::until([&] { return !den->state().value(QStringLiteral("isServer")).toBool(); },
                                 LinkStackProcess::kTimeoutMs));
    EXPECT_FALSE(den->state().value(QStringLiteral("controlMac")).toBool());

    // A stack that found the name taken refuses it before publishing.
    attic->send(QStringLiteral("rename Den"));
    const qsizetype atticFrom = attic->reports().size();
    attic->send(QStringLiteral("serve"));
    const qsizetype atticRefused = attic->waitFor(QStringLiteral("alert"), {}, atticFrom);
    ASSERT_GE(atticRefused, 0);
    EXPECT_EQ(attic->reports().at(atticRefused).details.value(QStringLiteral("message")).toString(),
              QLatin1String(SocketController::kNameTakenAlertMessage));
    EXPECT_FALSE(attic->state().value(QStringLiteral("isServer")).toBool());
    // The server under that name keeps serving.
    EXPECT_TRUE(study->state().value(QStringLiteral("isServer")).toBool());
}

} // namespace
