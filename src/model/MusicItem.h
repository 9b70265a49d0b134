#pragma once

// The model: music items, favourites, the catalogue look-ups an item makes for itself, and the
// names (default keys, link actions) that every floor above reads.

#include "model/ItemSourceType.h"
#include "model/MusicItemDelegate.h"
#include "model/WeakDelegate.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>

class Album;
class MusicItem;
class SerialQueue;

// Ownership and threads of every catalogue item (MusicItem, Album, Track, Artist):
// - An item is a shared reference object: always held by std::shared_ptr (made only through
//   the static create functions and factories, which attach MusicItemDeleter). Lists, cells
//   and controllers hold shared pointers; background tasks, delegates' owners, an album's
//   `artist` and a track's `album` hold std::weak_ptr (weak_from_this()), so nothing keeps an
//   item alive that no list shows and an album and its tracks form no cycle.
// - An item may be built on any thread (the catalogue search builds results on its queue).
//   Before a worker hands it to the main thread it calls handOverToMainThread() on the
//   worker; from then on every write happens on the main thread. Background work reads on
//   its queue and posts its writes to the main thread (MainThread::post) holding the item
//   weakly.
// - A setter runs its change rule synchronously on the writing thread. `id` and `name` (and
//   the constant texts of the subclasses) never change, and `sourceType` and `fetchingImage`
//   are atomic, so queues may read those at any time (and the download queue may clear
//   `fetchingImage` after a failure). Every other field is main-thread state once the item
//   is handed over: background work copies what it needs before it is queued.
// - The last owner may let go on any thread: MusicItemDeleter then hands the deletion to the
//   thread the item lives on.
struct MusicItemDeleter
{
    void operator()(MusicItem *item) const;
};

using MusicItemPtr = std::shared_ptr<MusicItem>;

// Base of everything the system lists or plays from a catalogue: services, identifier, name,
// per-service play keys, disc number and count, and album art. Tells one weak delegate
// whenever its source set or image is written.
class MusicItem : public QObject, public std::enable_shared_from_this<MusicItem>
{
    Q_OBJECT
    // Album tiles bind to "image"; imageChanged is emitted on every write, with the stored
    // (final) value, also when the value did not change.
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    static MusicItemPtr create(ItemSourceType sourceType, const QString &id, const QString &name);
    ~MusicItem() override;

    // --- services. Every write runs the change rule: the delegate is told, then (for a track
    // in an album) the album; also when the value is unchanged.
    ItemSourceType sourceType() const { return ItemSourceType(m_sourceType.load()); }
    void setSourceType(ItemSourceType sourceType);
    // In-place changes; each is one write.
    void insertSourceType(ItemSourceType services);
    void removeSourceType(ItemSourceType services);

    // --- weak delegate
    MusicItemDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void clearDelegate() { m_delegate.clear(); }

    // --- play keys: plain stores. Absent and empty are different: an empty key is a key.
    std::optional<QString> iTunesPlayKey() const { return m_iTunesPlayKey; }
    void setITunesPlayKey(const std::optional<QString> &key) { m_iTunesPlayKey = key; }
    std::optional<QString> spotifyPlayKey() const { return m_spotifyPlayKey; }
    void setSpotifyPlayKey(const std::optional<QString> &key) { m_spotifyPlayKey = key; }
    std::optional<QString> rdioPlayKey() const { return m_rdioPlayKey; }
    void setRdioPlayKey(const std::optional<QString> &key) { m_rdioPlayKey = key; }

    // --- discs: plain stores, 1 by default.
    quint64 discNumber() const { return m_discNumber; }
    void setDiscNumber(quint64 number) { m_discNumber = number; }
    quint64 discCount() const { return m_discCount; }
    void setDiscCount(quint64 count) { m_discCount = count; }

    // --- album art
    bool shouldFetchImage() const { return m_shouldFetchImage; }
    // Writing true asks for the art at once (fetchImage); writing false does nothing else.
    void setShouldFetchImage(bool shouldFetch);
    std::optional<QString> imageURL() const { return m_imageURL; }
    // Starts the download when downloads are allowed and the item shows no art or only the
    // placeholder.
    void setImageURL(const std::optional<QString> &url);
    bool fetchingImage() const { return m_fetchingImage.load(); }
    void setFetchingImage(bool fetching) { m_fetchingImage.store(fetching); }
    QImage image() const { return m_image; }
    // Stores the image, emits imageChanged, then tells the delegate (also for a null image
    // and for the placeholder). Any image but the placeholder is stored normalised: resized
    // to the artwork size by an aspect-filling centred crop (ItemImages::resize).
    void setImage(const QImage &image);
    // The high-resolution art fetchImageInBackground stored, unresized; once present, the
    // ordinary download no longer replaces `image`.
    QImage largeImage() const { return m_largeImage; }
    void setLargeImage(const QImage &image) { m_largeImage = image; }
    // The queue fetchImage downloads on: the image download queue unless set.
    SerialQueue &imageFetchQueue() const;
    void setImageFetchQueue(SerialQueue &queue) { m_imageFetchQueue = &queue; }

