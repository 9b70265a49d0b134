/*
 * Checks how a model item reports writes, treats its image and ends its life, partly through Track
 * and Album objects. Most tests attach RecordingDelegate objects that share one QStringList, write
 * to the item and compare the whole log, so a missing, doubled or reordered call shows up. The log
 * is declared before the delegates because they keep a raw pointer to it. The last two tests let
 * go of or build items on a std::thread; they need a running QCoreApplication and a test body on
 * the main thread, where the handed-over work is finished.
 */
#include "RecordingDelegate.h"

#include "support/EventWait.h"

#include "model/Album.h"
#include "model/MusicItem.h"
#include "model/Track.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The arguments after the name are album, artist, length, explicit flag and track number. The
// default name matters: RecordingDelegate writes it into the log, so expected entries read
// "track:item:Song".
TrackPtr makeTrack(const QString &name = QStringLiteral("Song"))
{
    return Track::UnknownTrack(QStringLiteral("t1"), name, QStringLiteral("Record"),
                               QStringLiteral("Band"), 200, false, 1);
}

TEST(MusicItem, NewItemHasItsDefaultsAndToldNobody)
{
    QStringList log;
    RecordingDelegate delegate(QStringLiteral("d"), &log);
    const MusicItemPtr item =
        MusicItem::create(ItemSourceType::Spotify, QStringLiteral("id-1"), QStringLiteral("Name"));
    // The delegate can be attached only once create() has returned, so the empty log at the end
    // covers attaching and reading, not construction.
    item->setDelegate(&delegate);

    EXPECT_EQ(item->sourceType(), ItemSourceType::Spotify);
    EXPECT_EQ(item->id(), QStringLiteral("id-1"));
    EXPECT_EQ(item->name(), QStringLiteral("Name"));
    EXPECT_EQ(item->discNumber(), 1u);
    EXPECT_EQ(item->discCount(), 1u);
    // The keys and the image address are optionals: a new item has no value at all, which differs
    // from holding an empty string.
    EXPECT_FALSE(item->iTunesPlayKey());
    EXPECT_FALSE(item->spotifyPlayKey());
    EXPECT_FALSE(item->rdioPlayKey());
    EXPECT_FALSE(item->imageURL());
    EXPECT_TRUE(item->image().isNull());
    EXPECT_TRUE(item->shouldFetchImage());
    EXPECT_FALSE(item->fetchingImage());
    EXPECT_TRUE(log.isEmpty());
}

// Writes are not filtered by comparing old and new values, so a delegate may be called when
// nothing changed and must tolerate that.
TEST(MusicItem, EverySourceWriteTellsTheDelegateOnceEvenWhenUnchanged)
{
    QStringList log;
    RecordingDelegate delegate(QStringLiteral("d"), &log);
    const MusicItemPtr item =
        MusicItem::create(ItemSourceType::iTunes, QStringLiteral("id"), QStringLiteral("A"));
    item->setDelegate(&delegate);

    struct Step {
        const char *what;
        std::function<void()> write;
        quint64 expectedRaw;
    };
    // The steps build on one another, so their order matters. The item starts with iTunes (1);
    // adding Spotify gives 1 | 2 = 3, adding it again leaves 3, removing iTunes leaves 2, and
    // removing the absent Rdio still leaves 2.
    const Step steps[] = {
        {"same value", [&] { item->setSourceType(ItemSourceType::iTunes); }, 1},
        {"insert", [&] { item->insertSourceType(ItemSourceType::Spotify); }, 3},
        {"insert present", [&] { item->insertSourceType(ItemSourceType::Spotify); }, 3},
        {"remove", [&] { item->removeSourceType(ItemSourceType::iTunes); }, 2},
        {"remove absent", [&] { item->removeSourceType(ItemSourceType::Rdio); }, 2},
    };
    for (const Step &step : steps) {
        // Emptied before each write, so the one-entry comparison below counts this step's calls
        // alone.
        log.clear();
        step.write();
        EXPECT_EQ(log, QStringList{QStringLiteral("d:item:A")}) << step.what;
        EXPECT_EQ(item->sourceType().rawValue, step.expectedRaw) << step.what;
    }
}

