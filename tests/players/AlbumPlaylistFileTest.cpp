// The album's playlist file, in each of its forms.

#include "players/AlbumPlaylistFile.h"

#include <gtest/gtest.h>

namespace {

using Format = AlbumPlaylistFile::Format;

// The same songs in each form: the extended one with its header and a line a song's names, the
// addresses form with the addresses alone, nothing before the first and no line break after the
// last, which a player taking every line for a song (Elisa) would take for one more.
TEST(AlbumPlaylistFileTest, EachFormHoldsItsLinesAndNothingElse)
{
    const QList<AlbumPlaylistFile::Song> album{
        {QStringLiteral("file:///music/Caf%E9/01%20One.flac"), QStringLiteral("One"), QStringLiteral("Band"), 200,
         QStringLiteral("Record")},
        {QStringLiteral("file:///music/Caf%E9/02%20Two.flac"), QStringLiteral("Two\nLines"), QStringLiteral("Band"), -1,
         QStringLiteral("Record")},
        {QStringLiteral("file:///music/Caf%E9/03%20Three.flac"), QStringLiteral("Three"), {}, 90, QStringLiteral("Record")},
    };
    const struct {
        const char *name;
        QList<AlbumPlaylistFile::Song> songs;
        Format format;
        QByteArray contents;
    } rows[] = {
        {"an album, extended", album, Format::Extended,
         "#EXTM3U\n"
         "#EXTINF:200,Band - One\nfile:///music/Caf%E9/01%20One.flac\n"
         "#EXTINF:-1,Band - Two Lines\nfile:///music/Caf%E9/02%20Two.flac\n"
         "#EXTINF:90,Three\nfile:///music/Caf%E9/03%20Three.flac\n"},
        {"an album, the addresses alone", album, Format::Addresses,
         "file:///music/Caf%E9/01%20One.flac\nfile:///music/Caf%E9/02%20Two.flac\nfile:///music/Caf%E9/03%20Three.flac"},
        {"one song, the address alone", {album.constFirst()}, Format::Addresses, "file:///music/Caf%E9/01%20One.flac"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AlbumPlaylistFile::contents(row.songs, row.format), row.contents);
    }
}

} // namespace
