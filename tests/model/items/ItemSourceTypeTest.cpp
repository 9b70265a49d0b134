/*
 * Pins two related types: a bit set of services, and an enumeration that names a single service by
 * text. The set tests cover bit values, containment and set arithmetic, including bits that no
 * named service uses. The enumeration tests cover parsing from text, writing back to text and
 * conversion into a one-member set. Both types must agree on the same five services, so a new
 * service needs an entry in several of the tables here.
 */
#include "model/ItemSourceType.h"
#include "model/MusicItemSourceType.h"

#include <gtest/gtest.h>

namespace {

// The order matters: MembersHaveTheFixedLinkBits doubles its expected value at each step, so the
// members must stand in ascending bit order.
constexpr ItemSourceType kMembers[] = {ItemSourceType::iTunes, ItemSourceType::Spotify,
                                       ItemSourceType::Rdio, ItemSourceType::Pandora,
                                       ItemSourceType::AppleMusic};

TEST(ItemSourceType, MembersHaveTheFixedLinkBits)
{
    EXPECT_EQ(ItemSourceType::None.rawValue, 0u);
    quint64 expected = 1;
    for (ItemSourceType member : kMembers) {
        EXPECT_EQ(member.rawValue, expected);
        // The expected values run 1, 2, 4, 8, 16. Reordering or inserting a member in the type
        // would shift the bits and fail here.
        expected <<= 1;
    }
    EXPECT_EQ(ItemSourceType(), ItemSourceType::None);
}

TEST(ItemSourceType, MembershipOfRawValues)
{
    struct Case {
        quint64 raw;
        ItemSourceType probe;
        bool contained;
    };
    // Raw 3 is iTunes (1) plus Spotify (2). Probing it with iTunes | Rdio, which is 5, shares only
    // bit 1, so it is not contained. None has no bits to miss and is contained in every set, even
    // the empty one. Raw 32 lies above the highest named bit, 16.
    const Case cases[] = {
        {3, ItemSourceType::iTunes, true},
        {3, ItemSourceType::Spotify, true},
        {3, ItemSourceType::Rdio, false},
        {3, ItemSourceType::iTunes | ItemSourceType::Spotify, true},
        {3, ItemSourceType::iTunes | ItemSourceType::Rdio, false},
        {3, ItemSourceType::None, true},
        {0, ItemSourceType::None, true},
        {0, ItemSourceType::iTunes, false},
        {32, ItemSourceType::None, true},
        {32, ItemSourceType(32), true},
        {32 | 2, ItemSourceType::Spotify, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ItemSourceType(c.raw).contains(c.probe), c.contained)
            << "raw " << c.raw << " probe " << c.probe.rawValue;
    }
}

TEST(ItemSourceType, UnnamedBitsAreKeptButNameNoService)
{
    const ItemSourceType set(32);
    EXPECT_EQ(set.rawValue, 32u);
    for (ItemSourceType member : kMembers)
        EXPECT_FALSE(set.contains(member)) << member.rawValue;
    // A set holding only an unnamed bit is not empty, so emptiness must be judged by the raw value
    // and not by looking for known services.
    EXPECT_FALSE(set.isEmpty());
}

TEST(ItemSourceType, SetOperations)
{
    ItemSourceType set = ItemSourceType::iTunes;
    set.insert(ItemSourceType::Spotify);
    EXPECT_EQ(set.rawValue, 3u);
    set.insert(ItemSourceType::Spotify); // inserting twice changes nothing
    EXPECT_EQ(set.rawValue, 3u);
    set.remove(ItemSourceType::iTunes);
    EXPECT_EQ(set, ItemSourceType::Spotify);
    set.remove(ItemSourceType::Rdio); // removing an absent member changes nothing
    EXPECT_EQ(set, ItemSourceType::Spotify);

    // a is 67 and b is 70. The union is 71, the intersection 66, and a without b leaves 1. Bit 64
    // has no name but must pass through the operations like the others.
    const ItemSourceType a(1 | 2 | 64);
    const ItemSourceType b(2 | 4 | 64);
    EXPECT_EQ(a.united(b).rawValue, quint64(1 | 2 | 4 | 64));
    EXPECT_EQ(a.intersected(b).rawValue, quint64(2 | 64));
    EXPECT_EQ(a.subtracted(b).rawValue, 1u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, ItemSourceType(1 | 2 | 64));
    EXPECT_TRUE(ItemSourceType(0).isEmpty());
}

TEST(MusicItemSourceType, ExactRawValuesNameTheirCase)
{
    const std::pair<const char *, MusicItemSourceType> cases[] = {
        {"iTunes", MusicItemSourceType::iTunes},   {"Spotify", MusicItemSourceType::Spotify},
        {"Rdio", MusicItemSourceType::Rdio},       {"Pandora", MusicItemSourceType::Pandora},
        {"AppleMusic", MusicItemSourceType::AppleMusic},
    };
    for (const auto &[text, source] : cases) {
        const auto parsed = MusicItemSource::fromRawValue(QString::fromLatin1(text));
        // Parsing returns an optional, so the test stops here before the dereference below if the
        // text was not recognised.
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, source) << text;
        EXPECT_EQ(MusicItemSource::rawValue(source), QString::fromLatin1(text));
    }
}

TEST(MusicItemSourceType, OtherTextsNameNoService)
{
    // Matching is exact and covers the whole text: other letter case, surrounding spaces, a
    // trailing newline and extra letters are all refused rather than corrected.
    const char *const texts[] = {"itunes", "ITUNES", "applemusic", "Spotify ", " Rdio", "Pandora\n",
                                 "", "Apple Music", "Remote", "iTunesX"};
    for (const char *text : texts)
        EXPECT_FALSE(MusicItemSource::fromRawValue(QString::fromLatin1(text)).has_value()) << text;
}

TEST(MusicItemSourceType, EachCaseMapsToItsOneMemberSet)
{
    const std::pair<MusicItemSourceType, ItemSourceType> cases[] = {
        {MusicItemSourceType::iTunes, ItemSourceType::iTunes},
        {MusicItemSourceType::Spotify, ItemSourceType::Spotify},
        {MusicItemSourceType::Rdio, ItemSourceType::Rdio},
        {MusicItemSourceType::Pandora, ItemSourceType::Pandora},
        {MusicItemSourceType::AppleMusic, ItemSourceType::AppleMusic},
    };
    for (const auto &[source, set] : cases)
        EXPECT_EQ(MusicItemSource::toSourceSet(source), set) << set.rawValue;
}

} // namespace