TEST(MusicItem, TrackSourceWriteTellsItsDelegateThenItsAlbum)
{
    QStringList log;
    RecordingDelegate trackDelegate(QStringLiteral("track"), &log);
    RecordingDelegate albumDelegate(QStringLiteral("album"), &log);
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), QString(),
                                               QStringLiteral("Record"), QStringLiteral("Band"));
    const TrackPtr track = makeTrack();
    // Both directions are set: the track needs its link to the album to report a source write, and
    // the album needs the track in its list.
    track->setAlbum(album);
    album->setTracks({track});
    // The delegates come after the linking, so whatever the linking reports cannot enter the log.
    album->setAlbumDelegate(&albumDelegate);
    track->setDelegate(&trackDelegate);

    track->insertSourceType(ItemSourceType::Spotify);
    // Both delegates write to the same list, so this comparison also fixes the order: the track's
    // own delegate first, then the album's.
    EXPECT_EQ(log, (QStringList{QStringLiteral("track:item:Song"),
                                QStringLiteral("album:trackSources")}));

    log.clear();
    track->setSourceType(track->sourceType()); // unchanged write: the same two calls
    EXPECT_EQ(log, (QStringList{QStringLiteral("track:item:Song"),
                                QStringLiteral("album:trackSources")}));
}

TEST(MusicItem, SourceWriteWithoutDelegateOrAlbumCallsNothing)
{
    QStringList log;
    RecordingDelegate albumDelegate(QStringLiteral("album"), &log);
    const TrackPtr track = makeTrack();
    {
        // An album that has gone away is not told: the track's link is weak.
        const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), QString(),
                                                   QStringLiteral("Record"), QStringLiteral("Band"));
        // Without a listening album delegate the empty log would prove nothing: a call that still
        // reached the album would leave "album:trackSources" there.
        album->setAlbumDelegate(&albumDelegate);
        track->setAlbum(album);
    }
    EXPECT_EQ(track->album(), nullptr);
    track->insertSourceType(ItemSourceType::Spotify);
    // The write itself takes effect even with nobody to tell.
    EXPECT_EQ(track->sourceType(), ItemSourceType::Spotify);
    EXPECT_TRUE(log.isEmpty());
}

TEST(MusicItem, DestroyedDelegateIsNoLongerCalled)
{
    QStringList log;
    const MusicItemPtr item =
        MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("A"));
    {
        RecordingDelegate delegate(QStringLiteral("d"), &log);
        item->setDelegate(&delegate);
        EXPECT_EQ(item->delegate(), &delegate);
    }
    EXPECT_EQ(item->delegate(), nullptr);
    // Both kinds of write are tried, since a source write and an image write each notify the
    // delegate; a stale pointer would be used here.
    item->setSourceType(ItemSourceType::Rdio);
    item->setImage(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(log.isEmpty());
}

TEST(MusicItem, DestructionDoesNotCallTheDelegates)
{
    QStringList log;
    RecordingDelegate delegate(QStringLiteral("d"), &log);
    {
        TrackPtr track = makeTrack();
        AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), QString(),
                                             QStringLiteral("Record"), QStringLiteral("Band"));
        track->setAlbum(album);
        album->setTracks({track});
        // One delegate takes all three roles, so a call from any of them during destruction lands
        // in the same log.
        album->setDelegate(&delegate);
        album->setAlbumDelegate(&delegate);
        track->setDelegate(&delegate);
        track->setImage(QImage(2, 2, QImage::Format_RGB32));
        // The setup writes have already been reported; from here on only destruction could add an
        // entry.
        log.clear();
        int imageSignals = 0;
        // The casts give the braced list a single element type, as Album and Track pointers would
        // not deduce to one.
        for (MusicItem *item : {static_cast<MusicItem *>(album.get()), static_cast<MusicItem *>(track.get())})
            QObject::connect(item, &MusicItem::imageChanged, [&imageSignals] { ++imageSignals; });
        // The album goes first while the track is still held here, so the track outlives the album
        // it was linked to.
        album.reset();
        track.reset();
        EXPECT_EQ(imageSignals, 0);
    }
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(',')).toStdString();
}

