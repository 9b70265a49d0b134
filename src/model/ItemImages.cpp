#include "model/ItemImages.h"

#include "model/ArtworkMetrics.h"
#include "model/ModelQueues.h"
#include "model/MusicItem.h"
#include "platform/EmbeddedArtwork.h"
#include "platform/Http.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

QSize ItemImages::artworkSize()
{
    return QSize(int(kArtworkImageViewWidth), int(kArtworkImageViewHeight));
}

QRect ItemImages::sourceRegion(const QSize &source, const QSize &target)
{
    const qint64 w = source.width(), h = source.height();
    const qint64 W = target.width(), H = target.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return QRect();
    // Height ratio H/h against width ratio W/w, compared as H*w against W*h. When the height
    // ratio is the smaller one the image is too tall: it keeps its full width and gives up
    // height; otherwise (also when equal) it keeps its full height.
    qint64 regionWidth = w, regionHeight = h;
    if (H * w < W * h)
        regionHeight = (H * w) / W; // floor(H / (W / w))
    else
        regionWidth = (W * h) / H; // floor(W / (H / h))
    const qint64 x = (w - regionWidth) / 2; // floor((w - width) * 0.5), never negative
    const qint64 y = (h - regionHeight) / 2;
    return QRect(int(x), int(y), int(regionWidth), int(regionHeight));
}

QImage ItemImages::resize(const QImage &source, const QSize &target)
{
    const QRect region = sourceRegion(source.size(), target);
    if (source.isNull() || region.isEmpty())
        return QImage();
    // Smooth scaling averages every source pixel a target pixel covers; nearest-pixel
    // sampling (and a painter's bilinear one, which reads only four pixels) keeps one source
    // pixel in three at the usual 600 to 176, so fine patterns (halftones, stripes, text)
    // turn into hard moire.
    const QImage cropped = region == source.rect() ? source : source.copy(region);
    return cropped.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ItemImages::normalizedForStorage(const QImage &image)
{
    if (image.isNull() || MusicItem::isPlaceholderImage(image))
        return image;
    return resize(image, artworkSize());
}

QImage ItemImages::downloadImage(const QUrl &url)
{
    if (!Http::isFetchable(url))
        return QImage();
    HttpRequest request = HttpRequest::get(url);
    request.maxBodyBytes = kMaxImageBytes;
    const HttpResponse response = Http::sendSync(request);
    if (!response.error.isEmpty() || response.body.isEmpty())
        return QImage();
    return EmbeddedArtwork::decode(response.body);
}

namespace {

// The address an art text names, when it is one the system fetches.
std::optional<QUrl> fetchableAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !Http::isFetchable(url))
        return std::nullopt;
    return url;
}

} // namespace

void ItemImages::fetchImage(MusicItem &item)
{
    if (item.fetchingImage())
        return; // a download was started before; after a success the flag stays set
    const std::optional<QString> text = item.imageURL();
    if (!text)
        return;
    item.setFetchingImage(true);
    const std::optional<QUrl> url = fetchableAddress(*text);
    if (!url) {
        // Not an address, or not one we fetch: fails at once, nothing is queued.
        item.setFetchingImage(false);
        return;
    }
    const std::weak_ptr<MusicItem> weakItem = item.weak_from_this();
    item.imageFetchQueue().async([weakItem, url = *url] {
        const QImage image = downloadImage(url);
        if (image.isNull()) {
            // The flag is atomic: cleared here, the next fetchImage tries again.
            if (const std::shared_ptr<MusicItem> item = weakItem.lock())
                item->setFetchingImage(false);
            return;
        }
        MainThread::post([weakItem, image] {
            const std::shared_ptr<MusicItem> item = weakItem.lock();
            if (!item)
                return;
            if (!item->largeImage().isNull())
                return; // the high-resolution art came first and stays
            item->setImage(image);
        });
    });
}

void ItemImages::fetchImageInBackground(MusicItem &item, const QString &address)
{
    const std::optional<QUrl> url = fetchableAddress(address);
    if (!url)
        return;
    const std::weak_ptr<MusicItem> weakItem = item.weak_from_this();
    ModelQueues::kHighResImageDownloadQueue().async([weakItem, url = *url] {
        const QImage image = downloadImage(url);
        if (image.isNull())
            return;
        MainThread::post([weakItem, image] {
            if (const std::shared_ptr<MusicItem> item = weakItem.lock()) {
                item->setImage(image); // normalised; the delegate is told
                item->setLargeImage(image);
            }
        });
    });
}
