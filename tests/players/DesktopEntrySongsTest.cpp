/*
 * Checks that Totem's own way opens every song of an album through a desktop entry. The way found
 * for Totem builds a PlayerOwnWay from a request. A temporary entry then points at a marker
 * program whose recorded arguments show what was handed over and in which order. A second request
 * names an entry that does not exist, to show how failure is reported.
 */
#include "platform/MusicLibraryItem.h"
#include "players/DesktopEntrySongs.h"
#include "players/PlayerOwnWays.h"
#include "support/EventWait.h"
#include "support/MarkerProgram.h"
#include "support/TemporaryXdgFolders.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

// Totem plays an album's playlist file from its last song: its songs go through its desktop
// entry, every one, in play order, and a failed entry is said so.
namespace {

const QStringList kAudio{QStringLiteral("audio/flac")};

PlayerOwnWay::Request request(const QString &entry, const QList<QByteArray> &paths)
{
    PlayerOwnWay::Request request;
    for (const QByteArray &path : paths)
        request.songs.append({MusicLibraryItem::fileAddress(path), {}, {}, -1, {}});
    // One path makes a single song, two or more an album: the three paths below give true.
    request.isAlbum = paths.size() > 1;
    request.desktopEntry = entry;
    return request;
}

TEST(DesktopEntrySongs, TotemIsHandedEverySongThroughItsEntryInPlayOrder)
{
    const std::optional<PlayerOwnWays::Way> totem = PlayerOwnWays::of(QStringLiteral("org.mpris.MediaPlayer2.totem"), {});
    ASSERT_TRUE(totem);
    EXPECT_EQ(totem->desktopEntry, QStringLiteral("org.gnome.Totem.desktop"));
    EXPECT_TRUE(PlayerOwnWays::of({}, QStringLiteral("org.gnome.Totem")));

    TemporaryXdgFolders desktop;
    ASSERT_TRUE(desktop.isValid());
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    const QString id = QStringLiteral("trovine-test-totem-%1.desktop").arg(QCoreApplication::applicationPid());
    // The last 8 characters, ".desktop", are cut from the name given here, while the request names
    // the full id.
    ASSERT_FALSE(desktop.writeDesktopEntry(id.chopped(8), QStringLiteral("Videos"), program.path() + QStringLiteral(" %U"), kAudio)
                     .isEmpty());
    // Files that sort otherwise than they play, one with a name that is not UTF-8.
    const QList<QByteArray> paths{QByteArrayLiteral("/music/Live [2001]/03 c.flac"), QByteArrayLiteral("/music/Live [2001]/01 b\xe9.flac"),
                                  QByteArrayLiteral("/music/Live [2001]/02 a.flac")};
    std::unique_ptr<PlayerOwnWay> way = totem->make(request(id, paths));
    std::optional<QString> failed;
    // Connected before start(), so a failure reported during that call is caught too.
    QObject::connect(way.get(), &PlayerOwnWay::failed, [&](const QString &why) { failed = why; });
    way->start();
    ASSERT_TRUE(program.waitForRun());
    QStringList expected;
    for (const QByteArray &path : paths)
        expected.append(QFile::decodeName(path));
    // The order must be 03, 01, 02 as listed; sorted by name, the songs would come as 01, 02, 03.
    EXPECT_EQ(program.arguments(), expected);
    // Delivers what is still queued, so that a late failure would show in the next check.
    EventWait::drainPosted();
    EXPECT_FALSE(failed);
    EXPECT_TRUE(way->asksForPlay());

    // An entry that is not installed.
    std::unique_ptr<PlayerOwnWay> missing = totem->make(request(QStringLiteral("trovine-test-no-such.desktop"), paths));
    QObject::connect(missing.get(), &PlayerOwnWay::failed, [&](const QString &why) { failed = why; });
    missing->start();
    ASSERT_TRUE(EventWait::until([&] { return failed.has_value(); }));
    EXPECT_TRUE(failed->startsWith(QStringLiteral("its desktop entry could not be opened"))) << failed->toStdString();
}

} // namespace
