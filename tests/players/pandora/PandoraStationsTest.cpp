#include "PandoraBridgeFixture.h"

#include "platform/PropertyList.h"
#include "playback/PlayerController.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"

#include "support/LinkMessageReader.h"

namespace {

const QString kStationsUpdated = QLatin1String(PandoraController::kSavedStationsUpdatedNotification);

// The station list read from the stand-in player page, sorted, and carried over the link.
// The link's ends are buffers handed to the link controller.
class PandoraStationsTest : public PandoraBridgeFixture
{
protected:
    void SetUp() override
    {
        PandoraBridgeFixture::SetUp();
        // The base fixture is set up first, then the link. The macro ends the setup if an
        // assertion inside connect() fails, which a bare call would not do, and the test body is
        // then skipped.
        ASSERT_NO_FATAL_FAILURE(m_link.connect());
    }

    void TearDown() override
    {
        // The player controller is shared by the whole process, so a remote player left in it
        // would make the next test's bridge act as a linked client.
        PlayerController::sharedController().setRemotePlayer(nullptr);
        PandoraBridgeFixture::TearDown();
    }

    // Gives the ids in the order held, so that one comparison checks both the content and the
    // sort.
    QStringList ids() const
    {
        QStringList list;
        for (const PandoraItemPtr &station : bridge().savedStations())
            list.append(station->id());
        return list;
    }
    QStringList names() const
    {
        QStringList list;
        for (const PandoraItemPtr &station : bridge().savedStations())
            list.append(station->name());
        return list;
    }
    PandoraController &bridge() const { return *m_bridge; }

    // Replaces the page's entries only. The bridge keeps its old list until the next fetch.
    void setStationTitles(const QStringList &titles)
    {
        // The titles enter the script as a JSON array, which is also a valid JavaScript literal,
        // so quotes and backslashes arrive escaped. {"beta", "Zulu"} becomes
        // ["beta","Zulu"].forEach(...), and a null QString becomes "".
        QJsonArray array;
        for (const QString &title : titles)
            array.append(title);
        page(QStringLiteral("var list = document.querySelector('#stationList'); list.innerHTML = '';"
                            "%1.forEach(function (title) {"
                            "  var entry = document.createElement('div'); entry.className = 'stationNameText';"
                            "  entry.title = title; list.appendChild(entry); });")
                 .arg(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))));
    }

    void fetchAndWait()
    {
        // Without this, a notification from an earlier step would end the wait before the new list
        // is there.
        m_notifications.clear();
        bridge().fetchStations();
        // A timeout marks the test as failed but returns only from this helper, so the caller's
        // later checks still run.
        ASSERT_TRUE(EventWait::until([&] { return m_notifications.count(kStationsUpdated) == 1; }, kPageTimeoutMs));
    }

    // Reading takes the messages away: each messages() call gives those that came since the last
    // one.
    LinkMessageReader m_link;
};

TEST_F(PandoraStationsTest, SignInReadsTheStationsTrimsTheirNamesAndSendsThemToClients)
{
    m_link.messages();
    signIn();
    // Promoted and untitled entries are no stations; ids keep their blanks, names lose them.
    EXPECT_EQ(ids(), QStringList({QStringLiteral("Zed's Radio"), QStringLiteral("  abba Radio "),
                                  QStringLiteral("Say \"Hi\" \\ Radio")}));
    EXPECT_EQ(names(), QStringList({QStringLiteral("Zed's Radio"), QStringLiteral("abba Radio"),
                                    QStringLiteral("Say \"Hi\" \\ Radio")}));

    const QList<QVariantMap> sent = m_link.messages();
    // Three stations travel in one message, not one message each.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value(QStringLiteral("action")).toString(), QStringLiteral("pandoraStationsChanged"));
    const QVariantList stations = sent[0].value(QStringLiteral("payload")).toMap().value(QStringLiteral("stations")).toList();
    ASSERT_EQ(stations.size(), 3);
    // The whole map is compared, so an extra key in a sent station fails too.
    EXPECT_EQ(stations[1].toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("  abba Radio ")},
                                                {QStringLiteral("name"), QStringLiteral("abba Radio")}}));
}

