#include "search/LibraryAlbumSongs.h"
#include "search/LibrarySongList.h"
#include "support/LibrarySong.h"

#include <QList>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One song of the album "Set" by "Band" (its album artist), disc 1: title, artist, track
// number (0: none), length in milliseconds (0: not known).
struct Song {
    const char *title;
    const char *artist;
    qint32 number;
    quint32 milliseconds;
};

// The ids of the songs the album holds, in its order; the songs get ids 1, 2, … in list order.
std::vector<quint64> heldIds(const QList<Song> &songs)
{
    QList<MusicLibraryItem> items;
    quint64 id = 1;
    for (const Song &song : songs)
        items.append(LibrarySong{QString::fromUtf8(song.title), QString::fromUtf8(song.artist), QStringLiteral("Set"),
                                 QStringLiteral("Band"), 0, song.number, false, id++, song.milliseconds}
                         .item());
    const LibrarySongList list(items);
    std::vector<quint64> ids;
    for (const qsizetype song : LibraryAlbumSongs(list, QStringLiteral("Set"), QStringLiteral("Band"), 1).songs())
        ids.push_back(list.persistentID(song));
    return ids;
}

// An album holds a song kept twice once, and every other song once, however much it looks
// like another: a copy is the same recording (title, artist, number and a length within a
// second).
TEST(LibraryAlbumSongs, HoldsACopyOfOneRecordingOnceAndEveryOtherSong)
{
    const struct {
        const char *name;
        QList<Song> songs;
        std::vector<quint64> held;
    } cases[] = {
        {"an album copied whole", {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 31000}}, {1}},
        {"the same CD ripped twice, other case, lengths apart by rounding",
         {{"Intro", "Band", 1, 31000}, {"INTRO", "band", 1, 31420}}, {1}},
        {"lengths one second apart", {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 32000}}, {1}},
        {"lengths just over a second apart", {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 32001}}, {1, 2}},
        {"the same title and track number, 31 s and 47 s",
         {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 47000}}, {1, 2}},
        {"untagged skits without track numbers, of different lengths",
         {{"Skit", "Band", 0, 12000}, {"Skit", "Band", 0, 25000}, {"Skit", "Band", 0, 12300}, {"Skit", "Band", 0, 40000}},
         {1, 2, 4}},
        {"two lengths not known: nothing tells them apart", {{"Skit", "Band", 0, 0}, {"Skit", "Band", 0, 0}}, {1}},
        {"one length not known", {{"Skit", "Band", 0, 0}, {"Skit", "Band", 0, 9000}}, {1, 2}},
        {"another artist", {{"Intro", "Band", 1, 31000}, {"Intro", "Band feat. Guest", 1, 31000}}, {1, 2}},
        {"takes 0.8 s apart in turn: each is compared with the songs kept",
         {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 31800}, {"Intro", "Band", 1, 32600}}, {1, 3}},
        {"a set ripped into two folders without disc tags: track order, list order where numbers tie",
         {{"Intro", "Band", 1, 31000}, {"First Half", "Band", 2, 300000}, {"Intro", "Band", 1, 47000},
          {"Second Half", "Band", 2, 280000}},
         {1, 3, 2, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldIds(c.songs), c.held);
    }
}

} // namespace
