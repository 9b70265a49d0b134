/*
 * Checks how published results are reordered when a list header is clicked: which direction comes
 * next, what text order applies, and what a sort leaves alone. The first tests drive the shared
 * search controller, whose sort key and direction live on between calls, so the order of calls
 * inside a test is part of what is tested. SortedResults gives each of them a finished search to
 * start from, with no sort chosen yet. The ResultOrder tests call the direction rule and the
 * comparison key in ResultSorting directly, without a search.
 */
#include "CatalogueSearchFixture.h"
#include "search/ResultSorting.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList trackNames(const QList<TrackPtr> &tracks)
{
    QStringList names;
    for (const TrackPtr &track : tracks)
        names << track->name();
    return names;
}

QStringList itemNames(const QList<PandoraItemPtr> &items)
{
    QStringList names;
    for (const PandoraItemPtr &item : items)
        names << item->name();
    return names;
}

// Gives the addresses of the items, so a comparison asks for the same objects in the same order
// and an equal copy would fail it. The pointers own nothing and serve for comparing only.
template <typename Item>
QList<const void *> identities(const QList<std::shared_ptr<Item>> &items)
{
    QList<const void *> identities;
    for (const auto &item : items)
        identities << item.get();
    return identities;
}

// "Mix" finds every song by its artist; the names cover the ordering rules.
class SortedResults : public CatalogueSearch
{
protected:
    void SetUp() override
    {
        CatalogueSearch::SetUp();
        const auto song = [](const char *title, const char *artist, const char *album, quint64 id) {
            return LibrarySong{u(title), u(artist), u(album), QString(), 0, 1, false, id, 1000};
        };
        // Title, artist and album each put the five songs in a different order, so a sort by the
        // wrong key shows. Two songs share the album name One but not the artist.
        m_library = {
            song("beta", "Mix C", "Two", 1),
            song("Alpha", "Mix B", "One", 2),
            song("alpha", "Mix A", "Three", 3),
            song("Alph", "Mix D", "One", 4),
            song("Zulu", "Mix E", "Four", 5),
        };
        enable(SettingsKeys::kEnableITunesKey);
        enable(SettingsKeys::kEnablePandoraKey);
        m_services.pandora.on("GET", QStringLiteral("/autocomplete"), FakeHttpServer::Reply::text("1\tbeta\n2\tAlpha\n3\tZulu\n"));
        searchAndWait(QStringLiteral("Mix"));
    }

    void expectTrackState(std::optional<SortType> type, std::optional<SortDirection> direction) const
    {
        EXPECT_EQ(SC::sharedController().trackSortType(), type);
        EXPECT_EQ(SC::sharedController().trackSortDirection(), direction);
    }
};

TEST_F(SortedResults, TheSameHeaderAlternatesAndAnotherRestartsAscending)
{
    SC &controller = SC::sharedController();
    expectTrackState(std::nullopt, std::nullopt);
    // Code units decide, not a dictionary: Z (0x5A) comes before a (0x61), which puts Zulu ahead
    // of alpha, and Alph, being a prefix, comes ahead of Alpha.
    const QStringList ascending{u("Alph"), u("Alpha"), u("Zulu"), u("alpha"), u("beta")};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    // One running sequence, not separate cases: each click builds on the state the one before
    // left. Artist follows Name in direction ZA and still starts at AZ, because another key
    // restarts the direction.
    const struct {
        SortType key;
        SortDirection direction;
        QStringList names;
    } clicks[] = {
        {SortType::Name, SortDirection::AZ, ascending},
        {SortType::Name, SortDirection::ZA, descending},
        {SortType::Name, SortDirection::AZ, ascending},
        {SortType::Name, SortDirection::ZA, descending},
        {SortType::Artist, SortDirection::AZ, {u("alpha"), u("Alpha"), u("beta"), u("Alph"), u("Zulu")}},
        {SortType::Artist, SortDirection::ZA, {u("Zulu"), u("Alph"), u("beta"), u("Alpha"), u("alpha")}},
        {SortType::Album, SortDirection::AZ, {}}, // One twice: checked below
    };
    for (const auto &click : clicks) {
        controller.sortSearchTracks(click.key);
        expectTrackState(click.key, click.direction);
        // An empty list means that the names are not compared. Alpha and Alph are both on One, and
        // no rule tested here says which comes first, so the album column is checked after the
        // loop instead.
        if (!click.names.isEmpty()) {
            EXPECT_EQ(trackNames(controller.searchTracks()), click.names);
        }
    }
    QStringList albums;
    for (const TrackPtr &track : controller.searchTracks())
        albums << track->albumName();
    EXPECT_EQ(albums, QStringList({u("Four"), u("One"), u("One"), u("Three"), u("Two")}));
}

