#include "model/MusicItem.h"

#include "model/Album.h"
#include "model/ArtworkMetrics.h"
#include "model/ItemImages.h"
#include "model/ModelQueues.h"
#include "model/PlayKeyLookup.h"
#include "model/Track.h"

#include <QColor>
#include <QCoreApplication>
#include <QThread>

void MusicItemDeleter::operator()(MusicItem *item) const
{
    if (!item)
        return;
    QThread *owner = item->thread();
    auto *app = QCoreApplication::instance();
    // The main thread's item may lose its last owner on a queue (a background task held it
    // for a moment): delete it on the main thread, where its delegates and observers live.
    // An item still on the worker that built it has no views yet and goes at once.
    if (owner == QThread::currentThread() || !app || owner != app->thread())
        delete item;
    else
        item->deleteLater();
}

MusicItemPtr MusicItem::create(ItemSourceType sourceType, const QString &id, const QString &name)
{
    return adopt(new MusicItem(sourceType, id, name));
}

MusicItem::MusicItem(ItemSourceType sourceType, const QString &id, const QString &name)
    : QObject(nullptr)
    , m_sourceType(sourceType.rawValue)
    , m_id(id)
    , m_name(name)
{
}

MusicItem::~MusicItem()
{
    // Drop the delegate and the image first; the delegate is not told.
    m_delegate.clear();
    m_image = QImage();
}

void MusicItem::setSourceType(ItemSourceType sourceType)
{
    m_sourceType.store(sourceType.rawValue);
    notifyDelegate();
    emit sourceTypeChanged();
    sourceTypeWritten();
}

void MusicItem::insertSourceType(ItemSourceType services)
{
    setSourceType(sourceType().united(services));
}

void MusicItem::removeSourceType(ItemSourceType services)
{
    setSourceType(sourceType().subtracted(services));
}

void MusicItem::setShouldFetchImage(bool shouldFetch)
{
    m_shouldFetchImage = shouldFetch;
    if (shouldFetch)
        fetchImage();
}

void MusicItem::setImageURL(const std::optional<QString> &url)
{
    m_imageURL = url;
    if (m_shouldFetchImage && (m_image.isNull() || isPlaceholderImage(m_image)))
        fetchImage();
}

void MusicItem::setImage(const QImage &image)
{
    m_image = ItemImages::normalizedForStorage(image);
    emit imageChanged(m_image);
    notifyDelegate();
}

QImage MusicItem::sharedAlbumArtworkImage()
{
    // Loaded once and shared; copies share the same data, which is what identifies it.
    static const QImage placeholder = [] {
        QImage art(QStringLiteral(":/images/PanelAlbumArt.png"));
        if (art.isNull()) {
            art = QImage(int(kArtworkImageViewWidth), int(kArtworkImageViewHeight),
                         QImage::Format_ARGB32_Premultiplied);
            art.fill(QColor(0x3a, 0x3a, 0x3c));
        }
        return art;
    }();
    return placeholder;
}

bool MusicItem::isPlaceholderImage(const QImage &image)
{
    return !image.isNull() && image.cacheKey() == sharedAlbumArtworkImage().cacheKey();
}

void MusicItem::fetchImage()
{
    ItemImages::fetchImage(*this);
}

void MusicItem::fetchImageInBackground(const QString &address)
{
    ItemImages::fetchImageInBackground(*this, address);
}

SerialQueue &MusicItem::imageFetchQueue() const
{
    return m_imageFetchQueue ? *m_imageFetchQueue : ModelQueues::kImageDownloadQueue();
}

void MusicItem::getPlayKeys(SerialQueue *queue)
{
    PlayKeyLookup::getPlayKeys(*this, queue);
}

void MusicItem::getRemotePlayKeys(ItemSourceType sources)
{
    PlayKeyLookup::getRemotePlayKeys(*this, sources);
}

void MusicItem::mergeMusicItems(MusicItem &first, MusicItem &second)
{
    // Both writes run the change rule, first's then second's, also when nothing changed.
    first.setSourceType(first.sourceType().united(second.sourceType()));
    second.setSourceType(first.sourceType());

    using Getter = std::optional<QString> (MusicItem::*)() const;
    using Setter = void (MusicItem::*)(const std::optional<QString> &);
    struct KeyField {
        Getter get;
        Setter set;
    };
    static constexpr KeyField kFields[] = {
        {&MusicItem::iTunesPlayKey, &MusicItem::setITunesPlayKey},
        {&MusicItem::spotifyPlayKey, &MusicItem::setSpotifyPlayKey},
        {&MusicItem::rdioPlayKey, &MusicItem::setRdioPlayKey},
        // Last: the address goes through its change rule, which may start a download.
        {&MusicItem::imageURL, &MusicItem::setImageURL},
    };
    for (const KeyField &field : kFields) {
        const std::optional<QString> firstValue = (first.*field.get)();
        if (firstValue)
            (second.*field.set)(firstValue);
        else if (const std::optional<QString> secondValue = (second.*field.get)())
            (first.*field.set)(secondValue);
    }

    auto *firstAlbum = qobject_cast<Album *>(&first);
    auto *secondAlbum = qobject_cast<Album *>(&second);
    if (firstAlbum && secondAlbum)
        mergeAlbumTracks(*firstAlbum, *secondAlbum);
}

void MusicItem::mergeAlbumTracks(Album &a, Album &b)
{
    // Both lists are read anew at every step: a merge tells delegates, which could in turn
    // change a list, and an index past the current end simply ends the pass.
    for (qsizetype i = 0; i < a.tracks().size(); ++i) {
        for (qsizetype j = 0; j < b.tracks().size(); ++j) {
            const QList<TrackPtr> aTracks = a.tracks();
            const QList<TrackPtr> bTracks = b.tracks();
            if (i >= aTracks.size() || j >= bTracks.size())
                break;
            const TrackPtr ta = aTracks.at(i);
            const TrackPtr tb = bTracks.at(j);
            if (ta && tb && *ta == *tb)
                mergeMusicItems(*tb, *ta);
        }
    }
}

void MusicItem::handOverToMainThread()
{
    auto *app = QCoreApplication::instance();
    if (app && thread() != app->thread())
        moveToThread(app->thread());
}

void MusicItem::notifyDelegate()
{
    if (MusicItemDelegate *delegate = m_delegate.get())
        delegate->musicItemUpdated(this);
}
