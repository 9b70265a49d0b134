#include "search/LibrarySearchStage.h"
#include "search/LibrarySongListCache.h"
#include "search/LoadedLibrarySongs.h"
#include "support/EventWait.h"
#include "support/HeldLibraryLoader.h"
#include "support/LibraryAnswers.h"
#include "support/LibraryFileItems.h"
#include "support/LibrarySong.h"
#include "support/SyntheticLibrary.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gold by Group (its songs 1, 2 and 4, one spelled in other case), Silver by Group (3), and
// a "One" of Gold by another artist (5).
std::shared_ptr<const LibrarySongList> smallLibrary()
{
    const auto song = [](const char *title, const char *album, const char *artist, quint64 id) {
        return LibrarySong{QString::fromUtf8(title), QString::fromUtf8(artist), QString::fromUtf8(album), {}, 0, 0,
                           false, id}
            .item();
    };
    return std::make_shared<const LibrarySongList>(QList<MusicLibraryItem>{
        song("One", "Gold", "Group", 1), song("Two", "Gold", "Group", 2), song("Elsewhere", "Silver", "Group", 3),
        song("Three", "GOLD", "group", 4), song("One", "Gold", "Other Artist", 5)});
}

// A track from outside the library: no play key, on disc 1.
LoadedLibrary::TrackQuery track(const QString &title, const QString &album, const QString &artist)
{
    return {title, album, artist, 1, std::nullopt};
}

// Records each answer as "label: id id ...", in the order they come.
class Answers
{
public:
    LoadedLibrary::SongsAnswer to(const char *label)
    {
        return [this, label](const QList<MusicLibraryItem> &songs) {
            QStringList ids;
            for (const MusicLibraryItem &song : songs)
                ids << QString::number(song.persistentID);
            m_given << QLatin1String(label) + QStringLiteral(": ") + ids.join(u' ');
        };
    }
    const QStringList &given() const { return m_given; }

private:
    QStringList m_given;
};

// Look-ups made while the library is read wait for it off the main thread, and all are
// answered on the main thread in the order asked, also one asked just as the list comes.
TEST(LoadedLibrarySongs, LookUpsWaitForTheListOffTheMainThreadAndAreAnsweredInOrder)
{
    HeldLibraryLoader held(smallLibrary());
    const LoadedLibrarySongs library(LibrarySongListCache(held.loader()));
    QObject context;
    Answers answers;

    library.albumSongs({QStringLiteral("gold"), QStringLiteral("GROUP"), 1}, &context, answers.to("album"));
    library.trackSongs(track(QStringLiteral("One"), QStringLiteral("Gold"), QStringLiteral("Nobody")), &context,
                       answers.to("missing"));
    EXPECT_TRUE(answers.given().isEmpty()) << "answered inside the call";
    ASSERT_TRUE(EventWait::until([&] { return held.loadsStarted() == 1; }));
    EXPECT_TRUE(EventWait::postedBlockRuns());
    EXPECT_TRUE(answers.given().isEmpty());

    held.release();
    library.trackSongs(track(QStringLiteral("one"), QStringLiteral("GOLD"), QStringLiteral("group")), &context,
                       answers.to("track"));
    ASSERT_TRUE(EventWait::until([&] { return answers.given().size() == 3; }));
    // Loaded now: still answered later, never inside the call.
    library.albumSongs({QStringLiteral("Silver"), QStringLiteral("Group"), 1}, &context, answers.to("loaded"));
    EXPECT_EQ(answers.given().size(), 3);
    ASSERT_TRUE(EventWait::until([&] { return answers.given().size() == 4; }));
    EXPECT_EQ(answers.given(), (QStringList{QStringLiteral("album: 1 2 4"), QStringLiteral("missing: "),
                                            QStringLiteral("track: 1"), QStringLiteral("loaded: 3")}));
    EXPECT_EQ(held.loadsStarted(), 1);
    EXPECT_FALSE(held.gaveUp());
}