TEST_F(SortedResults, AlbumsAndTopPicksKeepTheirOrderAndANewSearchClearsTheState)
{
    SC &controller = SC::sharedController();
    const auto albums = identities(controller.searchAlbums());
    const auto topTracks = identities(controller.topSearchTracks());
    const auto topAlbums = identities(controller.topSearchAlbums());
    const auto topPandora = identities(controller.topSearchPandora());
    // Five albums from four album names: One by Mix B and One by Mix D count separately.
    ASSERT_EQ(albums.size(), 5);
    controller.sortSearchTracks(SortType::Name);
    controller.sortSearchTracks(SortType::Album);
    controller.sortPandoraItems(SortType::Name);
    EXPECT_EQ(identities(controller.searchAlbums()), albums);
    EXPECT_EQ(identities(controller.topSearchTracks()), topTracks);
    EXPECT_EQ(identities(controller.topSearchAlbums()), topAlbums);
    EXPECT_EQ(identities(controller.topSearchPandora()), topPandora);

    searchAndWait(QStringLiteral("Mix"));
    expectTrackState(std::nullopt, std::nullopt);
    EXPECT_FALSE(controller.pandoraSortType().has_value());
    EXPECT_FALSE(controller.pandoraSortDirection().has_value());
    // The last track sort before the new search was also by Album, ascending. Had the state
    // survived, this click would give ZA; AZ shows that it was cleared.
    controller.sortSearchTracks(SortType::Album);
    expectTrackState(SortType::Album, SortDirection::AZ);
}

TEST_F(SortedResults, StationsSortOnlyByName)
{
    SC &controller = SC::sharedController();
    const QStringList replied{u("beta"), u("Alpha"), u("Zulu")};
    ASSERT_EQ(itemNames(controller.searchPandora()), replied);

    // A key other than Name is recorded, yet it sets no direction and leaves the stations in the
    // order Pandora sent them.
    controller.sortPandoraItems(SortType::Artist);
    EXPECT_EQ(controller.pandoraSortType(), SortType::Artist);
    EXPECT_FALSE(controller.pandoraSortDirection().has_value());
    EXPECT_EQ(itemNames(controller.searchPandora()), replied);

    controller.sortPandoraItems(SortType::Name);
    EXPECT_EQ(controller.pandoraSortType(), SortType::Name);
    EXPECT_EQ(controller.pandoraSortDirection(), SortDirection::AZ);
    EXPECT_EQ(itemNames(controller.searchPandora()), QStringList({u("Alpha"), u("Zulu"), u("beta")}));

    controller.sortPandoraItems(SortType::Album); // the direction stays as it was
    // Name was ascending two clicks ago, but the last key is now Album, so Name starts again at
    // AZ. The click after this one finds Name as the last key and turns to ZA.
    controller.sortPandoraItems(SortType::Name);
    EXPECT_EQ(controller.pandoraSortDirection(), SortDirection::AZ) << "another key came between";
    controller.sortPandoraItems(SortType::Name);
    EXPECT_EQ(controller.pandoraSortDirection(), SortDirection::ZA);
    EXPECT_EQ(itemNames(controller.searchPandora()), QStringList({u("beta"), u("Zulu"), u("Alpha")}));
}

TEST_F(SortedResults, SortingEmptyListsStillUpdatesTheState)
{
    SC &controller = SC::sharedController();
    controller.clearSearchResults();
    controller.sortSearchTracks(SortType::Artist);
    controller.sortSearchTracks(SortType::Artist);
    expectTrackState(SortType::Artist, SortDirection::ZA);
    controller.sortPandoraItems(SortType::Name);
    EXPECT_EQ(controller.pandoraSortDirection(), SortDirection::AZ);
    EXPECT_TRUE(controller.searchTracks().isEmpty());
    EXPECT_TRUE(controller.searchPandora().isEmpty());
}