    // The shared placeholder art every album shows until real art arrives. Art is "real"
    // when it is not this image (compared by QImage::cacheKey, i.e. the same image data).
    static QImage sharedAlbumArtworkImage();
    static bool isPlaceholderImage(const QImage &image);

    // --- identity, fixed at creation
    QString id() const { return m_id; }
    QString name() const { return m_name; }

    // --- album art download. Started by the setters above, by the catalogue search and by
    // the album look-ups; runs on the item's image queue and writes `image` on the main thread.
    // Each item downloads its address successfully at most once; a failure clears
    // `fetchingImage` so that the next call tries again (see ItemImages).
    void fetchImage();
    // Downloads the image at `address` on the high-resolution queue and makes it, on the main
    // thread, the item's image and large image; independent of imageURL and fetchingImage.
    void fetchImageInBackground(const QString &address);

    // --- merging: both items end with the union of services and, for each play key and the
    // art address, the value of whichever had one (the first's when both had). Both delegates
    // are told. Two albums also merge their equal tracks. Call on the thread that owns both.
    static void mergeMusicItems(MusicItem &first, MusicItem &second);
    // For every pair of equal tracks (a's track i, b's track j), mergeMusicItems(b_j, a_i):
    // the second album's track prevails.
    static void mergeAlbumTracks(Album &a, Album &b);

    // --- per-service play-key look-ups. A plain item (or an artist) never gains a service
    // through them; Album and Track override them. Each may block the calling thread and
    // writes its findings only on the main thread.
    virtual void getiTunesPlayKey() {}
    virtual void getSpotifyPlayKey() {}
    virtual void getRdioPlayKey() {}
    // Runs, later on `queue` (the play-key queue when null), the look-ups of the services the
    // source set lacks, iTunes then Spotify then Rdio; returns at once (PlayKeyLookup).
    void getPlayKeys(SerialQueue *queue = nullptr);
    // Runs the Rdio and then the Spotify look-up when `sources` names them, at once, on the
    // calling thread. Never the iTunes look-up.
    void getRemotePlayKeys(ItemSourceType sources);

    // Moves the item (and, for an album, its tracks) to the main thread. Called on the thread
    // that created the item, before the item is handed over.
    virtual void handOverToMainThread();

signals:
    void imageChanged(const QImage &image);
    // Every write of the source set, after the delegate was told; for any number of views
    // that show the item besides its one delegate.
    void sourceTypeChanged();

protected:
    MusicItem(ItemSourceType sourceType, const QString &id, const QString &name);

    // Wraps a freshly made item in the owning shared pointer with the item deleter.
    template <typename T>
    static std::shared_ptr<T> adopt(T *item)
    {
        return std::shared_ptr<T>(item, MusicItemDeleter{});
    }

    // Called after the delegate was told of a source-set write. Track tells its album.
    virtual void sourceTypeWritten() {}

    // The disc number as the dictionary forms store it: a property-list integer is signed
    // 64-bit, so a larger disc number is kept at the largest one that can be read back.
    qint64 dictionaryDiscNumber() const
    {
        return qint64(qMin<quint64>(m_discNumber, quint64(std::numeric_limits<qint64>::max())));
    }

private:
    void notifyDelegate();

    std::atomic<quint64> m_sourceType;
    WeakDelegate<MusicItemDelegate> m_delegate;
    std::optional<QString> m_iTunesPlayKey;
    std::optional<QString> m_spotifyPlayKey;
    std::optional<QString> m_rdioPlayKey;
    quint64 m_discNumber = 1;
    quint64 m_discCount = 1;
    bool m_shouldFetchImage = true;
    std::optional<QString> m_imageURL;
    std::atomic<bool> m_fetchingImage = false;
    QImage m_image;
    QImage m_largeImage;
    SerialQueue *m_imageFetchQueue = nullptr;
    QString m_id;
    QString m_name;
};