// A look-up whose context goes before the answer is never answered, and what its answer
// holds is let go then, on the main thread; so is a look-up of a library object that has
// gone. The others are answered all the same.
TEST(LoadedLibrarySongs, ALookUpWhoseContextOrLibraryHasGoneIsDropped)
{
    HeldLibraryLoader held(smallLibrary());
    const LibrarySongListCache songs(held.loader());
    const LoadedLibrarySongs library(songs);
    QObject kept;
    auto gone = std::make_unique<QObject>();
    Answers answers;
    const auto holding = std::make_shared<int>(0);

    library.trackSongs(track(QStringLiteral("One"), QStringLiteral("Gold"), QStringLiteral("Group")), gone.get(),
                       [holding, record = answers.to("gone")](const QList<MusicLibraryItem> &found) { record(found); });
    library.trackSongs(track(QStringLiteral("Two"), QStringLiteral("Gold"), QStringLiteral("Group")), &kept,
                       answers.to("kept"));
    {
        const LoadedLibrarySongs goneLibrary(songs);
        goneLibrary.albumSongs({QStringLiteral("Gold"), QStringLiteral("Group"), 1}, &kept, answers.to("gone library"));
    }
    ASSERT_EQ(holding.use_count(), 2);
    gone.reset();
    EXPECT_EQ(holding.use_count(), 1) << "the dropped answer is still held";

    held.release();
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(answers.given(), QStringList{QStringLiteral("kept: 2")});
}

// An album plays the songs the library search showed in it, by the one rule both use, over
// a library with compilations, two-disc albums and names from many scripts, and songs whose
// texts try the corners of comparing while ignoring case. Searched for by its own title, an
// album shows all its songs; looked up with its texts in other case, it holds them still.
TEST(LoadedLibrarySongs, AnAlbumHoldsTheSongsTheSearchShowsInIt)
{
    SyntheticLibrary::Options options;
    options.trackCount = 1500;
    const LibraryFileItems items = libraryItemsOfDocument(SyntheticLibrary::document(options));
    ASSERT_TRUE(items);
    QList<MusicLibraryItem> songs = LibrarySongList::playableSongs(*items);
    const auto song = [](const char *title, const char *artist, const char *album, const char *albumArtist, quint32 disc,
                         qint32 number, bool compilation, quint64 id) {
        return LibrarySong{QString::fromUtf8(title), QString::fromUtf8(artist), QString::fromUtf8(album),
                           albumArtist ? QString::fromUtf8(albumArtist) : QString(), disc, number, compilation, id,
                           200000}
            .item();
    };
    const QString nfdCafe = QStringLiteral("Cafe\u0301 Noir");
    songs << song("Straße 2", "Kraftband", "Straßen", nullptr, 0, 2, false, 1)
          << song("Straße 1", "KRAFTBAND", "STRAßEN", nullptr, 1, 1, false, 2)
          << song("Σοφία 1", "ΣΟΦΟΣ", "Σοφία", nullptr, 0, 1, false, 3)
          << song("Σοφία 2", "Guest", "σοφία", "σοφος", 0, 2, false, 4)
          << LibrarySong{QStringLiteral("Noir 1"), QStringLiteral("Café"), nfdCafe, {}, 0, 1, false, 5}.item()
          << song("Noir 2", "CAFÉ", "Café Noir", nullptr, 0, 2, false, 6)
          << song("Mix", "Guest", "Sunrise", "Various Artists", 2, 4, false, 7)
          << song("Rise", "Sun Band", "Sunrise", nullptr, 2, 1, false, 8);
    const LibrarySongList list(songs);
    const LibrarySongListCache cache([&list] {
        return std::shared_ptr<const LibrarySongList>(&list, [](const LibrarySongList *) {});
    });
    const LoadedLibrarySongs library(cache);
    QObject context;

    QSet<QString> titles;
    int albumsCompared = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString title = list.albumTitle(i);
        if (titles.contains(title))
            continue;
        titles.insert(title);
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        ASSERT_TRUE(LibrarySearchStage::search(list, title, {}, tracks, albums));
        for (const AlbumPtr &album : albums) {
            if (album->name() != title)
                continue; // shown for a title that holds this one: maybe not all its songs
            QStringList shown;
            for (const TrackPtr &track : album->tracks())
                shown << track->id();
            for (const bool otherCase : {false, true}) {
                const auto spelt = [otherCase](const QString &text) { return otherCase ? text.toLower() : text; };
                QStringList found;
                bool answered = false;
                library.albumSongs({spelt(album->name()), spelt(album->artistName()), album->discNumber()}, &context,
                                   [&](const QList<MusicLibraryItem> &songs) {
                                       for (const MusicLibraryItem &song : songs)
                                           found << song.persistentIDString();
                                       answered = true;
                                   });
                ASSERT_TRUE(EventWait::until([&] { return answered; }));
                EXPECT_EQ(found, shown) << qPrintable(album->name()) << " by " << qPrintable(album->artistName())
                                        << ", disc " << album->discNumber() << (otherCase ? ", in lower case" : "");
            }
            ++albumsCompared;
        }
    }
    // Every album title once, the synthetic ones and the corners'.
    EXPECT_GE(albumsCompared, 100);
}

