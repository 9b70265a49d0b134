/*
 * Checks what a change of this Mac's host name sets off, depending on what the controller is doing
 * at that moment. A server stops and publishes itself again, a linked client drops its link and
 * makes a new one, and an idle controller just stores the name. The tests bring the controller
 * into one of these states, call changeHostName and then read the outcome from the settings, the
 * notes and the peers. The first test instead covers how a name is judged as taken against the
 * discovered servers.
 */
#include "LinkControllerFixture.h"

namespace {

using HostName = LinkControllerFixture;

TEST_F(HostName, NameTakenJudgesByTheLatestHostListExactly)
{
    struct Case {
        const char *name;
        QVariant hostName; // invalid: missing
        QStringList listed;
        bool taken;
    };
    // The comparison is exact: "study" is free while "Study" is listed. A missing or non-text name
    // counts as taken even with nothing listed.
    const Case cases[] = {
        {"empty list", QStringLiteral("Study"), {}, false},
        {"listed exactly", QStringLiteral("Study"), {"Den", "Study"}, true},
        {"another letter case", QStringLiteral("study"), {"Study"}, false},
        {"missing", QVariant(), {}, true},
        {"not a text", 7, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller().setBonjour(&m_registry);
        for (const QString &name : c.listed)
            serverNamed(name);
        // The discovery comes after the announcements, since nameTaken() goes by the list it
        // leaves behind.
        ASSERT_NO_FATAL_FAILURE(discover());
        if (c.hostName.isValid())
            defaults().setValue(QStringLiteral("Host Name"), c.hostName);
        else
            defaults().removeObject(QStringLiteral("Host Name"));
        EXPECT_EQ(controller().nameTaken(), c.taken);
        // Names left announced would turn up in the next case's list, and the last two cases need
        // it empty to show that the stored value alone decides.
        for (const QString &name : c.listed)
            m_registry.withdraw(name, kType);
    }
}

TEST_F(HostName, TheSameNameChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    forget();
    controller().changeHostName(QStringLiteral("Study"));
    settle();
    EXPECT_TRUE(notes(true).isEmpty());
    EXPECT_TRUE(controller().isServer());
}

TEST_F(HostName, ServingRepublishesUnderTheNewNameInAnyLetterCase)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    // "study" comes first because it differs from the served "Study" only in case, which must
    // still republish. "Loft" then starts from the server this round leaves running.
    for (const QString &name : {QStringLiteral("study"), QStringLiteral("Loft")}) {
        SCOPED_TRACE(name.toStdString());
        controller().changeHostName(name);
        EXPECT_EQ(setting("Host Name"), name);
        // The stop has to be seen first: waiting only for a running server could be met by the old
        // one.
        ASSERT_TRUE(EventWait::until([] { return !controller().isServer(); }));
        EXPECT_EQ(setting("Control Mac"), false) << "between the stop and the new publication";
        settle();
        ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
        ASSERT_TRUE(controller().isServer());
        EXPECT_EQ(controller().server()->service().name, name);
    }
}

TEST_F(HostName, ALinkedClientLinksAgainUnderItsNewName)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    // A second "Den" is ready before the change, so the old link's end shows on one peer and the
    // new link on the other.
    LinkPeer &again = serverNamed(QStringLiteral("Den"));
    forget();
    controller().changeHostName(QStringLiteral("Loft"));
    EXPECT_TRUE(den.waitForClose());
    ASSERT_TRUE(again.waitForClient());
    ASSERT_TRUE(again.waitForMessages(1));
    EXPECT_EQ(again.received().first().value("payload").toMap().value("ClientName"), QStringLiteral("Loft"));
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    settle();
    EXPECT_EQ(again.received().size(), 1) << "linked once";
}

TEST_F(HostName, NeitherServingNorLinkedOnlyStoresIt)
{
    controller().changeHostName(QStringLiteral("Loft"));
    EXPECT_EQ(setting("Host Name"), QStringLiteral("Loft"));
    EXPECT_EQ(notes(true), QStringList{kHostName});
    EXPECT_FALSE(controller().discoveringHosts());
}

} // namespace
