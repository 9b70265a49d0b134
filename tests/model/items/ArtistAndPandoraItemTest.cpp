/*
 * Checks how an artist compares, describes itself and reports its services, and how a Pandora
 * station turns into a dictionary and back. The artist tests build objects through the
 * shared-pointer factory and only read from them or call look-ups. The station tests go in both
 * directions: an item written out must give two string entries, and a dictionary read in must give
 * an item or a null pointer. No state is shared between the tests.
 */
#include "model/Artist.h"
#include "model/PandoraItem.h"

#include <gtest/gtest.h>

namespace {

TEST(Artist, EqualityIsByNameIgnoringCase)
{
    // Id and source differ from those of the compared artists, so a match can come from the name
    // alone.
    const ArtistPtr adele = Artist::create(QStringLiteral("1"), QStringLiteral("Adele"),
                                           std::nullopt, ItemSourceType::Spotify);
    struct Case {
        const char *name;
        bool equal;
    };
    // The trailing space and the missing last letter must both break equality: names are neither
    // trimmed nor matched by prefix.
    const Case cases[] = {{"ADELE", true}, {"adele", true}, {"Adele ", false}, {"Adel", false}};
    for (const Case &c : cases) {
        const ArtistPtr other = Artist::create(QStringLiteral("2"), QString::fromUtf8(c.name),
                                               std::nullopt, ItemSourceType::iTunes);
        EXPECT_EQ(*adele == *other, c.equal) << c.name;
    }
}

TEST(Artist, CreationDescriptionAndSourceTest)
{
    const QString address = QStringLiteral("http://127.0.0.1:1/a.jpg");
    const ArtistPtr artist = Artist::create(QStringLiteral("1"), QStringLiteral("Adele"), address,
                                            ItemSourceType::iTunes | ItemSourceType::Spotify);
    EXPECT_EQ(artist->imageURL(), address);
    EXPECT_TRUE(artist->albums().isEmpty());
    EXPECT_TRUE(artist->image().isNull());
    EXPECT_EQ(artist->description(), QStringLiteral("Artist: \n Name: Adele"));
    EXPECT_TRUE(artist->isArtistType(ItemSourceType::Spotify));
    // None is the empty set, so it is contained in whatever the artist has. The next check fails
    // because Rdio is absent: a combined probe needs all its bits, not just one.
    EXPECT_TRUE(artist->isArtistType(ItemSourceType::None));
    EXPECT_FALSE(artist->isArtistType(ItemSourceType::Spotify | ItemSourceType::Rdio));

    // An artist never gains a service through the look-ups.
    artist->getiTunesPlayKey();
    artist->getSpotifyPlayKey();
    artist->getRdioPlayKey();
    EXPECT_EQ(artist->sourceType(), ItemSourceType::iTunes | ItemSourceType::Spotify);
}

TEST(PandoraItem, DictionaryHasExactlyTheTwoTexts)
{
    const std::pair<const char *, const char *> cases[] = {{"123", "Jazz Radio"}, {"", ""}};
    for (const auto &[id, name] : cases) {
        const PandoraItem item(QString::fromUtf8(id), QString::fromUtf8(name));
        const QVariantMap dictionary = item.itemToDictionary();
        // QVariantMap returns its keys in ascending order, so this comparison also rules out extra
        // keys.
        EXPECT_EQ(dictionary.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
        // The type is checked separately because toString() would also turn a number into text and
        // hide a wrong type.
        EXPECT_EQ(dictionary.value(QStringLiteral("id")).typeId(), QMetaType::QString);
        EXPECT_EQ(dictionary.value(QStringLiteral("id")).toString(), QString::fromUtf8(id));
        EXPECT_EQ(dictionary.value(QStringLiteral("name")).toString(), QString::fromUtf8(name));
    }
}

TEST(PandoraItem, CopyIsANewObjectWithTheSameTexts)
{
    const PandoraItem item(QStringLiteral("123"), QStringLiteral("Jazz Radio"));
    const PandoraItemPtr copy = PandoraItem::copyItem(item);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), &item);
    EXPECT_EQ(copy->id(), item.id());
    EXPECT_EQ(copy->name(), item.name());
}

TEST(PandoraItem, ReadsAPeerStationDictionaryLeniently)
{
    struct Case {
        const char *what;
        QVariantMap dictionary;
        bool readable;
    };
    // A row is readable when both keys are present and hold strings. The number 9 is refused
    // although it could be converted to "9".
    const Case cases[] = {
        {"both texts", {{"id", "9"}, {"name", "Jazz"}}, true},
        {"empty texts", {{"id", ""}, {"name", ""}}, true},
        {"extra keys ignored", {{"id", "9"}, {"name", "Jazz"}, {"x", 1}}, true},
        {"id missing", {{"name", "Jazz"}}, false},
        {"name missing", {{"id", "9"}}, false},
        {"id a number", {{"id", 9}, {"name", "Jazz"}}, false},
        {"name a list", {{"id", "9"}, {"name", QVariantList{"Jazz"}}}, false},
        {"empty", {}, false},
    };
    for (const Case &c : cases) {
        const PandoraItemPtr item = PandoraItem::fromDictionary(c.dictionary);
        EXPECT_EQ(item != nullptr, c.readable) << c.what;
        if (item) {
            EXPECT_EQ(item->id(), c.dictionary.value(QStringLiteral("id")).toString()) << c.what;
            EXPECT_EQ(item->name(), c.dictionary.value(QStringLiteral("name")).toString()) << c.what;
        }
    }
}

} // namespace