TEST(PandoraStationNamesTest, TrimmingDropsBlanksAndTabsButKeepsLineBreaks)
{
    struct Case {
        QString title;
        QString name;
    };
    // Trimming stops at the first character that is not a blank or tab, and a line break is such a
    // character. From " \n Soul \n " only the outermost spaces go, and the blanks between the
    // breaks and the word stay. Wide and no-break spaces count as blanks.
    const Case cases[] = {
        {"  Rock ", "Rock"},
        {"\tJazz\t", "Jazz"},
        {QStringLiteral("\u00a0\u2003Folk\u3000"), "Folk"},
        {"\nBlues\n", "\nBlues\n"},
        {" \n Soul \n ", "\n Soul \n"},
    };
    for (const Case &test : cases)
        EXPECT_EQ(PandoraController::trimmedStationName(test.title), test.name) << test.title.toStdString();
}

TEST_F(PandoraStationsTest, NameSortCyclesAToZAndZToAAndAReloadStartsOver)
{
    signIn();
    // The promoted entry is dropped by the fetch, which leaves four stations in page order.
    setStationTitles({QStringLiteral("beta"), QStringLiteral("Zulu"), QStringLiteral("alpha"),
                      QStringLiteral("Promoted Station: Ads"), QStringLiteral("Alpha")});
    fetchAndWait();
    EXPECT_EQ(ids(), QStringList({"beta", "Zulu", "alpha", "Alpha"}));

    const QStringList ascending{"Alpha", "Zulu", "alpha", "beta"}; // upper case before lower case
    const QStringList descending{"beta", "alpha", "Zulu", "Alpha"};
    const QStringList expected[] = {ascending, descending, ascending};
    // Each pass is one click on the same key. The first finds no direction and gives A to Z, the
    // second turns it round, the third turns it back.
    for (const QStringList &order : expected) {
        m_notifications.clear();
        bridge().sortStations(SortType::Name);
        EXPECT_EQ(ids(), order);
        EXPECT_EQ(bridge().stationSortType(), SortType::Name);
        EXPECT_EQ(bridge().stationSortDirection(), order == ascending ? SortDirection::AZ : SortDirection::ZA);
        EXPECT_EQ(m_notifications.count(kStationsUpdated), 1);
    }

    // A reload ends the sort; the next click starts at A to Z again.
    bridge().sortStations(SortType::Name); // now Z to A
    fetchAndWait();
    EXPECT_EQ(bridge().stationSortType(), std::nullopt);
    EXPECT_EQ(bridge().stationSortDirection(), std::nullopt);
    EXPECT_EQ(ids(), QStringList({"beta", "Zulu", "alpha", "Alpha"}));
    bridge().sortStations(SortType::Name);
    EXPECT_EQ(ids(), ascending);

    // Another key is recorded without reordering; Name after it sorts A to Z.
    fetchAndWait();
    // The fetch has just posted one notification, which would make the count below 2.
    m_notifications.clear();
    bridge().sortStations(SortType::Artist);
    EXPECT_EQ(bridge().stationSortType(), SortType::Artist);
    EXPECT_EQ(bridge().stationSortDirection(), std::nullopt);
    EXPECT_EQ(ids(), QStringList({"beta", "Zulu", "alpha", "Alpha"}));
    // Views are told even though the order stayed the same, since the sort key changed.
    EXPECT_EQ(m_notifications.count(kStationsUpdated), 1);
    bridge().sortStations(SortType::Name);
    EXPECT_EQ(ids(), ascending);
    EXPECT_EQ(bridge().stationSortDirection(), SortDirection::AZ);
}

// std::sort and its kin have undefined behaviour with a comparison that breaks these rules, so all
// 12 × 12 × 12 triples of the names are tried.
TEST(PandoraStationNamesTest, StationOrderIsAStrictWeakOrder)
{
    // Byte order for ASCII names and a collation for the others can form a cycle
    // ("a" < "Äb" < "B" < "a"); one key for all names cannot.
    const QStringList names{QStringLiteral("a"),     QStringLiteral("B"),     QStringLiteral("\u00c4b"),
                            QStringLiteral("Zed"),   QStringLiteral("zed"),   QStringLiteral("\u00e9cole"),
                            QStringLiteral("ecole"), QStringLiteral("Ecole"), QStringLiteral("e\u0301cole"),
                            QStringLiteral(""),      QStringLiteral("\u65e5\u672c"), QStringLiteral("  x")};
    const auto less = &PandoraController::stationNameLess;
    for (const QString &a : names) {
        EXPECT_FALSE(less(a, a)) << a.toStdString();
        for (const QString &b : names) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a)) << a.toStdString() << " / " << b.toStdString();
            }
            for (const QString &c : names) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a.toStdString() << " < " << b.toStdString() << " < " << c.toStdString();
                }
                // Incomparability is transitive too.
                const auto equivalent = [&](const QString &x, const QString &y) { return !less(x, y) && !less(y, x); };
                // Names neither of which sorts before the other must form groups: if a ties with b
                // and b with c, a ties with c.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
    EXPECT_TRUE(less(QStringLiteral("Zed"), QStringLiteral("apple")));
    // The letters decide first: e and c are equal, then o comes before r. By bare character codes
    // é would come after e and reverse this.
    EXPECT_TRUE(less(QStringLiteral("\u00e9cole"), QStringLiteral("ecrit"))); // accents count after the letters
}

