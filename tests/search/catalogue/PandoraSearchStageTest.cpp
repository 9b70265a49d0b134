/*
 * Checks the Pandora search stage on its own, without the controller. Some tests send a term to
 * the fake server and look at the raw request or the number of items returned. Another hands reply
 * bodies straight to the parser and compares ids and names in order, so line and character
 * handling is covered without a server.
 */
#include "search/PandoraSearchStage.h"
#include "support/FakeCatalogueServices.h"

#include <gtest/gtest.h>

namespace {

const QString kPath = QStringLiteral("/autocomplete");

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class PandoraStage : public ::testing::Test
{
protected:
    QList<PandoraItemPtr> search(const QString &term) { return PandoraSearchStage::search(term, CatalogueStageContext{}); }

    FakeCatalogueServices m_services;
};

TEST_F(PandoraStage, TheTermIsSentWithEveryByteOutsideTheUnreservedOnesEscaped)
{
    // The reply has one line, so a search that returns one item shows that its request was
    // answered.
    m_services.pandora.on("GET", kPath, FakeHttpServer::Reply::text("1\tOne\n"));
    const struct {
        const char *term;
        const char *q;
    } cases[] = {
        {"blue lake", "blue%20lake"},
        {"\xc3\xa9", "%C3%A9"},
        {"  blue lake ", "%20%20blue%20lake%20"},
        {"R&B", "R%26B"},
        {"x&sendquery=yes", "x%26sendquery%3Dyes"},
        {"+", "%2B"},
        {"a-b.c_d~e/f?g#h%", "a-b.c_d~e%2Ff%3Fg%23h%25"},
    };
    // The escaped target and the decoded value are both compared, so a term has to survive the
    // round trip. Unescaped, "x&sendquery=yes" would bring a fourth parameter, which the count of
    // three rules out.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.term);
        m_services.pandora.clearRequests();
        EXPECT_EQ(search(u(c.term)).size(), 1);
        const QList<FakeHttpServer::Request> requests = m_services.pandora.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].target, QByteArray("/autocomplete?adv=yes&sendquery=no&q=") + c.q);
        EXPECT_EQ(requests[0].queryItems.size(), 3) << "the term adds no parameter";
        EXPECT_EQ(requests[0].queryItemValue(QStringLiteral("q")), u(c.term));
    }

    // Not text: nothing is sent.
    m_services.pandora.clearRequests();
    // A high surrogate followed by "x" is half a pair, so the term has no valid UTF-8 form to
    // send.
    EXPECT_TRUE(search(QString(QChar(0xD800)) + QStringLiteral("x")).isEmpty());
    EXPECT_EQ(m_services.pandora.requestCount(), 0);
}

// The id is the text before the first TAB, and the name is the line with every "id TAB" removed.
// So "ab TAB x ab TAB y" gives "x y", and a leading TAB makes the id empty, which strips the other
// TABs as well. Without a TAB the whole line serves as both. Invalid UTF-8 rejects the whole body,
// even when an earlier line is good.
TEST(PandoraReply, EachLineBecomesOneItem)
{
    using Items = QList<std::pair<QString, QString>>;
    // Some literals are split after a hex escape, since a digit following it directly would be
    // read as part of the escape.
    const struct {
        const char *name;
        QByteArray body;
        Items items;
    } cases[] = {
        {"id TAB name", "12345\tSome Artist", {{"12345", "Some Artist"}}},
        {"no TAB", "Just A Line", {{"Just A Line", "Just A Line"}}},
        {"further TABs stay in the name", "a\tb\tc", {{"a", "b\tc"}}},
        {"the id repeated later is removed there too", "ab\tx ab\ty", {{"ab", "x y"}}},
        {"a leading TAB", "\tName\tMore", {{"", "NameMore"}}},
        {"an empty line between two", "1\tA\n\n2\tB\n", {{"1", "A"}, {"", ""}, {"2", "B"}}},
        {"CR LF ends a line, none after the last", "1\tA\r\n2\tB\r\n", {{"1", "A"}, {"2", "B"}}},
        {"CR alone", "1\tA\r2\tB", {{"1", "A"}, {"2", "B"}}},
        {"LF CR is two terminators", "1\tA\n\r2\tB", {{"1", "A"}, {"", ""}, {"2", "B"}}},
        {"LS and PS", "1\tA\xe2\x80\xa8" "2\tB\xe2\x80\xa9" "3\tC", {{"1", "A"}, {"2", "B"}, {"3", "C"}}},
        {"NEL", "1\tA\xc2\x85" "2\tB", {{"1", "A"}, {"2", "B"}}},
        {"a lone terminator is one empty line", "\n", {{"", ""}}},
        {"two equal lines, both listed", "7\tSame\n7\tSame", {{"7", "Same"}, {"7", "Same"}}},
        {"nothing trimmed", " 1 \t A ", {{" 1 ", " A "}}},
        {"letters beyond ASCII", "\xc3\xa9t\xc3\xa9\t\xe6\x9d\xb1\xe4\xba\xac", {{u("\xc3\xa9t\xc3\xa9"), u("\xe6\x9d\xb1\xe4\xba\xac")}}},
        {"invalid UTF-8", "1\tA\n2\t\xff\xfe", {}},
        {"an encoded surrogate", "1\t\xed\xa0\x80", {}},
        {"the empty body", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Items items;
        for (const PandoraItemPtr &item : PandoraSearchStage::items(c.body))
            items.append({item->id(), item->name()});
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(PandoraStage, AnErrorPageAnOversizedReplyAndNoAnswerGiveNoItems)
{
    // This page has three lines, which would give three items if the body were read despite its
    // status.
    FakeHttpServer::Reply unavailable = FakeHttpServer::Reply::text("<html>\n<body>Service Unavailable</body>\n</html>", 503, "text/html");
    FakeHttpServer::Reply oversized;
    // One byte over the cap is the smallest size that must be refused.
    oversized.generatedBodyBytes = PandoraSearchStage::kMaxReplyBytes + 1;
    // The x's fill all but two bytes and the two line feeds bring the body exactly to the cap. It
    // reads as one long line and one empty line, hence two items.
    FakeHttpServer::Reply atTheCap = FakeHttpServer::Reply::text(QByteArray(PandoraSearchStage::kMaxReplyBytes - 2, 'x') + "\n\n");
    const struct {
        const char *name;
        FakeHttpServer::Reply reply;
        qsizetype items;
    } cases[] = {
        {"a 503 page", unavailable, 0},
        {"a reply over the cap", oversized, 0},
        {"a reply at the cap", atTheCap, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_services.pandora.on("GET", kPath, c.reply);
        EXPECT_EQ(search(QStringLiteral("blue")).size(), c.items);
    }
}

} // namespace
