#include "search/LibraryTextTable.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A text as a library reader hands it out: its own storage, shared with the reader (one
// QString for every song of an artist).
struct ReaderText {
    explicit ReaderText(const char *text)
        : item(QString::fromUtf8(text))
        , reader(item)
    {
    }
    QString item;
    QString reader;
};

// A reader shares a text between songs only while it reads them: a text equal to one already
// interned, in a storage of its own (the same name once as an artist, then as an album
// artist), is let go when the reader moves on, and the allocator hands its storage to the
// next text of that length. That text is another one, with an id of its own.
TEST(LibraryTextTable, ATextInTheStorageOfOneLetGoIsTakenForItself)
{
    const QStringList names = {
        QStringLiteral("Feat Band"), QStringLiteral("Kara Webb"), QStringLiteral("Lou Marsh"),
        QStringLiteral("Night Songs"), QStringLiteral("Greatest Hits"), QStringLiteral("Ann Stage"),
    };
    LibraryTextTable table;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const ReaderText asArtist(name.toUtf8().constData());
        const LibraryTextTable::Id known = table.intern(asArtist.item);
        EXPECT_EQ(table.text(known), name);
        {
            const ReaderText asAlbumArtist(name.toUtf8().constData());
            ASSERT_NE(asAlbumArtist.item.constData(), asArtist.item.constData());
            EXPECT_EQ(table.intern(asAlbumArtist.item), known);
        }
        // Another text of the same length, in fresh storage (most likely the storage just let go).
        QString other = name;
        std::reverse(other.begin(), other.end());
        const ReaderText next(other.toUtf8().constData());
        const LibraryTextTable::Id id = table.intern(next.item);
        EXPECT_NE(id, known);
        EXPECT_EQ(table.text(id), other);
    }
    table.finishInterning();
    EXPECT_EQ(table.size(), 2 * names.size());
}

} // namespace