// An album from elsewhere (a catalogue, a linked computer) is named by its title, artist name
// and disc alone, and plays the library album of that key: the songs whose album title is the
// title and whose album's artist (album artist, else "Various Artists" for a compilation's
// song, else artist) is the name, all ignoring case; a song kept twice once.
TEST(LoadedLibrarySongs, AnAlbumFromElsewherePlaysTheLibraryAlbumOfItsKey)
{
    const auto song = [](const char *title, const char *artist, const char *album, const char *albumArtist,
                         qint32 number, bool compilation, quint64 id, quint32 disc = 0) {
        return LibrarySong{QString::fromUtf8(title), QString::fromUtf8(artist), QString::fromUtf8(album),
                           albumArtist ? QString::fromUtf8(albumArtist) : QString(), disc, number, compilation, id,
                           200000}
            .item();
    };
    const auto list = std::make_shared<const LibrarySongList>(QList<MusicLibraryItem>{
        song("Hit Parade", "Kara Webb", "Greatest Hits", "Various Artists", 1, true, 1),
        song("Other Voice", "Lou Marsh", "Greatest Hits", nullptr, 2, true, 2),
        song("Kara First", "Kara Webb", "Greatest Hits", nullptr, 1, false, 3),
        song("Lou Only", "Lou Marsh", "Greatest Hits", "Lou Marsh", 1, false, 4),
        song("Kara Second", "Kara Webb", "Greatest Hits", nullptr, 2, false, 5),
        song("Duet", "Guest", "Party", "Host", 2, false, 6),
        song("Opening", "Host", "Party", nullptr, 1, false, 7),
        song("Kara First", "KARA WEBB", "greatest hits", nullptr, 1, false, 8), // a backup copy
        song("Encore", "Kara Webb", "Greatest Hits", nullptr, 1, false, 9, 2),
    });
    const LoadedLibrarySongs library(LibrarySongListCache([list] { return list; }));
    QObject context;
    const struct {
        const char *name;
        LoadedLibrary::AlbumQuery album;
        QStringList played; // persistent ids
    } cases[] = {
        {"the compilation, named in other case, disc unknown", {QStringLiteral("GREATEST HITS"), QStringLiteral("various artists"), 0},
         {QStringLiteral("1"), QStringLiteral("2")}},
        {"an artist's own album, a copy kept twice once", {QStringLiteral("Greatest Hits"), QStringLiteral("Kara Webb"), 1},
         {QStringLiteral("3"), QStringLiteral("5")}},
        {"its second disc", {QStringLiteral("Greatest Hits"), QStringLiteral("kara webb"), 2}, {QStringLiteral("9")}},
        {"named by its album artist", {QStringLiteral("Greatest Hits"), QStringLiteral("Lou Marsh"), 1}, {QStringLiteral("4")}},
        {"the album artist's album with a guest's song", {QStringLiteral("Party"), QStringLiteral("Host"), 1},
         {QStringLiteral("7"), QStringLiteral("6")}},
        {"a guest's name finds no album", {QStringLiteral("Party"), QStringLiteral("Guest"), 1}, {}},
        {"an unknown artist finds no album", {QStringLiteral("Greatest Hits"), QStringLiteral("Nobody"), 1}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        library.albumSongs(c.album, &context, answers.to("album"));
        ASSERT_TRUE(EventWait::until([&] { return answers.given().size() == 1; }));
        EXPECT_EQ(answers.given().constFirst(), QStringLiteral("album: ") + c.played.join(u' '));
    }
}

} // namespace