TEST_F(PandoraStationsTest, EmptyPageListIsPostedButNotBroadcastAndARequestIsAnsweredWithIt)
{
    signIn();
    // Takes away the broadcast that signing in caused, so the later check sees only what the empty
    // list sends.
    m_link.messages();
    setStationTitles({QStringLiteral("Promoted Station: Only ads"), QString()});
    // The wait succeeds only if the notification is posted for an empty list as well.
    fetchAndWait();
    EXPECT_TRUE(bridge().savedStations().isEmpty());
    EXPECT_TRUE(m_link.messages().isEmpty());

    // A client's "requestBroadcast" is answered all the same, with an empty list.
    bridge().broadcastPandoraStations(m_link.client());
    const QList<QVariantMap> answer = m_link.messages();
    ASSERT_EQ(answer.size(), 1);
    // The answer still carries the "stations" key, with an empty list as its value.
    EXPECT_EQ(answer[0].value(QStringLiteral("payload")).toMap(),
              (QVariantMap{{QStringLiteral("stations"), QVariantList()}}));

    // An unreadable page gives an empty list too.
    page(QStringLiteral("Array.prototype.slice = undefined;"));
    fetchAndWait();
    EXPECT_TRUE(bridge().savedStations().isEmpty());
}

TEST_F(PandoraStationsTest, StationsFromTheServerSkipMalformedEntries)
{
    // Sets a sort key and direction first, so that the checks below can show the server's list
    // clearing both.
    bridge().sortStations(SortType::Name);
    m_notifications.clear();
    bridge().updateRemoteStations({
        QVariantMap{{"id", "s1"}, {"name", "  Spaced  "}},
        QVariantMap{{"name", "no id"}},
        QVariantMap{{"id", 5}, {"name", "numeric id"}},
        QVariantMap{{"id", "s4"}, {"name", QVariantList()}},
        QStringLiteral("not a dictionary"),
        QVariantMap{{"id", "s6"}, {"name", "Last"}, {"extra", true}},
    });
    // An entry needs a string for both id and name. The number 5 is refused, not converted, while
    // the unknown key in the last entry does no harm.
    EXPECT_EQ(ids(), QStringList({"s1", "s6"}));
    EXPECT_EQ(names(), QStringList({"  Spaced  ", "Last"})); // taken as sent, not trimmed
    EXPECT_EQ(bridge().stationSortType(), std::nullopt);
    EXPECT_EQ(bridge().stationSortDirection(), std::nullopt);
    EXPECT_EQ(m_notifications.count(kStationsUpdated), 1);
}

TEST_F(PandoraStationsTest, RemoteClientAsksTheServerOnceAndSignedOutEmptiesSilently)
{
    // Not signed in, not linked: emptied without a notification.
    bridge().updateRemoteStations({QVariantMap{{"id", "s1"}, {"name", "One"}}});
    // Taking the server's list posts a notification itself, which must not count against the
    // silent emptying.
    m_notifications.clear();
    bridge().fetchStations();
    EXPECT_TRUE(bridge().savedStations().isEmpty());
    EXPECT_EQ(m_notifications.count(kStationsUpdated), 0);

    // A client of a linked Mac: emptied at once, one request to the server.
    PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
    // Fills the list again, so that the emptying below has something to remove.
    bridge().updateRemoteStations({QVariantMap{{"id", "s1"}, {"name", "One"}}});
    NotificationCenter::defaultCenter().post(QLatin1String(SocketController::kServerConnectionChangedNotification));
    EXPECT_TRUE(bridge().savedStations().isEmpty());
    // The link has not been read before in this test, so the single message also shows that the
    // signed-out fetch above sent no request.
    const QList<QVariantMap> sent = m_link.messages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value(QStringLiteral("action")).toString(), QStringLiteral("requestBroadcast"));
    EXPECT_EQ(sent[0].value(QStringLiteral("payload")).toMap().value(QStringLiteral("Need")), QStringLiteral("Stations"));
}

} // namespace