TEST(MusicItem, EveryImageWriteNotifiesObserversAndTheDelegate)
{
    QStringList log;
    RecordingDelegate delegate(QStringLiteral("d"), &log);
    const MusicItemPtr item =
        MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("A"));
    item->setDelegate(&delegate);
    QList<QImage> emitted;
    QObject::connect(item.get(), &MusicItem::imageChanged,
                     [&emitted](const QImage &image) { emitted.append(image); });

    QImage art(8, 8, QImage::Format_RGB32);
    art.fill(Qt::red);
    // The same art twice covers the unchanged write; the null image and the placeholder cover the
    // two values that are stored without scaling.
    const QImage writes[] = {art, art, QImage(), MusicItem::sharedAlbumArtworkImage()};
    for (const QImage &image : writes) {
        log.clear();
        const qsizetype before = emitted.size();
        item->setImage(image);
        // Exactly one more emission per write. ASSERT stops the test here, because last() on an
        // empty list would be invalid.
        ASSERT_EQ(emitted.size(), before + 1);
        EXPECT_EQ(emitted.last(), item->image());
        // Real art is stored normalised to the artwork size; nothing and the placeholder are
        // stored as they are.
        if (image.isNull() || MusicItem::isPlaceholderImage(image))
            EXPECT_EQ(emitted.last().cacheKey(), image.cacheKey());
        else
            EXPECT_EQ(emitted.last().size(), QSize(176, 176));
        EXPECT_EQ(log, QStringList{QStringLiteral("d:item:A")});
    }

    // Observers that bind by the property name see the same notification.
    EXPECT_TRUE(item->setProperty("image", art));
    // Four writes in the loop plus the one through the property make five.
    EXPECT_EQ(emitted.size(), 5);
    EXPECT_EQ(item->property("image").value<QImage>(), item->image());
}

TEST(MusicItem, PlaceholderIsRecognisedByIdentityNotByLooks)
{
    const QImage placeholder = MusicItem::sharedAlbumArtworkImage();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_TRUE(MusicItem::isPlaceholderImage(MusicItem::sharedAlbumArtworkImage()));
    // copy() makes a deep copy with the same pixels but its own data, so it is not the placeholder
    // even though it looks identical.
    EXPECT_FALSE(MusicItem::isPlaceholderImage(placeholder.copy()));
    EXPECT_FALSE(MusicItem::isPlaceholderImage(QImage()));
}

TEST(MusicItem, LastReleaseOnAWorkerDeletesOnTheMainThread)
{
    MusicItemPtr item =
        MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("A"));
    // Watches the item without owning it, so the worker's release stays the last one.
    std::weak_ptr<MusicItem> weak = item;
    QThread *destroyedOn = nullptr;
    // A direct connection runs the lambda on whichever thread destroys the item; a queued one
    // would hide that thread.
    QObject::connect(item.get(), &QObject::destroyed, item.get(),
                     [&destroyedOn] { destroyedOn = QThread::currentThread(); },
                     Qt::DirectConnection);
    // A background task held the item for a moment and was the last to let go.
    std::thread worker([held = std::move(item)]() mutable { held.reset(); });
    // After the join the worker can no longer write, so the checks below read its results without
    // a race.
    worker.join();
    // No owner is left, yet the object still exists: the last release only scheduled its deletion.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(destroyedOn, nullptr) << "deleted on the worker thread";

    // Asking for deferred deletions by type lets the pending one run from inside the test body,
    // without returning to an event loop.
    EXPECT_TRUE(EventWait::until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return destroyedOn != nullptr;
    }));
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
}

TEST(MusicItem, HandOverMovesAnAlbumAndItsTracksToTheMainThread)
{
    AlbumPtr album;
    QThread *builtOn = nullptr;
    std::thread worker([&] {
        QThread *current = QThread::currentThread();
        AlbumPtr built = Album::iTunesAlbum(QStringLiteral("iTunes"), QString(),
                                            QStringLiteral("Record"), QStringLiteral("Band"));
        const TrackPtr track = makeTrack();
        track->setAlbum(built);
        built->setTracks({track});
        builtOn = built->thread();
        // Confirms that the album starts out on the worker; otherwise the final thread checks
        // would pass without any move.
        EXPECT_EQ(builtOn, current);
        // Called on the worker because Qt lets a QObject be moved away only by the thread it lives
        // in. It comes before the pointer is passed out, so the main thread never receives an
        // album that still belongs to the worker.
        built->handOverToMainThread();
        album = std::move(built);
    });
    worker.join();
    ASSERT_TRUE(album);
    QThread *mainThread = QCoreApplication::instance()->thread();
    // Only the pointer value is compared; the thread has ended, so it must not be dereferenced.
    EXPECT_NE(builtOn, mainThread);
    EXPECT_EQ(album->thread(), mainThread);
    ASSERT_EQ(album->tracks().size(), 1);
    // Only the album was asked to move; its track has to follow, or the two would live on
    // different threads.
    EXPECT_EQ(album->tracks().first()->thread(), mainThread);
}

} // namespace