// In these rows ZA follows only when the requested key is the current one and its direction is AZ.
// Half a state, a key without a direction or a direction without a key, leads to AZ like no state
// at all.
TEST(ResultOrder, DirectionRule)
{
    using RS = SortDirection;
    const struct {
        std::optional<SortType> type;
        std::optional<SortDirection> direction;
        SortType requested;
        SortDirection next;
    } cases[] = {
        {std::nullopt, std::nullopt, SortType::Name, RS::AZ},
        {SortType::Name, RS::AZ, SortType::Name, RS::ZA},
        {SortType::Name, RS::ZA, SortType::Name, RS::AZ},
        {SortType::Name, std::nullopt, SortType::Name, RS::AZ},
        {SortType::Name, RS::AZ, SortType::Artist, RS::AZ},
        {SortType::Album, RS::ZA, SortType::Artist, RS::AZ},
        {std::nullopt, RS::AZ, SortType::Album, RS::AZ},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResultSorting::nextDirection(c.type, c.direction, c.requested), c.next);
}

TEST(ResultOrder, KeysCompareAsComposedTextCodeUnitByCodeUnit)
{
    const QString composed = u("\xc3\x89mile");     // É as one character
    const QString decomposed = u("E\xcc\x81mile"); // E and a combining acute accent
    EXPECT_EQ(ResultSorting::comparisonKey(composed), ResultSorting::comparisonKey(decomposed));
    const std::pair<const char *, const char *> lessThan[] = {
        {"Zulu", "alpha"},          // every upper-case ASCII letter before every lower-case one
        {"Alph", "Alpha"},          // a prefix first
        {"", "A"},                  // the empty key first
        {"Zoo", "\xc3\x89mile"},    // ASCII before letters beyond it
        {"\xc3\x89mile", "\xc3\xa9mile"}, // letter case counts beyond ASCII too
        {"a\xc3\xa9", "a\xc3\xa9z"},
    };
    for (const auto &[a, b] : lessThan) {
        SCOPED_TRACE(std::string(a) + " < " + b);
        EXPECT_LT(ResultSorting::comparisonKey(u(a)), ResultSorting::comparisonKey(u(b)));
        EXPECT_FALSE(ResultSorting::comparisonKey(u(b)) < ResultSorting::comparisonKey(u(a)));
    }
}

// The order the sort uses is a strict weak order over any mix of ASCII and other texts, the
// condition std::sort relies on.
TEST(ResultOrder, MixedKeysFormAStrictWeakOrder)
{
    // Mixes texts that a comparison might treat differently: plain ASCII, canonical twins, a
    // ligature, and a character stored as a surrogate pair. By code unit that pair sorts below
    // U+E000, although its code point is higher.
    QStringList texts{u("alpha"), u("Alpha"), u("ALPHA"), u("\xc3\xa9t\xc3\xa9"), u("e\xcc\x81te\xcc\x81"),
                      u("\xc3\x89T\xc3\x89"), u("ete"), u("Ete"), u("Zulu"), u("zulu"), u(""), u(" "),
                      u("\xef\xac\x81"), u("fi"), u("\xe6\x9d\xb1\xe4\xba\xac"), u("\xf0\x9f\x8e\xb8"),
                      u("\xee\x80\x80"), u("a\xcc\x8a"), u("\xc3\xa5"), u("\xe2\x84\xab"), u("123"), u("12")};
    // With a fixed seed the shuffle does not change from run to run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    std::shuffle(texts.begin(), texts.end(), random);
    QStringList keys;
    for (const QString &text : texts)
        keys << ResultSorting::comparisonKey(text);
    const auto less = [](const QString &a, const QString &b) { return a < b; };
    const auto equivalent = [&](const QString &a, const QString &b) { return !less(a, b) && !less(b, a); };
    // Goes through every triple, 22 texts giving 10648 of them, because a single bad combination
    // is enough to break the order.
    for (const QString &a : keys) {
        EXPECT_FALSE(less(a, a));
        for (const QString &b : keys) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            for (const QString &c : keys) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                // The condition that is easiest to lose: if some pairs were compared one way and
                // others another, a could tie with b and b with c while a and c differ. std::sort
                // has undefined behaviour with such an order.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
    // Canonical equivalents are equal: the ring-above spellings and the angstrom sign.
    EXPECT_EQ(ResultSorting::comparisonKey(u("a\xcc\x8a")), ResultSorting::comparisonKey(u("\xc3\xa5")));
    EXPECT_EQ(ResultSorting::comparisonKey(u("\xe2\x84\xab")), ResultSorting::comparisonKey(u("\xc3\x85")));
}

} // namespace
