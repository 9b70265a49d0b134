#include "search/LibrarySongListCache.h"
#include "search/LoadedLibrarySongs.h"
#include "support/EventWait.h"
#include "support/HeldLibraryLoader.h"
#include "support/LibraryAnswers.h"
#include "support/LibrarySong.h"

#include <QObject>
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

    library.albumSongs(QStringLiteral("gold"), QStringLiteral("GROUP"), &context, answers.to("album"));
    library.trackSongs(QStringLiteral("One"), QStringLiteral("Gold"), QStringLiteral("Nobody"), &context,
                       answers.to("missing"));
    EXPECT_TRUE(answers.given().isEmpty()) << "answered inside the call";
    ASSERT_TRUE(EventWait::until([&] { return held.loadsStarted() == 1; }));
    EXPECT_TRUE(EventWait::postedBlockRuns());
    EXPECT_TRUE(answers.given().isEmpty());

    held.release();
    library.trackSongs(QStringLiteral("one"), QStringLiteral("GOLD"), QStringLiteral("group"), &context,
                       answers.to("track"));
    ASSERT_TRUE(EventWait::until([&] { return answers.given().size() == 3; }));
    // Loaded now: still answered later, never inside the call.
    library.albumSongs(QStringLiteral("Silver"), QStringLiteral("Group"), &context, answers.to("loaded"));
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

    library.trackSongs(QStringLiteral("One"), QStringLiteral("Gold"), QStringLiteral("Group"), gone.get(),
                       [holding, record = answers.to("gone")](const QList<MusicLibraryItem> &found) { record(found); });
    library.trackSongs(QStringLiteral("Two"), QStringLiteral("Gold"), QStringLiteral("Group"), &kept,
                       answers.to("kept"));
    {
        const LoadedLibrarySongs goneLibrary(songs);
        goneLibrary.albumSongs(QStringLiteral("Gold"), QStringLiteral("Group"), &kept, answers.to("gone library"));
    }
    ASSERT_EQ(holding.use_count(), 2);
    gone.reset();
    EXPECT_EQ(holding.use_count(), 1) << "the dropped answer is still held";

    held.release();
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(answers.given(), QStringList{QStringLiteral("kept: 2")});
}

} // namespace
