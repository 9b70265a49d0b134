#include "platform/MusicFolderLibrary.h"
#include "platform/MusicLibraryItem.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <string>

// A song's location turned into the path of its file and the address a player is sent: the
// bytes of the file's name, whatever their encoding, go through unchanged.
namespace {

// Path bytes for a failure message, percent-encoded but for the slashes and spaces.
std::string readable(const QByteArray &path)
{
    return path.isNull() ? std::string("<none>") : path.toPercentEncoding("/ ").toStdString();
}

TEST(MusicLibraryItem, LocationsGiveThePathBytesAndThePlayersAddress)
{
    const struct {
        const char *location;
        const char *path;    // nullptr: names no local file
        const char *address; // what a player is sent
    } cases[] = {
        {"file:///music/a%20b/01%20One.mp3", "/music/a b/01 One.mp3", "file:///music/a%20b/01%20One.mp3"},
        {"file:///music/%C3%89t%C3%A9.flac", "/music/\xc3\x89t\xc3\xa9.flac", "file:///music/%C3%89t%C3%A9.flac"},
        // Characters written as they are stand for their UTF-8 bytes.
        {"file:///music/\xc3\x89t\xc3\xa9 %231.flac", "/music/\xc3\x89t\xc3\xa9 #1.flac",
         "file:///music/%C3%89t%C3%A9%20%231.flac"},
        // Latin-1 bytes, which are no UTF-8: kept byte for byte.
        {"file:///music/Caf%E9/%E9t%E9%20Foxtrot.flac", "/music/Caf\xe9/\xe9t\xe9 Foxtrot.flac",
         "file:///music/Caf%E9/%E9t%E9%20Foxtrot.flac"},
        {"file:///music/%e9t%e9.flac", "/music/\xe9t\xe9.flac", "file:///music/%E9t%E9.flac"},
        // The form library files write, and other spellings of this machine's files.
        {"file://localhost/music/%E9t%E9.flac", "/music/\xe9t\xe9.flac", "file:///music/%E9t%E9.flac"},
        {"file://LocalHost/music/a.mp3", "/music/a.mp3", "file:///music/a.mp3"},
        {"file:/music/a.mp3", "/music/a.mp3", "file:///music/a.mp3"},
        {"file:///music/./Caf%E9/../%E9t%E9.flac", "/music/\xe9t\xe9.flac", "file:///music/%E9t%E9.flac"},
        {"file:///music//Caf%E9/", "/music/Caf\xe9", "file:///music/Caf%E9"},
        // No name holds a '/': an encoded one separates like any other.
        {"file:///music/a%2Fb.mp3", "/music/a/b.mp3", "file:///music/a/b.mp3"},
        {"file:///music/a.mp3?t=1#start", "/music/a.mp3", "file:///music/a.mp3"},
        {"file:///music/100%.mp3", "/music/100%.mp3", "file:///music/100%25.mp3"},
        // mpv's MPRIS plugin encodes characters QUrl leaves as they are.
        {"file:///music/%5B1%5D%3Bx%3Dy.mp3", "/music/[1];x=y.mp3", "file:///music/[1];x=y.mp3"},
        {"file://server/music/a.mp3", nullptr, nullptr},
        {"http://example.com/music/a.mp3", nullptr, nullptr},
        {"file:music/a.mp3", nullptr, nullptr},
        // A NUL ends a name for the system: the path would name another file than the address.
        {"file:///music/notes.txt%00.mp3", nullptr, nullptr},
        {"file:///music/a%00/b.mp3", nullptr, nullptr},
        {"/music/a.mp3", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const QString location = QString::fromUtf8(c.location);
        SCOPED_TRACE(c.location);
        const QByteArray path = MusicLibraryItem::localFilePathBytes(location);
        const QString address = MusicLibraryItem::localFileAddress(location);
        if (!c.path) {
            EXPECT_TRUE(path.isNull()) << readable(path);
            EXPECT_TRUE(address.isNull()) << address.toStdString();
            continue;
        }
        EXPECT_EQ(readable(path), readable(c.path));
        EXPECT_EQ(address, QString::fromLatin1(c.address));
        // The address sent names the same bytes again.
        EXPECT_EQ(readable(MusicLibraryItem::localFilePathBytes(address)), readable(path));
        EXPECT_EQ(MusicLibraryItem::localFileAddress(address), address);
    }
}

TEST(MusicLibraryItem, EveryByteOfANameComesBackFromItsAddress)
{
    // The music folder's reader writes each song's address from its path's bytes; playing the
    // song and reading its artwork go back from that address to the file.
    for (int byte = 1; byte <= 0xFF; ++byte) {
        if (byte == '/')
            continue;
        const QByteArray path = QByteArray("/music/a") + char(byte) + "z.mp3";
        const QString address = MusicLibraryItem::fileAddress(path);
        for (const QString &location : QStringList{address, QStringLiteral("file://localhost") + address.sliced(7)}) {
            EXPECT_EQ(readable(MusicLibraryItem::localFilePathBytes(location)), readable(path)) << location.toStdString();
            EXPECT_EQ(MusicLibraryItem::localFileAddress(location), address) << location.toStdString();
        }
    }
}

} // namespace
